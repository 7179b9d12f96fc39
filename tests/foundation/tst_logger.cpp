#include "core/Logger.h"
#include "testhelpers.h"

#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>

namespace {

const QString kLineStamp = QStringLiteral("^\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d ");

QString dataHome()
{
    return qEnvironmentVariable("XDG_DATA_HOME");
}

QString ambrelixLogPath()
{
    return dataHome() + "/Ambrelix/Logs/Ambrelix.log";
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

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
        QDir(dataHome() + "/Ambrelix").removeRecursively();

        testhelpers::runAmbrelix({"-c", "e"}, set ? logEnvironment(value) : QProcessEnvironment());

        QCOMPARE(QFile::exists(ambrelixLogPath()), written);
        QCOMPARE(QFileInfo::exists(dataHome() + "/Ambrelix"), written);
    }

    void linesCarryStampAndArgumentsAndAppend()
    {
        QDir(dataHome() + "/Ambrelix").removeRecursively();
        const QDate before = QDate::currentDate();
        testhelpers::runAmbrelix({"-c", "A", "x y"}, logEnvironment("1"));
        testhelpers::runAmbrelix({"second"}, logEnvironment("1"));
        const QDate after = QDate::currentDate();

        const QStringList lines = readLines(ambrelixLogPath());
        QCOMPARE(lines.size(), 6);
        const QRegularExpression stamp(kLineStamp);
        for (const QString &line : lines) {
            QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
            const QString dayMonth = line.left(5);
            QVERIFY(dayMonth == before.toString("dd/MM") || dayMonth == after.toString("dd/MM"));
        }
        QCOMPARE(lines.at(1).mid(15), QString("\"-c\""));
        QCOMPARE(lines.at(3).mid(15), QString("\"x y\""));
        QCOMPARE(lines.at(5).mid(15), QString("\"second\""));
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(ambrelixLogPath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
    }

    void threadsNeverInterleaveAndEmptyMessageKeepsStamp()
    {
        const auto result = runScenario("threads", QCoreApplication::applicationFilePath());
        QCOMPARE(result.exitCode, 0);
        const QString appName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const QStringList lines = readLines(dataHome() + "/" + appName + "/Logs/Ambrelix.log");
        QCOMPARE(lines.size(), 8 * 300 + 1);
        const QRegularExpression threadLine(kLineStamp + "t\\d-\\d+-x{200}$");
        int emptyLines = 0;
        for (const QString &line : lines) {
            if (line.size() == 15 && QRegularExpression(kLineStamp + "$").match(line).hasMatch())
                ++emptyLines;
            else
                QVERIFY2(threadLine.match(line).hasMatch(), qPrintable(line));
        }
        QCOMPARE(emptyLines, 1);
    }

    void removeLogFolderMovesLogAndDeletesOwnFolder()
    {
        QFile::remove(QDir::tempPath() + "/b.log");
        const QString appName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QVERIFY(QDir().mkpath(dataHome() + "/" + appName + "/other"));
        const auto result = runScenario("remove", QCoreApplication::applicationFilePath());
        QCOMPARE(result.exitCode, 0);
        QVERIFY(!QFileInfo::exists(dataHome() + "/" + appName + "/other"));
        QVERIFY(!QFileInfo::exists(dataHome() + "/" + appName + "/Logs/Ambrelix.log"));
        const QStringList moved = readLines(QDir::tempPath() + "/b.log");
        QVERIFY(!moved.isEmpty());
        QVERIFY(moved.last().endsWith(" before removal"));
    }

    void removeLogFolderWithExistingBackupDeletesLogWithFolder()
    {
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

    // With argv[0] ending in "/" the application-data folder is the user's whole data folder.
    void removeLogFolderNeverDeletesForeignFolder()
    {
        QFile sentinel(dataHome() + "/keep-me");
        QVERIFY(sentinel.open(QIODevice::WriteOnly));
        sentinel.close();
        const auto result = runScenario("remove", QDir::tempPath() + "/");
        QCOMPARE(result.exitCode, 0);
        QVERIFY(sentinel.exists());
        QVERIFY(!QFileInfo::exists(dataHome() + "/Logs/Ambrelix.log"));
    }
};

static int runChildScenario(int argc, char **argv, const QByteArray &scenario)
{
    QCoreApplication app(argc, argv);
    Logger logger("Ambrelix.log");
    if (scenario == "threads") {
        QList<QThread *> threads;
        for (int t = 0; t < 8; ++t) {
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
        qDebug().noquote() << "";
    } else if (scenario == "remove") {
        qDebug().noquote() << "before removal";
        Logger::removeLogFolder();
        qDebug().noquote() << "after removal is lost";
    }
    qInstallMessageHandler(nullptr);
    return 0;
}

int main(int argc, char **argv)
{
    const QByteArray scenario = qgetenv("LOGGER_SCENARIO");
    if (!scenario.isEmpty())
        return runChildScenario(argc, argv, scenario);
    QCoreApplication app(argc, argv);
    TestLogger test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logger.moc"
