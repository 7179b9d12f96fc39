#include "fileops/copychain.h"
#include "fileops/qtfilecopier.h"
#include "core/resources.h"
#include "copytesthelpers.h"
#include "procsource.h"
#include "testhelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTranslator>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace copytest;

class TestCopyEngine : public QObject
{
    Q_OBJECT

private slots:
    void treeOrderAndContent();
    void answers_data();
    void answers();
    void overwriteAllEndsWithItsRun();
    void moveTree();
    void moveKeepsSkippedEntries();
    void fileData_data();
    void fileData();
    void procFileCopiedWhole();
    void freeNames_data();
    void freeNames();
    void destinationIsSourceOrLink_data();
    void destinationIsSourceOrLink();
    void cancelInsideLargeFile_data();
    void cancelInsideLargeFile();
    void specialFiles_data();
    void specialFiles();
    void specialDestinations_data();
    void specialDestinations();
    void folderModes();
    void unlistableFolder_data();
    void unlistableFolder();
    void followedLinks();
    void linkFlags_data();
    void linkFlags();
    void refusals();
    void copierGoneWhileWaiting();
    void errorTexts_data();
    void errorTexts();
};

// Ids of a tree are contiguous and follow the processing order: the folder, its subfolders'
// trees (hidden ones too), its links, its other entries; the copy matches cp -a.
void TestCopyEngine::treeOrderAndContent()
{
    QTemporaryDir root;
    const QString src = root.filePath(QStringLiteral("src"));
    makeTree(src);
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("dst"))));

    QtFileCopier copier;
    Run run(copier);
    const QList<int> ids = copier.copyDirectory(src, root.filePath(QStringLiteral("dst")));
    QVERIFY(run.waitDone());

    QList<int> contiguous;
    for (int i = 0; i < ids.size(); ++i)
        contiguous << ids.first() + i;
    QCOMPARE(ids, contiguous);
    QCOMPARE(run.startedIds, ids);
    QStringList relative;
    for (const QString &path : run.startedPaths)
        relative << QDir(root.path()).relativeFilePath(path);
    QCOMPARE(relative, QStringList({"src", "src/.hid", "src/.hid/hf", "src/A", "src/A/af", "src/dl", "src/z",
                                    "src/z/zf", "src/l", "src/.h", "src/b", "src/m"}));
    QCOMPARE(run.errors, QStringList());
    QCOMPARE(run.doneErrors, QList<bool>({false}));

    QVERIFY(testhelpers::runTool("cp", {"-a", src, root.filePath(QStringLiteral("ref"))}).exitCode == 0);
    QCOMPARE(treeDifferences(root.filePath(QStringLiteral("ref")), root.filePath(QStringLiteral("dst/src"))),
             QString());
}

// A moved tree arrives whole (hidden folders and links included) and leaves nothing behind.
void TestCopyEngine::moveTree()
{
    QTemporaryDir root;
    const QString src = root.filePath(QStringLiteral("src"));
    makeTree(src);
    QVERIFY(testhelpers::runTool("cp", {"-a", src, root.filePath(QStringLiteral("ref"))}).exitCode == 0);

    QtFileCopier copier;
    Run run(copier);
    QCOMPARE(copier.moveDirectory(src, root.filePath(QStringLiteral("dst"))).size(), 12);
    QVERIFY(run.waitDone());

    QCOMPARE(run.errors, QStringList());
    QVERIFY(!QFileInfo::exists(src));
    QCOMPARE(treeDifferences(root.filePath(QStringLiteral("ref")), root.filePath(QStringLiteral("dst"))), QString());
}

// An entry skipped during a move stays in its source folder, and so does the folder, without a
// question about it: nothing refused its removal.
void TestCopyEngine::moveKeepsSkippedEntries()
{
    QTemporaryDir root;
    const QString src = root.filePath(QStringLiteral("src"));
    writeFile(src + "/a", "new a");
    writeFile(src + "/b", "new b");
    writeFile(root.filePath(QStringLiteral("dst/src/b")), "old b");

    QtFileCopier copier;
    Run run(copier);
    run.answers = QStringList{"skip"};
    QCOMPARE(copier.moveDirectory(src, root.filePath(QStringLiteral("dst"))), QList<int>({0, 1, 2}));
    QVERIFY(run.waitDone());

    QCOMPARE(run.errors, QStringList({"2:2:1", "2:14:0"}));
    QCOMPARE(folderContents(src), QStringList({"b=new b"}));
    QCOMPARE(folderContents(root.filePath(QStringLiteral("dst/src"))), QStringList({"a=new a", "b=old b"}));
}

// File data and permissions arrive unchanged, whether the kernel copies the data or it goes
// through a buffer (a source on another kind of file system). Holes of a sparse file stay
// holes: only its data pieces (4 KiB each, at the offsets of the row) take room in the copy.
// Progress counts the holes too, so it ends at the file's size.
void TestCopyEngine::fileData_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("sparse");
    QTest::addColumn<QList<qint64>>("pieces");
    QTest::addColumn<bool>("fromTmpfs");
    QTest::addColumn<int>("mode");

    const qint64 mib = 1 << 20;
    for (bool fromTmpfs : {false, true}) {
        const char *where = fromTmpfs ? " from tmpfs" : "";
        const QList<qint64> none;
        QTest::addRow("empty%s", where) << qint64(0) << false << none << fromTmpfs << 0640;
        QTest::addRow("one byte%s", where) << qint64(1) << false << none << fromTmpfs << 0755;
        QTest::addRow("8 KiB - 1%s", where) << qint64(8191) << false << none << fromTmpfs << 0600;
        QTest::addRow("8 KiB%s", where) << qint64(8192) << false << none << fromTmpfs << 0444;
        QTest::addRow("8 KiB + 1%s", where) << qint64(8193) << false << none << fromTmpfs << 0711;
        QTest::addRow("1 MiB + 7%s", where) << mib + 7 << false << none << fromTmpfs << 0664;
        QTest::addRow("9 MiB + 7%s", where) << 9 * mib + 7 << false << none << fromTmpfs << 0640;
        QTest::addRow("holes between and at the end%s", where)
            << 64 * mib << true << QList<qint64>{0, 40 * mib + 123} << fromTmpfs << 0640;
        QTest::addRow("holes before data at the end%s", where)
            << 64 * mib << true << QList<qint64>{32 * mib, 64 * mib - 4096} << fromTmpfs << 0640;
        QTest::addRow("one hole%s", where) << 64 * mib << true << none << fromTmpfs << 0640;
    }
}

void TestCopyEngine::fileData()
{
    QFETCH(qint64, size);
    QFETCH(bool, sparse);
    QFETCH(QList<qint64>, pieces);
    QFETCH(bool, fromTmpfs);
    QFETCH(int, mode);

    if (fromTmpfs && !QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        QSKIP("no /dev/shm here");
    QTemporaryDir sourceRoot(fromTmpfs ? QStringLiteral("/dev/shm/copyengine-XXXXXX") : QString());
    QTemporaryDir root;
    const QString source = sourceRoot.filePath(QStringLiteral("data.bin"));
    if (sparse) {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
        for (qint64 offset : pieces) {
            QVERIFY(file.seek(offset));
            QCOMPARE(file.write(patternBytes(4096)), qint64(4096));
        }
    } else {
        writeFile(source, patternBytes(size));
    }
    QCOMPARE(::chmod(QFile::encodeName(source).constData(), mode_t(mode)), 0);

    QtFileCopier copier;
    Run run(copier);
    qint64 lastProgress = -1;
    connect(&copier, &QtFileCopier::dataTransferProgress, &copier, [&](int, qint64 progress) { lastProgress = progress; });
    QCOMPARE(copier.copy(source, root.path()), 0);
    QVERIFY(run.waitDone());

    const QString copied = root.filePath(QStringLiteral("data.bin"));
    QCOMPARE(run.errors, QStringList());
    QCOMPARE(lastProgress, size);
    QCOMPARE(QFileInfo(copied).size(), size);
    QVERIFY(readFile(copied) == readFile(source));
    struct stat copiedStat;
    QCOMPARE(::stat(QFile::encodeName(copied).constData(), &copiedStat), 0);
    QCOMPARE(QString::number(copiedStat.st_mode & 07777, 8), QString::number(mode, 8));
    struct stat sourceStat, copyStat;
    QCOMPARE(::stat(QFile::encodeName(source).constData(), &sourceStat), 0);
    QCOMPARE(::stat(QFile::encodeName(copied).constData(), &copyStat), 0);
    QVERIFY2(copyStat.st_blocks <= sourceStat.st_blocks + 128,
             qPrintable(QStringLiteral("%1 blocks in the copy, %2 in the source").arg(copyStat.st_blocks)
                            .arg(sourceStat.st_blocks)));
}

// A /proc file says its size is 0 and hands out about a page per read: it is copied to its
// real end, as cat reads it.
void TestCopyEngine::procFileCopiedWhole()
{
    testhelpers::ProcSource proc;
    QVERIFY2(!proc.path().isEmpty(), "the child holding the /proc file did not start");
    const testhelpers::ProcessResult cat = testhelpers::runTool(QStringLiteral("cat"), {proc.path()});
    QCOMPARE(cat.exitCode, 0);
    QVERIFY(cat.out.size() > 4 * 4096);

    QTemporaryDir root;
    QtFileCopier copier;
    Run run(copier);
    QCOMPARE(copier.copy(proc.path(), root.path()), 0);
    QVERIFY(run.waitDone());
    QCOMPARE(run.errors, QStringList());
    QCOMPARE(readFile(root.filePath(QStringLiteral("maps"))), cat.out);
}

// The name a renamed copy takes: the path less its last extension, "_n", the extension.
void TestCopyEngine::freeNames_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("expected");

    QTest::newRow("first free") << QStringList() << "a.txt" << "a_1.txt";
    QTest::newRow("next free") << QStringList{"a_1.txt"} << "a.txt" << "a_2.txt";
    QTest::newRow("dangling link is taken") << QStringList{"@a_1.txt"} << "a.txt" << "a_2.txt";
    QTest::newRow("last extension only") << QStringList() << "a.tar.gz" << "a.tar_1.gz";
    QTest::newRow("no extension") << QStringList() << "README" << "README_1";
}

void TestCopyEngine::freeNames()
{
    QFETCH(QStringList, present);
    QFETCH(QString, wanted);
    QFETCH(QString, expected);

    QTemporaryDir root;
    for (const QString &name : present) {
        if (name.startsWith(QLatin1Char('@')))
            QVERIFY(QFile::link(QStringLiteral("nowhere"), root.filePath(name.mid(1))));
        else
            writeFile(root.filePath(name), "x");
    }
    QCOMPARE(copyFreeDestinationName(root.filePath(wanted)), root.filePath(expected));
}

// Overwriting never writes through a link and never destroys the source.
void TestCopyEngine::destinationIsSourceOrLink_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("errors");

    QTest::newRow("hard link to the source") << "hard" << QStringList{"0:8:0"};
    QTest::newRow("symbolic link to the source") << "symbolic" << QStringList();
    QTest::newRow("link moved onto itself") << "self" << QStringList{"0:8:0"};
}

void TestCopyEngine::destinationIsSourceOrLink()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, errors);

    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("a"));
    writeFile(data, "source data");
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("dst"))));
    QString source = data;
    QString dest = root.filePath(QStringLiteral("dst/a"));
    if (kind == QLatin1String("hard")) {
        QCOMPARE(::link(QFile::encodeName(data).constData(), QFile::encodeName(dest).constData()), 0);
    } else if (kind == QLatin1String("symbolic")) {
        QVERIFY(QFile::link(data, dest));
    } else {
        source = dest = root.filePath(QStringLiteral("l"));
        QVERIFY(QFile::link(QStringLiteral("a"), source));
    }

    QtFileCopier copier;
    Run run(copier);
    if (kind == QLatin1String("self"))
        copier.move(source, root.path(), QtFileCopier::NonInteractive);
    else
        copier.copy(source, root.filePath(QStringLiteral("dst")), QtFileCopier::NonInteractive);
    QVERIFY(run.waitDone());

    QCOMPARE(run.errors, errors);
    QCOMPARE(readFile(data), QByteArray("source data"));
    QCOMPARE(readFile(dest), QByteArray("source data"));
    QCOMPARE(QFileInfo(dest).isSymLink(), kind == QLatin1String("self"));
}

// A folder with a.txt and b.txt copied onto a copy holding older a.txt and b.txt (ids: 0 the
// folder, 1 a.txt, 2 b.txt). Each question gets the next answer of the row.
void TestCopyEngine::answers_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<QString>("states");
    QTest::addColumn<bool>("doneError");
    QTest::addColumn<int>("canceled");
    QTest::addColumn<bool>("move");
    QTest::addColumn<QStringList>("left"); // in the source folder

    const QStringList old{"a.txt=old a", "b.txt=old b"};
    const QStringList fresh{"a.txt=new a", "b.txt=new b"};
    QTest::newRow("retry") << QStringList{"retry", "skip", "skip"}
                           << QStringList{"1:2:1", "1:2:1", "1:14:0", "2:2:1", "2:14:0"} << old
                           << "BWBWBWBI" << true << 0 << false << fresh;
    QTest::newRow("skip") << QStringList{"skip", "skip"} << QStringList{"1:2:1", "1:14:0", "2:2:1", "2:14:0"}
                          << old << "BWBWBI" << true << 0 << false << fresh;
    QTest::newRow("skip all") << QStringList{"skipAll"} << QStringList{"1:2:1", "1:14:0"} << old << "BWBI" << true
                              << 0 << false << fresh;
    QTest::newRow("overwrite") << QStringList{"overwrite", "skip"} << QStringList{"1:2:1", "2:2:1", "2:14:0"}
                               << QStringList{"a.txt=new a", "b.txt=old b"} << "BWBWBI" << true << 0 << false << fresh;
    QTest::newRow("overwrite all") << QStringList{"overwriteAll"} << QStringList{"1:2:1"}
                                   << QStringList{"a.txt=new a", "b.txt=new b"} << "BWBI" << false << 0 << false << fresh;
    QTest::newRow("rename") << QStringList{"rename", "skip"} << QStringList{"1:2:1", "2:2:1", "2:14:0"}
                            << QStringList{"a.txt=old a", "a_1.txt=new a", "b.txt=old b"} << "BWBWBI" << true << 0 << false << fresh;
    QTest::newRow("rename all") << QStringList{"renameAll"} << QStringList{"1:2:1"}
                                << QStringList{"a.txt=old a", "a_1.txt=new a", "b.txt=old b", "b_1.txt=new b"}
                                << "BWBI" << false << 0 << false << fresh;
    QTest::newRow("cancel while waiting") << QStringList{"cancelAll+retry"}
                                          << QStringList{"1:2:1", "1:14:0", "0:14:0"} << old << "BWBI" << true << 1 << false << fresh;

    // A move within the volume that cannot be one rename (the folder exists at the
    // destination): what is not moved stays, and so does its folder, without a question.
    QTest::newRow("skip, move") << QStringList{"skip", "skip"}
                                << QStringList{"1:2:1", "1:14:0", "2:2:1", "2:14:0"} << old
                                << "BWBWBI" << true << 0 << true << fresh;
    QTest::newRow("overwrite, move") << QStringList{"overwrite", "skip"}
                                     << QStringList{"1:2:1", "2:2:1", "2:14:0"}
                                     << QStringList{"a.txt=new a", "b.txt=old b"} << "BWBWBI" << true << 0 << true
                                     << QStringList{"b.txt=new b"};
    QTest::newRow("rename all, move") << QStringList{"renameAll"} << QStringList{"1:2:1"}
                                      << QStringList{"a.txt=old a", "a_1.txt=new a", "b.txt=old b", "b_1.txt=new b"}
                                      << "BWBI" << false << 0 << true << QStringList();
}

void TestCopyEngine::answers()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, result);
    QFETCH(QString, states);
    QFETCH(bool, doneError);
    QFETCH(int, canceled);
    QFETCH(bool, move);
    QFETCH(QStringList, left);

    QTemporaryDir root;
    const QString src = root.filePath(QStringLiteral("src"));
    writeFile(src + "/a.txt", "new a");
    writeFile(src + "/b.txt", "new b");
    writeFile(root.filePath(QStringLiteral("dst/src/a.txt")), "old a");
    writeFile(root.filePath(QStringLiteral("dst/src/b.txt")), "old b");

    QtFileCopier copier;
    Run run(copier);
    run.answers = answers;
    const QString dst = root.filePath(QStringLiteral("dst"));
    QCOMPARE(move ? copier.moveDirectory(src, dst) : copier.copyDirectory(src, dst), QList<int>({0, 1, 2}));
    QVERIFY(run.waitDone());
    QTRY_COMPARE(run.canceledCount, canceled);

    QCOMPARE(run.errors, errors);
    QCOMPARE(run.states, states);
    QCOMPARE(run.doneErrors.first(), doneError);
    QVERIFY(run.answers.isEmpty());
    QCOMPARE(folderContents(root.filePath(QStringLiteral("dst/src"))), result);
    QCOMPARE(folderContents(src), left);
    QCOMPARE(QFileInfo::exists(src), !left.isEmpty());
    QCOMPARE(copier.pendingRequests(), QList<int>());
}

// An answer for all holds for the item it was given in; the next item asks again.
void TestCopyEngine::overwriteAllEndsWithItsRun()
{
    QTemporaryDir root;
    writeFile(root.filePath(QStringLiteral("a")), "new a");
    writeFile(root.filePath(QStringLiteral("b")), "new b");
    writeFile(root.filePath(QStringLiteral("dst/a")), "old a");
    writeFile(root.filePath(QStringLiteral("dst/b")), "old b");

    QtFileCopier copier;
    Run run(copier);
    run.answers = QStringList{"overwriteAll", "skip"};
    QCOMPARE(copier.copy(root.filePath(QStringLiteral("a")), root.filePath(QStringLiteral("dst"))), 0);
    QVERIFY(run.waitDone());
    QCOMPARE(copier.copy(root.filePath(QStringLiteral("b")), root.filePath(QStringLiteral("dst"))), 1);
    QTRY_COMPARE(run.doneErrors.size(), 2);

    QCOMPARE(run.errors, QStringList({"0:2:1", "1:2:1", "1:14:0"}));
    QCOMPARE(folderContents(root.filePath(QStringLiteral("dst"))), QStringList({"a=new a", "b=old b"}));
}

// Canceling in the middle of a large file leaves no partial destination behind.
void TestCopyEngine::cancelInsideLargeFile_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move to another volume") << true;
}

void TestCopyEngine::cancelInsideLargeFile()
{
    QFETCH(bool, move);
    if (move && !QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        QSKIP("no /dev/shm here");
    QTemporaryDir root;
    QTemporaryDir shm(QStringLiteral("/dev/shm/copyengine-XXXXXX"));
    const QString big = root.filePath(QStringLiteral("big"));
    {
        // Real data: holes would be passed over at once, long before a cancel could arrive.
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray block = patternBytes(8 << 20);
        for (int i = 0; i < 128; ++i)
            QCOMPARE(file.write(block), qint64(block.size()));
    }
    const QString dst = move ? shm.filePath(QStringLiteral("dst")) : root.filePath(QStringLiteral("dst"));
    QVERIFY(QDir().mkpath(dst));

    QtFileCopier copier;
    copier.setProgressInterval(10);
    Run run(copier);
    qint64 progressSeen = 0;
    connect(&copier, &QtFileCopier::dataTransferProgress, &copier, [&](int, qint64 progress) {
        if (progress > 0 && progressSeen == 0) {
            progressSeen = progress;
            copier.cancelAll();
        }
    });
    const int id = move ? copier.move(big, dst) : copier.copy(big, dst);
    QCOMPARE(copier.destinationFilePath(id), dst + "/big");
    QVERIFY(run.waitDone(120000));

    QVERIFY(progressSeen > 0);
    QCOMPARE(run.errors, QStringList({QStringLiteral("%1:14:0").arg(id)}));
    QCOMPARE(QDir(dst).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(QFileInfo(big).size(), qint64(1) << 30);
}

// Only regular files are copied as data: a FIFO or a device in a tree is an error for that
// entry (answered with skip here) and the rest of the tree is copied; a link stays a link.
void TestCopyEngine::specialFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("linkTarget");

    // Entries: 0 the folder; a link comes first (1) and f after it, a FIFO x after f (2).
    QTest::newRow("fifo") << "fifo" << 0 << QStringList{"2:7:1", "2:14:0"} << QString();
    QTest::newRow("followed link to a device")
        << "link" << int(QtFileCopier::FollowLinks) << QStringList{"1:7:1", "1:14:0"} << QString();
    QTest::newRow("link to a device") << "link" << 0 << QStringList() << "/dev/zero";
}

void TestCopyEngine::specialFiles()
{
    QFETCH(QString, kind);
    QFETCH(int, flags);
    QFETCH(QStringList, errors);
    QFETCH(QString, linkTarget);

    QTemporaryDir root;
    const QString src = root.filePath(QStringLiteral("src"));
    writeFile(src + "/f", "plain");
    const QString special = src + "/x";
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(special).constData(), 0644), 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), special));

    QtFileCopier copier;
    Run run(copier);
    run.answers = QStringList{"skip"};
    copier.copyDirectory(src, root.filePath(QStringLiteral("dst")), QtFileCopier::CopyFlags(flags));
    QVERIFY(run.waitDone(20000));

    QCOMPARE(run.errors.join(' '), errors.join(' '));
    QCOMPARE(readFile(root.filePath(QStringLiteral("dst/f"))), QByteArray("plain"));
    const QFileInfo copied(root.filePath(QStringLiteral("dst/x")));
    QCOMPARE(copied.isSymLink() ? copied.symLinkTarget() : QString(), linkTarget);
    if (linkTarget.isEmpty())
        QVERIFY(!copied.exists() && !copied.isSymLink());
}

// Whatever is at the destination besides a file or a folder is never written into: a FIFO
// would hang the copy, a device would take the data. A link to a folder is asked about like
// a file; it is neither written through nor merged into, and only a link replaces it. Each
// row moves s/a into d, which holds such an entry as d/a; every question gets "overwrite",
// then "skip".
void TestCopyEngine::specialDestinations_data()
{
    QTest::addColumn<QString>("sourceKind");
    QTest::addColumn<QString>("destKind");
    QTest::addColumn<QStringList>("errors");

    QTest::newRow("file onto a FIFO") << "file" << "fifo" << QStringList{"0:8:1", "0:8:1", "0:14:0"};
    QTest::newRow("file onto a device") << "file" << "device" << QStringList{"0:8:1", "0:8:1", "0:14:0"};
    QTest::newRow("file onto a link to a folder") << "file" << "folder link" << QStringList{"0:2:1", "0:8:1", "0:14:0"};
    QTest::newRow("folder onto a link to a folder")
        << "folder" << "folder link" << QStringList{"0:2:1", "0:6:1", "0:14:0"};
    QTest::newRow("link onto a link to a folder") << "link" << "folder link" << QStringList{"0:2:1"};
}

void TestCopyEngine::specialDestinations()
{
    QFETCH(QString, sourceKind);
    QFETCH(QString, destKind);
    QFETCH(QStringList, errors);

    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("s/a"));
    const QByteArray dest = QFile::encodeName(root.filePath(QStringLiteral("d/a")));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("d"))));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("elsewhere"))));
    if (sourceKind == QLatin1String("file")) {
        writeFile(source, "data");
    } else if (sourceKind == QLatin1String("folder")) {
        writeFile(source + "/f", "data");
    } else {
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("s"))));
        QVERIFY(QFile::link(QStringLiteral("target.txt"), source));
    }
    if (destKind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(dest.constData(), 0644), 0);
    } else if (destKind == QLatin1String("device")) {
        if (::mknod(dest.constData(), S_IFCHR | 0644, makedev(1, 3)) != 0)
            QSKIP("device nodes cannot be made here");
    } else {
        QVERIFY(QFile::link(QStringLiteral("../elsewhere"), QFile::decodeName(dest)));
    }
    struct stat before;
    QCOMPARE(::lstat(dest.constData(), &before), 0);

    QtFileCopier copier;
    Run run(copier);
    run.answers = QStringList{"overwrite", "skip"};
    if (sourceKind == QLatin1String("folder"))
        QCOMPARE(copier.moveDirectory(source, root.filePath(QStringLiteral("d"))).size(), 2);
    else
        QCOMPARE(copier.move(source, root.filePath(QStringLiteral("d"))), 0);
    QVERIFY(run.waitDone(20000));

    QCOMPARE(run.errors, errors);
    const bool replaced = sourceKind == QLatin1String("link");
    QCOMPARE(QFileInfo(source).isSymLink() || QFileInfo::exists(source), !replaced);
    struct stat after;
    QCOMPARE(::lstat(dest.constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(QFileInfo(QFile::decodeName(dest)).symLinkTarget(),
             destKind != QLatin1String("folder link") ? QString()
             : replaced                               ? root.filePath(QStringLiteral("d/target.txt"))
                                                      : root.filePath(QStringLiteral("elsewhere")));
    QCOMPARE(QDir(root.filePath(QStringLiteral("elsewhere"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

// A copied folder keeps its permissions (a private folder stays private); they are applied
// once its contents are in, so a read-only folder can still be filled.
void TestCopyEngine::folderModes()
{
    QTemporaryDir root;
    const QString src = root.filePath(QStringLiteral("src"));
    const QMap<QString, mode_t> modes{{"", 0750}, {"/private", 0700}, {"/private/inner", 0711},
                                      {"/shared", 01777}, {"/readonly", 0555}};
    writeFile(src + "/private/inner/f", "f");
    writeFile(src + "/readonly/r", "r");
    QVERIFY(QDir().mkpath(src + "/shared"));
    for (auto it = modes.constBegin(); it != modes.constEnd(); ++it)
        QCOMPARE(::chmod(QFile::encodeName(src + it.key()).constData(), it.value()), 0);

    QtFileCopier copier;
    Run run(copier);
    copier.copyDirectory(src, root.filePath(QStringLiteral("dst")));
    QVERIFY(run.waitDone());

    QCOMPARE(run.errors, QStringList());
    QCOMPARE(readFile(root.filePath(QStringLiteral("dst/readonly/r"))), QByteArray("r"));
    for (auto it = modes.constBegin(); it != modes.constEnd(); ++it) {
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(root.filePath(QStringLiteral("dst")) + it.key()).constData(), &st), 0);
        QCOMPARE(QString::number(st.st_mode & 07777, 8), QString::number(it.value(), 8));
    }
}

// A folder that cannot be listed is an error for that folder, not an empty copy, and a move
// leaves it (and so its parent) where it is. Root lists every folder, so the copy runs as
// user nobody in a child process (see main).
void TestCopyEngine::unlistableFolder_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("errors");

    // Ids: 0 src, 1 src/locked, 2 src/a, 3 src/z.
    QTest::newRow("copy") << "copy" << QStringList{"1:7:0"};
    QTest::newRow("move") << "move" << QStringList{"1:7:0"};
}

void TestCopyEngine::unlistableFolder()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, errors);

    if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")))
        QSKIP("needs root and setpriv to run a copy as another user");
    QTemporaryDir root(QStringLiteral("/tmp/copyengine-nobody-XXXXXX")); // reachable for nobody
    const QString src = root.filePath(QStringLiteral("src"));
    writeFile(src + "/a", "a");
    writeFile(src + "/locked/secret", "secret");
    writeFile(src + "/z", "z");
    // The copy merges into an existing folder, so a move cannot be one rename.
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("dst/src"))));
    QStringList entries{root.path()};
    QDirIterator it(root.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    for (const QString &entry : entries)
        QCOMPARE(::lchown(QFile::encodeName(entry).constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(src + "/locked").constData(), 0), 0);

    const auto child = testhelpers::runTool(
        QStringLiteral("/usr/bin/setpriv"),
        {"--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath(),
         "--nobody-child", operation, src, root.filePath(QStringLiteral("dst"))});
    if (!child.out.startsWith("ran\n"))
        QSKIP(qPrintable("this test program cannot run as user nobody here: " + QString::fromLocal8Bit(child.err)));

    QCOMPARE(QString::fromUtf8(child.out.mid(4)).trimmed(), errors.join(' '));
    QCOMPARE(readFile(root.filePath(QStringLiteral("dst/src/a"))), QByteArray("a"));
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("dst/src/locked"))));
    QCOMPARE(readFile(src + "/locked/secret"), QByteArray("secret"));
    QCOMPARE(QFileInfo::exists(src + "/a"), operation == QLatin1String("copy"));
}

// Followed links to folders are copied as folders; a link back to a folder being copied
// gives an empty folder instead of an endless tree.
void TestCopyEngine::followedLinks()
{
    QTemporaryDir root;
    const QString src = root.filePath(QStringLiteral("src"));
    writeFile(src + "/other/x", "x");
    QVERIFY(QDir().mkpath(src + "/d"));
    QVERIFY(QFile::link(QStringLiteral("../other"), src + "/d/o"));
    QVERIFY(QFile::link(QStringLiteral(".."), src + "/d/up"));

    QtFileCopier copier;
    Run run(copier);
    copier.copyDirectory(src, root.filePath(QStringLiteral("dst")), QtFileCopier::FollowLinks);
    QVERIFY(run.waitDone());

    QCOMPARE(run.errors, QStringList());
    QCOMPARE(readFile(root.filePath(QStringLiteral("dst/d/o/x"))), QByteArray("x"));
    QCOMPARE(readFile(root.filePath(QStringLiteral("dst/other/x"))), QByteArray("x"));
    const QFileInfo up(root.filePath(QStringLiteral("dst/d/up")));
    QVERIFY(up.isDir() && !up.isSymLink());
    QCOMPARE(QDir(up.filePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// MakeLinks gives relative links instead of copies (a folder is then not expanded); a move
// drops both link flags, with a note in the log for each.
void TestCopyEngine::linkFlags_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("linkTarget");

    const int both = int(QtFileCopier::MakeLinks | QtFileCopier::FollowLinks);
    QTest::newRow("file as link") << "copy" << int(QtFileCopier::MakeLinks) << "a" << "../a";
    QTest::newRow("folder as one link") << "copyDirectory" << int(QtFileCopier::MakeLinks) << "d" << "../d";
    QTest::newRow("file moved, flags cleared") << "move" << both << "a" << QString();
    QTest::newRow("folder moved, flags cleared") << "moveDirectory" << both << "d" << QString();
}

void TestCopyEngine::linkFlags()
{
    QFETCH(QString, operation);
    QFETCH(int, flags);
    QFETCH(QString, item);
    QFETCH(QString, linkTarget);

    QTemporaryDir root;
    writeFile(root.filePath(QStringLiteral("a")), "a");
    writeFile(root.filePath(QStringLiteral("d/f")), "f");
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("dst"))));
    const bool move = operation.startsWith(QLatin1String("move"));
    if (move) {
        QTest::ignoreMessage(QtDebugMsg, "QtFileCopier: cannot move with MakeLinks option specified, option cleared.");
        QTest::ignoreMessage(QtDebugMsg, "QtFileCopier: cannot move with FollowLinks option specified, option cleared.");
    }

    QtFileCopier copier;
    Run run(copier);
    const QString source = root.filePath(item);
    const QString dst = root.filePath(QStringLiteral("dst"));
    const auto copyFlags = QtFileCopier::CopyFlags(flags);
    if (operation == QLatin1String("copy"))
        QCOMPARE(copier.copy(source, dst, copyFlags), 0);
    else if (operation == QLatin1String("move"))
        QCOMPARE(copier.move(source, dst, copyFlags), 0);
    else if (operation == QLatin1String("copyDirectory"))
        QCOMPARE(copier.copyDirectory(source, dst, copyFlags), QList<int>({0}));
    else
        QCOMPARE(copier.moveDirectory(source, dst, copyFlags).size(), 2);
    QVERIFY(run.waitDone());

    QCOMPARE(run.errors, QStringList());
    const QByteArray result = QFile::encodeName(root.filePath(QStringLiteral("dst/") + item));
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(result.constData(), target.data(), size_t(target.size()));
    target.resize(length < 0 ? 0 : int(length));
    QCOMPARE(QString::fromUtf8(target), linkTarget);
    QCOMPARE(QFileInfo::exists(source), !move);
    const QString data = item == QLatin1String("d") ? QStringLiteral("dst/d/f") : QStringLiteral("dst/a");
    QCOMPARE(readFile(root.filePath(data)), item == QLatin1String("d") ? QByteArray("f") : QByteArray("a"));
}

void TestCopyEngine::refusals()
{
    QTemporaryDir root;
    writeFile(root.filePath(QStringLiteral("a")), "a");
    writeFile(root.filePath(QStringLiteral("dst/a")), "old");

    QtFileCopier copier;
    QCOMPARE(copier.copy(root.path(), root.filePath(QStringLiteral("x"))), -1);
    QCOMPARE(copier.move(root.path(), root.filePath(QStringLiteral("x"))), -1);
    QCOMPARE(copier.copyDirectory(root.filePath(QStringLiteral("missing")), root.path()), QList<int>());
    QCOMPARE(copier.state(), QtFileCopier::Idle);

    // While a request waits for an answer: a copy is refused, a move is queued, an answer
    // given in the wrong state does nothing.
    QSignalSpy errorSpy(&copier, &QtFileCopier::error);
    QCOMPARE(copier.copy(root.filePath(QStringLiteral("a")), root.filePath(QStringLiteral("dst"))), 0);
    QTRY_COMPARE(copier.state(), QtFileCopier::WaitingForInteraction);
    QCOMPARE(copier.copy(root.filePath(QStringLiteral("a")), root.filePath(QStringLiteral("dst"))), -1);
    QCOMPARE(copier.copyDirectory(root.filePath(QStringLiteral("dst")), root.path()), QList<int>());
    QCOMPARE(copier.move(root.filePath(QStringLiteral("a")), root.filePath(QStringLiteral("moved"))), 1);
    copier.overwrite();
    QTRY_COMPARE(copier.state(), QtFileCopier::Idle);
    copier.skip();
    QCOMPARE(copier.state(), QtFileCopier::Idle);

    QCOMPARE(errorSpy.count(), 1);
    QCOMPARE(readFile(root.filePath(QStringLiteral("dst/a"))), QByteArray("a"));
    QCOMPARE(readFile(root.filePath(QStringLiteral("moved"))), QByteArray("a"));
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("a"))));

    // A cancel given while nothing runs does not drop the next item.
    QSignalSpy canceledSpy(&copier, &QtFileCopier::canceled);
    QSignalSpy doneSpy(&copier, &QtFileCopier::done);
    copier.cancelAll();
    QCOMPARE(copier.copy(root.filePath(QStringLiteral("moved")), root.filePath(QStringLiteral("again"))), 2);
    QTRY_COMPARE(doneSpy.count(), 1);
    QCOMPARE(canceledSpy.count(), 0);
    QCOMPARE(readFile(root.filePath(QStringLiteral("again"))), QByteArray("a"));
}

// A copier destroyed while its worker waits for an answer: the worker ends the waiting
// request without asking, finishes its queue and goes away with its thread.
void TestCopyEngine::copierGoneWhileWaiting()
{
    QTemporaryDir root;
    writeFile(root.filePath(QStringLiteral("src/a")), "new a");
    writeFile(root.filePath(QStringLiteral("src/b")), "new b");
    writeFile(root.filePath(QStringLiteral("dst/src/a")), "old a");

    // workers of earlier copiers may still be on their way out
    QTRY_COMPARE_WITH_TIMEOUT(QCoreApplication::instance()->findChildren<QThread *>().size(), 0, 20000);
    auto *copier = new QtFileCopier;
    copier->copyDirectory(root.filePath(QStringLiteral("src")), root.filePath(QStringLiteral("dst")));
    QTRY_COMPARE(copier->state(), QtFileCopier::WaitingForInteraction);
    QCOMPARE(QCoreApplication::instance()->findChildren<QThread *>().size(), 1);
    delete copier;

    QTRY_COMPARE_WITH_TIMEOUT(QCoreApplication::instance()->findChildren<QThread *>().size(), 0, 20000);
    QCOMPARE(folderContents(root.filePath(QStringLiteral("dst/src"))), QStringList({"a=old a", "b=new b"}));
}

// The message of each code, in English and in the embedded Russian translation; a code
// without a message reads as its number.
void TestCopyEngine::errorTexts_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("exists") << false << 2 << "Destination already exists..";
    QTest::newRow("canceled") << false << 14 << "Canceled.";
    QTest::newRow("unknown") << false << 20 << "20";
    QTest::newRow("negative") << false << -1 << "-1";
    QTest::newRow("exists, ru") << true << 2 << QString::fromUtf8("Файл назначения уже существует..");
    QTest::newRow("unknown, ru") << true << 20 << "20";
}

void TestCopyEngine::errorTexts()
{
    QFETCH(bool, russian);
    QFETCH(int, code);
    QFETCH(QString, text);

    initAmbrelixResources();
    QTranslator translator;
    if (russian) {
        QVERIFY(translator.load(QStringLiteral(":/lang/Ambrelix_ru")));
        QCoreApplication::installTranslator(&translator);
    }
    QCOMPARE(QtFileCopier::errorText(code), text);
    QCoreApplication::removeTranslator(&translator);
}

int main(int argc, char **argv)
{
    if (isUnattendedCopy(argc, argv, "--nobody-child"))
        return runUnattendedCopy(argc, argv);
    QCoreApplication application(argc, argv);
    TestCopyEngine test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_copyengine.moc"
