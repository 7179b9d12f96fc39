// The main window under the Russian interface language, offscreen: the proposed name of a new
// folder, the boxes that refuse a name or an archive (their texts and their OK button, which
// reads as in the program's own dialogs) and the key names of the settings' Hotkeys tab.

#include "app/settingsdialog.h"

#include "../archivemodel/archivemodelfixture.h"
#include "dialogscript.h"
#include "mainwindowfixture.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace mainwindowfixture;
using testhelpers::DialogScript;

namespace {

// Title, text and the texts of the buttons of a message box, answered with its first button.
struct SeenBox
{
    QString title;
    QString text;
    QStringList buttons;
};

void readAndClose(QWidget *widget, QList<SeenBox> &seen)
{
    auto *box = qobject_cast<QMessageBox *>(widget);
    QVERIFY(box);
    SeenBox shown{box->windowTitle(), box->text(), {}};
    for (QAbstractButton *button : box->buttons())
        shown.buttons << button->text();
    seen << shown;
    box->buttons().first()->click();
}

} // namespace

class TestRussianWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void newFolderName_data();
    void newFolderName();
    void boxes();
    void hotkeyNames();

private:
    QTemporaryDir m_folder;
    MainWindow *m_window = nullptr;
};

void TestRussianWindow::initTestCase()
{
    QVERIFY(m_folder.isValid());
    SettingsDialog::setLanguage(QLocale::Russian);
    QVERIFY(archivemodelfixture::writeZip(m_folder.path() + "/arc.zip", {"top.txt"}));
    QVERIFY(archivemodelfixture::writeFile(m_folder.path() + "/bad.zip", "not an archive"));
}

void TestRussianWindow::init()
{
    clearSettings();
    m_window = showWindow(m_folder.path());
    QTRY_VERIFY(shownNames(m_window, 0).contains("arc.zip"));
}

void TestRussianWindow::cleanupTestCase()
{
    MainWindow::destroyInstance();
    SettingsDialog::setLanguage(QLocale::English);
}

void TestRussianWindow::newFolderName_data()
{
    QTest::addColumn<bool>("archive");
    QTest::newRow("folder") << false;
    QTest::newRow("archive") << true;
}

// Ctrl+Shift+N proposes the Russian name: the folder made in a folder panel, the dialog's field
// in an archive panel.
void TestRussianWindow::newFolderName()
{
    QFETCH(bool, archive);
    const QString russian = QString::fromUtf8("Новая папка");
    if (archive)
        m_window->setPanelPath(m_folder.path() + "/arc.zip", 0, true);
    FileTreeView *tree = view(m_window, 0);
    tree->setFocus();
    QString proposed;
    DialogScript script;
    if (archive) {
        script.handle(russian, QString::fromUtf8("Отмена"), [&proposed](QWidget *dialog) {
            proposed = dialog->findChild<QLineEdit *>("lineEdit")->text();
            DialogScript::pressButton(dialog, QString::fromUtf8("Отмена"));
        });
    }
    QTest::keyClick(tree, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(script.pending().isEmpty() && script.unexpected.isEmpty());
    if (archive) {
        QCOMPARE(proposed, russian);
        return;
    }
    QVERIFY(QFileInfo(m_folder.path() + '/' + russian).isDir());
    QTest::keyClick(tree, Qt::Key_Escape);
    QVERIFY(QDir(m_folder.path() + '/' + russian).removeRecursively());
}

// The boxes of the window read in Russian, down to their OK button.
void TestRussianWindow::boxes()
{
    QList<SeenBox> seen;
    DialogScript script;
    for (int i = 0; i < 3; ++i)
        script.handle(QString(), "box", [&seen](QWidget *box) { readAndClose(box, seen); });
    MainWindow::showInvalidName("a/b");
    MainWindow::showNameInUse("top.txt");
    m_window->setPanelPath(m_folder.path() + "/bad.zip", 0, false);
    QVERIFY(script.pending().isEmpty() && script.unexpected.isEmpty());
    QCOMPARE(seen.size(), 3);

    const QString invalidTitle = QString::fromUtf8("Недопустимое имя файла");
    QCOMPARE(seen[0].title, invalidTitle);
    QCOMPARE(seen[0].text, QString::fromUtf8("<b>Имя «a/b» не может быть использовано.</b><p>"
                                             "Попробуйте другое имя: короче или без знаков препинания."));
    QCOMPARE(seen[1].title, QString::fromUtf8("Имя уже используется"));
    QCOMPARE(seen[1].text, QString::fromUtf8("Имя «top.txt» здесь уже используется. Попробуйте другое имя."));
    QCOMPARE(seen[2].title, QString("bad.zip"));
    QCOMPARE(seen[2].text, QString::fromUtf8("Не удаётся открыть bad.zip: это не архив zip"));
    for (const SeenBox &box : qAsConst(seen))
        QCOMPARE(box.buttons, QStringList{QString::fromUtf8("ОК")});
}

void TestRussianWindow::hotkeyNames()
{
    SettingsDialog dialog;
    const auto keys = [&dialog](const char *name) { return dialog.findChild<QLineEdit *>(name)->text(); };
    QCOMPARE(keys("lineEditOpenSelected"), QString::fromUtf8("Ввод"));
    QCOMPARE(keys("lineEditOpenParent"), QString::fromUtf8("Забой"));
    QCOMPARE(keys("lineEditMoveToTrash"), QString::fromUtf8("Ctrl+D или Удаление"));
    QCOMPARE(keys("lineEditDeleteSelected"), QString::fromUtf8("Shift+Удаление"));
    QCOMPARE(keys("lineEditRefreshPanel"), QString::fromUtf8("Ctrl+R или F5"));
}

QTEST_MAIN(TestRussianWindow)
#include "tst_russianwindow.moc"
