/*
 * Tests the Logger both through the real program, whose logging the AmbrelixLog environment
 * variable turns on, and through this test binary rerun as a child. main looks at LOGGER_SCENARIO
 * first: when it is set, the child runs one scenario (threads, remove or exit) with a Logger for
 * Ambrelix.log and returns; otherwise the test slots run. runScenario starts those children under
 * a chosen argv[0], from which the application data folder is taken. Logs are read back from under
 * XDG_DATA_HOME and checked for their stamps, line count, permissions and where they end up after
 * removal.
 */
#include "core/Logger.h"
#include "testhelpers.h"

#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>
#include <thread>

namespace {

// "dd/MM hh:mm:ss " is 15 characters, so a message starts at index 15; mid(15) and the
// 15-character empty line below rely on this.
const QString kLineStamp = QStringLiteral("^\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d ");

QString dataHome()
{
    return qEnvironmentVariable("XDG_DATA_HOME");
}

QString ambrelixLogPath()
{
    return dataHome() + "/Ambrelix/Logs/Ambrelix.log";
}

// A file that cannot be opened reads as no lines, so a missing log and an empty one look the same.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Only AmbrelixLog is set, to the given value.
QProcessEnvironment logEnvironment(const QString &value)
{
    QProcessEnvironment env;
    env.insert("AmbrelixLog", value);
    return env;
}

// Runs this test program as a child that performs one logging scenario, with argv[0] given.
testhelpers::ProcessResult runScenario(const QString &scenario, const QString &argv0)
{
    QProcessEnvironment env;
    env.insert("AmbrelixLog", "1");
    env.insert("LOGGER_SCENARIO", scenario);
    // bash takes the test binary's path as $0 and the wanted name as $1, then exec -a replaces
    // itself with the binary running under that argv[0]; the wait is up to 60000 ms.
    return testhelpers::runProcess("bash", {"-c", "exec -a \"$1\" \"$0\"", QCoreApplication::applicationFilePath(), argv0},
                                   env, QString(), 60000);
}

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

private slots:
    // Runs the real program once per value: only exactly "1" creates the log.
    void onlyTheExactRequestWrites_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("written");
        // Columns: whether AmbrelixLog is set, its value, and whether the log and the Ambrelix
        // data folder should exist afterwards.
        QTest::newRow("unset") << false << QString() << false;
        QTest::newRow("empty") << true << QString("") << false;
        QTest::newRow("zero") << true << QString("0") << false;
        QTest::newRow("true") << true << QString("true") << false;
        QTest::newRow("one and blank") << true << QString("1 ") << false;
        QTest::newRow("one") << true << QString("1") << true;
    }

    void onlyTheExactRequestWrites()
    {
        QFETCH(bool, set);
        QFETCH(QString, value);
        QFETCH(bool, written);
        // Removing the folder first lets the last check show that no folder is made at all when
        // logging is off.
        QDir(dataHome() + "/Ambrelix").removeRecursively();

        // An unset row passes an empty environment, so AmbrelixLog is absent rather than empty.
        testhelpers::runAmbrelix({"-c", "e"}, set ? logEnvironment(value) : QProcessEnvironment());

        QCOMPARE(QFile::exists(ambrelixLogPath()), written);
        QCOMPARE(QFileInfo::exists(dataHome() + "/Ambrelix"), written);
    }

    // A fresh account has no data folder yet: the log folder is made with all its parents.
    void logFolderIsMadeWithItsParents()
    {
        const QString freshData = dataHome() + "/fresh/.local/share";
        QProcessEnvironment env = logEnvironment("1");
        // This data folder lies several levels below folders that do not exist yet.
        env.insert("XDG_DATA_HOME", freshData);
        testhelpers::runAmbrelix({"-c", "e"}, env);
        QVERIFY(!readLines(freshData + "/Ambrelix/Logs/Ambrelix.log").isEmpty());
    }

    void linesCarryStampAndArgumentsAndAppend()
    {
        QDir(dataHome() + "/Ambrelix").removeRecursively();
        // Dates taken before and after the runs let the stamp check pass if midnight falls between
        // them.
        const QDate before = QDate::currentDate();
        // A job row without its file ends at once; a window row would keep running.
        testhelpers::runAmbrelix({"-c", "a", "-s", "x y"}, logEnvironment("1"));
        testhelpers::runAmbrelix({"-c", "a", "-t", "second"}, logEnvironment("1"));
        const QDate after = QDate::currentDate();

        const QStringList lines = readLines(ambrelixLogPath());
        // Each run writes one line and then each argument in double quotes, five lines per run;
        // the second run's five follow the first's, which shows the file is appended to.
        QCOMPARE(lines.size(), 10);
        const QRegularExpression stamp(kLineStamp);
        for (const QString &line : lines) {
            QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
            const QString dayMonth = line.left(5);
            QVERIFY(dayMonth == before.toString("dd/MM") || dayMonth == after.toString("dd/MM"));
        }
        QCOMPARE(lines.at(1).mid(15), QString("\"-c\""));
        QCOMPARE(lines.at(4).mid(15), QString("\"x y\""));
        QCOMPARE(lines.at(9).mid(15), QString("\"second\""));
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(ambrelixLogPath()).constData(), &info), 0);
        // Only the permission bits are compared: read and write for the owner, nothing for anyone
        // else.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
    }

    // The program's own writes meet the file size limit with an error (the log stops at the
    // limit) and the program runs to its normal end, instead of being ended by the limit's signal.
    void writePastTheFileSizeLimitFails()
    {
        const QString prlimit = QStandardPaths::findExecutable("prlimit");
        if (prlimit.isEmpty())
            QSKIP("needs prlimit");
        QDir(dataHome() + "/Ambrelix").removeRecursively();
        // The program runs under a 4096-byte file size limit with an 8000-character argument,
        // which is written to the log and pushes it past the limit; echo then reports the exit
        // status.
        const auto result = testhelpers::runProcess(
            "sh", {"-c", "\"$0\" --fsize=4096 \"$1\" -c rc \"$2\"; echo \"status $?\"", prlimit, AMBRELIX_BIN,
                   QString(8000, 'x')},
            logEnvironment("1"), QString(), 30000);
        // Status 0 shows the program was not ended by SIGXFSZ, the signal the limit otherwise
        // sends.
        QCOMPARE(result.out.trimmed(), QByteArray("status 0"));
        QCOMPARE(QFileInfo(ambrelixLogPath()).size(), qint64(4096));
    }

    void threadsNeverInterleaveAndEmptyMessageKeepsStamp()
    {
        // With the binary's own path as argv[0], the log goes under a folder named after the
        // binary.
        const auto result = runScenario("threads", QCoreApplication::applicationFilePath());
        QCOMPARE(result.exitCode, 0);
        const QString appName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const QStringList lines = readLines(dataHome() + "/" + appName + "/Logs/Ambrelix.log");
        // 8 threads times 300 messages, plus the one empty message logged after them: 2401 lines.
        QCOMPARE(lines.size(), 8 * 300 + 1);
        // A thread line must hold one whole message, up to exactly 200 x's at its end, so two
        // writes mixed into one line fail the match.
        const QRegularExpression threadLine(kLineStamp + "t\\d-\\d+-x{200}$");
        int emptyLines = 0;
        for (const QString &line : lines) {
            // A line of exactly 15 characters that is only a stamp is the empty message, which
            // must appear once.
            if (line.size() == 15 && QRegularExpression(kLineStamp + "$").match(line).hasMatch())
                ++emptyLines;
            else
                QVERIFY2(threadLine.match(line).hasMatch(), qPrintable(line));
        }
        QCOMPARE(emptyLines, 1);
    }

    void removeLogFolderMovesLogAndDeletesOwnFolder()
    {
        // An old b.log is removed first; the next test shows that an existing one changes what
        // removal does.
        QFile::remove(QDir::tempPath() + "/b.log");
        const QString appName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        // The extra "other" subfolder shows the whole application folder goes, not only Logs.
        QVERIFY(QDir().mkpath(dataHome() + "/" + appName + "/other"));
        const auto result = runScenario("remove", QCoreApplication::applicationFilePath());
        QCOMPARE(result.exitCode, 0);
        QVERIFY(!QFileInfo::exists(dataHome() + "/" + appName));
        const QStringList moved = readLines(QDir::tempPath() + "/b.log");
        QVERIFY(!moved.isEmpty());
        // The moved log ends with the last message before removal, so "after removal is lost"
        // never reached it.
        QVERIFY(moved.last().endsWith(" before removal"));
    }

    void removeLogFolderWithExistingBackupDeletesLogWithFolder()
    {
        // A b.log already holding "old" must come through unchanged, while the log itself is
        // deleted along with its folder.
        QFile old(QDir::tempPath() + "/b.log");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old\n");
        old.close();
        const auto result = runScenario("remove", QCoreApplication::applicationFilePath());
        QCOMPARE(result.exitCode, 0);
        const QString appName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QVERIFY(!QFileInfo::exists(dataHome() + "/" + appName + "/Logs/Ambrelix.log"));
        QCOMPARE(readLines(old.fileName()), QStringList{"old"});
    }

    // The application-data folder comes from argv[0]: with no name, "." or ".." it is the
    // user's data folder or its parent, and nothing but the log itself may be removed there.
    void removeLogFolderNeverDeletesForeignFolder_data()
    {
        QTest::addColumn<QString>("argv0");
        QTest::addColumn<QString>("logFolder"); // relative to the data folder
        QTest::newRow("no name") << QDir::tempPath() + "/" << "Logs";
        QTest::newRow("dot") << QDir::tempPath() + "/." << "Logs";
        QTest::newRow("dot dot") << QDir::tempPath() + "/.." << "../Logs";
    }

    void removeLogFolderNeverDeletesForeignFolder()
    {
        QFETCH(QString, argv0);
        QFETCH(QString, logFolder);
        // cleanPath turns "../Logs" into Logs beside the data folder, where argv[0] ".." puts the
        // log.
        const QString logs = QDir::cleanPath(dataHome() + "/" + logFolder);
        QVERIFY(QDir().mkpath(logs));
        // keep-me stands for foreign content that removal must leave in place.
        QFile sentinel(logs + "/keep-me");
        QVERIFY(sentinel.open(QIODevice::WriteOnly));
        sentinel.close();
        QFile::remove(QDir::tempPath() + "/b.log");

        const auto result = runScenario("remove", argv0);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(sentinel.exists());
        QVERIFY(!QFileInfo::exists(logs + "/Ambrelix.log"));
        const QStringList moved = readLines(QDir::tempPath() + "/b.log");
        QVERIFY(!moved.isEmpty() && moved.last().endsWith(" before removal"));
        // The sentinel is deleted here, since its folder is shared with other rows and tests.
        QVERIFY(sentinel.remove());
    }

    // Messages sent after main returns (a global object's destructor, a thread still
    // logging) are dropped, and the process ends normally.
    void messagesAtExitAreDropped()
    {
        const QString appName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        // Clearing the folder first makes the first line read come from this run.
        QDir(dataHome() + "/" + appName).removeRecursively();
        const auto result = runScenario("exit", QCoreApplication::applicationFilePath());
        // The child has to end on its own despite the thread that never stops logging.
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = readLines(dataHome() + "/" + appName + "/Logs/Ambrelix.log");
        QVERIFY(!lines.isEmpty());
        QVERIFY(lines.first().endsWith(" before exit"));
        for (const QString &line : lines)
            QVERIFY2(!line.endsWith(" from a global destructor"), qPrintable(line));
    }
};

// Logs from its destructor, after main has returned, once the exit scenario arms it.
struct LogsAtExit
{
    // Only the exit scenario sets armed, so the test runner and the other scenarios never log from
    // the destructor.
    bool armed = false;
    ~LogsAtExit()
    {
        if (armed)
            qDebug("from a global destructor");
    }
};
// With static storage, the destructor runs after main returns, during static destruction.
static LogsAtExit logsAtExit;

static int runChildScenario(int argc, char **argv, const QByteArray &scenario)
{
    QCoreApplication app(argc, argv);
    // Built after app, the logger is destroyed before it when the function returns.
    Logger logger("Ambrelix.log");
    if (scenario == "threads") {
        QList<QThread *> threads;
        for (int t = 0; t < 8; ++t) {
            // All eight threads log at once, so their writes contend for the log.
            threads << QThread::create([t] {
                for (int i = 0; i < 300; ++i)
                    qDebug().noquote() << QString("t%1-%2-%3").arg(t).arg(i).arg(QString(200, 'x'));
            });
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            thread->wait();
            delete thread;
        }
        // Logged after every thread is joined, the empty message is the last one written.
        qDebug().noquote() << "";
    } else if (scenario == "remove") {
        qDebug().noquote() << "before removal";
        Logger::removeLogFolder();
        qDebug().noquote() << "after removal is lost";
    } else if (scenario == "exit") {
        qDebug("before exit");
        logsAtExit.armed = true;
        // The detached thread keeps logging while main returns and statics are destroyed.
        std::thread([] {
            for (;;)
                qDebug("from a thread at exit");
        }).detach();
        // The 20 ms pause lets the thread start logging before the function returns.
        QThread::msleep(20);
    }
    return 0;
}

int main(int argc, char **argv)
{
    // The scenario check comes before any QCoreApplication exists, because runChildScenario builds
    // its own.
    const QByteArray scenario = qgetenv("LOGGER_SCENARIO");
    if (!scenario.isEmpty())
        return runChildScenario(argc, argv, scenario);
    // A hand-written main replaces QTEST_GUILESS_MAIN so the scenario branch can come first.
    QCoreApplication app(argc, argv);
    TestLogger test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logger.moc"
