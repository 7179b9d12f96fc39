/*
 * Qt Test cases for the file helpers: writing and reading text files, temporary files, path checks
 * and normalization, open probes, creation and deletion, and moving items into a per-user trash
 * with info entries. Before every test, init() makes a fresh QTemporaryDir, so paths built under
 * m_root never collide between tests or rows. The trash tests share the global TrashPath,
 * TrashPathInfo, TrashPathFiles and TrashInitialized state. resetTrash clears that state and sets
 * XDG_DATA_HOME; it is called before a move that should search for a trash again. Some trash tests
 * create and then remove folders under the real home folder.
 */
#include "core/FileUtils.h"
#include "core/FileContentsUtils.h"
#include "testhelpers.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns the whole file, or the marker "<missing>" when it cannot be opened, so an expected empty
// value tells an empty file apart from an absent one.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates or truncates the file; succeeds only when the open works and every byte is written.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Permission and special bits of the path itself, since lstat does not follow a final link, or -1
// when it cannot be read; a folder made with mode 0700 gives 0700 here.
int modeOf(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// Forgets the cached trash location and points XDG_DATA_HOME at dataHome, so a trash location
// found by an earlier test is not reused.
void resetTrash(const QString &dataHome)
{
    TrashPath.clear();
    TrashPathInfo.clear();
    TrashPathFiles.clear();
    TrashInitialized = false;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
}

} // namespace

// Each _data slot feeds rows to the test slot of the same name.
class TestFileUtils : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void writtenContentReplacesOld_data();
    void writtenContentReplacesOld();
    void loadedLinesAreUnique();
    void temporaryFilesAreUnique();
    void cleanPaths_data();
    void cleanPaths();
    void normalizedPaths_data();
    void normalizedPaths();
    void probeLeavesNoFileBehind();
    void probeOpensOnlyRegularFiles();
    void createFileKeepsContent();
    void deleteLinkKeepsTarget_data();
    void deleteLinkKeepsTarget();
    void deleteFolderAndFile();
    void trashNames_data();
    void trashNames();
    void trashEntryReadsBack_data();
    void trashEntryReadsBack();
    void trashFailuresLeaveItem();
    void trashSearchOrder();
    void missingTrashIsMade_data();
    void missingTrashIsMade();

private:
    QString makeTrash(const QString &root);
    // Reset by init(), which deletes the previous QTemporaryDir and so removes its folder with
    // everything in it.
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_root;
};

// QtTest calls init() before every test function, so each one starts with a new empty folder.
void TestFileUtils::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_root = m_dir->path();
}

// Makes both the info and files subfolders, because trashSearchOrder shows that a trash without
// info is refused; also points the trash search at root.
QString TestFileUtils::makeTrash(const QString &root)
{
    QDir().mkpath(root + QStringLiteral("/Trash/info"));
    QDir().mkpath(root + QStringLiteral("/Trash/files"));
    resetTrash(root);
    return root + QStringLiteral("/Trash");
}

// A null old value means no file exists before the write. Rows check that a longer old file is
// truncated, that a single string gets one trailing newline ("" becomes "\n"), and that an empty
// line list leaves an empty file rather than no file.
void TestFileUtils::writtenContentReplacesOld_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("asString");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty text") << QByteArray() << QStringList{""} << true << QByteArray("\n");
    QTest::newRow("over longer file") << QByteArray("a much longer old content\n\n") << QStringList{"new"}
                                      << true << QByteArray("new\n");
    QTest::newRow("lines over longer") << QByteArray("0123456789\n0123456789\n") << QStringList{"a", "b"}
                                       << false << QByteArray("a\nb\n");
    QTest::newRow("no lines empties") << QByteArray("old\n") << QStringList() << false << QByteArray();
}

void TestFileUtils::writtenContentReplacesOld()
{
    QFETCH(QByteArray, old);
    QFETCH(QStringList, lines);
    QFETCH(bool, asString);
    QFETCH(QByteArray, expected);
    const QString path = m_root + QStringLiteral("/out.txt");
    // QByteArray() is null and skips this step; an empty but non-null value would still create an
    // empty file first.
    if (!old.isNull())
        QVERIFY(writeFile(path, old));
    // In string mode only the first list entry is written.
    if (asString)
        writeStringToFile(path, lines.first());
    else
        writeLinesToFile(path, lines);
    QCOMPARE(contentOf(path), expected);
}

// loadStringsFromFile adds each line to the set it is given and returns a copy. The duplicate "x"
// collapses, "kept" stays, and the last line is read without a line end. A missing file leaves the
// set unchanged, and readFileToString returns the text exactly as stored.
void TestFileUtils::loadedLinesAreUnique()
{
    const QString path = m_root + QStringLiteral("/in.txt");
    QVERIFY(writeFile(path, "x\ny\nx\nlast"));
    QSet<QString> lines{QStringLiteral("kept")};
    const QSet<QString> copy = loadStringsFromFile(path, lines);
    QCOMPARE(lines, (QSet<QString>{"kept", "x", "y", "last"}));
    QCOMPARE(copy, lines);
    QVERIFY(loadStringsFromFile(m_root + QStringLiteral("/none"), lines) == lines);
    QCOMPARE(readFileToString(path), QStringLiteral("x\ny\nx\nlast"));
}

// cretateTempFile is expected to return an already open file with a distinct name.
// saveStringInFile writes each entry followed by a newline and returns the path it used.
void TestFileUtils::temporaryFilesAreUnique()
{
    QScopedPointer<QFile> first(cretateTempFile());
    QScopedPointer<QFile> second(cretateTempFile());
    QVERIFY(first && second);
    QVERIFY(first->fileName() != second->fileName());
    QVERIFY(first->isOpen());
    const QString saved = saveStringInFile(QStringList{"one", "two"});
    QCOMPARE(contentOf(saved), QByteArray("one\ntwo\n"));
    // All three files are in the system temp folder, not under m_root, so init()'s cleanup does
    // not reach them and they are removed here.
    for (const QString &name : {first->fileName(), second->fileName(), saved}) {
        QVERIFY(name.startsWith(QDir::tempPath() + QLatin1Char('/')));
        QFile::remove(name);
    }
}

// Clean means not empty, no doubled separator, no trailing separator except for the root itself,
// and no "." or ".." component. A dot inside a name, as in ".b" or "c.", is allowed.
void TestFileUtils::cleanPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("clean");
    QTest::newRow("root") << "/" << true;
    QTest::newRow("absolute") << "/home/u/a.txt" << true;
    QTest::newRow("relative") << "a/b" << true;
    QTest::newRow("dot in a name") << "/a/.b/c." << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("double slash") << "//a" << false;
    QTest::newRow("trailing slash") << "/a/" << false;
    QTest::newRow("dot") << "/a/./b" << false;
    QTest::newRow("trailing dot") << "/a/." << false;
    QTest::newRow("dot dot") << "/a/../b" << false;
    QTest::newRow("leading dot dot") << "../a" << false;
}

void TestFileUtils::cleanPaths()
{
    QFETCH(QString, path);
    QFETCH(bool, clean);
    QCOMPARE(isCleanPath(path), clean);
    // A clean path is what cleaning gives back.
    if (clean && path.startsWith(QLatin1Char('/')))
        QCOMPARE(QDir::cleanPath(path), path);
}

// A doubled backslash at the start marks a network path, which keeps its separators. Elsewhere
// each run of backslashes loses one: two become one and three become two, so a\\b\\\c turns into
// a\b\\c. A bare pair of backslashes is not a network path and becomes one. "C:" gets a trailing
// backslash.
void TestFileUtils::normalizedPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("normalized");
    QTest::addColumn<bool>("unc");
    QTest::newRow("drive") << "C:" << "C:\\" << false;
    QTest::newRow("network keeps doubles") << "\\\\srv\\\\share" << "\\\\srv\\\\share" << true;
    QTest::newRow("two backslashes") << "\\\\" << "\\" << false;
    QTest::newRow("doubles collapse") << "a\\\\b\\\\\\c" << "a\\b\\\\c" << false;
    QTest::newRow("unix") << "/home/u" << "/home/u" << false;
    QTest::newRow("empty") << "" << "" << false;
}

void TestFileUtils::normalizedPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, normalized);
    QFETCH(bool, unc);
    QString changed = path;
    // normalizeFilePath edits its argument in place, while isUncPath is asked about the unchanged
    // input.
    normalizeFilePath(changed);
    QCOMPARE(changed, normalized);
    QCOMPARE(isUncPath(path), unc);
}

// The read probe fails on a missing file, but the write probe succeeds: it creates the missing
// parent folders and leaves no file behind. On an existing file both probes succeed and keep its
// content.
void TestFileUtils::probeLeavesNoFileBehind()
{
    const QString path = m_root + QStringLiteral("/new/deep/file.bin");
    QVERIFY(!canFileBeOpened(path, true));
    QVERIFY(canFileBeOpened(path, false));
    QVERIFY(QFileInfo(m_root + QStringLiteral("/new/deep")).isDir());
    QVERIFY(!QFileInfo::exists(path));

    QVERIFY(writeFile(path, "keep"));
    QVERIFY(canFileBeOpened(path, false));
    QVERIFY(canFileBeOpened(path, true));
    QCOMPARE(contentOf(path), QByteArray("keep"));
    // The test expects no drive for a path in the temporary folder, and "/dev/shm" for a path
    // below it even though that path does not exist.
    QCOMPARE(getFileDrive(path), QString());
    QCOMPARE(getFileDrive(QStringLiteral("/dev/shm/none/x")), QStringLiteral("/dev/shm"));
}

// A FIFO, a device or a folder is refused by both probes, and a FIFO never blocks them.
void TestFileUtils::probeOpensOnlyRegularFiles()
{
    // mkfifo returns 0 on success; owner-only access is enough for the probes.
    const QString fifo = m_root + QStringLiteral("/fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // Should a probe get stuck opening the FIFO, a writer showing up after a while frees it.
    std::atomic<bool> probed{false};
    // Waits at most 100 × 20 ms, about 2 s. Then it opens the FIFO with O_RDWR | O_NONBLOCK, which
    // on Linux returns at once and supplies both ends, so a probe blocked opening either end can
    // return.
    std::thread releaser([&] {
        for (int i = 0; i < 100 && !probed; ++i)
            QThread::msleep(20);
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });
    // Collects every probe that succeeded, so a failed comparison names each path and mode at
    // once.
    QStringList opened;
    for (const QString &path : {fifo, QStringLiteral("/dev/null"), m_root}) {
        for (const bool readOnly : {true, false}) {
            if (canFileBeOpened(path, readOnly))
                opened << path + (readOnly ? QStringLiteral(" for reading") : QStringLiteral(" for writing"));
        }
    }
    // Ends the releaser's wait early; join then waits for its single open and close.
    probed = true;
    releaser.join();
    QCOMPARE(opened, QStringList());
    // The FIFO must still exist and still not be a regular file, so no probe replaced it.
    QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
}

// createFile makes an empty file, leaves an existing file's content as it was, and fails when the
// path is a folder.
void TestFileUtils::createFileKeepsContent()
{
    const QString path = m_root + QStringLiteral("/f.txt");
    QVERIFY(createFile(path));
    QCOMPARE(contentOf(path), QByteArray());
    QVERIFY(writeFile(path, "data"));
    QVERIFY(createFile(path));
    QCOMPARE(contentOf(path), QByteArray("data"));
    QVERIFY(!createFile(m_root));
}

// Each suffix still names the link, but in a form such as "link/" that lstat resolves through the
// link to the target folder.
void TestFileUtils::deleteLinkKeepsTarget_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("plain") << "";
    QTest::newRow("trailing separator") << "/";
    QTest::newRow("trailing dot") << "/.";
    QTest::newRow("separators and dots") << "//.//./";
}

// A link to a folder is removed as a link, however the path to it is written.
void TestFileUtils::deleteLinkKeepsTarget()
{
    QFETCH(QString, suffix);
    const QString folder = m_root + QStringLiteral("/target");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
    QVERIFY(writeFile(folder + QStringLiteral("/sub/f"), "x"));
    const QString link = m_root + QStringLiteral("/link");
    QVERIFY(QFile::link(folder, link));
    // Its result is checked only after the target content, so damage to the target is reported
    // first.
    const bool deleted = deleteFile(link + suffix, false);
    QCOMPARE(contentOf(folder + QStringLiteral("/sub/f")), QByteArray("x"));
    QVERIFY(deleted);
    // isSymLink is false once the link is gone, since there is nothing left to inspect.
    QVERIFY(!QFileInfo(link).isSymLink());
}

// Removes a tree recursively without following a link inside it into a folder outside the tree.
// Deleting a plain file succeeds once; a second delete of the same path fails.
void TestFileUtils::deleteFolderAndFile()
{
    const QString folder = m_root + QStringLiteral("/tree");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/a/b")));
    QVERIFY(writeFile(folder + QStringLiteral("/a/b/f"), "x"));
    const QString outside = m_root + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(writeFile(outside + QStringLiteral("/kept"), "k"));
    QVERIFY(QFile::link(outside, folder + QStringLiteral("/a/inner-link")));
    QVERIFY(deleteFile(folder, false));
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(contentOf(outside + QStringLiteral("/kept")), QByteArray("k"));
    QVERIFY(deleteFile(outside + QStringLiteral("/kept"), false));
    QVERIFY(!deleteFile(outside + QStringLiteral("/kept"), false));
}

// When a name is taken, either as an existing info entry or as an item, a counter starting at 2
// goes in before the first dot of the name, or at the end when there is none. So "report.tar.gz"
// becomes "report.2.tar.gz", "README" becomes "README.2", and ".profile" becomes ".2.profile".
void TestFileUtils::trashNames_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("infos");  // entry files already in the trash
    QTest::addColumn<QStringList>("files");  // items already in the trash
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << "a.txt" << QStringList() << QStringList() << "a.txt";
    QTest::newRow("third") << "a.txt" << QStringList{"a.txt", "a.2.txt"} << QStringList{"a.txt", "a.2.txt"}
                           << "a.3.txt";
    QTest::newRow("entry only") << "a.txt" << QStringList{"a.txt"} << QStringList() << "a.2.txt";
    QTest::newRow("item only") << "a.txt" << QStringList() << QStringList{"a.txt"} << "a.2.txt";
    QTest::newRow("double suffix") << "report.tar.gz" << QStringList{"report.tar.gz"} << QStringList()
                                   << "report.2.tar.gz";
    QTest::newRow("no suffix") << "README" << QStringList() << QStringList{"README"} << "README.2";
    QTest::newRow("dot file") << ".profile" << QStringList{".profile"} << QStringList() << ".2.profile";
}

void TestFileUtils::trashNames()
{
    QFETCH(QString, item);
    QFETCH(QStringList, infos);
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    const QString trash = makeTrash(m_root + QStringLiteral("/data"));
    // These entries exist only to take up names; their content does not matter.
    for (const QString &name : infos)
        QVERIFY(writeFile(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"), "x"));
    for (const QString &name : files)
        QVERIFY(writeFile(trash + QStringLiteral("/files/") + name, "x"));
    const QString path = m_root + QLatin1Char('/') + item;
    QVERIFY(writeFile(path, "payload"));

    // A true second argument sends the item to the trash instead of deleting it.
    QVERIFY(deleteFile(path, true));
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(contentOf(trash + QStringLiteral("/files/") + expected), QByteArray("payload"));
    QVERIFY(QFileInfo::exists(trash + QStringLiteral("/info/") + expected + QStringLiteral(".trashinfo")));
}

// Rows cover spaces, a literal percent sequence, URL-reserved signs, non-ASCII letters and a
// folder, all of which must survive the Path line.
void TestFileUtils::trashEntryReadsBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::newRow("plain") << "plain.txt" << false;
    QTest::newRow("spaces and signs") << "a b%20#?&+;=.txt" << false;
    QTest::newRow("unicode") << QString::fromUtf8("Документ ü.odt") << false;
    QTest::newRow("folder") << "some folder" << true;
}

void TestFileUtils::trashEntryReadsBack()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    const QString trash = makeTrash(m_root + QStringLiteral("/data"));
    const QString path = m_root + QStringLiteral("/in dir/") + name;
    // For a folder the folder itself is made; for a file only its parent, and then the file.
    QVERIFY(QDir().mkpath(folder ? path : QFileInfo(path).path()));
    if (!folder)
        QVERIFY(writeFile(path, "x"));

    QVERIFY(MoveFileToTrash(path));
    QVERIFY(QFileInfo::exists(trash + QStringLiteral("/files/") + name));
    const QString info = trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
    const QByteArray text = contentOf(info);
    // The entry must be exactly three lines followed by one blank line, with a date that carries
    // no time zone. The entry text is printed if the match fails.
    QVERIFY2(QRegularExpression(QStringLiteral(
                 "^\\[Trash Info\\]\nPath=[^\n]+\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n\n$"))
                 .match(QString::fromUtf8(text)).hasMatch(),
             text.constData());

    // The script decodes the file as ASCII, so any raw non-ASCII byte makes it exit with an error.
    // The path must therefore be percent-encoded, and "%20" in a name must come back as "%20"
    // after unquoting, which means the percent sign itself has to be encoded. The script also
    // parses the date and writes the decoded path as UTF-8 bytes.
    const QString script = QStringLiteral(
        "import sys, urllib.parse, datetime\n"
        "lines = open(sys.argv[1], encoding='ascii').read().split('\\n')\n"
        "datetime.datetime.strptime(lines[2][len('DeletionDate='):], '%Y-%m-%dT%H:%M:%S')\n"
        "sys.stdout.buffer.write(urllib.parse.unquote(lines[1][len('Path='):]).encode())\n");
    // Exit code 0 means both the ASCII read and the date parse worked.
    const auto result = testhelpers::runTool(QStringLiteral("python3"), {QStringLiteral("-c"), script, info});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(QString::fromUtf8(result.out), path);
}

// A missing item makes the move fail without leaving an info entry behind.
void TestFileUtils::trashFailuresLeaveItem()
{
    const QString trash = makeTrash(m_root + QStringLiteral("/data"));
    QVERIFY(!MoveFileToTrash(m_root + QStringLiteral("/missing")));
    QVERIFY(QDir(trash + QStringLiteral("/info")).isEmpty());

    // An item on another volume cannot be renamed into the trash and stays where it is.
    QTemporaryDir other(QStringLiteral("/dev/shm/ambrelix-XXXXXX"));
    // The test is skipped when /dev/shm cannot hold a temporary folder or getFileDrive reports the
    // same drive as the trash.
    if (!other.isValid() || getFileDrive(other.path()) == getFileDrive(trash))
        QSKIP("no second volume to test a move across volumes");
    const QString item = other.path() + QStringLiteral("/far.txt");
    QVERIFY(writeFile(item, "far"));
    // The move into the trash cannot rename across volumes, so the move fails. The item must keep
    // its content and no partial entry or file may remain in the trash.
    QVERIFY(!MoveFileToTrash(item));
    QCOMPARE(contentOf(item), QByteArray("far"));
    QVERIFY(QDir(trash + QStringLiteral("/info")).isEmpty());
    QVERIFY(QDir(trash + QStringLiteral("/files")).isEmpty());
}

// Works on the real home trash. A data folder without a trash falls back to the home trash, and
// the location found is cached: after a failure the move keeps failing until resetTrash runs.
void TestFileUtils::trashSearchOrder()
{
    const QString home = QDir::homePath() + QStringLiteral("/.local/share/Trash");
    const QString item = m_root + QStringLiteral("/x.txt");

    // A data folder without a trash falls back to the home folder's trash.
    resetTrash(m_root + QStringLiteral("/nodata"));
    // Makes the home trash complete with both subfolders, so the fallback has somewhere to go.
    QVERIFY(QDir().mkpath(home + QStringLiteral("/info")) && QDir().mkpath(home + QStringLiteral("/files")));
    QVERIFY(writeFile(item, "x"));
    QVERIFY(MoveFileToTrash(item));
    QCOMPARE(TrashPath, home);
    // Removes the home trash again, along with the item moved into it.
    QVERIFY(QDir(home).removeRecursively());

    // A trash without "info" fails and keeps failing for the run, even once a later one exists.
    const QString broken = m_root + QStringLiteral("/data");
    QVERIFY(QDir().mkpath(broken + QStringLiteral("/Trash/files")));
    // Only files exists under this trash, with no info folder.
    resetTrash(broken);
    QVERIFY(writeFile(item, "x"));
    QVERIFY(!MoveFileToTrash(item));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/info")) && QDir().mkpath(home + QStringLiteral("/files")));
    // Still fails although the home trash now exists, because no new search happens without
    // resetTrash.
    QVERIFY(!MoveFileToTrash(item));
    QVERIFY(QFileInfo::exists(item));
    // The failed move must not have completed the broken trash.
    QVERIFY(!QFileInfo::exists(broken + QStringLiteral("/Trash/info")));
    QVERIFY(QDir(home).removeRecursively());
}

void TestFileUtils::missingTrashIsMade_data()
{
    QTest::addColumn<QString>("dataHome"); // below the test's folder; empty: XDG_DATA_HOME unset
    QTest::addColumn<QString>("expected"); // the trash made, "~" standing for the home folder
    QTest::newRow("data folder named") << "fresh/data" << "fresh/data/Trash";
    QTest::newRow("data folder not named") << "" << "~/.local/share/Trash";
}

// resetTrash sets XDG_DATA_HOME first; for the empty row it is then unset, so the home default
// applies. The trash must not exist beforehand, because the test checks that the move creates it.
void TestFileUtils::missingTrashIsMade()
{
    QFETCH(QString, dataHome);
    QFETCH(QString, expected);
    resetTrash(m_root + QLatin1Char('/') + dataHome);
    if (dataHome.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    const QString trash = expected.startsWith(QLatin1Char('~')) ? QDir::homePath() + expected.mid(1)
                                                                : m_root + QLatin1Char('/') + expected;
    QVERIFY(!QFileInfo::exists(trash));
    const QString item = m_root + QStringLiteral("/first.txt");
    QVERIFY(writeFile(item, "first"));

    // The results are gathered before the cleanup below, and checked only after it. A failed
    // QVERIFY returns at once, and this order keeps ~/.local from being left behind.
    const bool moved = MoveFileToTrash(item);
    const QStringList made{trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")};
    QList<int> modes;
    for (const QString &folder : made)
        modes << modeOf(folder);
    const QByteArray kept = contentOf(trash + QStringLiteral("/files/first.txt"));
    const QByteArray info = contentOf(trash + QStringLiteral("/info/first.txt.trashinfo"));
    // Removes the whole ~/.local folder, not just the trash.
    QDir(QDir::homePath() + QStringLiteral("/.local")).removeRecursively();
    QVERIFY(moved);
    QCOMPARE(TrashPath, trash);
    // The trash and both its subfolders must each have mode 0700 exactly.
    QCOMPARE(modes, (QList<int>{0700, 0700, 0700}));
    QCOMPARE(kept, QByteArray("first"));
    QVERIFY2(info.startsWith("[Trash Info]\nPath="), info.constData());
    QVERIFY(!QFileInfo::exists(item));
}

// A main function that runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestFileUtils)
#include "tst_fileutils.moc"
