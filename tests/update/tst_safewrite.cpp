// What a compress job may write over: the archive's name holds the old or the new archive at
// every moment (faults injected into the program's rename), only regular files are replaced (a
// link to an archive updates the archive it leads to), volumes never write over a file, and an
// archive inside a source folder is found however the folder is named.

#include "archive/filearchive.h"
#include "core/settings.h"

#include "diskstate.h"
#include "listedpaths.h"
#include "updatejob.h"
#include "writecases.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace updatetest;
using testhelpers::listedPaths;

namespace {

mode_t fileType(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

bool makeSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
        return false;
    qstrcpy(address.sun_path, name.constData());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// strace's options that give the traced program its environment: the leak checker of a
// sanitizer build cannot work in a traced program and would end it with an error of its own,
// so the traced program goes without it.
QStringList tracedEnvironment()
{
    const QString sanitizer = QString::fromLocal8Bit(qgetenv("ASAN_OPTIONS"));
    if (sanitizer.isEmpty())
        return {};
    return {"-E", "ASAN_OPTIONS=" + sanitizer + ":detect_leaks=0"};
}

ino_t inodeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// The process a tracer started: its one child. 0 while there is none.
pid_t tracedChild(qint64 tracer)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(tracer));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    return pid_t(children.readAll().trimmed().split(' ').value(0).toLongLong());
}

// How many files this process has open at the path.
int openedHere(const QString &path)
{
    int count = 0;
    const QString folder = QStringLiteral("/proc/self/fd/");
    for (const QString &fd : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t length = ::readlink(QFile::encodeName(folder + fd).constData(), target, sizeof target);
        count += length > 0 && QFile::decodeName(QByteArray(target, int(length))) == path ? 1 : 0;
    }
    return count;
}

// The paths an archive holds, as the peer lists them.
QStringList toolPaths(const QString &archive)
{
    return toolEntries(archive).keys();
}

// An X server of its own on a display number it chose itself, for as long as the object lives.
class OwnDisplay
{
public:
    OwnDisplay()
    {
        m_server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
        QByteArray said;
        while (!said.contains('\n') && m_server.waitForReadyRead(30000))
            said += m_server.readAllStandardOutput();
        if (said.contains('\n'))
            m_name = ':' + QString::fromLatin1(said.trimmed());
    }
    ~OwnDisplay()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(30000))
            m_server.kill();
    }
    // Empty when the server did not start.
    QString name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

} // namespace

class TestSafeWrite : public QObject, private WriteCases
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void swapUnderFaults_data();
    void swapUnderFaults();
    void signalDuringSwapEndsAsDone_data();
    void signalDuringSwapEndsAsDone();
    void signalsAfterSwapEndAsDone_data();
    void signalsAfterSwapEndAsDone();
    void secondSignalRemovesTemporary_data();
    void secondSignalRemovesTemporary();
    void refusedLinkSaysWhy_data();
    void refusedLinkSaysWhy();
    void longNameTakesShortTemporary_data();
    void longNameTakesShortTemporary();
    void onlyRegularFilesAreWrittenOver_data();
    void onlyRegularFilesAreWrittenOver();
    void linkToArchiveUpdatesItsTarget();
    void volumesNeverOverwrite();
    void selfInclusionByRealPath_data();
    void selfInclusionByRealPath();
    void refusedSwapAsksNothing_data();
    void refusedSwapAsksNothing();
    void archiveChangedDuringJobIsKept_data();
    void archiveChangedDuringJobIsKept();
    void jobsOnOneArchiveTakeTurns_data();
    void jobsOnOneArchiveTakeTurns();

};

void TestSafeWrite::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestSafeWrite::init()
{
    CSettings::setSilent(false);
    CSettings::setBoolValue("ArchiveHiddenItems", true, false);
    UserActions::reset();
}

void TestSafeWrite::swapUnderFaults_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("fault");
    for (const char *format : {"7z", "zip", "qz"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, rename fails").arg(format))) << format << "error=EIO";
        QTest::newRow(qPrintable(QStringLiteral("%1, killed at the rename").arg(format))) << format << "signal=KILL";
    }
}

// The program updates an archive with a fault at its rename: the job fails (or the program dies),
// and the archive's name still holds the old archive, whole. Without the fault the new one is there.
void TestSafeWrite::swapUnderFaults()
{
    QFETCH(QString, format);
    QFETCH(QString, fault);
    if (QStandardPaths::findExecutable("strace").isEmpty())
        QSKIP("strace is not installed");
    const QString folder = caseFolder(format + fault.left(5));
    const QString archive = folder + "/x." + format;
    QVERIFY(writeFile(folder + "/old.txt", "old") && writeFile(folder + "/new.txt", noise(50000, 7)));
    const QStringList tracing = tracedEnvironment();
    const auto runJob = [&](const QString &file, const QStringList &strace) {
        const QString jobFile = writeCompressJobFile(folder + "/job.xml", format, archive, file);
        return tool("strace", tracing + strace + QStringList{"-f", "-qq", "-o", "/dev/null", AMBRELIX_BIN, "-c", "xml", jobFile});
    };
    QCOMPARE(runJob("old.txt", {}).exitCode, 0);
    const QByteArray before = readFile(archive);

    const auto faulty = runJob("new.txt", {"-e", "trace=renameat2", "-e", "inject=renameat2:" + fault});
    QVERIFY(faulty.finished);
    QVERIFY(faulty.exitCode != 0);
    QCOMPARE(readFile(archive), before);
    if (format != "qz")
        QVERIFY(toolSucceeds("7z", {"t", archive}));
    if (fault.startsWith("error"))
        QCOMPARE(folderNames(folder), (QStringList{"job.xml", "new.txt", "old.txt", "x." + format}));

    QCOMPARE(runJob("new.txt", {}).exitCode, 0);
    FileArchive lister;
    QVERIFY(lister.openArchive(archive));
    QCOMPARE(lister.getArchiveItemsCount(), 2);
}

void TestSafeWrite::signalDuringSwapEndsAsDone_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("7z") << "7z";
    QTest::newRow("qz") << "qz";
}

// SIGTERM arrives while the rename puts the new archive in place: the job is done, and the
// program says so with 0; the archive is the new one.
void TestSafeWrite::signalDuringSwapEndsAsDone()
{
    QFETCH(QString, format);
    if (QStandardPaths::findExecutable("strace").isEmpty())
        QSKIP("strace is not installed");
    const QString folder = caseFolder("late-signal-" + format);
    const QString archive = folder + "/x." + format;
    QVERIFY(writeFile(folder + "/old.txt", "old") && writeFile(folder + "/new.txt", noise(50000, 9)));
    ScriptedWindow first;
    QVERIFY(first.run(job(archive, {folder + "/old.txt"}, format == "qz" ? 7 : 0)));
    const QString jobFile = writeCompressJobFile(folder + "/job.xml", format, archive, "new.txt");
    const auto run = tool("strace", tracedEnvironment() + QStringList{"-f", "-qq", "-o", "/dev/null", "-e",
                                                                      "trace=renameat2", "-e", "inject=renameat2:signal=TERM",
                                                                      AMBRELIX_BIN, "-c", "xml", jobFile});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(listedPaths(archive), (QStringList{"new.txt", "old.txt"}));
    QCOMPARE(temporaries(folder), QStringList());
}

void TestSafeWrite::signalsAfterSwapEndAsDone_data()
{
    signalDuringSwapEndsAsDone_data();
}

// SIGTERM after SIGTERM from the moment the new archive is in place until the program has
// ended: the job is done, so the program still exits with 0, never by a signal. The program is
// held for a moment right after its rename, so that the signals begin at the swap and go on
// over the whole way out (its windows, its event loops, its exit).
void TestSafeWrite::signalsAfterSwapEndAsDone()
{
    QFETCH(QString, format);
    if (QStandardPaths::findExecutable("strace").isEmpty())
        QSKIP("strace is not installed");
    constexpr int Rounds = 3;
    constexpr int TimeoutMs = 60000;
    const QString folder = caseFolder("signals-after-swap-" + format);
    const QString archive = folder + "/x." + format;
    QVERIFY(writeFile(folder + "/old.txt", "old") && writeFile(folder + "/new.txt", noise(50000, 11)));
    ScriptedWindow first;
    QVERIFY(first.run(job(archive, {folder + "/old.txt"}, format == "qz" ? 7 : 0)));
    const QByteArray old = readFile(archive);
    const QString jobFile = writeCompressJobFile(folder + "/job.xml", format, archive, "new.txt");
    for (int round = 0; round < Rounds; ++round) {
        QVERIFY(writeFile(archive, old));
        const ino_t before = inodeOf(archive);
        QProcess tracer;
        tracer.start("strace", tracedEnvironment() + QStringList{"-f", "-qq", "-o", "/dev/null", "-e",
                                                                 "trace=renameat2", "-e",
                                                                 "inject=renameat2:delay_exit=400000", AMBRELIX_BIN,
                                                                 "-c", "xml", jobFile});
        QVERIFY(tracer.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        while (inodeOf(archive) == before && clock.elapsed() < TimeoutMs)
            QThread::usleep(100);
        // Held at its rename, the program is there to be named by a descriptor of its own.
        const int program = int(::syscall(SYS_pidfd_open, tracedChild(tracer.processId()), 0));
        QVERIFY2(program >= 0, "the program was not seen at its rename");
        int sent = 0;
        while (!tracer.waitForFinished(1) && clock.elapsed() < TimeoutMs)
            sent += ::syscall(SYS_pidfd_send_signal, program, SIGTERM, nullptr, 0) == 0 ? 1 : 0;
        ::close(program);
        const QString context = QStringLiteral("round %1, %2 signals sent").arg(round).arg(sent);
        QVERIFY2(tracer.state() == QProcess::NotRunning, qPrintable(context));
        QVERIFY2(tracer.exitStatus() == QProcess::NormalExit, qPrintable(context + ": ended by a signal"));
        QVERIFY2(tracer.exitCode() == 0, qPrintable(context + ": exit code " + QString::number(tracer.exitCode())));
        QVERIFY(sent > 1);
        QCOMPARE(listedPaths(archive), (QStringList{"new.txt", "old.txt"}));
        QCOMPARE(temporaries(folder), QStringList());
    }
}

void TestSafeWrite::secondSignalRemovesTemporary_data()
{
    QTest::addColumn<QString>("format");    // as a job file names it
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("update");       // else a new archive
    QTest::newRow("7z") << "7z" << "7z" << true;
    QTest::newRow("qz") << "qz" << "qz" << true;
    QTest::newRow("tar.gz") << "tar_gzip" << "tar.gz" << false;
    QTest::newRow("tar.xz") << "tar_xz" << "tar.xz" << false;
    QTest::newRow("tar.bz2") << "tar_bzip2" << "tar.bz2" << false;
}

// A second SIGTERM while the job's cancel is under way ends the program at once, and still no
// temporary archive stays, nor the hidden work folder of a compressed tar with the tar inside.
// The job is held inside its write into the temporary archive (at the second open of it), so
// that its own cancel cannot remove it before the second signal.
void TestSafeWrite::secondSignalRemovesTemporary()
{
    QFETCH(QString, format);
    QFETCH(QString, extension);
    QFETCH(bool, update);
    if (QStandardPaths::findExecutable("strace").isEmpty())
        QSKIP("strace is not installed");
    constexpr int TimeoutMs = 60000;
    const QString folder = caseFolder("second-signal-" + extension);
    const QString archive = folder + "/x." + extension;
    QVERIFY(writeFile(folder + "/old.txt", "old") && writeFile(folder + "/new.txt", noise(50000, 13)));
    if (update) {
        ScriptedWindow first;
        QVERIFY(first.run(job(archive, {folder + "/old.txt"}, format == "qz" ? 7 : 0)));
    }
    const QByteArray old = readFile(archive);
    const QString jobFile = writeCompressJobFile(folder + "/job.xml", format, archive, "new.txt");
    const QStringList namesBefore = folderNames(folder);
    const QString temporary = folder + (update ? "/x" : "/x.tar") + "_tmp1." + extension.section('.', -1);
    const QString trace = m_dir.filePath("second-signal.trace");
    QFile::remove(trace);
    QProcess tracer;
    tracer.start("strace", tracedEnvironment() + QStringList{"-f", "-qq", "-o", trace, "-P", temporary, "-e",
                                                             "trace=openat", "-e",
                                                             "inject=openat:delay_enter=5000000:when=2", AMBRELIX_BIN,
                                                             "-c", "xml", jobFile});
    QVERIFY(tracer.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(readFile(trace).count("openat(") >= 2, TimeoutMs);
    const pid_t traced = tracedChild(tracer.processId());
    const int program = int(::syscall(SYS_pidfd_open, traced, 0));
    QVERIFY(program >= 0);
    // The second signal is sent once the first has been taken, so that the two are not one.
    const auto termPending = [traced] {
        const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(traced));
        const int at = status.indexOf("ShdPnd:");
        return at >= 0 && (status.mid(at + 7, 17).trimmed().toULongLong(nullptr, 16) & (1ull << (SIGTERM - 1))) != 0;
    };
    QCOMPARE(::syscall(SYS_pidfd_send_signal, program, SIGTERM, nullptr, 0), 0L);
    QTRY_VERIFY_WITH_TIMEOUT(!termPending(), TimeoutMs);
    QCOMPARE(::syscall(SYS_pidfd_send_signal, program, SIGTERM, nullptr, 0), 0L);
    ::close(program);
    QVERIFY(tracer.waitForFinished(TimeoutMs));
    QCOMPARE(tracer.exitStatus(), QProcess::CrashExit);
    QCOMPARE(folderNames(folder), namesBefore);
    QCOMPARE(readFile(archive), old);
}

void TestSafeWrite::refusedLinkSaysWhy_data()
{
    signalDuringSwapEndsAsDone_data();
}

// Where the volume cannot rename without replacing, a new archive takes its name by a hard link;
// a link refused for want of rights is named with that reason, and nothing stays.
void TestSafeWrite::refusedLinkSaysWhy()
{
    QFETCH(QString, format);
    if (QStandardPaths::findExecutable("strace").isEmpty())
        QSKIP("strace is not installed");
    const QString folder = caseFolder("refused-link-" + format);
    const QString archive = folder + "/x." + format;
    QVERIFY(writeFile(folder + "/new.txt", "new"));
    const QString jobFile = writeCompressJobFile(folder + "/job.xml", format, archive, "new.txt");
    const auto run = tool("strace", tracedEnvironment() + QStringList{"-f", "-qq", "-o", "/dev/null", "-e",
                                                                      "trace=renameat2,link", "-e",
                                                                      "inject=renameat2:error=EINVAL", "-e",
                                                                      "inject=link:error=EACCES", AMBRELIX_BIN, "-c",
                                                                      "xml", jobFile});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    const QString said = QStringLiteral("Cannot rename file %1/x_tmp1.%2 to %3: Permission denied").arg(folder, format, archive);
    QVERIFY2(QString::fromUtf8(run.err).contains(said), run.err.constData());
    QCOMPARE(folderNames(folder), (QStringList{"job.xml", "new.txt"}));
}

void TestSafeWrite::longNameTakesShortTemporary_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("update");
    for (const char *format : {"7z", "qz"}) {
        QTest::addRow("%s, new archive", format) << format << false;
        QTest::addRow("%s, update", format) << format << true;
    }
}

// An archive name that fits the file system, though not with "_tmp1" added (251 bytes, of
// two-byte characters): the temporary archive takes a shorter name, and the job is done.
void TestSafeWrite::longNameTakesShortTemporary()
{
    QFETCH(QString, format);
    QFETCH(bool, update);
    const QString folder = caseFolder("long-name-" + format + (update ? "-update" : "-new"));
    const QString name = QString(124, QChar(0x436)) + "." + format;
    QCOMPARE(QFile::encodeName(name).size(), 251);
    const QString archive = folder + "/" + name;
    QVERIFY(writeFile(folder + "/a.txt", "a") && writeFile(folder + "/b.txt", "b"));
    const int number = format == "qz" ? 7 : 0;
    QStringList expected{"b.txt"};
    if (update) {
        ScriptedWindow first;
        QVERIFY(first.run(job(archive, {folder + "/a.txt"}, number)));
        expected.prepend("a.txt");
    }
    ScriptedWindow window;
    QVERIFY2(window.run(job(archive, {folder + "/b.txt"}, number)), qPrintable(window.messages.join('\n')));
    QCOMPARE(window.messages, QStringList());
    QCOMPARE(window.accessQuestions, QStringList());
    QCOMPARE(listedPaths(archive), expected);
    if (format == "7z")
        QVERIFY(toolSucceeds("7z", {"t", archive}));
    QCOMPARE(folderNames(folder), (QStringList{"a.txt", "b.txt", name}));
}

void TestSafeWrite::onlyRegularFilesAreWrittenOver_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("character device") << "device";
    QTest::newRow("socket") << "socket";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("link that loops") << "loop";
    QTest::newRow("links that lead to each other") << "loop of two";
}

void TestSafeWrite::onlyRegularFilesAreWrittenOver()
{
    QFETCH(QString, kind);
    const QString folder = caseFolder(kind);
    const QString target = folder + "/t.7z";
    QVERIFY(writeFile(folder + "/a.txt", "a"));
    const QByteArray name = QFile::encodeName(target);
    QStringList names{"a.txt", "t.7z"};
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(name.constData(), 0644), 0);
    } else if (kind == "device") {
        QCOMPARE(::mknod(name.constData(), S_IFCHR | 0644, makedev(1, 3)), 0);
    } else if (kind == "socket") {
        QVERIFY(makeSocket(target));
    } else if (kind == "link to fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(folder + "/pipe").constData(), 0644), 0);
        QVERIFY(QFile::link("pipe", target));
        names << "pipe";
    } else if (kind == "loop") {
        QVERIFY(QFile::link("t.7z", target));
    } else {
        QVERIFY(QFile::link("u.7z", target) && QFile::link("t.7z", folder + "/u.7z"));
        names << "u.7z";
    }
    names.sort();
    const mode_t type = fileType(target);
    const QString linkTarget = QFileInfo(target).symLinkTarget();

    ScriptedWindow window;
    QVERIFY(!window.run(job(target, {folder + "/a.txt"})));
    QCOMPARE(window.messages, QStringList{"Cannot open file " + (kind == "link to fifo" ? folder + "/pipe" : target)});
    QCOMPARE(fileType(target), type);
    QCOMPARE(QFileInfo(target).symLinkTarget(), linkTarget);
    QCOMPARE(folderNames(folder), names);

    // A job file says the same and ends with 1, in both engines.
    for (const QString format : {"7z", "qz"}) {
        const QString jobFile =
                writeCompressJobFile(folder + "/../" + kind + "-" + format + ".xml", format, target, folder + "/a.txt");
        const auto run = tool(AMBRELIX_BIN, {"-c", "xml", jobFile});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(fileType(target), type);
        QCOMPARE(QFileInfo(target).symLinkTarget(), linkTarget);
        QCOMPARE(folderNames(folder), names);
    }
}

// An archive named through a link is updated where it lies; the link stays a link.
void TestSafeWrite::linkToArchiveUpdatesItsTarget()
{
    const QString folder = caseFolder("link");
    QVERIFY(writeFile(folder + "/a.txt", "a") && writeFile(folder + "/b.txt", "b"));
    QVERIFY(QDir().mkpath(folder + "/real"));
    CompressOptions create = job(folder + "/real/x.7z", {folder + "/a.txt"});
    create.baseDirectory = folder;
    ScriptedWindow first;
    QVERIFY(first.run(create));
    QVERIFY(QFile::link("real/x.7z", folder + "/x.7z"));

    ScriptedWindow window;
    QVERIFY(window.run(job(folder + "/x.7z", {folder + "/b.txt"})));
    QCOMPARE(window.messages, QStringList());
    QCOMPARE(fileType(folder + "/x.7z"), mode_t(S_IFLNK));
    QCOMPARE(QFileInfo(folder + "/x.7z").symLinkTarget(), folder + "/real/x.7z");
    QCOMPARE(toolPaths(folder + "/real/x.7z"), (QStringList{"a.txt", "b.txt"}));
    QCOMPARE(folderNames(folder + "/real"), QStringList{"x.7z"});
}

// A volume whose name is taken fails the job; the file there keeps its bytes and the volumes
// the job made are gone.
void TestSafeWrite::volumesNeverOverwrite()
{
    const QString folder = caseFolder("volumes");
    QVERIFY(writeFile(folder + "/data.bin", noise(100000, 5)));
    QVERIFY(writeFile(folder + "/v.7z.003", "planted"));
    CompressOptions options = job(folder + "/v.7z", {folder + "/data.bin"});
    options.volumeSize = 20000;
    ScriptedWindow window;
    QVERIFY(!window.run(options));
    QCOMPARE(window.messages, QStringList{"Error: cannot add to multi-volume archive " + folder + "/v.7z.003"});
    QCOMPARE(readFile(folder + "/v.7z.003"), QByteArray("planted"));
    QCOMPARE(folderNames(folder), (QStringList{"data.bin", "v.7z.003"}));
}

void TestSafeWrite::selfInclusionByRealPath_data()
{
    QTest::addColumn<QString>("archive"); // below the case folder
    QTest::addColumn<QString>("source");
    QTest::newRow("archive in the folder, source through a link") << "real/x.7z" << "link";
    QTest::newRow("archive through a link, source the folder") << "link/x.7z" << "real";
    QTest::newRow("archive deeper, source through a link") << "real/sub/x.7z" << "link";
}

// Updating an archive inside a source folder is refused, however the two are named.
void TestSafeWrite::selfInclusionByRealPath()
{
    QFETCH(QString, archive);
    QFETCH(QString, source);
    const QString folder = caseFolder("self");
    QVERIFY(writeFile(folder + "/real/a.txt", "a") && QDir().mkpath(folder + "/real/sub"));
    QVERIFY(QFile::link("real", folder + "/link"));
    ScriptedWindow first;
    QVERIFY(first.run(job(folder + "/" + archive, {folder + "/real/a.txt"})));
    const QByteArray before = readFile(folder + "/" + archive);

    ScriptedWindow window;
    CompressOptions options = job(folder + "/" + archive, {folder + "/" + source});
    options.baseDirectory = folder;
    QVERIFY(!window.run(options));
    QCOMPARE(window.messages, QStringList{"Adding itself or its parent directory to the archive is not allowed"});
    QCOMPARE(readFile(folder + "/" + archive), before);
}

void TestSafeWrite::refusedSwapAsksNothing_data()
{
    signalDuringSwapEndsAsDone_data();
}

// The rename that puts the new archive in place is refused after the run was settled, with a
// display where a question could be shown: the job asks nothing, says why, keeps the old
// archive, removes the new one and exits with 1.
void TestSafeWrite::refusedSwapAsksNothing()
{
    QFETCH(QString, format);
    if (QStandardPaths::findExecutable("strace").isEmpty() || QStandardPaths::findExecutable("Xvfb").isEmpty())
        QSKIP("needs strace and Xvfb");
    const QString folder = caseFolder("refused-swap-" + format);
    const QString archive = folder + "/x." + format;
    QVERIFY(writeFile(folder + "/old.txt", "old") && writeFile(folder + "/new.txt", "new"));
    ScriptedWindow first;
    QVERIFY(first.run(job(archive, {folder + "/old.txt"}, format == "qz" ? 7 : 0)));
    const QByteArray before = readFile(archive);
    const QString jobFile = writeCompressJobFile(folder + "/job.xml", format, archive, "new.txt");
    OwnDisplay display;
    QVERIFY2(!display.name().isEmpty(), "Xvfb did not start");
    QProcessEnvironment environment;
    environment.insert("DISPLAY", display.name());
    const auto run = testhelpers::runProcess(
            "strace",
            tracedEnvironment() + QStringList{"-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat2", "-e",
                                              "inject=renameat2:error=EACCES", AMBRELIX_BIN, "-c", "xml", jobFile},
            environment, QString(), 60000, {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY"});
    QVERIFY2(run.finished, "the job waits for an answer");
    QCOMPARE(run.exitCode, 1);
    const QString said = QStringLiteral("Cannot rename file %1/x_tmp1.%2 to %3: Permission denied").arg(folder, format, archive);
    QVERIFY2(run.err.contains(said.toUtf8()), run.err.constData());
    QCOMPARE(readFile(archive), before);
    QCOMPARE(temporaries(folder), QStringList());
}

void TestSafeWrite::archiveChangedDuringJobIsKept_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("existing");
    for (const char *format : {"7z", "qz"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, existing archive replaced").arg(format))) << format << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, new archive appears").arg(format))) << format << false;
    }
}

// Another program writes the archive while a job works on it (the job is held paused at its
// first progress report until the change is made): the job fails with its message and leaves
// the other program's archive as it is.
void TestSafeWrite::archiveChangedDuringJobIsKept()
{
    QFETCH(QString, format);
    QFETCH(bool, existing);
    const int formatNumber = format == "7z" ? 0 : 7;
    const QString folder = caseFolder("changed");
    const QString archive = folder + "/x." + format;
    QVERIFY(writeFile(folder + "/a.txt", "a") && writeFile(folder + "/big.bin", noise(3000000, 3)));
    if (existing) {
        ScriptedWindow first;
        QVERIFY(first.run(job(archive, {folder + "/a.txt"}, formatNumber)));
    }
    const QByteArray others = "written by another program";

    ArchiveProgress progress;
    progress.pauseRequest = true;
    FileArchive worker(&progress);
    QStringList messages;
    connect(&worker, &FileArchive::progressError, this, [&](const QString &message) { messages << message; },
            Qt::BlockingQueuedConnection);
    const CompressOptions options = job(archive, {folder + "/big.bin"}, formatNumber);
    QThread *thread = QThread::create([&] { worker.updateArchive(options); });
    thread->start();
    QTRY_VERIFY_WITH_TIMEOUT(!temporaries(folder).isEmpty(), 30000);
    QVERIFY(writeFile(folder + "/other", others));
    QCOMPARE(::rename(QFile::encodeName(folder + "/other").constData(), QFile::encodeName(archive).constData()), 0);
    progress.pauseRequest = false;
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 60000);
    delete thread;

    QVERIFY(worker.failed());
    QCOMPARE(messages, QStringList{"The archive " + archive
                                   + " was changed by another job or program: the result of this job was not saved"});
    QCOMPARE(readFile(archive), others);
    QCOMPARE(temporaries(folder), QStringList());
}

void TestSafeWrite::jobsOnOneArchiveTakeTurns_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("7z") << "7z";
    QTest::newRow("qz") << "qz";
}

// While another job of the program holds the archive (its lock) and puts a new archive in its
// place, a job on the same archive waits, then changes the new archive: nothing either job
// added is lost.
void TestSafeWrite::jobsOnOneArchiveTakeTurns()
{
    QFETCH(QString, format);
    const int formatNumber = format == "7z" ? 0 : 7;
    const QString folder = caseFolder("turns");
    const QString archive = folder + "/x." + format;
    QVERIFY(writeFile(folder + "/a.txt", "a") && writeFile(folder + "/b.txt", "b") && writeFile(folder + "/c.txt", "c"));
    ScriptedWindow first;
    QVERIFY(first.run(job(archive, {folder + "/a.txt"}, formatNumber)));
    ScriptedWindow second;
    QVERIFY(second.run(job(folder + "/next." + format, {folder + "/a.txt", folder + "/b.txt"}, formatNumber)));

    const int held = ::open(QFile::encodeName(archive).constData(), O_RDONLY);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX), 0);
    ScriptedWindow window;
    bool done = false;
    QThread *thread = QThread::create([&] { done = window.run(job(archive, {folder + "/c.txt"}, formatNumber)); });
    thread->start();
    // The job has the archive open: it has begun with the archive the holder is about to replace.
    QTRY_VERIFY_WITH_TIMEOUT(openedHere(archive) > 1, 30000);
    // The holder's swap: its new archive takes the name, then it lets the lock go.
    QCOMPARE(::rename(QFile::encodeName(folder + "/next." + format).constData(), QFile::encodeName(archive).constData()),
             0);
    ::close(held);
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 60000);
    delete thread;

    QVERIFY(done);
    QCOMPARE(window.messages, QStringList());
    QCOMPARE(listedPaths(archive), (QStringList{"a.txt", "b.txt", "c.txt"}));
    QCOMPARE(temporaries(folder), QStringList());
}

QTEST_MAIN(TestSafeWrite)
#include "tst_safewrite.moc"
