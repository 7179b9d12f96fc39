// New folders and renames in the real window, offscreen, typed as a user types them: the new
// folder becomes the one selected row, and a name that cannot be used is refused with a box
// that says why, in folder panels and in archive panels. Every box is answered by the script.

#include "app/archivedatamodel.h"
#include "app/mainwindow.h"

#include "../archivemodel/archivemodelfixture.h"
#include "../mainwindow/mainwindowfixture.h"
#include "dialogscript.h"
#include "extractedtree.h"
#include "testhelpers.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace mainwindowfixture;
using testhelpers::DialogScript;

namespace {

const QString InvalidTitle = QStringLiteral("Invalid filename");

QString invalidText(const QString &name)
{
    return "<b>The name \"" + name.toHtmlEscaped()
           + "\" can not be used.</b><p>Try using another name, with fewer characters or no punctuation marks.";
}

QString usedText(const QString &name)
{
    return "The name \"" + name + "\" is already used here. Try using another name.";
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the field's text by typing, as a user does; letters beyond ASCII come as the
// keyboard sends them, as text without a key code of their own.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar letter : text) {
        if (letter.unicode() < 0x80)
            QTest::keyClick(edit, char(letter.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(letter), Qt::NoModifier);
    }
}

QStringList selectedNames(FileTreeView *tree)
{
    QStringList names;
    for (const QModelIndex &row : tree->selectionModel()->selectedRows(0))
        names << row.data(Qt::EditRole).toString();
    return names;
}

} // namespace

class TestNameCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_folder.isValid()); }
    void init();
    void cleanupTestCase() { MainWindow::destroyInstance(); }

    void newFolderIsTheSelection_data();
    void newFolderIsTheSelection();
    void refusedNames_data();
    void refusedNames();

private:
    // A fresh folder with file1.txt and file2.txt, or a zip of them with the folder sub, shown
    // in panel 0 with file1.txt selected. Returns the folder or the archive.
    QString showCase(bool archive);
    FileTreeView *tree() const { return view(m_window, 0); }
    // In an archive panel the new-folder dialog gets the name typed and OK.
    static void expectNewFolderDialog(DialogScript &script, const QString &name);
    // Ctrl+Shift+N in the panel; in a folder panel the name is typed into the new row.
    void newFolder(bool archive, const QString &name);

    QTemporaryDir m_folder;
    MainWindow *m_window = nullptr;
    int m_cases = 0;
};

void TestNameCommands::init()
{
    clearSettings();
    m_window = nullptr;
}

QString TestNameCommands::showCase(bool archive)
{
    const QString folder = m_folder.path() + QStringLiteral("/case%1").arg(++m_cases);
    using namespace archivemodelfixture;
    if (!writeFile(folder + "/file1.txt", "1") || !writeFile(folder + "/file2.txt", "2"))
        return QString();
    const QString archivePath = folder + "/arc.zip";
    if (archive && !writeZip(archivePath, {"file1.txt", "file2.txt", "sub/x.txt"}))
        return QString();
    m_window = showWindow(folder);
    m_window->setPanelPath(archive ? archivePath : folder, 0, true);
    if (!QTest::qWaitFor([&] { return shownNames(m_window, 0).contains("file1.txt"); }))
        return QString();
    // Clicked as a user does: the row is current and the only one selected.
    const QModelIndex row = tree()->model()->index(shownNames(m_window, 0).indexOf("file1.txt"), 0, tree()->rootIndex());
    tree()->setFocus();
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, tree()->visualRect(row).center());
    if (selectedNames(tree()) != QStringList{"file1.txt"})
        return QString();
    return archive ? archivePath : folder;
}

void TestNameCommands::expectNewFolderDialog(DialogScript &script, const QString &name)
{
    script.handle("New Folder", "OK", [name](QWidget *dialog) {
        typeInto(dialog->findChild<QLineEdit *>("lineEdit"), name);
        // Pressed once the script is free again: a refusal shows its box from inside the press.
        QTimer::singleShot(0, dialog, [dialog] { DialogScript::pressButton(dialog, "OK"); });
    });
}

void TestNameCommands::newFolder(bool archive, const QString &name)
{
    QTest::keyClick(tree(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    if (archive)
        return;
    QLineEdit *editor = openEditor(tree());
    QVERIFY(editor);
    typeInto(editor, name);
    QTest::keyClick(editor, Qt::Key_Return);
}

void TestNameCommands::newFolderIsTheSelection_data()
{
    QTest::addColumn<bool>("archive");
    QTest::addColumn<QStringList>("sorted"); // the rows in the order shown afterwards
    QTest::newRow("folder") << false << QStringList{"made", "file1.txt", "file2.txt"};
    QTest::newRow("archive") << true << QStringList{"made", "sub", "file1.txt", "file2.txt"};
}

// A new folder is the current and only selected row, in its sorted place; Delete then names it.
void TestNameCommands::newFolderIsTheSelection()
{
    QFETCH(bool, archive);
    QFETCH(QStringList, sorted);
    const QString where = showCase(archive);
    QVERIFY(!where.isEmpty());
    {
        DialogScript script;
        if (archive)
            expectNewFolderDialog(script, "made");
        newFolder(archive, "made");
        QVERIFY(script.pending().isEmpty() && script.unexpected.isEmpty());
    }
    QTRY_VERIFY2(shownNames(m_window, 0) == sorted, qPrintable(shownNames(m_window, 0).join(",")));
    QTRY_COMPARE(selectedNames(tree()), QStringList{"made"});
    QCOMPARE(tree()->currentIndex().row(), 0);
    QString question;
    DialogScript script;
    script.handle("Delete", "No", [&question](QWidget *box) {
        question = qobject_cast<QMessageBox *>(box)->text();
        DialogScript::pressButton(box, "No");
    });
    QTest::keyClick(tree(), Qt::Key_Delete);
    QVERIFY(script.pending().isEmpty() && script.unexpected.isEmpty());
    QCOMPARE(question, QString("Are you sure you want to delete made ?"));
}

void TestNameCommands::refusedNames_data()
{
    QTest::addColumn<bool>("archive");
    QTest::addColumn<bool>("create"); // a new folder; else a rename of file1.txt
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString longName(300, QLatin1Char('n'));
    const QString longCyrillic(128, QChar(0x0434)); // 256 bytes in UTF-8
    for (bool archive : {false, true}) {
        for (bool create : {false, true}) {
            const QString kind = QString(archive ? "archive" : "folder") + (create ? ", new folder" : ", rename");
            for (const QString &name : QStringList{"a/b", "../x", "/abs", ".", "..", "", longName.left(256)}) {
                // The new-folder dialog of an archive asks for a name when it is empty.
                const bool dialogRefuses = archive && create && name.isEmpty();
                QTest::newRow(qPrintable(kind + " \"" + name.left(12) + "\""))
                    << archive << create << name << (dialogRefuses ? "Error" : InvalidTitle)
                    << (dialogRefuses ? "Enter a folder name." : invalidText(name));
            }
            QTest::newRow(qPrintable(kind + ", 300 characters"))
                << archive << create << longName << InvalidTitle << invalidText(longName);
            QTest::newRow(qPrintable(kind + ", 256 bytes of UTF-8"))
                << archive << create << longCyrillic << InvalidTitle << invalidText(longCyrillic);
            QTest::newRow(qPrintable(kind + ", used")) << archive << create << "file2.txt" << "Name in use"
                                                       << usedText("file2.txt");
        }
    }
}

// The box says why; nothing changes on disk or in the archive, beyond the new folder that a
// folder panel makes before its name is typed. A new folder's name is asked for again after a
// refusal, on the same folder or in the same dialog, and Escape then leaves things as they were.
void TestNameCommands::refusedNames()
{
    QFETCH(bool, archive);
    QFETCH(bool, create);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, text);
    const QString where = showCase(archive);
    QVERIFY(!where.isEmpty());
    const QString folder = archive ? QFileInfo(where).path() : where;
    const QByteArray archiveBefore = archive ? readFile(where) : QByteArray();
    const QStringList before = testhelpers::fullSnapshot(folder);

    QStringList shown;
    QStringList askedAgain; // the text of the new-folder dialog each time it came back
    DialogScript script;
    if (archive && create)
        expectNewFolderDialog(script, name);
    // A refusal inside the new-folder dialog leaves it open; a name in use brings it back.
    const bool insideDialog = archive && create && text != usedText(name);
    const auto escapeDialog = [&askedAgain](QWidget *dialog) {
        askedAgain << dialog->findChild<QLineEdit *>("lineEdit")->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    };
    // A folder panel's new folder is named twice before Escape; anything else once.
    for (int attempt = 0; attempt < (create && !archive ? 2 : 1); ++attempt) {
        script.handle(title, "OK", [&shown, insideDialog, escapeDialog](QWidget *box) {
            shown << qobject_cast<QMessageBox *>(box)->text();
            DialogScript::pressButton(box, "OK");
            if (insideDialog) {
                QTimer::singleShot(0, [escapeDialog] {
                    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                    if (dialog && dialog->windowTitle() == "New Folder")
                        escapeDialog(dialog);
                });
            }
        });
    }
    if (archive && create && !insideDialog)
        script.handle("New Folder", "Escape", escapeDialog);
    if (create) {
        newFolder(archive, name);
    } else {
        QTest::keyClick(tree(), Qt::Key_F2);
        QLineEdit *editor = openEditor(tree());
        QVERIFY(editor);
        typeInto(editor, name);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    if (create && !archive) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            QTRY_VERIFY(script.pending().size() == 1 - attempt);
            QLineEdit *editor = nullptr;
            QTRY_VERIFY((editor = openEditor(tree())));
            QCOMPARE(editor->text(), QString("New folder"));
            if (attempt == 0) {
                typeInto(editor, name);
                QTest::keyClick(editor, Qt::Key_Return);
            } else {
                QTest::keyClick(editor, Qt::Key_Escape);
            }
        }
    }
    QTRY_VERIFY(script.pending().isEmpty());
    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));
    QCOMPARE(shown, (create && !archive ? QStringList{text, text} : QStringList{text}));
    QCOMPARE(askedAgain, archive && create ? QStringList{name} : QStringList());

    if (archive) {
        QCOMPARE(readFile(where), archiveBefore);
        return;
    }
    QTRY_VERIFY(!openEditor(tree()));
    QCOMPARE(testhelpers::fullSnapshot(folder, folder + "/New folder"), before);
    QCOMPARE(QFileInfo(folder + "/New folder").isDir(), create);
}

QTEST_MAIN(TestNameCommands)
#include "tst_namecommands.moc"
