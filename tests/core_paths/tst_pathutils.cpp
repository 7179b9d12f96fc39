/*
 * Tests the path helpers from core/utils.h against a small tree made once in initTestCase:
 * Data/sub and an empty file Data/a.zip in a QTemporaryDir that lives as long as the test object.
 * String-only helpers are checked by table rows. getFileFromPath, isDirectoryAncestorOfFile and
 * the hidden-file filter look at that tree on disk, so their rows are relative to root(). The last
 * test compares drives of existing and missing paths.
 */
#include "core/utils.h"

#include <QTemporaryDir>
#include <QtTest>

class TestPathUtils : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void nameWithoutExtension_data();
    void nameWithoutExtension();
    void extension_data();
    void extension();
    void chopSlashes_data();
    void chopSlashes();
    void leadingFileOfPath_data();
    void leadingFileOfPath();
    void ancestorFolder_data();
    void ancestorFolder();
    void linesWithoutLineEnds();
    void hideFilterKeepsFolders_data();
    void hideFilterKeepsFolders();
    void sameDrive();

private:
    // A member rather than a local, so the tree made once in initTestCase lasts for every test.
    QTemporaryDir m_dir;
    QString root() const { return m_dir.path(); }
};

void TestPathUtils::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(root()).mkpath(QStringLiteral("Data/sub")));
    // Opening for writing creates an empty file, which is enough because only its existence as a
    // file is used; the QFile closes when it goes out of scope.
    QFile archive(root() + QStringLiteral("/Data/a.zip"));
    QVERIFY(archive.open(QIODevice::WriteOnly));
}

// With true only the last suffix is removed; with false everything from the first dot of the name
// is removed, so "a.tar.gz" gives "a.tar" and "a". A name without a dot, or an empty path, stays
// as it is.
void TestPathUtils::nameWithoutExtension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("complete");
    QTest::addColumn<QString>("first");
    QTest::newRow("double extension") << "/x/a.tar.gz" << "/x/a.tar" << "/x/a";
    QTest::newRow("bare name") << "a.zip" << "a" << "a";
    QTest::newRow("in root") << "/a.zip" << "/a" << "/a";
    QTest::newRow("no extension") << "/x/archive" << "/x/archive" << "/x/archive";
    QTest::newRow("relative folder") << "d/b.c.d" << "d/b.c" << "d/b";
    QTest::newRow("empty") << "" << "" << "";
}

void TestPathUtils::nameWithoutExtension()
{
    QFETCH(QString, path);
    QFETCH(QString, complete);
    QFETCH(QString, first);
    QCOMPARE(getFileNameWithoutExtension(path, true), complete);
    QCOMPARE(getFileNameWithoutExtension(path, false), first);
}

// The extension is the text after the last dot, with its letter case kept; for a hidden name such
// as ".hidden" it is the name without its leading dot. A bare name gives "." as its folder and a
// file in the root gives "/".
void TestPathUtils::extension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("folder");
    QTest::newRow("none") << "/x/archive" << "" << "/x";
    QTest::newRow("hidden") << "/x/.hidden" << "hidden" << "/x";
    QTest::newRow("last dot") << "/x/a.tar.GZ" << "GZ" << "/x";
    QTest::newRow("bare") << "a.zip" << "zip" << ".";
    QTest::newRow("root") << "/a.zip" << "zip" << "/";
}

void TestPathUtils::extension()
{
    QFETCH(QString, path);
    QFETCH(QString, suffix);
    QFETCH(QString, folder);
    QCOMPARE(getExtensionOfFile(path), suffix);
    QCOMPARE(getDirectoryPathFromFilePath(path), folder);
}

// Only one character is removed, and only when it is '/' or '\'; "//a//" loses just one slash at
// each end.
void TestPathUtils::chopSlashes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("withoutLast");
    QTest::addColumn<QString>("withoutFirst");
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("double slash") << "//a//" << "//a/" << "/a//";
    QTest::newRow("backslash") << "\\a\\" << "\\a" << "a\\";
    QTest::newRow("none") << "a" << "a" << "a";
}

void TestPathUtils::chopSlashes()
{
    QFETCH(QString, text);
    QFETCH(QString, withoutLast);
    QFETCH(QString, withoutFirst);
    QString a = text, b = text;
    chopLastCharIfSlash(a);
    chopFirstCharIfSlash(b);
    QCOMPARE(a, withoutLast);
    QCOMPARE(b, withoutFirst);
}

// getFileFromPath returns the leading part of the path that is an existing file and puts the part
// after it, without a separator, into the second argument. The first "a.zip" on disk ends the lead
// even though "a.zip" appears again later. Backslashes count as separators, but the rest keeps
// them. When no leading part is a file, the whole path comes back with an empty rest.
void TestPathUtils::leadingFileOfPath_data()
{
    QTest::addColumn<QString>("inner");
    QTest::addColumn<QString>("leading");
    QTest::addColumn<QString>("rest");
    QTest::newRow("into archive") << "/Data/a.zip/x/a.zip/y" << "/Data/a.zip" << "x/a.zip/y";
    QTest::newRow("backslashes") << "/Data/a.zip\\x\\y" << "/Data/a.zip" << "x\\y";
    QTest::newRow("the file itself") << "/Data/a.zip" << "/Data/a.zip" << "";
    QTest::newRow("ordinary folder") << "/Data/sub" << "/Data/sub" << "";
    QTest::newRow("nothing exists") << "/Data/missing/z" << "/Data/missing/z" << "";
}

void TestPathUtils::leadingFileOfPath()
{
    QFETCH(QString, inner);
    QFETCH(QString, leading);
    QFETCH(QString, rest);
    // Preset to junk, so the test also checks that the rest is cleared when nothing follows the
    // file.
    QString gotRest = QStringLiteral("junk");
    QCOMPARE(getFileFromPath(root() + inner, gotRest), root() + leading);
    QCOMPARE(gotRest, rest);
}

// The folder must exist as a folder and be a strict ancestor. Letter case is ignored, so
// "/data/f.txt" matches "Data". A shared prefix counts only when it ends at a separator, so
// "/Database" does not match "/Data".
void TestPathUtils::ancestorFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("ancestor");
    QTest::newRow("parent") << "/Data" << "/Data/f.txt" << true;
    QTest::newRow("letter case") << "/Data" << "/data/f.txt" << true;
    QTest::newRow("deeper") << "/Data" << "/Data/sub/x/y" << true;
    QTest::newRow("itself") << "/Data" << "/Data" << false;
    QTest::newRow("prefix only") << "/Data" << "/Database/f" << false;
    QTest::newRow("missing folder") << "/None" << "/None/f" << false;
    QTest::newRow("a file is no folder") << "/Data/a.zip" << "/Data/a.zip/x" << false;
}

void TestPathUtils::ancestorFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(bool, ancestor);
    QCOMPARE(isDirectoryAncestorOfFile(root() + folder, root() + file), ancestor);
    // The root folder is an ancestor of every path in the temporary folder, whatever the row.
    QVERIFY(isDirectoryAncestorOfFile(QStringLiteral("/"), root() + file));
}

// Both line ends are removed, an empty line in the middle stays, and a last line without a line
// end is kept; a missing file gives an empty list.
void TestPathUtils::linesWithoutLineEnds()
{
    const QString path = root() + QStringLiteral("/lines.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("one\r\ntwo\r\n\r\nlast");
    file.close();
    QCOMPARE(readFileLines(path), QStringList({"one", "two", "", "last"}));
    QVERIFY(readFileLines(root() + QStringLiteral("/missing")).isEmpty());
}

// Only QDir::Hidden is switched on or off; every other bit, including AllDirs, must come through
// unchanged.
void TestPathUtils::hideFilterKeepsFolders_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("after");
    const int files = QDir::Files | QDir::NoDotAndDotDot;
    QTest::newRow("show hidden") << int(files | QDir::Dirs) << true
                                 << int(files | QDir::Dirs | QDir::Hidden);
    QTest::newRow("hide hidden") << int(files | QDir::Dirs | QDir::Hidden) << false
                                 << int(files | QDir::Dirs);
    QTest::newRow("all dirs kept") << int(QDir::AllDirs | QDir::Hidden) << false << int(QDir::AllDirs);
}

void TestPathUtils::hideFilterKeepsFolders()
{
    QFETCH(int, before);
    QFETCH(bool, on);
    QFETCH(int, after);
    QDir::Filters filters(before);
    enableFileSystemHideFilters(filters, on);
    QCOMPARE(int(filters), after);

    // A folder walk with the adjusted filter still finds the sub-folder.
    QDir::Filters walk = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot;
    enableFileSystemHideFilters(walk, on);
    QVERIFY(QDir(root() + QStringLiteral("/Data")).entryList(walk).contains(QStringLiteral("sub")));
}

// Two missing paths in the root folder count as the same drive, while the temporary folder and
// /proc are expected to be different drives.
void TestPathUtils::sameDrive()
{
    QVERIFY(isSameDrive(root() + QStringLiteral("/Data/a.zip"), root() + QStringLiteral("/x")));
    QVERIFY(isSameDrive(QStringLiteral("/none1/x"), QStringLiteral("/none2/y")));
    QVERIFY(!isSameDrive(root() + QStringLiteral("/x"), QStringLiteral("/proc/self/status")));
}

QTEST_GUILESS_MAIN(TestPathUtils)
#include "tst_pathutils.moc"
