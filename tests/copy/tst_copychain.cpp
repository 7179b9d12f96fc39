// The decisions the copy engine takes for each request: moves between and within volumes,
// the source met again as the destination, failed writes, and the route through the file
// server.
#include "core/settings.h"
#include "fileops/qtfilecopier.h"

#include "copytesthelpers.h"
#include "diskstate.h"
#include "fakefileserver.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace copytest;

namespace {

const char *const LimitedChild = "--limited-child";

bool haveTmpfs()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable();
}

// Every entry below a folder, by relative path: a file's SHA-256, a link's target text, "/"
// for a folder. Nothing is followed.
QMap<QString, QString> fingerprints(const QString &root)
{
    QMap<QString, QString> result;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(root).relativeFilePath(path);
        if (info.isSymLink()) {
            QByteArray target(4096, '\0');
            const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
            result.insert(relative, "->" + QString::fromUtf8(target.left(int(qMax<ssize_t>(length, 0)))));
        } else if (info.isDir()) {
            result.insert(relative, QStringLiteral("/"));
        } else {
            result.insert(relative, QString::fromLatin1(
                                        QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex()));
        }
    }
    return result;
}

// Each original file and link is, unchanged, where it was or where it was to go.
QStringList missingFromUnion(const QMap<QString, QString> &original, const QString &source,
                             const QString &destination)
{
    const QMap<QString, QString> left = fingerprints(source);
    const QMap<QString, QString> arrived = fingerprints(destination);
    QStringList missing;
    for (auto it = original.constBegin(); it != original.constEnd(); ++it) {
        if (left.value(it.key()) != it.value() && arrived.value(it.key()) != it.value())
            missing << it.key();
    }
    return missing;
}

// A tree with files of the sizes around the block size, nested and hidden folders and links.
void makeMixedTree(const QString &src)
{
    makeTree(src);
    const QList<qint64> sizes{0, 1, 8191, 8192, 8193, (1 << 20) + 7};
    for (qint64 size : sizes)
        writeFile(src + QStringLiteral("/sized/s%1").arg(size), patternBytes(size));
    QCOMPARE(::chmod(QFile::encodeName(src + "/sized/s8191").constData(), 0751), 0);
}

bool queue(QtFileCopier &copier, const QString &operation, const QString &source, const QString &destination,
           QtFileCopier::CopyFlags flags)
{
    if (operation == QLatin1String("copy"))
        return copier.copy(source, destination, flags) >= 0;
    if (operation == QLatin1String("move"))
        return copier.move(source, destination, flags) >= 0;
    if (operation == QLatin1String("copyDirectory"))
        return !copier.copyDirectory(source, destination, flags).isEmpty();
    return !copier.moveDirectory(source, destination, flags).isEmpty();
}

// The command codes the fake server received, in order.
QString commandCodes(const QByteArray &log)
{
    QStringList codes;
    for (const QByteArray &line : log.split('\n')) {
        if (!line.isEmpty())
            codes << QString::fromUtf8(line.split(' ').first());
    }
    return codes.join(' ');
}

} // namespace

class TestCopyChain : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { CSettings::setElevated(false); }

    void crossVolumeMove_data();
    void crossVolumeMove();
    void moveWithinVolumeRenames();
    void sameFile_data();
    void sameFile();
    void folderMovedIntoItself();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void relativePaths();
    void throughFileServer_data();
    void throughFileServer();
    void withoutFileServer_data();
    void withoutFileServer();
};

// A tree moved between volumes arrives whole, except what the user skipped: the union of what
// is left and what arrived holds every original file unchanged.
void TestCopyChain::crossVolumeMove_data()
{
    QTest::addColumn<bool>("fromTmpfs");
    QTest::newRow("from tmpfs to the work folder") << true;
    QTest::newRow("from the work folder to tmpfs") << false;
}

void TestCopyChain::crossVolumeMove()
{
    QFETCH(bool, fromTmpfs);
    if (!haveTmpfs())
        QSKIP("no /dev/shm here");
    QTemporaryDir shm(QStringLiteral("/dev/shm/copychain-XXXXXX"));
    QTemporaryDir work;
    const QString src = (fromTmpfs ? shm : work).filePath(QStringLiteral("src"));
    const QString dst = (fromTmpfs ? work : shm).filePath(QStringLiteral("dst"));
    makeMixedTree(src);
    writeFile(dst + "/src/b", "old b");
    const QMap<QString, QString> original = fingerprints(src);

    QtFileCopier copier;
    Run run(copier);
    run.answers = QStringList{"skip"}; // the existing b; the folder that keeps it stays unasked
    QVERIFY(copier.moveDirectory(src, dst).size() > 10);
    QVERIFY(run.waitDone());

    QCOMPARE(run.errors.size(), 2);
    QVERIFY(run.errors.at(0).endsWith(":2:1"));
    QVERIFY(run.errors.at(1).endsWith(":14:0"));
    QCOMPARE(missingFromUnion(original, src, dst + "/src"), QStringList());
    QCOMPARE(fingerprints(src).keys(), QStringList({"b"}));
    QCOMPARE(readFile(dst + "/src/b"), QByteArray("old b"));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(dst + "/src/sized/s8191").constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0751));
}

// Within one volume a folder moves by one rename: its files keep their identity, and each is
// still reported, with its size.
void TestCopyChain::moveWithinVolumeRenames()
{
    QTemporaryDir root;
    const QString src = root.filePath(QStringLiteral("src"));
    makeMixedTree(src);
    const QMap<QString, QString> original = fingerprints(src);
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(src + "/sized/s8193").constData(), &before), 0);

    QtFileCopier copier;
    Run run(copier);
    QMap<QString, qint64> progress;
    connect(&copier, &QtFileCopier::dataTransferProgress, &copier,
            [&](int id, qint64 value) { progress.insert(copier.sourceFilePath(id), value); });
    const QList<int> ids = copier.moveDirectory(src, root.filePath(QStringLiteral("dst")));
    QVERIFY(run.waitDone());

    QCOMPARE(run.errors, QStringList());
    QCOMPARE(run.startedIds, ids);
    QVERIFY(!QFileInfo::exists(src));
    QCOMPARE(fingerprints(root.filePath(QStringLiteral("dst"))), original);
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(root.filePath(QStringLiteral("dst/sized/s8193"))).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(progress.value(src + "/sized/s8193"), qint64(8193));
    QCOMPARE(progress.value(src + "/m"), qint64(100000));
}

// The source met again as the destination (through a linked folder, or as a hard link) stops
// the request with an error, whatever the answer: it never ends in success, so a move cannot
// delete the only copy. Tree: d/f, alias -> . (the root itself), h (a hard link to d/f).
void TestCopyChain::sameFile_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("errors");

    const QStringList none;
    QTest::newRow("file copied through a linked folder") << "copy" << "d/f" << "alias/d" << none << QStringList{"0:8:0"};
    QTest::newRow("file moved through a linked folder") << "move" << "d/f" << "alias/d" << none << QStringList{"0:8:0"};
    QTest::newRow("file moved onto its hard link") << "move" << "d/f" << "h" << none << QStringList{"0:8:0"};
    QTest::newRow("folder copied onto itself") << "copyDirectory" << "d" << "alias" << none << QStringList{"0:6:0"};
    QTest::newRow("folder moved onto itself") << "moveDirectory" << "d" << "alias" << none << QStringList{"0:6:0"};
    QTest::newRow("overwrite does not help") << "move" << "d/f" << "alias/d" << QStringList{"overwrite", "skip"}
                                             << QStringList{"0:8:1", "0:8:1", "0:14:0"};
}

void TestCopyChain::sameFile()
{
    QFETCH(QString, operation);
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, errors);

    QTemporaryDir root;
    writeFile(root.filePath(QStringLiteral("d/f")), "only copy");
    QVERIFY(QFile::link(QStringLiteral("."), root.filePath(QStringLiteral("alias"))));
    QCOMPARE(::link(QFile::encodeName(root.filePath(QStringLiteral("d/f"))).constData(),
                    QFile::encodeName(root.filePath(QStringLiteral("h"))).constData()),
             0);
    const QString before = testhelpers::describeTree(root.path());

    QtFileCopier copier;
    Run run(copier);
    run.answers = answers;
    const auto flags = answers.isEmpty() ? QtFileCopier::NonInteractive : QtFileCopier::CopyFlag(0);
    QVERIFY(queue(copier, operation, root.filePath(source), root.filePath(destination), flags));
    QVERIFY(run.waitDone());

    QCOMPARE(run.errors, errors);
    QCOMPARE(run.doneErrors, QList<bool>({true}));
    QCOMPARE(testhelpers::describeTree(root.path()), before);
}

// A folder moved into one of its own subfolders loses nothing: what could not go stays.
void TestCopyChain::folderMovedIntoItself()
{
    QTemporaryDir root;
    const QString src = root.filePath(QStringLiteral("src"));
    writeFile(src + "/a", "a");
    writeFile(src + "/sub/x", "x");
    const QStringList originals{"a", "sub/x"};

    QtFileCopier copier;
    Run run(copier);
    QVERIFY(!copier.moveDirectory(src, src + "/sub", QtFileCopier::NonInteractive).isEmpty());
    QVERIFY(run.waitDone());

    QVERIFY(!run.errors.isEmpty());
    for (const QString &name : originals) {
        const QByteArray content = name.right(1).toUtf8();
        QVERIFY2(readFile(src + '/' + name) == content || readFile(src + "/sub/src/" + name) == content,
                 qPrintable(name));
    }
}

// A write that fails because the destination is full (here: the file size limit of the copying
// process) is reported, leaves no partial copy, and a move keeps its source. The copy runs in a
// child process under the limit.
void TestCopyChain::fileSizeLimit_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<QStringList>("arrived");

    // The folder's entries: 1 big (over the limit), 2 small.
    QTest::newRow("copy of a file") << "copy" << "big" << "0:12:0" << QStringList();
    QTest::newRow("move of a file") << "move" << "big" << "0:12:0" << QStringList();
    QTest::newRow("move of a folder") << "move" << "folder" << "1:12:0" << QStringList{"folder/small"};
}

void TestCopyChain::fileSizeLimit()
{
    QFETCH(QString, operation);
    QFETCH(QString, item);
    QFETCH(QString, errors);
    QFETCH(QStringList, arrived);

    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (prlimit.isEmpty() || !haveTmpfs())
        QSKIP("needs prlimit and /dev/shm");
    // The source lies on another volume, so a move has to write.
    QTemporaryDir shm(QStringLiteral("/dev/shm/copychain-XXXXXX"));
    QTemporaryDir work;
    const QString big = item == QLatin1String("big") ? shm.filePath(QStringLiteral("big"))
                                                      : shm.filePath(QStringLiteral("folder/big"));
    writeFile(big, patternBytes((1 << 20) + 7));
    if (item == QLatin1String("folder"))
        writeFile(shm.filePath(QStringLiteral("folder/small")), patternBytes(1000));
    const QMap<QString, QString> original = fingerprints(shm.path());

    const auto child = testhelpers::runTool(prlimit, {"--fsize=65536", QCoreApplication::applicationFilePath(),
                                                      LimitedChild, operation, shm.filePath(item), work.path()});
    QVERIFY2(child.out.startsWith("ran\n"), child.err.constData());

    QCOMPARE(QString::fromUtf8(child.out.mid(4)).trimmed(), errors);
    const QMap<QString, QString> there = fingerprints(work.path());
    QStringList files;
    for (auto it = there.constBegin(); it != there.constEnd(); ++it) {
        if (it.value() != QLatin1String("/"))
            files << it.key();
    }
    QCOMPARE(files, arrived);
    QCOMPARE(missingFromUnion(original, shm.path(), work.path()), QStringList());
    QCOMPARE(readFile(big), patternBytes((1 << 20) + 7));
}

// A relative source is refused; a relative destination names a place beside the source, not
// in the working folder.
void TestCopyChain::relativePaths()
{
    QTemporaryDir root;
    QTemporaryDir elsewhere;
    writeFile(root.filePath(QStringLiteral("a")), "a");
    writeFile(root.filePath(QStringLiteral("d/f")), "f");
    const QString savedCurrent = QDir::currentPath();
    QDir::setCurrent(root.path());

    QtFileCopier copier;
    QCOMPARE(copier.copy(QStringLiteral("a"), elsewhere.path()), -1);
    QCOMPARE(copier.moveDirectory(QStringLiteral("d"), elsewhere.path()), QList<int>());
    QDir::setCurrent(elsewhere.path());
    Run run(copier);
    QVERIFY(copier.copy(root.filePath(QStringLiteral("a")), QStringLiteral("b")) >= 0);
    QVERIFY(run.waitDone());
    QVERIFY(!copier.copyDirectory(root.filePath(QStringLiteral("d")), QStringLiteral("e")).isEmpty());
    QTRY_COMPARE(run.doneErrors.size(), 2);
    QDir::setCurrent(savedCurrent);

    QCOMPARE(run.errors, QStringList());
    QCOMPARE(readFile(root.filePath(QStringLiteral("b"))), QByteArray("a"));
    QCOMPARE(readFile(root.filePath(QStringLiteral("e/f"))), QByteArray("f"));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// In the elevated mode files are copied, renamed and deleted by the file server (here a fake
// that really acts); folders are made here. The commands it received are checked by code.
void TestCopyChain::throughFileServer_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("acrossVolumes");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QStringList>("errors");

    // The tree: src/a (1 MiB + 7, mode 0640) and src/b.
    QTest::newRow("copy of a file") << "copy" << false << "dst" << "7 8" << QStringList();
    QTest::newRow("move within a volume") << "move" << false << "dst" << "9" << QStringList();
    QTest::newRow("folder moved within a volume") << "moveDirectory" << false << "dst" << "9" << QStringList();
    QTest::newRow("folder moved across volumes")
        << "moveDirectory" << true << "dst" << "7 8 5 7 8 5 5" << QStringList();
    QTest::newRow("copy the server fails") << "copy" << false << "missing/a" << "7 8" << QStringList{"0:8:0"};
}

void TestCopyChain::throughFileServer()
{
    SKIP_OUTSIDE_PRIVATE_NETWORK();
    QFETCH(QString, operation);
    QFETCH(bool, acrossVolumes);
    QFETCH(QString, destination);
    QFETCH(QString, commands);
    QFETCH(QStringList, errors);

    if (acrossVolumes && !haveTmpfs())
        QSKIP("no /dev/shm here");
    QTemporaryDir shm(QStringLiteral("/dev/shm/copychain-XXXXXX"));
    QTemporaryDir work;
    const QString src = (acrossVolumes ? shm : work).filePath(QStringLiteral("src"));
    writeFile(src + "/a", patternBytes((1 << 20) + 7));
    writeFile(src + "/b", "b");
    QCOMPARE(::chmod(QFile::encodeName(src + "/a").constData(), 0640), 0);
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("dst"))));
    const bool folder = operation.endsWith(QLatin1String("Directory"));
    const QString source = folder ? src : src + "/a";
    const QMap<QString, QString> original = fingerprints(source);
    const QByteArray data = readFile(src + "/a");

    testhelpers::FakeFileServer server;
    QVERIFY(server.start({"files"}));
    CSettings::setElevated(true);
    QtFileCopier copier;
    Run run(copier);
    QVERIFY(queue(copier, operation, source, work.filePath(destination), QtFileCopier::NonInteractive));
    QVERIFY(run.waitDone());
    CSettings::setElevated(false);

    QCOMPARE(run.errors, errors);
    QCOMPARE(commandCodes(server.stop()), commands);
    if (!errors.isEmpty()) {
        QCOMPARE(readFile(src + "/a"), data);
        return;
    }
    const QString arrived = work.filePath(QStringLiteral("dst/") + QFileInfo(source).fileName());
    if (folder)
        QCOMPARE(fingerprints(arrived), original);
    QCOMPARE(readFile(folder ? arrived + "/a" : arrived), data);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(folder ? arrived + "/a" : arrived).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QCOMPARE(QFileInfo::exists(source), operation == QLatin1String("copy"));
}

// "As administrator" without a file server: every request fails and nothing is lost.
void TestCopyChain::withoutFileServer_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("errors");

    // Ids of the folder: 0 src, 1 a, 2 b.
    QTest::newRow("copy") << "copy" << QStringList{"0:20:0"};
    QTest::newRow("move") << "move" << QStringList{"0:20:0"};
    QTest::newRow("folder moved") << "moveDirectory" << QStringList{"1:20:0", "2:20:0"};
}

void TestCopyChain::withoutFileServer()
{
    SKIP_OUTSIDE_PRIVATE_NETWORK();
    QFETCH(QString, operation);
    QFETCH(QStringList, errors);

    QTemporaryDir root;
    const QString src = root.filePath(QStringLiteral("src"));
    writeFile(src + "/a", "a");
    writeFile(src + "/b", "b");
    const QString before = testhelpers::describeTree(src);
    const bool folder = operation.endsWith(QLatin1String("Directory"));

    CSettings::setElevated(true);
    QtFileCopier copier;
    Run run(copier);
    QVERIFY(queue(copier, operation, folder ? src : src + "/a", root.filePath(QStringLiteral("dst")),
                  QtFileCopier::NonInteractive));
    QVERIFY(run.waitDone());
    CSettings::setElevated(false);

    QCOMPARE(run.errors, errors);
    QCOMPARE(run.doneErrors, QList<bool>({true}));
    QCOMPARE(testhelpers::describeTree(src), before);
    QCOMPARE(fingerprints(root.filePath(QStringLiteral("dst"))).values().count(QStringLiteral("/")),
             fingerprints(root.filePath(QStringLiteral("dst"))).size());
}

int main(int argc, char **argv)
{
    if (isUnattendedCopy(argc, argv, LimitedChild))
        return runUnattendedCopy(argc, argv);
    const int result = privatenetwork::runInPrivateNetwork(argc, argv);
    if (result >= 0)
        return result;
    QCoreApplication application(argc, argv);
    TestCopyChain test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_copychain.moc"
