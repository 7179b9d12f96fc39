// Names that are not UTF-8 beside ordinary ones, through the real window: listed in a panel,
// copied (compared with cp -a byte for byte), moved on one file system and onto another,
// deleted, with nothing left behind and nothing else skipped, and packed (stored as `7z a`
// stores them, and given back byte for byte by `7z x`).

#include "app/mainwindow.h"
#include "core/filenamecodec.h"

#include "../mainwindow/mainwindowfixture.h"
#include "dialogscript.h"
#include "rawnames.h"
#include "testhelpers.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <sys/stat.h>

using namespace mainwindowfixture;
using rawnames::storedPaths;
using testhelpers::DialogScript;

namespace {

// The fixture's entries below its folder "src", as raw bytes.
const QList<QByteArray> RawEntries{"ok.txt", "bad\xff.txt", "caf\xc3\xa9.txt", "sub\xfe", "sub\xfe/inner\xfa\xfb.txt",
                                   "sub\xfe/plain.txt", "trunc\xe2\x82"};

// Creates "src" below the folder and fills it through rawnames::makeRawTree. The one top-level
// entry that starts with "sub" and has no slash is passed with a trailing slash, unlike its two
// children. The function is false when mkdir fails, which includes when "src" already exists.
bool makeFixture(const QByteArray &folder)
{
    QList<QByteArray> entries;
    for (const QByteArray &entry : RawEntries)
        entries << (entry.startsWith("sub") && !entry.contains('/') ? entry + '/' : entry);
    return ::mkdir((folder + "/src").constData(), 0755) == 0 && rawnames::makeRawTree(folder + "/src", entries);
}

// Whether both trees hold the same names with the same contents, byte for byte.
bool sameTrees(const QString &first, const QString &second, QByteArray *differences)
{
    // diff -r compares the trees recursively, and --no-dereference compares links as links. The
    // result is true only when diff finished with exit code 0. Its standard output and error go
    // into differences, so a failing QVERIFY2 shows what differed.
    const auto result = testhelpers::runTool("diff", {"-r", "--no-dereference", first, second});
    *differences = result.out + result.err;
    return result.finished && result.exitCode == 0;
}

// Every entry, hidden and system ones included, without "." and "..": the row's final check uses
// this to prove nothing was left behind.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

class TestRawNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { MainWindow::destroyInstance(); }
    void listedCopiedMovedDeleted_data();
    void listedCopiedMovedDeleted();

private:
    // One folder for the whole case; each row builds its own work folder inside it.
    QTemporaryDir m_folder;
};

// The codec is installed once for the whole case, before any row builds its fixture or starts the
// window.
void TestRawNames::initTestCase()
{
    installFileNameCodec();
    QVERIFY(m_folder.isValid());
    clearSettings();
}

// One row per operation; the row tag is also the operation text that the test body branches on.
void TestRawNames::listedCopiedMovedDeleted_data()
{
    QTest::addColumn<QString>("operation");
    for (const char *operation : {"listed", "copied", "moved", "moved to another file system", "deleted", "packed"})
        QTest::newRow(operation) << QString::fromLatin1(operation);
}

void TestRawNames::listedCopiedMovedDeleted()
{
    QFETCH(QString, operation);
    // A new folder with a random suffix for each row, removed when the row ends, so rows never see
    // each other's files.
    QTemporaryDir work(m_folder.path() + "/XXXXXX");
    QVERIFY(work.isValid());
    QVERIFY(makeFixture(QFile::encodeName(work.path())));
    const QString source = work.path() + "/src";
    // The reference copy of the peer, made before anything else touches the fixture.
    QVERIFY(QDir().mkpath(work.path() + "/reference"));
    // The reference copy is made before the window touches "src", so it keeps the original raw
    // names and contents for every later comparison.
    QVERIFY(testhelpers::runTool("cp", {"-a", source, work.path() + "/reference/"}).exitCode == 0);
    const QString reference = work.path() + "/reference/src";

    MainWindow *window = showWindow(work.path());
    DialogScript script;
    QByteArray differences;
    if (operation == "listed") {
        window->setPanelPath(source, 0, true);
        // Five rows are expected because RawEntries holds seven entries and two of them lie below
        // "sub". The listing loads on its own thread, hence QTRY.
        QTRY_COMPARE(shownRows(window, 0), 5);
        QList<QByteArray> shown;
        // Each shown name is encoded back to bytes; after sorting, these must equal the top-level
        // raw entries exactly.
        for (const QString &name : shownNames(window, 0))
            shown << QFile::encodeName(name);
        std::sort(shown.begin(), shown.end());
        QList<QByteArray> expected;
        for (const QByteArray &entry : RawEntries)
            if (!entry.contains('/'))
                expected << entry;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(shown, expected);
    } else if (operation == "copied") {
        QVERIFY(QDir().mkpath(work.path() + "/copy"));
        // The first argument false copies; the moved rows pass true and expect the source to be
        // gone.
        window->CopyTo(false, false, {source}, work.path() + "/copy");
        QVERIFY2(sameTrees(reference, work.path() + "/copy/src", &differences), differences.constData());
        // The source is compared too: copying must leave the original untouched.
        QVERIFY2(sameTrees(reference, source, &differences), differences.constData());
    } else if (operation.startsWith("moved")) {
        QString target = work.path() + "/moved";
        // This folder is made for both moved rows but used only by the other-file-system row. That
        // row is skipped when the folder cannot be made or has the same st_dev as the work folder.
        QTemporaryDir otherVolume(QStringLiteral("/dev/shm/ambrelix-rawnames-XXXXXX"));
        if (operation.endsWith("file system")) {
            struct stat here;
            struct stat there;
            if (!otherVolume.isValid() || ::stat(QFile::encodeName(work.path()), &here) != 0
                || ::stat(QFile::encodeName(otherVolume.path()), &there) != 0 || here.st_dev == there.st_dev)
                QSKIP("No second file system to move onto");
            target = otherVolume.path();
        }
        QVERIFY(QDir().mkpath(target));
        window->CopyTo(true, false, {source}, target);
        QVERIFY2(sameTrees(reference, target + "/src", &differences), differences.constData());
        QVERIFY(!QFileInfo::exists(source));
    } else if (operation == "packed") {
        // Every entry of the folder chosen: each one a source of its own.
        window->setPanelPath(source, 0, true);
        QTRY_COMPARE(shownRows(window, 0), 5);
        // Selecting all five rows makes each top-level entry a source of its own, just as the
        // shell's * does for 7z a below.
        selectNames(window, 0, shownNames(window, 0));
        script.handle("Packing options", "OK", [&](QWidget *dialog) {
            dialog->findChild<QComboBox *>("cbArchiveName")->setCurrentText(work.path() + "/packed.7z");
            DialogScript::pressButton(dialog, "OK");
        });
        action(window, "actAddToArchive")->trigger();
        QVERIFY(script.pending().isEmpty());
        // 7z a runs from inside "src", so its stored paths are relative to "src" like the
        // window's.
        QVERIFY(testhelpers::runTool("sh", {"-c", "cd src && 7z a -bd ../peer.7z * >/dev/null"}, work.path()).exitCode == 0);
        // All seven entries must be stored, including the two inside the folder.
        QCOMPARE(storedPaths(work.path() + "/packed.7z").size(), RawEntries.size());
        QCOMPARE(storedPaths(work.path() + "/packed.7z"), storedPaths(work.path() + "/peer.7z"));
        QVERIFY(testhelpers::runTool("7z", {"x", "-bd", "-o" + work.path() + "/unpacked", work.path() + "/packed.7z"}).exitCode == 0);
        QVERIFY2(sameTrees(reference, work.path() + "/unpacked", &differences), differences.constData());
        // The archives and the unpacked tree are removed so the final listing expects only
        // "reference" and "src".
        QVERIFY(QFile::remove(work.path() + "/peer.7z") && QFile::remove(work.path() + "/packed.7z"));
        QVERIFY(QDir(work.path() + "/unpacked").removeRecursively());
    } else {
        window->setPanelPath(work.path(), 0, true);
        QTRY_VERIFY(shownNames(window, 0).contains("src"));
        selectNames(window, 0, {"src"});
        // The Yes answer is scripted before Shift+Delete is pressed, because the confirmation
        // comes up during the key press.
        script.press("Yes", "Delete");
        view(window, 0)->setFocus();
        QTest::keyClick(view(window, 0), Qt::Key_Delete, Qt::ShiftModifier);
        QVERIFY(script.pending().isEmpty());
        QVERIFY(!QFileInfo::exists(source));
    }
    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));
    if (operation != "moved to another file system")
        QVERIFY(QFileInfo::exists(reference + "/ok.txt"));
    // "reference" is always there. "src" stays unless it was moved or deleted. The
    // other-file-system move puts its result outside the work folder, so it adds nothing here.
    QStringList expectedTop{"reference"};
    if (operation == "listed" || operation == "copied" || operation == "packed")
        expectedTop << "src";
    if (operation == "copied")
        expectedTop << "copy";
    if (operation == "moved")
        expectedTop << "moved";
    expectedTop.sort();
    QCOMPARE(entriesOf(work.path()), expectedTop);
}

QTEST_MAIN(TestRawNames)
#include "tst_rawnames.moc"
