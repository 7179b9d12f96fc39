// The main window's commands on the real window, offscreen: reached by menu actions, keys and
// context menus, on folders and on archives made by 7z, tar, Python's zipfile and the .qz
// reference writer. Every question is answered through the dialog script; results are read
// back with the peers.

#include "app/archivedatamodel.h"
#include "app/mainwindow.h"
#include "core/FileUtils.h"
#include "core/utils.h"

#include "../mainwindow/mainwindowfixture.h"
#include "../qz/qzfixture.h"
#include "dialogscript.h"
#include "extractedtree.h"
#include "filedialoganswer.h"
#include "testhelpers.h"

#include <QComboBox>
#include <QLabel>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace mainwindowfixture;
using testhelpers::DialogScript;

namespace {

// Makes the parent folders first, so one call can write a nested path such as
// content/sub/deep/d.txt. It returns true only if the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A file that cannot be opened reads as an empty array. A missing file therefore fails any
// comparison with non-empty expected content.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Running the command through sh -c lets callers use &&, redirections and relative paths inside
// the given working folder. The command counts as a success only if the process finished and
// exited with 0, so a timeout or crash is a failure.
bool shell(const QString &command, const QString &folder)
{
    const auto result = testhelpers::runTool(QStringLiteral("sh"), {"-c", command}, folder);
    return result.finished && result.exitCode == 0;
}

// The archive's entries as the peers see them: name (no trailing "/") to CRC ("" for folders
// and where the peer gives none).
QMap<QString, QString> peerEntries(const QString &archive)
{
    // The three branches give the same key form, a name without a trailing slash. The CRC text
    // differs between branches, so a result is only ever compared with another result for the same
    // archive.
    QMap<QString, QString> entries;
    // A .qz archive is read through the reference reader's JSON. A file's CRC becomes the decimal
    // text of its number, and a folder gets an empty string.
    if (archive.endsWith(QLatin1String(".qz"))) {
        for (const QJsonValue &value : qzfixture::readReference(archive).value("entries").toArray()) {
            const QJsonObject entry = value.toObject();
            QString name = entry.value("name").toString();
            if (name.endsWith('/'))
                name.chop(1);
            entries[name] = entry.value("isdir").toBool() ? QString() : QString::number(entry.value("crc").toDouble());
        }
    } else if (archive.endsWith(QLatin1String(".tar.gz"))) {
        const auto result = testhelpers::runTool("tar", {"tzf", archive});
        for (QString name : QString::fromUtf8(result.out).split('\n', Qt::SkipEmptyParts)) {
            if (name.endsWith('/'))
                name.chop(1);
            entries[name] = QString();
        }
    } else {
        // -slt gives the technical listing, one "Key = value" line per property. -sccUTF-8 makes
        // non-ASCII names decode correctly with fromUtf8.
        const auto result = testhelpers::runTool("7z", {"l", "-slt", "-sccUTF-8", archive});
        const QString text = QString::fromUtf8(result.out);
        // The listing's header, which describes the archive itself, ends at the first dashed line;
        // mid() skips it. Each blank-line-separated block after that is one entry.
        for (const QString &block : text.mid(text.indexOf("\n----------\n")).split("\n\n", Qt::SkipEmptyParts)) {
            QString path, crc;
            for (const QString &line : block.split('\n')) {
                if (line.startsWith("Path = "))
                    path = line.mid(7);
                else if (line.startsWith("CRC = "))
                    crc = line.mid(6);
            }
            // Blocks without a Path line are dropped. A folder has no CRC line, so its value stays
            // empty.
            if (!path.isEmpty())
                entries[path] = crc;
        }
    }
    return entries;
}

// The archive with top.txt, sub/inner.txt and sub/deep/d.txt, written by the format's peer.
bool makeArchive(const QString &format, const QString &folder, QString &archive)
{
    // The files go into a content folder and the archive is written one level up as
    // ../arc.<format>. The archive's entry names are therefore relative: top.txt, sub/inner.txt
    // and so on.
    const QString content = folder + "/content";
    if (!writeFile(content + "/top.txt", "top text\n") || !writeFile(content + "/sub/inner.txt", "inner text\n")
        || !writeFile(content + "/sub/deep/d.txt", "deep text\n"))
        return false;
    archive = folder + "/arc." + format;
    // Only the zip branch uses this list. zipfile.write does not recurse, so every folder and file
    // must be named; 7z and tar recurse into sub by themselves.
    const QString files = QStringLiteral("top.txt sub sub/inner.txt sub/deep sub/deep/d.txt");
    if (format == "7z")
        return shell("7z a -bd ../arc.7z top.txt sub >/dev/null", content);
    if (format == "tar.gz")
        return shell("tar czf ../arc.tar.gz top.txt sub", content);
    if (format == "zip")
        return shell("python3 -c \"import sys,zipfile\nz=zipfile.ZipFile('../arc.zip','w',zipfile.ZIP_DEFLATED)\n"
                     "for n in sys.argv[1:]: z.write(n)\nz.close()\" " + files, content);
    // Any format other than 7z, tar.gz and zip falls through to the .qz reference writer. Folder
    // entries are given explicitly, with a trailing slash and no data.
    return qzfixture::writeReference(R"({"entries":[{"name":"top.txt","data":"top text\n"},{"name":"sub/","method":0,"extattr":16},
        {"name":"sub/inner.txt","data":"inner text\n"},{"name":"sub/deep/","method":0,"extattr":16},
        {"name":"sub/deep/d.txt","data":"deep text\n"}]})", archive);
}

// The files below root as "path|file|size|digest".
QStringList fileLines(const QString &root)
{
    // Only lines of kind "file" are kept. section(0, 3) keeps path, kind, size and digest and
    // drops every later field, so two trees compare equal when the same files have the same bytes.
    QStringList lines;
    for (const QString &line : testhelpers::extractedTree(root, 0).filter("|file|"))
        lines << line.section('|', 0, 3);
    return lines;
}

FileTreeView *focusedView(MainWindow *window, int panel)
{
    // Key clicks are sent to this view, so it is given focus before each key.
    FileTreeView *tree = view(window, panel);
    tree->setFocus();
    return tree;
}

void setCurrentRow(MainWindow *window, int panel, const QString &name)
{
    // The current index is moved onto the selected row too. Keys that act on the current row and
    // commands that act on the selection then both see this name.
    selectNames(window, panel, {name});
    FileTreeView *tree = view(window, panel);
    for (const QModelIndex &index : tree->selectionModel()->selectedRows(0))
        tree->setCurrentIndex(index);
}

QStringList tempFolderEntries()
{
    // Hidden entries are included, so a command that leaves any temporary file or folder behind
    // changes this list.
    return QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Set in a copy of this program that runs one row of a test as the user nobody.
const char *const NobodyVariable = "AMBRELIX_MAINCOMMANDS_NOBODY";

bool isNobodyChild()
{
    // The child is recognised by the variable alone. The parent leaves it unset, and
    // runRowAsNobody sets it to the shared folder's path.
    return !qEnvironmentVariableIsEmpty(NobodyVariable);
}

// Runs the row of the test function in a copy of this program as the user nobody, in a
// folder everyone may write to, whose path the child finds in the variable.
testhelpers::ProcessResult runRowAsNobody(const QString &functionAndRow, const QString &shared)
{
    // The environment starts empty, so the child inherits nothing from the parent. Home, config,
    // data, runtime and temp all point inside the shared folder, where the user nobody can write
    // and where no settings of the running user are reached.
    QProcessEnvironment env;
    env.insert(NobodyVariable, shared);
    env.insert("HOME", shared + "/home");
    env.insert("XDG_CONFIG_HOME", shared + "/config");
    env.insert("XDG_DATA_HOME", shared + "/data");
    env.insert("XDG_RUNTIME_DIR", shared + "/tmp");
    env.insert("TMPDIR", shared + "/tmp");
    // setpriv sets real and effective user and group to 65534 and clears supplementary groups. It
    // then runs this same test binary with a single "function:row" argument, so only that row
    // runs. The child is waited on for at most 120000 ms.
    return testhelpers::runProcess(QStringLiteral("setpriv"),
                                   {"--reuid=65534", "--regid=65534", "--clear-groups",
                                    QCoreApplication::applicationFilePath(), functionAndRow},
                                   env, QString(), 120000);
}

} // namespace

// Each test builds its own folders below m_folder and opens the window lazily through openInPanel.
// init clears settings and forgets the window pointer before every test, and the window instance
// is destroyed once, after the last test.
class TestMainCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase() { MainWindow::destroyInstance(); }

    void endToEnd_data();
    void endToEnd();
    void copyAndMoveBetweenPanels();
    void compressAndExtractInFolder();
    void settingsAndAbout();
    void pasteAndCreateGuards();
    void renameGuards();
    void copyIntoItselfRefused_data();
    void copyIntoItselfRefused();
    void intoItselfThroughLinkRefused_data();
    void intoItselfThroughLinkRefused();
    void craftedArchiveStaysInside();
    void keys();
    void firstDeleteMakesTheTrash();
    void newFolderRefusalSaysSo();
    void contextMenu_data();
    void contextMenu();
    void rootViewChangesNothing_data();
    void rootViewChangesNothing();

private:
    // Runs the action, whose dialog of that title gets the target folder and OK.
    void runWithTarget(const char *actionName, const QString &title, const QString &target)
    {
        // The handler is registered before the action is triggered, so the modal dialog is
        // answered while the trigger is still running.
        DialogScript script;
        script.handle(title, "OK", [&](QWidget *dialog) {
            // cbDstDirName is the dialog's destination combo box; the target is typed into it as
            // full text.
            dialog->findChild<QComboBox *>("cbDstDirName")->setCurrentText(target);
            DialogScript::pressButton(dialog, "OK");
        });
        action(m_window, actionName)->trigger();
        // Nothing may be left pending and no dialog may appear without a handler. The titles of
        // unexpected dialogs are printed on failure.
        QVERIFY2(script.pending().isEmpty() && script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));
    }
    // The extract dialog takes its target through the same destination combo box as copy and move.
    void extractSelectionTo(const QString &target) { runWithTarget("actExtract", "Unpacking Options", target); }
    QString path(const QString &name) const { return m_folder.path() + '/' + name; }
    // The window is shown once a test has made its folders: a folder made after its parent
    // was listed is not always found by the panel's first visit.
    void openInPanel(int panel, const QString &where)
    {
        // The window is shown on the first call only, starting in m_folder. Later calls just
        // change the panel's path.
        if (!m_window)
            m_window = showWindow(m_folder.path());
        m_window->setPanelPath(where, panel, true);
        // An archive panel may legitimately show no rows, so being an archive panel is enough. A
        // folder panel must show at least one row.
        QTRY_VERIFY(shownRows(m_window, panel) > 0 || m_window->isArchivePanel(panel));
    }
    // Every file and folder a test makes lives below this temporary folder.
    QTemporaryDir m_folder;
    MainWindow *m_window = nullptr;
};

void TestMainCommands::initTestCase()
{
    // Every test writes below m_folder, so nothing can run if it could not be made.
    QVERIFY(m_folder.isValid());
}

void TestMainCommands::init()
{
    // Settings are cleared and dual-panel mode is switched on before each test, so panel 1 exists.
    // Forgetting m_window makes the next openInPanel call showWindow again.
    clearSettings();
    CSettings::setBoolValue("DualPanel", true, false);
    m_window = nullptr;
}

void TestMainCommands::endToEnd_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("7z") << "7z";
    QTest::newRow("zip") << "zip";
    QTest::newRow("qz") << "qz";
    QTest::newRow("tar.gz read-only") << "tar.gz";
}

void TestMainCommands::endToEnd()
{
    QFETCH(QString, format);
    // tar.gz is the one format here that the window treats as read-only.
    const bool readOnly = format == "tar.gz";
    const QString folder = path("e2e-" + format);
    QString archive;
    QVERIFY(makeArchive(format, folder, archive));
    openInPanel(0, archive);
    QVERIFY(m_window->isArchivePanel(0));
    const QString target = folder + "/extracted";
    if (readOnly) {
        // The gzip layer shows its one member; extracting it unpacks the tar inside, as tar does.
        QTRY_COMPARE(shownNames(m_window, 0), QStringList{"arc.tar"});
        setCurrentRow(m_window, 0, "arc.tar");
        extractSelectionTo(target);
        // tar itself unpacks the same archive into reference. Both trees are then compared file by
        // file through fileLines.
        QVERIFY(shell("mkdir reference && tar xzf arc.tar.gz -C reference", folder));
        QCOMPARE(fileLines(target), fileLines(folder + "/reference"));
    } else {
        QTRY_VERIFY2(shownNames(m_window, 0).contains("sub"), qPrintable(shownNames(m_window, 0).join(",")));
        // Enter a sub-folder by Return and leave it by Backspace.
        setCurrentRow(m_window, 0, "sub");
        // Return on a folder row enters it. The address then ends in /sub and the rows are that
        // folder's children.
        QTest::keyClick(focusedView(m_window, 0), Qt::Key_Return);
        QStringList inside = shownNames(m_window, 0);
        inside.sort();
        QCOMPARE(inside, QStringList({"deep", "inner.txt"}));
        QVERIFY(address(m_window, 0).endsWith("/sub"));
        QTest::keyClick(focusedView(m_window, 0), Qt::Key_Backspace);
        QVERIFY(shownNames(m_window, 0).contains("top.txt"));

        // Extract a selection through the extract dialog: the tree it was archived from.
        setCurrentRow(m_window, 0, "sub");
        extractSelectionTo(target);
        // Extracting the selected folder sub gives target/sub/... with the same files as
        // content/sub. The absence of top.txt shows that only the selection was extracted.
        QCOMPARE(fileLines(target), fileLines(folder + "/content").filter(QRegularExpression("^sub/")));
        QVERIFY(!QFileInfo::exists(target + "/top.txt"));
    }
    // The row to delete: the tar member in the read-only case, top.txt otherwise.
    const QString deleted = readOnly ? "arc.tar" : "top.txt";

    // Delete inside: No keeps the archive byte for byte, Yes removes the entry only.
    const QByteArray before = readFile(archive);
    // The entry list before any deletion is the baseline for the Yes case below.
    const QMap<QString, QString> entriesBefore = peerEntries(archive);
    setCurrentRow(m_window, 0, deleted);
    {
        DialogScript script;
        // For tar.gz no question is registered, so Delete must neither ask nor change anything.
        // For the other formats the question is answered No.
        if (!readOnly)
            script.press("No", "Delete");
        QTest::keyClick(focusedView(m_window, 0), Qt::Key_Delete);
        QVERIFY(script.pending().isEmpty() && script.unexpected.isEmpty());
    }
    // This holds in both branches: after No, or after a refused delete, the archive file is
    // unchanged byte for byte.
    QCOMPARE(readFile(archive), before);
    if (!readOnly) {
        DialogScript script;
        script.press("Yes", "Delete");
        QTest::keyClick(focusedView(m_window, 0), Qt::Key_Delete);
        QVERIFY(script.pending().isEmpty() && script.unexpected.isEmpty());
        // Yes must remove exactly top.txt. Every other entry keeps both its name and its CRC.
        QMap<QString, QString> expected = entriesBefore;
        expected.remove("top.txt");
        QCOMPARE(peerEntries(archive), expected);
        QTRY_VERIFY(!shownNames(m_window, 0).contains("top.txt"));
    }
    if (readOnly) {
        // Nothing changes a read-only archive: no rename, no new folder, no question.
        DialogScript script;
        QTest::keyClick(focusedView(m_window, 0), Qt::Key_F2);
        // F2 must not open an inline editor on a read-only archive.
        QVERIFY(!openEditor(view(m_window, 0)));
        QTest::keyClick(focusedView(m_window, 0), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(script.unexpected.isEmpty());
        QCOMPARE(readFile(archive), before);
        return;
    }

    // Rename inside the archive by F2.
    setCurrentRow(m_window, 0, "sub");
    QTest::keyClick(focusedView(m_window, 0), Qt::Key_F2);
    QLineEdit *editor = openEditor(view(m_window, 0));
    QVERIFY(editor);
    editor->setText("renamed");
    QTest::keyClick(editor, Qt::Key_Return);
    // Renaming a folder entry renames every entry below it, so sub/inner.txt becomes
    // renamed/inner.txt. QTRY waits until the archive on disk shows the change.
    QTRY_VERIFY(peerEntries(archive).contains("renamed/inner.txt"));
    QVERIFY(!peerEntries(archive).contains("sub/inner.txt"));
    QTRY_VERIFY(shownNames(m_window, 0).contains("renamed"));

    // New folder inside: the entry is there and no temporary folder is left.
    const QStringList tempBefore = tempFolderEntries();
    {
        DialogScript script;
        script.press("OK", "New Folder");
        QTest::keyClick(focusedView(m_window, 0), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(script.pending().isEmpty() && script.unexpected.isEmpty());
    }
    // The folder is created under the default name "New folder". The failure message lists all
    // entry names.
    QVERIFY2(peerEntries(archive).contains("New folder"), qPrintable(peerEntries(archive).keys().join(",")));
    QCOMPARE(tempFolderEntries(), tempBefore);

    // Add a file through the file dialog, then a drop from two folders into a sub-folder.
    QVERIFY(writeFile(folder + "/add/added.txt", "added\n"));
    {
        DialogScript script;
        script.handle(QString(), "file dialog", [&](QWidget *dialog) {
            // The file dialog is answered by typing the full path of the one file to add.
            testhelpers::typeIntoFileDialog(qobject_cast<QFileDialog *>(dialog), folder + "/add/added.txt");
        });
        action(m_window, "addFilesToCurrentArchive")->trigger();
        QVERIFY(script.pending().isEmpty());
    }
    QVERIFY(peerEntries(archive).contains("added.txt"));
    QVERIFY(writeFile(folder + "/one/x.txt", "x\n") && writeFile(folder + "/two/deeper/y.txt", "y\n"));
    // A move drop reads as done, and the drag's source, not this program, removes the originals.
    QVERIFY(m_window->addFilesToArchive(archive, "renamed", {folder + "/one/x.txt", folder + "/two/deeper/y.txt"}, true));
    const QMap<QString, QString> afterDrop = peerEntries(archive);
    QVERIFY2(afterDrop.contains("renamed/x.txt") && afterDrop.contains("renamed/y.txt"),
             qPrintable(afterDrop.keys().join(",")));
    QVERIFY(QFileInfo::exists(folder + "/one/x.txt") && QFileInfo::exists(folder + "/two/deeper/y.txt"));

    // Open an item: the desktop gets an existing file with the entry's bytes.
    UrlRecorder recorder;
    setCurrentRow(m_window, 0, "added.txt");
    QTest::keyClick(focusedView(m_window, 0), Qt::Key_Return);
    QCOMPARE(recorder.urls.size(), 1);
    // Exactly one URL is expected. It must be a local file that holds the entry's bytes,
    // "added\n".
    QCOMPARE(readFile(recorder.urls.first().toLocalFile()), QByteArray("added\n"));
}

void TestMainCommands::copyAndMoveBetweenPanels()
{
    const QString left = path("cm-left"), right = path("cm-right");
    QVERIFY(writeFile(left + "/a.txt", "new a\n") && writeFile(left + "/b.txt", "b\n"));
    // right already holds an a.txt with different content, so pasting a.txt there meets a
    // conflict.
    QVERIFY(writeFile(right + "/a.txt", "old a\n"));
    openInPanel(1, right);
    openInPanel(0, left);
    QTRY_COMPARE(shownRows(m_window, 0), 2);

    // Copy by the menu with the copy dialog.
    selectNames(m_window, 0, {"b.txt"});
    // A copy through the dialog leaves the source file in place.
    runWithTarget("actCopy", "Copy", right);
    QCOMPARE(readFile(right + "/b.txt"), QByteArray("b\n"));
    QVERIFY(QFileInfo::exists(left + "/b.txt"));

    // Ctrl+C, Ctrl+V with a conflict: Skip keeps the old file, Replace takes the new one.
    selectNames(m_window, 0, {"a.txt"});
    QTest::keyClick(focusedView(m_window, 0), Qt::Key_C, Qt::ControlModifier);
    m_window->setCurrentPanel(1);
    // Order matters. Skip runs first, while the target still has "old a\n"; the second paste of
    // the same clipboard meets the conflict again, and Replace brings in "new a\n". In the other
    // order Skip would show nothing.
    for (const char *answer : {"Skip", "Replace"}) {
        DialogScript script;
        script.press(answer, "File exists");
        QTest::keyClick(focusedView(m_window, 1), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(script.pending().isEmpty() && script.unexpected.isEmpty());
        QCOMPARE(readFile(right + "/a.txt"), QByteArray(answer == QLatin1String("Skip") ? "old a\n" : "new a\n"));
    }

    // Move by the menu, then cut and paste back.
    m_window->setCurrentPanel(0);
    selectNames(m_window, 0, {"b.txt"});
    // b.txt is removed from right first, so the move meets no "File exists" question, which the
    // script does not expect.
    QVERIFY(QFile::remove(right + "/b.txt"));
    runWithTarget("actMove", "Move", right);
    QVERIFY(!QFileInfo::exists(left + "/b.txt"));
    QCOMPARE(readFile(right + "/b.txt"), QByteArray("b\n"));
    m_window->setCurrentPanel(1);
    QTRY_VERIFY(shownNames(m_window, 1).contains("b.txt"));
    selectNames(m_window, 1, {"b.txt"});
    // Cut in the right panel and paste in the left moves b.txt back: it exists only in left
    // afterwards.
    QTest::keyClick(focusedView(m_window, 1), Qt::Key_X, Qt::ControlModifier);
    m_window->setCurrentPanel(0);
    QTest::keyClick(focusedView(m_window, 0), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(QFileInfo::exists(left + "/b.txt"));
    QVERIFY(!QFileInfo::exists(right + "/b.txt"));

    // The cut was pasted: pasting again, in either panel, moves nothing and says nothing.
    const QStringList afterMove = testhelpers::fullSnapshot(m_folder.path());
    for (int panel : {1, 0}) {
        DialogScript script;
        m_window->setCurrentPanel(panel);
        QTest::keyClick(focusedView(m_window, panel), Qt::Key_V, Qt::ControlModifier);
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));
    }
    QCOMPARE(testhelpers::fullSnapshot(m_folder.path()), afterMove);
}

void TestMainCommands::compressAndExtractInFolder()
{
    const QString folder = path("pack");
    QVERIFY(writeFile(folder + "/one.txt", "one\n") && writeFile(folder + "/two/t.txt", "two\n"));
    openInPanel(1, folder);
    openInPanel(0, folder);
    QTRY_VERIFY(shownNames(m_window, 0).contains("two"));

    // Add to archive through the compress dialog; 7z lists what was chosen.
    selectNames(m_window, 0, {"one.txt", "two"});
    {
        DialogScript script;
        script.handle("Packing options", "OK", [&](QWidget *dialog) {
            // The archive name is typed as a full path into cbArchiveName.
            dialog->findChild<QComboBox *>("cbArchiveName")->setCurrentText(folder + "/packed.7z");
            DialogScript::pressButton(dialog, "OK");
        });
        action(m_window, "actAddToArchive")->trigger();
        QVERIFY(script.pending().isEmpty() && script.unexpected.isEmpty());
    }
    // QMap keys come out sorted, and the folder two has an entry of its own beside two/t.txt.
    QCOMPARE(peerEntries(folder + "/packed.7z").keys(), QStringList({"one.txt", "two", "two/t.txt"}));

    // Extract here into the panel's folder; a relative text typed in the address bar is not a target.
    QVERIFY(shell("mkdir here && cp packed.7z here/ && mkdir into && cp packed.7z into/", folder));
    m_window->setPanelPath(folder + "/here", 0, true);
    QTRY_VERIFY(shownNames(m_window, 0).contains("packed.7z"));
    selectNames(m_window, 0, {"packed.7z"});
    // The address bar gets uncommitted text. Extract here must still use the panel's folder, so
    // nothing may appear under here/relative.
    addressBar(m_window, 0)->addressEdit()->setText("relative");
    action(m_window, "actExtractHere_2")->trigger();
    QCOMPARE(readFile(folder + "/here/two/t.txt"), QByteArray("two\n"));
    QVERIFY(!QFileInfo::exists(folder + "/here/relative"));

    // Extract to a folder named after the archive, from the context menu.
    m_window->setPanelPath(folder + "/into", 0, true);
    QTRY_VERIFY(shownNames(m_window, 0).contains("packed.7z"));
    selectNames(m_window, 0, {"packed.7z"});
    FileTreeView *tree = view(m_window, 0);
    QStringList entries;
    {
        DialogScript script;
        // The context menu's entries are recorded and "Extract to packed" is chosen. The recorded
        // list is not checked here.
        script.readMenu(&entries, "Extract to packed");
        const QModelIndex row = tree->selectionModel()->selectedRows(0).value(0);
        // Emitting the signal at the row's centre stands for a right click on that row.
        QMetaObject::invokeMethod(tree, "customContextMenuRequested", Q_ARG(QPoint, tree->visualRect(row).center()));
        QVERIFY(script.pending().isEmpty());
    }
    // "Extract to packed" writes into a new folder named after the archive without .7z.
    QCOMPARE(readFile(folder + "/into/packed/one.txt"), QByteArray("one\n"));
}

void TestMainCommands::settingsAndAbout()
{
    openInPanel(0, m_folder.path());
    DialogScript script;
    // Settings is closed by its Close button. About is answered by closing the dialog itself.
    script.press("Close", "Settings");
    script.handle("About", "close", [](QWidget *dialog) { dialog->close(); });
    action(m_window, "actSettings")->trigger();
    action(m_window, "actAbout")->trigger();
    QVERIFY(script.pending().isEmpty() && script.unexpected.isEmpty());
}

void TestMainCommands::pasteAndCreateGuards()
{
    const QString source = path("guard-src");
    QVERIFY(writeFile(source + "/p.txt", "p\n"));
    QString archive;
    // A read-only tar.gz and a writable zip, both made with the same three files.
    QVERIFY(makeArchive("tar.gz", path("guard-tgz"), archive));
    QString zip;
    QVERIFY(makeArchive("zip", path("guard-zip"), zip));
    openInPanel(0, source);
    QTRY_VERIFY2(shownNames(m_window, 0).contains("p.txt"), qPrintable(shownNames(m_window, 0).join(",") + " @ " + address(m_window, 0)));
    selectNames(m_window, 0, {"p.txt"});
    QTest::keyClick(focusedView(m_window, 0), Qt::Key_C, Qt::ControlModifier);
    // The clipboard holds p.txt. This snapshot of everything below m_folder must be unchanged at
    // the end.
    const QStringList before = testhelpers::fullSnapshot(m_folder.path());

    // The script has no handlers, so any dialog raised by the steps below is recorded as
    // unexpected.
    DialogScript script; // no question is expected anywhere here
    // Paste and a new folder in the root view.
    m_window->setPanelPath("", 1, true);
    m_window->goToPath("", 1);
    QVERIFY(m_window->isCurrentPathRoot());
    QTest::keyClick(focusedView(m_window, 1), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(focusedView(m_window, 1), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    // Neither paste nor new folder may create anything in /.
    QVERIFY(!QFileInfo::exists("/New folder"));
    // Paste in an archive panel pastes nothing and says so, with the way that adds files; a new
    // folder and Delete in a tar.gz.
    openInPanel(1, zip);
    QTest::keyClick(focusedView(m_window, 1), Qt::Key_V, Qt::ControlModifier);
    // The zip is writable, so the message also points to dropping files as the way to add them.
    // The read-only tar.gz gets only the first sentence.
    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("Files cannot be pasted into an archive. Drop them onto the panel to add them."));
    openInPanel(1, archive);
    QTest::keyClick(focusedView(m_window, 1), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Files cannot be pasted into an archive."));
    // A new folder and Delete in the tar.gz must not ask anything. The final snapshot shows that
    // neither changed the archive.
    QTest::keyClick(focusedView(m_window, 1), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    setCurrentRow(m_window, 1, "top.txt");
    QTest::keyClick(focusedView(m_window, 1), Qt::Key_Delete);
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(testhelpers::fullSnapshot(m_folder.path()), before);
}

void TestMainCommands::renameGuards()
{
    const QString folder = path("rename");
    QVERIFY(writeFile(folder + "/one.txt", "1\n") && writeFile(folder + "/two.txt", "2\n"));
    openInPanel(0, folder);
    const QStringList before = testhelpers::fullSnapshot(m_folder.path());
    // A name with a slash and ".." are answered by "Invalid filename"; the name of the existing
    // sibling two.txt gets "Name in use". Each box is answered OK.
    for (const QString &newName : {"a/b", "..", "two.txt"}) {
        DialogScript script;
        script.press("OK", newName == "two.txt" ? "Name in use" : "Invalid filename");
        m_window->renameItem(folder + "/one.txt", folder + '/' + newName);
        QVERIFY2(script.pending().isEmpty(), qPrintable(newName));
    }
    DialogScript script;
    // Renaming to the same name raises no dialog, and the snapshot shows that nothing was changed.
    m_window->renameItem(folder + "/one.txt", folder + "/one.txt");
    QVERIFY(script.unexpected.isEmpty());
    QCOMPARE(testhelpers::fullSnapshot(m_folder.path()), before);

    // F2 in a folder panel opens the editor; the new name is given to the file.
    QTRY_VERIFY(shownNames(m_window, 0).contains("one.txt"));
    setCurrentRow(m_window, 0, "one.txt");
    QTest::keyClick(focusedView(m_window, 0), Qt::Key_F2);
    QLineEdit *editor = openEditor(view(m_window, 0));
    QVERIFY(editor);
    editor->setText("first.txt");
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor's Return commits the new name to disk. QTRY waits until the file is there.
    QTRY_VERIFY(QFileInfo::exists(folder + "/first.txt"));
    QVERIFY(!QFileInfo::exists(folder + "/one.txt"));
}

void TestMainCommands::copyIntoItselfRefused_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("message");
    // The three folder rows share one message. The file row's message has a %1 that the test fills
    // with the source path.
    const QString intoItself = "Source and its subsidiary folders cannot be destination folders.";
    QTest::newRow("folder into itself") << "self/dir" << "self/dir" << intoItself;
    QTest::newRow("folder into its sub-folder") << "self/dir" << "self/dir/inner" << intoItself;
    // The ".." in self/other/../dir/inner resolves to self/dir/inner, a sub-folder of the source.
    QTest::newRow("folder into its sub-folder by ..") << "self/dir" << "self/other/../dir/inner" << intoItself;
    // Copying a file into the folder that already holds it would write it onto itself.
    QTest::newRow("file into its folder") << "self/dir/f.txt" << "self/dir"
                                          << "Source and destination files are the same. %1";
}

void TestMainCommands::copyIntoItselfRefused()
{
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(QString, message);
    // The tree is made for every row. writeFile and mkpath still succeed when it already exists.
    QVERIFY(writeFile(path("self/dir/f.txt"), "f\n") && QDir().mkpath(path("self/dir/inner"))
            && QDir().mkpath(path("self/other")));
    openInPanel(0, path("self"));
    QString text;
    DialogScript script;
    script.handle("Error", "OK", [&](QWidget *box) {
        text = qobject_cast<QMessageBox *>(box)->text();
        DialogScript::pressButton(box, "OK");
    });
    // canCopy must return false and raise an "Error" box. The box's text is captured by the
    // handler.
    QVERIFY(!m_window->canCopy({path(source)}, path(destination)));
    QVERIFY(script.pending().isEmpty());
    // arg() replaces %1 with the source path. The other messages contain no %1, and arg leaves
    // their text as it is.
    QCOMPARE(text, message.arg(path(source)));
}

void TestMainCommands::intoItselfThroughLinkRefused_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("destination");
    // Each of the six destinations is tried as a copy and as a move, twelve rows in all.
    for (const bool move : {false, true}) {
        const QString verb = move ? "move" : "copy";
        QTest::newRow(qPrintable(verb + " to a link to the sub-folder")) << move << false << "alias";
        QTest::newRow(qPrintable(verb + " to a link to the folder itself")) << move << false << "toF";
        // tosrc links to src, so tosrc/F/sub reaches F's own sub-folder without naming it.
        QTest::newRow(qPrintable(verb + " to the sub-folder through a linked parent")) << move << false << "tosrc/F/sub";
        // alias/new does not exist yet; its parent is a link into F.
        QTest::newRow(qPrintable(verb + " to a new folder below a link")) << move << false << "alias/new";
        QTest::newRow(qPrintable(verb + " dropped on a link to the sub-folder")) << move << true << "alias";
        QTest::newRow(qPrintable(verb + " dropped on a link to the folder itself")) << move << true << "toF";
    }
}

// src/F holds sub/x.txt; links beside src lead back into F. Whichever way F is sent there, by
// the command's dialog or by a drop, it is refused and nothing changes.
void TestMainCommands::intoItselfThroughLinkRefused()
{
    QFETCH(bool, move);
    QFETCH(bool, drop);
    QFETCH(QString, destination);
    const QString folder = path("linked");
    // The links are made only by the first row, with alias as the marker. Later rows reuse them.
    if (!QFileInfo::exists(folder + "/alias")) {
        QVERIFY(writeFile(folder + "/src/F/sub/x.txt", "x\n"));
        QVERIFY(QFile::link(folder + "/src/F/sub", folder + "/alias"));
        QVERIFY(QFile::link(folder + "/src/F", folder + "/toF"));
        QVERIFY(QFile::link(folder + "/src", folder + "/tosrc"));
    }
    const QStringList before = testhelpers::fullSnapshot(folder);
    openInPanel(1, folder);
    // Panel 1 must show the first component of the destination, such as tosrc for tosrc/F/sub.
    QTRY_VERIFY(shownNames(m_window, 1).contains(destination.section(QLatin1Char('/'), 0, 0)));
    openInPanel(0, folder + "/src");
    QTRY_VERIFY(shownNames(m_window, 0).contains("F"));
    selectNames(m_window, 0, {"F"});

    QString text;
    DialogScript script;
    if (!drop) {
        // Only the command rows open the Copy or Move dialog. A drop goes straight to the refusal.
        script.handle(move ? "Move" : "Copy", "OK", [&](QWidget *dialog) {
            dialog->findChild<QComboBox *>("cbDstDirName")->setCurrentText(folder + '/' + destination);
            DialogScript::pressButton(dialog, "OK");
        });
    }
    script.handle("Error", "OK", [&](QWidget *box) {
        text = qobject_cast<QMessageBox *>(box)->text();
        DialogScript::pressButton(box, "OK");
    });
    if (drop) {
        FileTreeView *tree = view(m_window, 1);
        QModelIndex target;
        // The row whose edit-role name equals the destination is the drop target. For drop rows
        // the destination is a single name in panel 1's folder.
        for (int row = 0; row < tree->model()->rowCount(tree->rootIndex()); ++row) {
            const QModelIndex index = tree->model()->index(row, 0, tree->rootIndex());
            if (index.data(Qt::EditRole).toString() == destination)
                target = index;
        }
        QVERIFY(target.isValid());
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(folder + "/src/F")});
        // Row and column -1 with a parent index mean a drop onto that item itself, not between
        // rows.
        tree->model()->dropMimeData(&data, move ? Qt::MoveAction : Qt::CopyAction, -1, -1, target);
    } else {
        action(m_window, move ? "actMove" : "actCopy")->trigger();
    }
    QVERIFY2(script.pending().isEmpty() && script.unexpected.isEmpty(),
             qPrintable(script.pending().join(",") + " / " + script.unexpected.join(",")));
    QCOMPARE(text, QString("Source and its subsidiary folders cannot be destination folders."));
    // The tree below folder, links included, must be as it was before.
    QCOMPARE(testhelpers::fullSnapshot(folder), before);
}

void TestMainCommands::craftedArchiveStaysInside()
{
    // Entries that name places outside any folder they are extracted into; ".." is shown as an
    // ordinary folder level.
    const QString folder = path("crafted");
    QVERIFY(QDir().mkpath(folder));
    const QString archive = folder + "/evil.qz";
    QVERIFY(qzfixture::writeReference(
        R"({"entries":[{"name":"../evil.txt","data":"e"},{"name":"/abs.txt","data":"a"},{"name":"ok.txt","data":"ok"}]})",
        archive));
    // Everything of the private root but the temporary folder and the settings the window writes.
    const QString isolatedRoot = QFileInfo(QDir::tempPath()).absolutePath();
    const auto outside = [&] {
        QStringList lines;
        for (const QString &line : testhelpers::fullSnapshot(isolatedRoot, QDir::tempPath()))
            if (!line.startsWith(isolatedRoot + "/config"))
                lines << line;
        return lines;
    };
    const QStringList before = outside();
    const QStringList testFolderBefore = testhelpers::fullSnapshot(m_folder.path());
    UrlRecorder recorder;
    openInPanel(0, archive);
    // The archive's top level has three rows: "..", abs.txt and ok.txt.
    QTRY_COMPARE(shownNames(m_window, 0).size(), 3);
    DialogScript script;
    // Opening these two rows hands each item to the desktop through the recorder.
    for (const QString &name : {"abs.txt", "ok.txt"}) {
        setCurrentRow(m_window, 0, name);
        QTest::keyClick(focusedView(m_window, 0), Qt::Key_Return);
    }
    setCurrentRow(m_window, 0, "..");
    QTest::keyClick(focusedView(m_window, 0), Qt::Key_Return);
    // Entering the ".." row acts like entering any folder and shows only evil.txt.
    QCOMPARE(shownNames(m_window, 0), QStringList{"evil.txt"});
    setCurrentRow(m_window, 0, "evil.txt");
    QTest::keyClick(focusedView(m_window, 0), Qt::Key_Return);
    // A new folder is made at the ".." level and its question is answered OK. It must not create
    // anything outside.
    script.press("OK", "New Folder");
    QTest::keyClick(focusedView(m_window, 0), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(script.pending().isEmpty() && script.unexpected.isEmpty());

    // The two plain items were opened inside the temporary folder, nothing else anywhere.
    QCOMPARE(recorder.urls.size(), 2);
    for (const QUrl &url : recorder.urls)
        QVERIFY2(url.toLocalFile().startsWith(QDir::tempPath() + '/'), qPrintable(url.toLocalFile()));
    QCOMPARE(testhelpers::fullSnapshot(m_folder.path()), testFolderBefore);
    // Nothing outside the temp folder changed, evil.txt was not written next to it, and abs.txt
    // did not reach /.
    QCOMPARE(outside(), before);
    QVERIFY(!QFileInfo::exists(QDir::tempPath() + "/evil.txt"));
    QVERIFY(!QFileInfo::exists("/abs.txt"));
}

void TestMainCommands::keys()
{
    const QString folder = path("keys");
    // A file and a sub-folder: the file for delete and the address-bar checks, the folder for
    // Return and Backspace.
    QVERIFY(writeFile(folder + "/k.txt", "k\n") && QDir().mkpath(folder + "/sub"));
    openInPanel(0, folder);
    QTRY_VERIFY(shownNames(m_window, 0).contains("k.txt"));
    FileTreeView *tree = focusedView(m_window, 0);

    // Focus in a tree view: new folder, refresh, Backspace, Return.
    {
        DialogScript script;
        // The script has no handlers, so both new folders must be made without a question. The
        // second one gets the name "New folder (1)".
        QTest::keyClick(tree, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(QFileInfo(folder + "/New folder").isDir());
        QTest::keyClick(tree, Qt::Key_Escape);
        QTest::keyClick(focusedView(m_window, 0), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(QFileInfo(folder + "/New folder (1)").isDir());
        QVERIFY(script.unexpected.isEmpty());
    }
    QTest::keyClick(focusedView(m_window, 0), Qt::Key_Escape);
    // Ctrl+R and F5 are both sent. The steps after them show that the panel still works.
    QTest::keyClick(focusedView(m_window, 0), Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(focusedView(m_window, 0), Qt::Key_F5);
    setCurrentRow(m_window, 0, "sub");
    QTest::keyClick(focusedView(m_window, 0), Qt::Key_Return);
    QCOMPARE(address(m_window, 0), folder + "/sub");
    QTest::keyClick(focusedView(m_window, 0), Qt::Key_Backspace);
    QCOMPARE(address(m_window, 0), folder);

    // Alt+D moves the focus to the address bar; Return there shows its text; Delete there
    // edits the text and deletes nothing.
    QTest::keyClick(focusedView(m_window, 0), Qt::Key_D, Qt::AltModifier);
    QLineEdit *edit = addressBar(m_window, 0)->addressEdit();
    QTRY_VERIFY(edit->hasFocus());
    edit->setText(folder + "/sub");
    edit->setCursorPosition(0);
    // Delete pressed in the address edit only edits its text, so k.txt must still exist.
    QTest::keyClick(edit, Qt::Key_Delete);
    QVERIFY(QFileInfo::exists(folder + "/k.txt"));
    edit->setText(folder + "/sub");
    // Return in the address edit goes to the typed folder.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(address(m_window, 0), folder + "/sub");

    // Shift+Delete in a tree view deletes for good after the question; Ctrl+D asks too.
    m_window->setPanelPath(folder, 0, true);
    QTRY_VERIFY(shownNames(m_window, 0).contains("k.txt"));
    setCurrentRow(m_window, 0, "k.txt");
    {
        DialogScript script;
        script.press("No", "Delete");
        // Ctrl+D raises the Delete question; No keeps the file.
        QTest::keyClick(focusedView(m_window, 0), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(script.pending().isEmpty());
    }
    QVERIFY(QFileInfo::exists(folder + "/k.txt"));
    {
        DialogScript script;
        script.press("Yes", "Delete");
        // Shift+Delete asks the same question; Yes removes the file.
        QTest::keyClick(focusedView(m_window, 0), Qt::Key_Delete, Qt::ShiftModifier);
        QVERIFY(script.pending().isEmpty());
    }
    QVERIFY(!QFileInfo::exists(folder + "/k.txt"));
}

// A profile that never trashed anything: Delete makes the trash and moves the file there.
void TestMainCommands::firstDeleteMakesTheTrash()
{
    // The profile's trash lives under XDG_DATA_HOME/Trash and is removed here. removeRecursively
    // also returns true when it did not exist.
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
    QVERIFY(QDir(trash).removeRecursively());
    // Clearing the cached trash path and its initialised flag makes the next delete find or create
    // the trash again.
    TrashPath.clear();
    TrashInitialized = false;
    // The recycle bin is switched on so Delete trashes the file instead of removing it.
    CSettings::setBoolValue("RecycleBin", true, false);
    const QString folder = path("fresh-profile");
    QVERIFY(writeFile(folder + "/first.txt", "first\n"));
    openInPanel(0, folder);
    QTRY_VERIFY(shownNames(m_window, 0).contains("first.txt"));
    setCurrentRow(m_window, 0, "first.txt");
    {
        DialogScript script;
        script.press("Yes", "Delete");
        QTest::keyClick(focusedView(m_window, 0), Qt::Key_Delete);
        QVERIFY(script.pending().isEmpty());
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));
    }
    QVERIFY(!QFileInfo::exists(folder + "/first.txt"));
    QCOMPARE(readFile(trash + "/files/first.txt"), QByteArray("first\n"));
    const QByteArray info = readFile(trash + "/info/first.txt.trashinfo");
    // The info file must start with its header and a Path line holding the original path,
    // percent-encoded with "/" kept.
    QVERIFY2(info.startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(folder + "/first.txt", "/") + "\n"),
             info.constData());
    // The trash folder and its files and info folders must each have mode 0700.
    for (const QString &made : {trash, trash + "/files", trash + "/info"}) {
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(made).constData(), &status), 0);
        QCOMPARE(int(status.st_mode & 07777), 0700);
    }
}

// A folder the system will not make, even for root: the question says that the folder could
// not be made.
void TestMainCommands::newFolderRefusalSaysSo()
{
    // The kernel refuses to create folders in /proc/sys, even for root.
    openInPanel(0, "/proc/sys");
    QString headline;
    {
        DialogScript script;
        script.handle("Access denied", "Skip", [&](QWidget *dialog) {
            // lblTopTitle is the question's headline; it is read before Skip is pressed.
            headline = dialog->findChild<QLabel *>("lblTopTitle")->text();
            DialogScript::pressButton(dialog, "Skip");
        });
        QTest::keyClick(focusedView(m_window, 0), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(script.pending().isEmpty());
        QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));
    }
    QCOMPARE(headline, QStringLiteral("The folder could not be created:"));
    QVERIFY(!QFileInfo::exists("/proc/sys/New folder"));
}

void TestMainCommands::contextMenu_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("entries");
    // The entries expected for one plain file in a folder panel, in the order they appear in the
    // menu.
    const QStringList folderRow{"Add to archive...", "Create directory", "Copy...", "Move...", "Rename", "Delete"};
    // An empty row name means the click lands on the empty area below the rows.
    QTest::newRow("folder, empty area") << "menu" << QStringList() << "" << QStringList{"Create directory"};
    QTest::newRow("folder, one file") << "menu" << QStringList{"plain.txt"} << "plain.txt" << folderRow;
    QTest::newRow("folder, one archive")
        << "menu" << QStringList{"arc.zip"} << "arc.zip"
        << QStringList{"Add to archive...", "Extract the archive...", "Extract here", "Extract to arc", "Create directory",
                       "Copy...", "Move...", "Rename", "Delete"};
    // With two rows selected, Rename and the extract entries are left out.
    QTest::newRow("folder, two rows")
        << "menu" << QStringList{"arc.zip", "plain.txt"} << "arc.zip"
        << QStringList{"Add to archive...", "Create directory", "Copy...", "Move...", "Delete"};
    // where is relative to m_folder; menu/arc.zip opens the zip as an archive panel.
    QTest::newRow("archive, empty area") << "menu/arc.zip" << QStringList() << ""
                                         << QStringList{"Create directory", "Add file(s)...", "Add Directory..."};
    QTest::newRow("archive, one row")
        << "menu/arc.zip" << QStringList{"top.txt"} << "top.txt"
        << QStringList{"Extract the archive...", "Create directory", "Add file(s)...", "Add directory...", "Delete", "Rename"};
    // A row of the read-only tar.gz offers extraction only.
    QTest::newRow("read-only archive, one row") << "menu/arc.tar.gz" << QStringList{"arc.tar"} << "arc.tar"
                                                << QStringList{"Extract the archive..."};
}

void TestMainCommands::contextMenu()
{
    QFETCH(QString, where);
    QFETCH(QStringList, selected);
    QFETCH(QString, row);
    QFETCH(QStringList, entries);
    const QString folder = path("menu");
    // The folder is built by the first row only; arc.zip serves as the marker.
    if (!QFileInfo::exists(folder + "/arc.zip")) {
        QString archive;
        QVERIFY(makeArchive("zip", folder, archive));
        QVERIFY(makeArchive("tar.gz", folder, archive));
        QVERIFY(writeFile(folder + "/plain.txt", "plain\n"));
        // A FIFO named like an archive is not listed; asking whether it is one must not block.
        QCOMPARE(mkfifo(QFile::encodeName(folder + "/p.zip").constData(), 0644), 0);
        QVERIFY(!isArchive(folder + "/p.zip"));
    }
    openInPanel(0, path(where));
    QTRY_VERIFY(shownRows(m_window, 0) > 0);
    selectNames(m_window, 0, selected);
    FileTreeView *tree = view(m_window, 0);
    // The default point is 5 pixels from the left and 3 above the viewport's bottom, taken to be
    // below the last row.
    QPoint point(5, tree->viewport()->height() - 3);
    if (!row.isEmpty()) {
        QModelIndex index;
        for (int i = 0; i < tree->model()->rowCount(tree->rootIndex()); ++i) {
            const QModelIndex candidate = tree->model()->index(i, 0, tree->rootIndex());
            if (candidate.data(Qt::EditRole).toString() == row)
                index = candidate;
        }
        QVERIFY(index.isValid());
        // The row is scrolled into view first, so its visual rectangle lies inside the viewport.
        tree->scrollTo(index);
        point = tree->visualRect(index).center();
    }
    QStringList shown;
    DialogScript script;
    // The menu's entries are recorded without choosing any of them.
    script.readMenu(&shown);
    QMetaObject::invokeMethod(tree, "customContextMenuRequested", Q_ARG(QPoint, point));
    QVERIFY2(script.pending().isEmpty(), "no menu came");
    QCOMPARE(shown, entries);
}

void TestMainCommands::rootViewChangesNothing_data()
{
    // Both columns are ints. A positive key is sent with its modifiers, 0 means menu actions and
    // direct calls, and -1 means the context menu.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier);
    QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+D") << int(Qt::Key_D) << int(Qt::ControlModifier);
    QTest::newRow("F2") << int(Qt::Key_F2) << int(Qt::NoModifier);
    // For this row, Ctrl+X in the root view is followed by Ctrl+V in panel 1.
    QTest::newRow("Ctrl+X, Ctrl+V") << int(Qt::Key_X) << int(Qt::ControlModifier);
    QTest::newRow("menu and toolbar") << 0 << 0;
    QTest::newRow("context menu") << -1 << 0;
}

// The root view's one row "/": no key, menu entry or context entry deletes, trashes, renames,
// cuts or moves it, and none asks about it. The row runs as nobody, so that even a fault could
// not remove what the system's user owns; the canary, which nobody may remove, would be gone.
void TestMainCommands::rootViewChangesNothing()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // The parent builds the shared folders and the canary, runs this one row as nobody, and checks
    // the child's exit code and the canary.
    if (!isNobodyChild()) {
        // The shared folder has a fixed place under /tmp, because the child gets its whole
        // environment from this path.
        QTemporaryDir shared(QStringLiteral("/tmp/ambrelix-rootview-XXXXXX"));
        QVERIFY(shared.isValid());
        // The shared root and its home, config, data, tmp and paste folders are each made and
        // opened to everyone.
        for (const QString &folder : {QString(), QString("/home"), QString("/config"), QString("/data"),
                                      QString("/tmp"), QString("/paste")}) {
            QVERIFY(QDir().mkpath(shared.path() + folder));
            QVERIFY(QFile::setPermissions(shared.path() + folder, QFileDevice::Permissions(0x7777)));
        }
        // The canary is written by the running user. Its content is checked again after the child
        // has finished.
        QVERIFY(writeFile(shared.path() + "/paste/canary.txt", "still here\n"));
        QVERIFY(QFile::setPermissions(shared.path() + "/paste/canary.txt", QFileDevice::Permissions(0x6666)));
        // The current data tag names the row the child runs.
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        const auto result = runRowAsNobody("rootViewChangesNothing:" + row, shared.path());
        // On failure the child's output is printed.
        QVERIFY2(result.finished && result.exitCode == 0, result.out.constData());
        QCOMPARE(readFile(shared.path() + "/paste/canary.txt"), QByteArray("still here\n"));
        return;
    }
    // In the child, the paste folder is found through the variable.
    const QString paste = qEnvironmentVariable(NobodyVariable) + "/paste";
    // The window starts in paste, panel 1 stays there as the paste target, and panel 0 shows the
    // root view.
    m_window = showWindow(paste);
    m_window->setPanelPath(paste, 1, true);
    m_window->goToPath("", 0);
    m_window->setCurrentPanel(0);
    // The root view's only row is "/". Selecting it must make "/" the selected file.
    QTRY_COMPARE(shownNames(m_window, 0), QStringList{"/"});
    setCurrentRow(m_window, 0, "/");
    QCOMPARE(m_window->getSelectedFiles(), QStringList{"/"});
    DialogScript script; // no question anywhere
    if (key > 0) {
        QTest::keyClick(focusedView(m_window, 0), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (key == Qt::Key_X) {
            m_window->setCurrentPanel(1);
            QTest::keyClick(focusedView(m_window, 1), Qt::Key_V, Qt::ControlModifier);
        }
        // No key may open a rename editor on the root row.
        QVERIFY(!openEditor(view(m_window, 0)));
    } else if (key == 0) {
        // Delete, rename, move, new folder and extract are disabled, while copy and add to archive
        // stay enabled.
        for (const char *name : {"actDelete", "actRename", "actMove", "actCreateDir", "actExtract"})
            QVERIFY2(!action(m_window, name)->isEnabled(), name);
        QVERIFY(action(m_window, "actCopy")->isEnabled());
        QVERIFY(action(m_window, "actAddToArchive")->isEnabled());
        // Triggering the disabled Delete action and calling the delete, rename and move commands
        // directly must still change nothing and ask nothing.
        action(m_window, "actDelete")->trigger();
        m_window->doDelete(false);
        m_window->doRename();
        m_window->doMove();
    } else {
        QStringList shown;
        script.readMenu(&shown);
        FileTreeView *tree = view(m_window, 0);
        const QModelIndex root = tree->model()->index(0, 0, tree->rootIndex());
        // The context menu on the root row offers only adding to an archive and copying.
        QMetaObject::invokeMethod(tree, "customContextMenuRequested", Q_ARG(QPoint, tree->visualRect(root).center()));
        QVERIFY(script.pending().isEmpty());
        QCOMPARE(shown, (QStringList{"Add to archive...", "Copy..."}));
    }
    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));
    QVERIFY(QFileInfo::exists(paste + "/canary.txt"));
    // paste must hold only the canary, so nothing was moved or pasted into it.
    QCOMPARE(QDir(paste).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"canary.txt"});
}

QTEST_MAIN(TestMainCommands)
#include "tst_maincommands.moc"
