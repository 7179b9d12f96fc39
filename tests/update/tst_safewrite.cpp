// What a compress job may write over: the archive's name holds the old or the new archive at
// every moment (faults injected into the program's rename), only regular files are replaced (a
// link to an archive updates the archive it leads to), volumes never write over a file, and an
// archive inside a source folder is found however the folder is named.

#include "archive/filearchive.h"
#include "core/settings.h"

#include "diskstate.h"
#include "updatejob.h"

#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace updatetest;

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

// The paths an archive holds, as the peer lists them.
QStringList toolPaths(const QString &archive)
{
    return toolEntries(archive).keys();
}

} // namespace

class TestSafeWrite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void swapUnderFaults_data();
    void swapUnderFaults();
    void onlyRegularFilesAreWrittenOver_data();
    void onlyRegularFilesAreWrittenOver();
    void linkToArchiveUpdatesItsTarget();
    void volumesNeverOverwrite();
    void selfInclusionByRealPath_data();
    void selfInclusionByRealPath();

private:
    QString caseFolder(const QString &name)
    {
        const QString folder = m_dir.filePath("case-" + name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return folder;
    }
    // A compress job of the files into the archive, the base folder being the archive's.
    CompressOptions job(const QString &archive, const QStringList &files, int format = 0) const
    {
        CompressOptions options;
        options.archivePath = archive;
        options.format = format;
        options.level = 5;
        options.method = format == 6 ? 4 : 0;
        options.baseDirectory = QFileInfo(archive).absolutePath();
        options.files = files;
        return options;
    }

    QTemporaryDir m_dir;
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
    // The leak checker of a sanitizer build cannot work in a traced program and would end it
    // with an error of its own: the traced program goes without it.
    QStringList tracing;
    const QString sanitizer = QString::fromLocal8Bit(qgetenv("ASAN_OPTIONS"));
    if (!sanitizer.isEmpty())
        tracing << "-E" << "ASAN_OPTIONS=" + sanitizer + ":detect_leaks=0";
    const auto runJob = [&](const QString &file, const QStringList &strace) {
        const QString jobFile = folder + "/job.xml";
        testhelpers::writeTextFile(jobFile, QStringLiteral("<Main><operation>Compress</operation><format>%1</format>"
                                                           "<target>%2</target><files><file>%3</file></files></Main>")
                                                .arg(format, archive, file).toUtf8());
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

void TestSafeWrite::onlyRegularFilesAreWrittenOver_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("character device") << "device";
    QTest::newRow("socket") << "socket";
}

void TestSafeWrite::onlyRegularFilesAreWrittenOver()
{
    QFETCH(QString, kind);
    const QString folder = caseFolder(kind);
    const QString target = folder + "/t.7z";
    QVERIFY(writeFile(folder + "/a.txt", "a"));
    const QByteArray name = QFile::encodeName(target);
    if (kind == "fifo")
        QCOMPARE(::mkfifo(name.constData(), 0644), 0);
    else if (kind == "device")
        QCOMPARE(::mknod(name.constData(), S_IFCHR | 0644, makedev(1, 3)), 0);
    else
        QVERIFY(makeSocket(target));
    const mode_t type = fileType(target);

    ScriptedWindow window;
    QVERIFY(!window.run(job(target, {folder + "/a.txt"})));
    QCOMPARE(window.messages, QStringList{"Cannot open file " + target});
    QCOMPARE(fileType(target), type);
    QCOMPARE(folderNames(folder), (QStringList{"a.txt", "t.7z"}));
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

QTEST_MAIN(TestSafeWrite)
#include "tst_safewrite.moc"
