// Changing existing archives through the archive worker and the real plug-in: update modes by
// file times, the same job run again (also over a path that changed from file to folder or back,
// over a link made or retargeted since, and over a path stored in two spellings), deleting and
// renaming entries named by their archive index, cancelling, encrypted archives, and the swap
// that puts the new archive in place; and extracting an archive that another program stored a
// path in twice.

#include "archive/filearchive.h"
#include "core/passwordcache.h"
#include "core/settings.h"
#include "core/timeutils.h"

#include "scriptedextract.h"
#include "updatejob.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace updatetest;

namespace {

const qint64 Epoch2020 = 1577836800; // 2020-01-01 00:00:00 UTC, an even second

void setModified(const QString &path, qint64 seconds)
{
    setFileTimes(path, 0, seconds, seconds);
}

// The time of the item itself: of a link, the link's own.
bool setOwnModified(const QString &path, qint64 seconds)
{
    const struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool runIn(const QString &folder, const QString &command)
{
    const auto result = tool("sh", {"-c", command}, folder);
    return result.finished && result.exitCode == 0;
}

QString linkTarget(const QString &path)
{
    char target[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return QFile::decodeName(QByteArray(target, length < 0 ? 0 : int(length)));
}

// What a folder holds: every file as "path=content", every folder as "path/" and every
// symbolic link as "path->target", sorted.
QStringList treeOf(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString name = QDir(folder).relativeFilePath(file);
        if (it.fileInfo().isSymLink())
            entries << name + "->" + linkTarget(file);
        else if (it.fileInfo().isDir())
            entries << name + '/';
        else
            entries << name + '=' + QString::fromUtf8(readFile(file));
    }
    entries.sort();
    return entries;
}

// What the peer extracts (see treeOf).
QStringList extracted(const QString &archive, const QString &password = QString(), bool *succeeded = nullptr)
{
    QTemporaryDir out;
    const auto result = tool("7z", {"x", "-bd", "-y", "-p" + password, "-o" + out.path(), archive});
    if (succeeded)
        *succeeded = result.finished && result.exitCode == 0;
    return treeOf(out.path());
}

// The paths an archive stores, sorted, each as often as it is stored: as `7z l -slt` lists them,
// and as the program's own listing does for its own format.
QStringList storedPaths(const QString &archive)
{
    QStringList paths;
    if (archive.endsWith(".qz")) {
        FileArchive lister;
        if (lister.openArchive(archive))
            for (const ArchiveItemInfo &item : lister.m_archiveItems)
                paths << item.path;
    } else {
        const QString text = QString::fromUtf8(tool("7z", {"l", "-slt", "-sccUTF-8", archive}).out);
        const int start = text.indexOf("\n----------\n");
        for (const QString &line : text.mid(start < 0 ? text.size() : start).split('\n'))
            if (line.startsWith("Path = "))
                paths << line.mid(7);
    }
    paths.sort();
    return paths;
}

// What the program's own extraction writes of the whole archive, or of the entries named, as
// "path=content" sorted; with the questions it asked and the messages it gave.
QStringList extractedByProgram(const ExtractOptions &options, QStringList *conflicts, QStringList *messages,
                               const QStringList &answers = QStringList())
{
    extracttest::ScriptedJob job;
    job.conflictAnswers = answers;
    job.run(options);
    *conflicts = job.conflicts;
    *messages = job.messages;
    QStringList files;
    QDirIterator it(options.targetDirectory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files << QDir(options.targetDirectory).relativeFilePath(file) + '=' + QString::fromUtf8(readFile(file));
    }
    files.sort();
    return files;
}

// The archive indexes the worker lists for the given paths.
QList<qint32> indexesOf(const QString &archive, const QStringList &paths, bool *differFromPositions = nullptr)
{
    FileArchive lister;
    QList<qint32> indexes;
    if (!lister.openArchive(archive))
        return indexes;
    for (const QString &path : paths)
        for (const ArchiveItemInfo &item : lister.m_archiveItems)
            if (item.path == path)
                indexes << qint32(item.index);
    if (differFromPositions)
        *differFromPositions = lister.getArchiveItemsCount() > 0 && lister.archiveItemInfo(0).index != 0;
    return indexes;
}

// Replaces the folder's contents by a tree of "path=content" files, "path/" folders and
// "path->target" symbolic links, all modified (links themselves) at the given time.
bool makeTree(const QString &folder, const QStringList &tree, qint64 seconds)
{
    if (!QDir(folder).removeRecursively() || !QDir().mkpath(folder))
        return false;
    QStringList made;
    for (const QString &entry : tree) {
        const int equals = entry.indexOf('=');
        int arrow = entry.indexOf("->");
        if (equals >= 0 && arrow > equals)
            arrow = -1;
        const int end = arrow >= 0 ? arrow : equals;
        const QString path = folder + '/' + (end < 0 ? entry : entry.left(end));
        bool done = false;
        if (arrow >= 0) {
            const QByteArray target = QFile::encodeName(entry.mid(arrow + 2));
            done = QDir().mkpath(QFileInfo(path).path())
                   && ::symlink(target.constData(), QFile::encodeName(path).constData()) == 0;
        } else {
            done = equals < 0 ? QDir().mkpath(path) : writeFile(path, entry.mid(equals + 1).toUtf8());
        }
        if (!done)
            return false;
        for (QString at = QDir::cleanPath(path); at != folder; at = QFileInfo(at).path())
            made << at;
    }
    for (const QString &path : qAsConst(made))
        if (!setOwnModified(path, seconds))
            return false;
    return true;
}

} // namespace

class TestModify : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void updateModes_data();
    void updateModes();
    void addIntoAFolder();
    void sameJobAgain_data();
    void sameJobAgain();
    void pathStoredTwice_data();
    void pathStoredTwice();
    void pathChangedType_data();
    void pathChangedType();
    void linkJudgedByItself_data();
    void linkJudgedByItself();
    void pathInTwoSpellings_data();
    void pathInTwoSpellings();
    void deleteByIndex_data();
    void deleteByIndex();
    void folderRename_data();
    void folderRename();
    void cancelLeavesArchiveAsItWas();
    void encrypted_data();
    void encrypted();
    void zipFromTheMainWindowStaysDeflate();
    void swapLeavesOtherFilesAlone();

private:
    QString caseFolder(const QString &name)
    {
        const QString folder = m_dir.filePath("case-" + QString(name).replace(' ', '-'));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return folder;
    }

    QTemporaryDir m_dir;
};

void TestModify::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestModify::init()
{
    CSettings::setSilent(false);
    CSettings::setBoolValue("ArchiveHiddenItems", true, false);
    UserActions::reset();
}

void TestModify::updateModes_data()
{
    QTest::addColumn<QString>("make"); // run in the folder "in"
    QTest::addColumn<QString>("archive");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("expected");

    const QString make7z = "7z a -bd ../arch.7z old.txt same.txt >/dev/null";
    const QString makeZip = "7z a -bd -tzip ../arch.zip old.txt same.txt >/dev/null";
    const QStringList all{"new.txt=disk", "old.txt=disk", "same.txt=disk"};
    const QStringList newer{"new.txt=disk", "old.txt=disk", "same.txt=archived"};
    const QStringList refreshed{"old.txt=disk", "same.txt=archived"};
    QTest::newRow("7z add and replace") << make7z << "arch.7z" << 0 << int(UM_AddAndReplace) << all;
    QTest::newRow("7z update and add") << make7z << "arch.7z" << 0 << int(UM_UpdateAndAdd) << newer;
    QTest::newRow("7z refresh") << make7z << "arch.7z" << 0 << int(UM_Refresh) << refreshed;
    QTest::newRow("7z synchronize") << make7z << "arch.7z" << 0 << int(UM_Synchronize) << refreshed;
    QTest::newRow("zip update and add") << makeZip << "arch.zip" << 6 << int(UM_UpdateAndAdd) << newer;
    // The entry "." of this tar is not listed: archive indexes differ from list positions.
    QTest::newRow("tar of the current folder, update and add")
            << "tar -cf ../arch.tar . " << "arch.tar" << 3 << int(UM_UpdateAndAdd) << newer;
}

void TestModify::updateModes()
{
    QFETCH(QString, make);
    QFETCH(QString, archive);
    QFETCH(int, format);
    QFETCH(int, mode);
    QFETCH(QStringList, expected);
    const QString folder = caseFolder(QTest::currentDataTag());
    const QString in = folder + "/in";
    for (const QString &name : {"old.txt", "same.txt"}) {
        QVERIFY(writeFile(in + '/' + name, "archived"));
        setModified(in + '/' + name, Epoch2020);
    }
    QVERIFY(runIn(in, make));
    for (const QString &name : {"old.txt", "same.txt", "new.txt"})
        QVERIFY(writeFile(in + '/' + name, "disk"));
    setModified(in + "/old.txt", Epoch2020 + 100);
    setModified(in + "/same.txt", Epoch2020);

    CompressOptions options;
    options.archivePath = folder + '/' + archive;
    options.format = format;
    options.method = format == 6 ? 4 : 1;
    options.updateMethod = ZipUpdateMethod(mode);
    options.addToExistingArchive = true;
    options.baseDirectory = in;
    options.files = QStringList{in + "/old.txt", in + "/same.txt", in + "/new.txt"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join('\n')));
    QCOMPARE(extracted(options.archivePath), expected);
    QCOMPARE(folderNames(folder), (QStringList{archive, "in"}));
}

// Files added into a folder of the archive meet the entries of that folder: a newer file
// replaces its entry, a new one joins it.
void TestModify::addIntoAFolder()
{
    const QString folder = caseFolder("into-a-folder");
    QVERIFY(writeFile(folder + "/in/docs/x.txt", "archived"));
    setModified(folder + "/in/docs/x.txt", Epoch2020);
    QVERIFY(writeFile(folder + "/in/x.txt", "archived at the root"));
    setModified(folder + "/in/x.txt", Epoch2020);
    QVERIFY(runIn(folder + "/in", "7z a -bd ../f.7z docs x.txt >/dev/null"));
    QVERIFY(writeFile(folder + "/new/x.txt", "disk"));
    QVERIFY(writeFile(folder + "/new/y.txt", "disk"));

    CompressOptions options;
    options.archivePath = folder + "/f.7z";
    options.updateMethod = UM_UpdateAndAdd;
    options.addToExistingArchive = true;
    options.inArchiveDirectory = "docs";
    options.baseDirectory = folder + "/new";
    options.pathPrefix = folder + "/new";
    options.files = QStringList{folder + "/new/x.txt", folder + "/new/y.txt"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QCOMPARE(extracted(options.archivePath),
             (QStringList{"docs/", "docs/x.txt=disk", "docs/y.txt=disk", "x.txt=archived at the root"}));
}

void TestModify::sameJobAgain_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("changedFileIsNewer");
    QTest::addColumn<QString>("expected"); // s/one.txt after the second run

    const int replace = UM_AddAndReplace;
    QTest::newRow("7z") << "a.7z" << 0 << replace << true << "new";
    QTest::newRow("zip") << "a.zip" << 6 << replace << true << "new";
    QTest::newRow("tar") << "a.tar" << 3 << replace << true << "new";
    QTest::newRow("wim") << "a.wim" << 4 << replace << true << "new";
    QTest::newRow("qz") << "a.qz" << 7 << replace << true << "new";
    QTest::newRow("7z, update and add, older file") << "a.7z" << 0 << int(UM_UpdateAndAdd) << false << "old";
    QTest::newRow("qz, update and add, older file") << "a.qz" << 7 << int(UM_UpdateAndAdd) << false << "old";
}

// A compress job run again over the same folder (as a job file runs it: no folder of the
// archive named) gives each path once; the changed file replaces its entry as the update mode
// says, and the program and the reference tool extract the same bytes.
void TestModify::sameJobAgain()
{
    QFETCH(QString, archive);
    QFETCH(int, format);
    QFETCH(int, mode);
    QFETCH(bool, changedFileIsNewer);
    QFETCH(QString, expected);
    const QString folder = caseFolder(QTest::currentDataTag());
    const QString in = folder + "/in";
    QVERIFY(writeFile(in + "/s/one.txt", "old"));
    QVERIFY(writeFile(in + "/s/two.txt", "two"));
    setModified(in + "/s/one.txt", Epoch2020 + (changedFileIsNewer ? 0 : 100));

    CompressOptions options;
    options.archivePath = folder + '/' + archive;
    options.format = format;
    options.updateMethod = ZipUpdateMethod(mode);
    options.baseDirectory = in;
    options.files = QStringList{in + "/s"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QVERIFY(writeFile(in + "/s/one.txt", "new"));
    setModified(in + "/s/one.txt", Epoch2020 + (changedFileIsNewer ? 100 : 0));
    QVERIFY(window.run(options));
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join('\n')));

    QCOMPARE(storedPaths(options.archivePath), (QStringList{"s", "s/one.txt", "s/two.txt"}));
    const QStringList files{"s/one.txt=" + expected, "s/two.txt=two"};
    QStringList conflicts, messages;
    QCOMPARE(extractedByProgram(extracttest::optionsFor(options.archivePath, folder + "/out"), &conflicts, &messages),
             files);
    QCOMPARE(conflicts, QStringList());
    QCOMPARE(messages, QStringList());
    if (format != 7) {
        QVERIFY(toolSucceeds("7z", {"t", options.archivePath}));
        QCOMPARE(extracted(options.archivePath), (QStringList{"s/"} + files));
    }
}

void TestModify::pathStoredTwice_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("make");      // run in the folder "in"
    QTest::addColumn<bool>("chosen");       // the path chosen by the index of its first copy
    QTest::addColumn<QByteArray>("onDisk"); // the target's s/one.txt before, if any
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("expected");

    const QString appended = "mkdir s && printf first >s/one.txt && tar cf ../t.tar s"
                             " && printf second >s/one.txt && tar rf ../t.tar s";
    const QString ownFormat = "printf '%s' '{\"entries\": [{\"name\": \"s/one.txt\", \"data\": \"first\"},"
                              " {\"name\": \"s/one.txt\", \"data\": \"second\"}]}' >l.json && python3 "
                              + testhelpers::testsSourceDir() + "/qz/qzref.py write l.json ../t.qz";
    const QStringList none;
    QTest::newRow("tar, whole archive") << "t.tar" << appended << false << QByteArray() << none << none << "second";
    QTest::newRow("tar, the path chosen") << "t.tar" << appended << true << QByteArray() << none << none << "second";
    QTest::newRow("tar, an existing file kept") << "t.tar" << appended << false << QByteArray("mine")
                                                << QStringList{"skip"} << QStringList{"one.txt"} << "mine";
    QTest::newRow("qz, whole archive") << "t.qz" << ownFormat << false << QByteArray() << none << none << "second";
    QTest::newRow("qz, the path chosen") << "t.qz" << ownFormat << true << QByteArray() << none << none << "second";
}

// An archive appended to with a changed file holds its path twice: the later copy is the file,
// as `tar x` and `7z x` have it, and the two copies raise no question between them.
void TestModify::pathStoredTwice()
{
    QFETCH(QString, archive);
    QFETCH(QString, make);
    QFETCH(bool, chosen);
    QFETCH(QByteArray, onDisk);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, asked);
    QFETCH(QString, expected);
    const QString folder = caseFolder(QTest::currentDataTag());
    QVERIFY(QDir().mkpath(folder + "/in"));
    QVERIFY(runIn(folder + "/in", make));
    const QString path = folder + '/' + archive;
    if (archive.endsWith(".tar")) {
        QCOMPARE(storedPaths(path), (QStringList{"s", "s", "s/one.txt", "s/one.txt"}));
        QCOMPARE(extracted(path), (QStringList{"s/", "s/one.txt=second"}));
    }

    ExtractOptions options = extracttest::optionsFor(path, folder + "/out");
    if (chosen) {
        const QList<qint32> copies = indexesOf(path, {"s/one.txt"});
        QCOMPARE(copies.size(), 2);
        options.itemIndexes = {copies.first()};
        options.itemPaths = QStringList{"s/one.txt"};
    }
    if (!onDisk.isNull())
        QVERIFY(writeFile(folder + "/out/s/one.txt", onDisk));
    QStringList conflicts, messages;
    QCOMPARE(extractedByProgram(options, &conflicts, &messages, answers), QStringList{"s/one.txt=" + expected});
    QCOMPARE(conflicts, asked);
    QCOMPARE(messages, QStringList());
}

void TestModify::pathChangedType_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("before"); // the source folder at the first run
    QTest::addColumn<QStringList>("after");  // at the second
    QTest::addColumn<QStringList>("stored");
    // The stored paths that keep what the first run stored there (all others hold the second's).
    QTest::addColumn<QStringList>("kept");
    // The second run's sources: "" the same job again, "drop" ren added to the archive's folder
    // src as a drop adds it, "r" the file src/ren/r alone.
    QTest::addColumn<QString>("sources");

    const QStringList folderOnce{"src/keep.txt=k", "src/ren/r=old"};
    const QStringList fileNow{"src/keep.txt=k", "src/ren=new"};
    const QStringList fileOnce{"src/keep.txt=k", "src/ren=old"};
    const QStringList folderNow{"src/keep.txt=k", "src/ren/r=new"};
    const QStringList asFile{"src", "src/keep.txt", "src/ren"};
    const QStringList asFolder = asFile + QStringList{"src/ren/r"};
    const QStringList none;
    const QList<QPair<QString, int>> formats{{"a.7z", 0}, {"a.zip", 6}, {"a.tar", 3}, {"a.wim", 4}, {"a.qz", 7}};
    const QStringList modes{"add and replace", "update and add", "refresh", "synchronize"};
    for (const auto &format : formats) {
        for (int mode = UM_AddAndReplace; mode <= UM_Synchronize; ++mode) {
            // Every format in one mode that adds new files and one that does not; the other two
            // modes through each engine once (7z and qz).
            const bool eachEngine = format.second == 0 || format.second == 7;
            if (!eachEngine && (mode == UM_AddAndReplace || mode == UM_Synchronize))
                continue;
            const QString row = format.first + ", " + modes.at(mode) + ", ";
            // Refresh and synchronize store no new item: a source of the other kind is one, and
            // the path keeps what it held, with all below it.
            const bool addsNothing = mode >= UM_Refresh;
            QTest::newRow(qPrintable(row + "folder to file"))
                << format.first << format.second << mode << folderOnce << fileNow << (addsNothing ? asFolder : asFile)
                << (addsNothing ? QStringList{"src/ren", "src/ren/r"} : none) << "";
            QTest::newRow(qPrintable(row + "file to folder"))
                << format.first << format.second << mode << fileOnce << folderNow << (addsNothing ? asFile : asFolder)
                << (addsNothing ? QStringList{"src/ren"} : none) << "";
        }
    }
    const int replace = UM_AddAndReplace;
    const QStringList belowFile{"src", "src/keep.txt", "src/ren/r"};
    QTest::newRow("7z, dropped, folder to file")
        << "a.7z" << 0 << replace << folderOnce << fileNow << asFile << none << "drop";
    QTest::newRow("qz, dropped, folder to file")
        << "a.qz" << 7 << replace << folderOnce << fileNow << asFile << none << "drop";
    QTest::newRow("7z, refresh, dropped, folder to file")
        << "a.7z" << 0 << int(UM_Refresh) << folderOnce << fileNow << asFolder << QStringList{"src/ren", "src/ren/r"}
        << "drop";
    QTest::newRow("tar, a file below a stored file")
        << "a.tar" << 3 << replace << fileOnce << folderNow << belowFile << none << "r";
    QTest::newRow("qz, a file below a stored file")
        << "a.qz" << 7 << replace << fileOnce << folderNow << belowFile << none << "r";
}

// A path that a file held at one run of a job and a folder at the next (or the other way round)
// is stored as it is now in the modes that add new items, whatever the times say: nothing of its
// old kind is left at or below it. Refresh and synchronize, which add nothing, keep the path as
// it was stored, with all below it. Every reader extracts the archive without a complaint.
void TestModify::pathChangedType()
{
    QFETCH(QString, archive);
    QFETCH(int, format);
    QFETCH(int, mode);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, kept);
    QFETCH(QString, sources);
    const QString folder = caseFolder(QTest::currentDataTag());
    const QString in = folder + "/in";
    QVERIFY(makeTree(in, before, Epoch2020));

    CompressOptions options;
    options.archivePath = folder + '/' + archive;
    options.format = format;
    options.baseDirectory = in;
    options.files = QStringList{in + "/src"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    options.updateMethod = ZipUpdateMethod(mode);
    if (sources == "drop") {
        options.baseDirectory = in + "/src";
        options.files = QStringList{in + "/src/ren"};
        options.inArchiveDirectory = "src";
        options.addToExistingArchive = true;
    } else if (sources == "r") {
        options.files = QStringList{in + "/src/ren/r"};
    }
    // Not newer than the entries: the change of kind alone has to count.
    QVERIFY(makeTree(in, after, Epoch2020));
    QVERIFY(window.run(options));
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join('\n')));
    QCOMPARE(storedPaths(options.archivePath), stored);

    // The files stored with their content of the run that stored them; every other stored path,
    // and every folder above one, a folder.
    QStringList files;
    QSet<QString> folders;
    for (const QString &path : stored) {
        const QStringList &run = kept.contains(path) ? before : after;
        const auto file = std::find_if(run.cbegin(), run.cend(),
                                       [&](const QString &entry) { return entry.startsWith(path + '='); });
        if (file != run.cend())
            files << *file;
        else
            folders << path + '/';
        for (int slash = path.indexOf('/'); slash > 0; slash = path.indexOf('/', slash + 1))
            folders << path.left(slash + 1);
    }
    files.sort();
    QStringList tree = files + folders.values();
    tree.sort();
    QStringList conflicts, messages;
    QCOMPARE(extractedByProgram(extracttest::optionsFor(options.archivePath, folder + "/out"), &conflicts, &messages),
             files);
    QCOMPARE(conflicts, QStringList());
    QCOMPARE(messages, QStringList());
    if (format == 7)
        return;
    QVERIFY(toolSucceeds("7z", {"t", options.archivePath}));
    bool succeeded = false;
    QCOMPARE(extracted(options.archivePath, QString(), &succeeded), tree);
    QVERIFY(succeeded);
    if (format == 3) {
        QVERIFY(QDir().mkpath(folder + "/by-tar"));
        QVERIFY(toolSucceeds("tar", {"xf", options.archivePath, "-C", folder + "/by-tar"}));
        QCOMPARE(treeOf(folder + "/by-tar"), tree);
    }
}

void TestModify::linkJudgedByItself_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("before"); // the source folder at the first run
    QTest::addColumn<QStringList>("after");  // at the second, its links made since

    const QStringList fileOnce{"src/t.txt=t", "src/ln=old"};
    const QStringList linkNow{"src/t.txt=t", "src/ln->t.txt"};
    const QStringList linkOnce{"src/a.txt=a", "src/b.txt=b", "src/ln->a.txt"};
    const QStringList retargeted{"src/a.txt=a", "src/b.txt=b", "src/ln->b.txt"};
    const QList<QPair<QString, int>> formats{{"a.7z", 0}, {"a.zip", 6}, {"a.tar", 3}};
    const QStringList modes{"add and replace", "update and add", "refresh", "synchronize"};
    for (const auto &format : formats) {
        for (int mode = UM_AddAndReplace; mode <= UM_Synchronize; ++mode) {
            // Add and replace replaces whatever the times say: once, as the measure of the others.
            if (mode == UM_AddAndReplace && format.second != 0)
                continue;
            const QString row = format.first + ", " + modes.at(mode) + ", ";
            QTest::newRow(qPrintable(row + "file to link")) << format.first << format.second << mode << fileOnce
                                                            << linkNow;
            QTest::newRow(qPrintable(row + "link retargeted")) << format.first << format.second << mode << linkOnce
                                                               << retargeted;
        }
    }
}

// A link found in a source folder is stored as the link it is, and an update judges it the same
// way: by the link's own time, not by that of what it points to. A link made since its entry was
// stored (over a file, or retargeted) replaces the entry in every mode, though what it points to
// is not newer than the entries.
void TestModify::linkJudgedByItself()
{
    QFETCH(QString, archive);
    QFETCH(int, format);
    QFETCH(int, mode);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    const QString folder = caseFolder(QTest::currentDataTag());
    const QString in = folder + "/in";
    QVERIFY(makeTree(in, before, Epoch2020));

    CompressOptions options;
    options.archivePath = folder + '/' + archive;
    options.format = format;
    options.baseDirectory = in;
    options.files = QStringList{in + "/src"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QVERIFY(makeTree(in, after, Epoch2020));
    for (const QString &entry : after)
        if (entry.contains("->"))
            QVERIFY(setOwnModified(in + '/' + entry.left(entry.indexOf("->")), Epoch2020 + 100));
    options.updateMethod = ZipUpdateMethod(mode);
    QVERIFY(window.run(options));
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join('\n')));

    QStringList tree = after + QStringList{"src/"};
    tree.sort();
    QStringList stored;
    for (const QString &entry : tree)
        stored << entry.left(entry.indexOf(QRegularExpression("->|=|/$")));
    stored.sort();
    QCOMPARE(storedPaths(options.archivePath), stored);
    QVERIFY(toolSucceeds("7z", {"t", options.archivePath}));
    bool succeeded = false;
    QCOMPARE(extracted(options.archivePath, QString(), &succeeded), tree);
    QVERIFY(succeeded);
    QStringList conflicts, messages;
    extractedByProgram(extracttest::optionsFor(options.archivePath, folder + "/out"), &conflicts, &messages);
    QCOMPARE(treeOf(folder + "/out"), tree);
    QCOMPARE(conflicts, QStringList());
    QCOMPARE(messages, QStringList());
    if (format == 3) {
        QVERIFY(QDir().mkpath(folder + "/by-tar"));
        QVERIFY(toolSucceeds("tar", {"xf", options.archivePath, "-C", folder + "/by-tar"}));
        QCOMPARE(treeOf(folder + "/by-tar"), tree);
    }
}

void TestModify::pathInTwoSpellings_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("make"); // run in the folder "in", which holds x/a.txt
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("expected");

    const QString tar = "printf EARLY >x/a.txt && tar cf ../t.tar x/a.txt && printf LATER >x/a.txt"
                        " && tar rPf ../t.tar --transform 's,^x,/x,' x/a.txt";
    const QString zip = "python3 -c \"import zipfile; z = zipfile.ZipFile('../t.zip', 'w');"
                        " z.writestr('x/a.txt', 'EARLY'); z.writestr('/x/a.txt', 'LATER'); z.close()\"";
    const QString qzOf = "printf '%s' '{\"entries\": [{\"name\": \"x/a.txt\", \"data\": \"EARLY\"},"
                         " {\"name\": \"%1\", \"data\": \"LATER\"}]}' >../l.json && python3 "
                         + testhelpers::testsSourceDir() + "/qz/qzref.py write ../l.json ../t.qz";
    const QString qz = QString(qzOf).replace("%1", "./x/a.txt");
    const int replace = UM_AddAndReplace;
    const int update = UM_UpdateAndAdd;
    const QStringList once{"x", "x/a.txt"};
    QTest::newRow("tar") << "t.tar" << tar << replace << once << "NEW";
    QTest::newRow("zip") << "t.zip" << zip << replace << once << "NEW";
    QTest::newRow("qz") << "t.qz" << qz << replace << once << "NEW";
    QTest::newRow("tar, update and add, older file") << "t.tar" << tar << update << QStringList{"/x/a.txt", "x"}
                                                     << "LATER";
    // Names as python's tarfile and zipfile write them, a "/" repeated or a "." between.
    const auto written = [](const QString &archive, const QString &later) {
        return QStringLiteral("python3 -c \"import io, tarfile, zipfile\n"
                              "entries = [('x/a.txt', b'EARLY'), ('%2', b'LATER')]\n"
                              "if '%1'.endswith('.zip'):\n"
                              "    with zipfile.ZipFile('../%1', 'w') as z:\n"
                              "        for n, d in entries: z.writestr(n, d)\n"
                              "else:\n"
                              "    with tarfile.open('../%1', 'w') as t:\n"
                              "        for n, d in entries:\n"
                              "            i = tarfile.TarInfo(n); i.size = len(d); t.addfile(i, io.BytesIO(d))\n\"")
                .arg(archive, later);
    };
    QTest::newRow("tar, repeated slash") << "t.tar" << written("t.tar", "x//a.txt") << replace << once << "NEW";
    QTest::newRow("zip, repeated slash") << "t.zip" << written("t.zip", "x//a.txt") << replace << once << "NEW";
    QTest::newRow("tar, dot folder") << "t.tar" << written("t.tar", "x/./a.txt") << replace << once << "NEW";
    QTest::newRow("zip, dot folder") << "t.zip" << written("t.zip", "x/./a.txt") << replace << once << "NEW";
    QTest::newRow("qz, repeated slash") << "t.qz" << QString(qzOf).replace("%1", "x//a.txt") << replace << once
                                        << "NEW";
    QTest::newRow("zip, repeated slash, update and add, older file")
            << "t.zip" << written("t.zip", "x//a.txt") << update << QStringList{"x", "x//a.txt"} << "LATER";
}

// A path the archive holds in two spellings ("x/a.txt" and "/x/a.txt", "x//a.txt" or
// "x/./a.txt") is one path: a job that adds the folder x stores it once, as the update mode
// says of its later copy, and every reader extracts that.
void TestModify::pathInTwoSpellings()
{
    QFETCH(QString, archive);
    QFETCH(QString, make);
    QFETCH(int, mode);
    QFETCH(QStringList, stored);
    QFETCH(QString, expected);
    const QString folder = caseFolder(QTest::currentDataTag());
    const QString in = folder + "/in";
    QVERIFY(QDir().mkpath(in + "/x"));
    QVERIFY(runIn(in, make));
    QVERIFY(makeTree(in, {"x/a.txt=NEW"}, Epoch2020));

    CompressOptions options;
    options.archivePath = folder + '/' + archive;
    options.format = archive.endsWith(".qz") ? 7 : archive.endsWith(".zip") ? 6 : 3;
    options.updateMethod = ZipUpdateMethod(mode);
    options.baseDirectory = in;
    options.files = QStringList{in + "/x"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join('\n')));
    QCOMPARE(storedPaths(options.archivePath), stored);
    QStringList conflicts, messages;
    QCOMPARE(extractedByProgram(extracttest::optionsFor(options.archivePath, folder + "/out"), &conflicts, &messages),
             QStringList{"x/a.txt=" + expected});
    QCOMPARE(conflicts, QStringList());
    QCOMPARE(messages, QStringList());
    if (archive.endsWith(".qz"))
        return;
    QVERIFY(toolSucceeds("7z", {"t", options.archivePath}));
    QVERIFY(extracted(options.archivePath).contains("x/a.txt=" + expected));
    if (archive.endsWith(".tar")) {
        QVERIFY(QDir().mkpath(folder + "/by-tar"));
        QVERIFY(toolSucceeds("tar", {"xf", options.archivePath, "-C", folder + "/by-tar"}));
        QCOMPARE(readFile(folder + "/by-tar/x/a.txt"), expected.toUtf8());
    }
}

void TestModify::deleteByIndex_data()
{
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("archive");
    QTest::newRow("tar of the current folder") << "tar -cf ../t.tar ." << "t.tar";
    QTest::newRow("zip") << "7z a -bd -tzip ../t.zip . >/dev/null" << "t.zip";
}

// Entries are named by archive index, each once however often it is named; an index that no
// entry has is ignored.
void TestModify::deleteByIndex()
{
    QFETCH(QString, make);
    QFETCH(QString, archive);
    const QString folder = caseFolder(QTest::currentDataTag());
    QVERIFY(writeFile(folder + "/in/a.txt", "a"));
    QVERIFY(writeFile(folder + "/in/c.txt", "c"));
    QVERIFY(writeFile(folder + "/in/dir/b.txt", "b"));
    QVERIFY(writeFile(folder + "/in/dir/d.txt", "d"));
    QVERIFY(runIn(folder + "/in", make));
    const QString path = folder + '/' + archive;
    const QList<qint32> doomed = indexesOf(path, {"a.txt", "dir/b.txt"});
    QCOMPARE(doomed.size(), 2);

    CompressOptions options;
    options.archivePath = path;
    options.itemsToDelete = {doomed[1], doomed[0], 4000, doomed[0]};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QCOMPARE(extracted(path), (QStringList{"c.txt=c", "dir/", "dir/d.txt=d"}));
}

void TestModify::folderRename_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("make"); // run in the folder "in"
    const QString byTool = "7z a -bd ../%1 docs docs2 docsx.txt >/dev/null";
    QTest::newRow("7z") << "r.7z" << byTool.arg("r.7z");
    QTest::newRow("zip") << "r.zip" << byTool.arg("r.zip");
    QTest::newRow("tar of the current folder") << "r.tar" << "tar -cf ../r.tar .";
}

// A folder's new name carries everything below it along, and nothing else: not a sibling whose
// name merely begins with the folder's name.
void TestModify::folderRename()
{
    QFETCH(QString, archive);
    QFETCH(QString, make);
    const QString folder = caseFolder(QTest::currentDataTag());
    QVERIFY(writeFile(folder + "/in/docs/x.txt", "x"));
    QVERIFY(writeFile(folder + "/in/docs/sub/y.txt", "y"));
    QVERIFY(writeFile(folder + "/in/docs2/z.txt", "z"));
    QVERIFY(writeFile(folder + "/in/docsx.txt", "w"));
    QVERIFY(runIn(folder + "/in", make));
    const QString path = folder + '/' + archive;
    const QList<qint32> renamed = indexesOf(path, {"docs"});
    QCOMPARE(renamed.size(), 1);

    CompressOptions options;
    options.archivePath = path;
    options.itemToRename = renamed[0];
    options.newName = "papers";
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QVERIFY(toolSucceeds("7z", {"t", path}));
    QCOMPARE(extracted(path), (QStringList{"docs2/", "docs2/z.txt=z", "docsx.txt=w", "papers/", "papers/sub/",
                                           "papers/sub/y.txt=y", "papers/x.txt=x"}));
}

// A cancel while the writer works leaves the archive byte for byte as it was, and no temporary
// file.
void TestModify::cancelLeavesArchiveAsItWas()
{
    const QString folder = caseFolder("cancel");
    QVERIFY(writeFile(folder + "/in/small.txt", "small"));
    QVERIFY(writeFile(folder + "/in/big.bin", noise(8 << 20, 9)));
    QVERIFY(runIn(folder + "/in", "7z a -bd ../c.7z small.txt >/dev/null"));
    const QByteArray before = fileHash(folder + "/c.7z");

    CompressOptions options;
    options.archivePath = folder + "/c.7z";
    options.baseDirectory = folder + "/in";
    options.files = QStringList{folder + "/in/big.bin"};
    ScriptedWindow window;
    int reports = 0;
    window.onProgress = [&reports](ArchiveProgress &progress) {
        if (++reports == 2)
            progress.cancelRequest = true;
    };
    QVERIFY(!window.run(options));
    QVERIFY(reports >= 2);
    QCOMPARE(window.messages, QStringList());
    QCOMPARE(fileHash(folder + "/c.7z"), before);
    QCOMPARE(folderNames(folder), (QStringList{"c.7z", "in"}));
}

void TestModify::encrypted_data()
{
    QTest::addColumn<QString>("make");  // run in the folder "in"
    QTest::addColumn<bool>("deleting"); // else adding new.txt
    QTest::addColumn<QString>("cached"); // the password a listing of the archive was given
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<bool>("done");

    const QString solid = "7z a -bd -ms=on -pright ../e.7z a.txt b.txt >/dev/null";
    const QString hidden = "7z a -bd -ms=on -mhe=on -pright ../e.7z a.txt b.txt >/dev/null";
    QTest::newRow("delete from a solid block") << solid << true << "" << QStringList{"right"} << 1 << true;
    QTest::newRow("delete with hidden names") << hidden << true << "" << QStringList{"right"} << 1 << true;
    QTest::newRow("delete, password of the listing") << solid << true << "right" << QStringList() << 0 << true;
    QTest::newRow("delete, wrong password remembered") << solid << true << "wrong" << QStringList{"right"} << 1 << true;
    QTest::newRow("add, wrong then right") << solid << false << "" << QStringList{"wrong", "right"} << 2 << true;
    QTest::newRow("add, refused") << solid << false << "" << QStringList() << 1 << false;
    QStringList wrong;
    for (int i = 0; i <= FileArchive::MaxPasswordRestarts; ++i)
        wrong << "wrong";
    QTest::newRow("add, always wrong") << solid << false << "" << wrong << wrong.size() << false;
}

// Deleting decodes what must be repacked with the password asked through the window; adding
// asks for the archive's password and proves it, so that nothing new is written in the clear
// or under another password.
void TestModify::encrypted()
{
    QFETCH(QString, make);
    QFETCH(bool, deleting);
    QFETCH(QString, cached);
    QFETCH(QStringList, answers);
    QFETCH(int, prompts);
    QFETCH(bool, done);
    const QString folder = caseFolder(QTest::currentDataTag());
    QVERIFY(writeFile(folder + "/in/a.txt", QByteArray("alpha ").repeated(100)));
    QVERIFY(writeFile(folder + "/in/b.txt", QByteArray("bravo ").repeated(100)));
    QVERIFY(writeFile(folder + "/new.txt", "new"));
    QVERIFY(runIn(folder + "/in", make));
    const QString path = folder + "/e.7z";
    const QByteArray before = fileHash(path);

    CompressOptions options;
    options.archivePath = path;
    if (deleting) {
        setPasswordInTheCache(path, "right");
        options.itemsToDelete = indexesOf(path, {"a.txt"});
        QCOMPARE(options.itemsToDelete.size(), 1);
    } else {
        options.baseDirectory = folder;
        options.files = QStringList{folder + "/new.txt"};
    }
    setPasswordInTheCache(path, cached);
    ScriptedWindow window;
    window.passwords = answers;
    QCOMPARE(window.run(options), done);
    QCOMPARE(window.passwordPrompts, prompts);
    const bool givenUp = !done && !answers.isEmpty();
    QCOMPARE(window.messages, givenUp ? QStringList{"Wrong password: the archive " + path + " was not changed"}
                                      : QStringList());
    if (!done) {
        QCOMPARE(fileHash(path), before);
    } else {
        QVERIFY(toolSucceeds("7z", {"t", "-pright", path}));
        const auto entries = toolEntries(path, "right");
        QCOMPARE(entries.keys(), deleting ? QStringList{"b.txt"} : (QStringList{"a.txt", "b.txt", "new.txt"}));
        for (const auto &entry : entries)
            QCOMPARE(entry.value("Encrypted"), QString("+"));
    }
    QCOMPARE(folderNames(folder), (QStringList{"e.7z", "in", "new.txt"}));
}

// The main window names 7z for every archive it changes; a zip keeps its own format and Deflate,
// which every unzip tool reads.
void TestModify::zipFromTheMainWindowStaysDeflate()
{
    const QString folder = caseFolder("mainwindow-zip");
    QVERIFY(writeFile(folder + "/in/a.txt", "a"));
    QVERIFY(writeFile(folder + "/in/text.txt", QByteArray("compressible text ").repeated(2000)));
    QVERIFY(runIn(folder + "/in", "zip -q ../m.zip a.txt"));
    CompressOptions options;
    options.archivePath = folder + "/m.zip";
    options.baseDirectory = folder + "/in";
    options.files = QStringList{folder + "/in/text.txt"};
    options.addToExistingArchive = true;
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QCOMPARE(toolEntries(options.archivePath).value("text.txt").value("Method"), QString("Deflate"));
    QVERIFY(toolSucceeds("unzip", {"-tq", options.archivePath}));
}

// Leftovers of earlier runs under the temporary and backup names stay as they are, the new
// archive keeps the old one's permissions, and nothing else is left.
void TestModify::swapLeavesOtherFilesAlone()
{
    const QString folder = caseFolder("swap");
    QVERIFY(writeFile(folder + "/in/a.txt", "a"));
    QVERIFY(writeFile(folder + "/in/b.txt", "b"));
    QVERIFY(runIn(folder + "/in", "7z a -bd ../s.7z a.txt >/dev/null"));
    QCOMPARE(::chmod(QFile::encodeName(folder + "/s.7z"), 0640), 0);
    QVERIFY(writeFile(folder + "/s_tmp1.7z", "left over"));
    QVERIFY(writeFile(folder + "/s_backup1.7z", "kept back"));

    CompressOptions options;
    options.archivePath = folder + "/s.7z";
    options.baseDirectory = folder + "/in";
    options.files = QStringList{folder + "/in/b.txt"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QCOMPARE(window.lastArchiveFileName, options.archivePath);
    QCOMPARE(extracted(options.archivePath), (QStringList{"a.txt=a", "b.txt=b"}));
    QCOMPARE(folderNames(folder), (QStringList{"in", "s.7z", "s_backup1.7z", "s_tmp1.7z"}));
    QCOMPARE(readFile(folder + "/s_tmp1.7z"), QByteArray("left over"));
    QCOMPARE(readFile(folder + "/s_backup1.7z"), QByteArray("kept back"));
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(options.archivePath).constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0640));
}

QTEST_MAIN(TestModify)
#include "tst_modify.moc"
