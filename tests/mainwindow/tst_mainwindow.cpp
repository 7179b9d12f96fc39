// The real main window, offscreen: where its panels start, the view switches and the
// settings they write, and which commands are enabled for what the panel shows.

#include "app/archivedatamodel.h"

#include "../archivemodel/archivemodelfixture.h"
#include "mainwindowfixture.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

using namespace mainwindowfixture;

namespace {

// The ten commands whose states the window keeps, in the order of the expected-state texts.
const char *const Commands[] = {"actAddToArchive",          "actExtract", "actExtractHere_2", "actDelete",
                                "actRename",                "actCreateDir", "addFilesToCurrentArchive",
                                "addFolderToCurrentArchive", "actCopy",    "actMove"};

// One character per entry of Commands, in order: "1" when the action is enabled, else "0". For
// example, "0000010000" means only actCreateDir is enabled.
QString enabledCommands(MainWindow *window)
{
    QString states;
    for (const char *name : Commands)
        states += action(window, name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return states;
}

// The toolbar's seven buttons in their order: add, extract, folder, copy, move, rename, delete.
QString toolbarStates(MainWindow *window)
{
    // Separators are skipped, so the text has one character for each of the seven buttons.
    QString states;
    for (QAction *button : window->findChild<QToolBar *>(QStringLiteral("toolBar"))->actions()) {
        if (!button->isSeparator())
            states += button->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    }
    return states;
}

// The toolbar states the menu states call for.
QString toolbarStatesOf(const QString &menuStates)
{
    // Indexes into Commands for the toolbar's buttons. For example, menu states "1001110011" read
    // at 0,1,5,8,9,4,3 give "1011111".
    const int order[] = {0, 1, 5, 8, 9, 4, 3};
    QString states;
    for (int command : order)
        states += menuStates.at(command);
    return states;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { clearSettings(); }
    void cleanupTestCase() { MainWindow::destroyInstance(); }

    void startFolder_data();
    void startFolder();
    void hiddenSecondPanelIsNotNavigated();
    void viewSwitchWritesItsKey_data();
    void viewSwitchWritesItsKey();
    void hiddenPanelIsNeverCurrent();
    void formAndToolbar();
    void commandStates_data();
    void commandStates();
    void exitClosesAndDestroyEndsWindowMode();

private:
    // Paths inside the fixture folder built by initTestCase.
    QString path(const QString &name) const { return m_folder.path() + QLatin1Char('/') + name; }
    QTemporaryDir m_folder;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(m_folder.isValid());
    using namespace archivemodelfixture;
    // "folder" lists four rows (inner, one.txt, two.txt, a.zip), the count commandStates waits
    // for.
    QVERIFY(QDir().mkpath(path("folder/inner")));
    QVERIFY(writeFile(path("folder/one.txt"), "1"));
    QVERIFY(writeFile(path("folder/two.txt"), "22"));
    QVERIFY(writeZip(path("folder/a.zip"), {"sub/x.txt", "top.txt"}));
    QVERIFY(writeZip(path("a.zip"), {"sub/x.txt", "top.txt"}));
    // b.tar.gz holds folder d, so the panel shows one row, b.tar. The tar source folder t stays in
    // the test folder.
    QVERIFY(runShell("mkdir -p t/d && echo x > t/d/f.txt && tar czf b.tar.gz -C t d", m_folder.path()));
}

// Stored texts and start paths use %1 for the test folder; "~" is the home folder.
void TestMainWindow::startFolder_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("noSavedArchives");
    QTest::addColumn<QString>("startPath");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("archive");
    QTest::newRow("nothing stored") << QString() << true << false << QString() << "~" << false;
    QTest::newRow("stored folder") << "%1/folder" << true << false << QString() << "%1/folder" << false;
    QTest::newRow("stored archive folder") << "%1/a.zip/sub" << true << false << QString() << "%1/a.zip/sub" << true;
    // With saved archives not reopened, the panel falls back to the folder that holds the archive.
    QTest::newRow("stored archive folder, archives not reopened")
        << "%1/a.zip/sub" << true << true << QString() << "%1" << false;
    QTest::newRow("not remembered") << "%1/folder" << false << false << QString() << "~" << false;
    QTest::newRow("start path wins") << "%1" << true << false << "%1/folder" << "%1/folder" << false;
    // A start path that does not exist falls back to the home folder, not to the stored path.
    QTest::newRow("missing start path") << "%1" << true << false << "%1/missing" << "~" << false;
}

void TestMainWindow::startFolder()
{
    QFETCH(QString, stored);
    QFETCH(bool, remember);
    QFETCH(bool, noSavedArchives);
    QFETCH(QString, startPath);
    QFETCH(QString, expected);
    QFETCH(bool, archive);
    // "~" becomes the home path; otherwise every %1 is replaced, and an empty text stays empty.
    const auto fill = [this](QString text) {
        return text == QLatin1String("~") ? QDir::homePath() : text.replace(QLatin1String("%1"), m_folder.path());
    };
    if (!stored.isEmpty())
        CSettings::setStringValue("Path/0", fill(stored));
    CSettings::setBoolValue("ShouldRememberLastDirectory", remember, false);
    CSettings::setBoolValue("DoNotOpenSavedArchives", noSavedArchives, false);

    // Start-up is silent: any box counts against it and is closed so that the test goes on.
    int boxes = 0;
    QTimer closer;
    // Polls every 50 ms while the window starts, so a modal box that blocks in its own event loop
    // is still counted and rejected.
    connect(&closer, &QTimer::timeout, [&boxes]() {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ++boxes;
            box->reject();
        }
    });
    closer.start(50);
    MainWindow *window = showWindow(fill(startPath));
    closer.stop();

    QCOMPARE(boxes, 0);
    QCOMPARE(address(window, 0), fill(expected));
    // The stored path is rewritten with where the panel actually landed, not with what was stored.
    QCOMPARE(CSettings::getStringValue("Path/0"), fill(expected));
    QCOMPARE(window->isArchivePanel(0), archive);
    QCOMPARE(window->currentPanel(), 0);
    QCOMPARE(CSettings::getIntValue("CurrentPanel"), qint64(0));
}

void TestMainWindow::hiddenSecondPanelIsNotNavigated()
{
    // The second panel is off before the window is built, so it is hidden from the start while
    // Path/1 holds a folder.
    CSettings::setBoolValue("DualPanel", false, false);
    CSettings::setStringValue("Path/1", path("folder"));
    MainWindow *window = showWindow(path("folder"));
    QWidget *secondPanel = window->findChild<QWidget *>(QStringLiteral("secondPanel"));
    QVERIFY(!secondPanel->isVisible());
    // A hidden panel is never navigated: its address stays empty, and its stored path is neither
    // used nor overwritten.
    QCOMPARE(address(window, 1), QString());
    QCOMPARE(CSettings::getStringValue("Path/1"), path("folder"));

    action(window, "actDualPanel")->trigger();
    QVERIFY(secondPanel->isVisible());
    QVERIFY(CSettings::getBoolValue("DualPanel", false));
    QCOMPARE(CSettings::getStringValue("Path/1"), path("folder"));
}

void TestMainWindow::viewSwitchWritesItsKey_data()
{
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("widget");
    QTest::newRow("path") << "actViewPath" << "ViewPath" << "addressBar";
    QTest::newRow("up button") << "actViewUp" << "ViewUp" << "pbGoBack";
    QTest::newRow("toolbar") << "actViewToolbar" << "ViewToolbar" << "toolBar";
    QTest::newRow("two panels") << "actDualPanel" << "DualPanel" << "secondPanel";
}

void TestMainWindow::viewSwitchWritesItsKey()
{
    QFETCH(QString, actionName);
    QFETCH(QString, key);
    QFETCH(QString, widget);
    MainWindow *window = showWindow(path("folder"));
    QAction *viewSwitch = action(window, qPrintable(actionName));
    QWidget *shown = window->findChild<QWidget *>(widget);
    // Each switch starts on after clearSettings: the first trigger turns it off, the second turns
    // it back on, and the other three keys must stay true throughout.
    const QStringList keys{"ViewPath", "ViewUp", "ViewToolbar", "DualPanel"};
    for (bool expected : {false, true}) {
        viewSwitch->trigger();
        QCOMPARE(viewSwitch->isChecked(), expected);
        QCOMPARE(CSettings::getBoolValue(key, false), expected);
        QCOMPARE(shown->isVisible(), expected);
        for (const QString &other : keys) {
            if (other != key)
                QVERIFY2(CSettings::getBoolValue(other, false), qPrintable(other));
        }
    }
}

void TestMainWindow::hiddenPanelIsNeverCurrent()
{
    MainWindow *window = showWindow(path("folder"));
    // Navigating panel 1 makes it current.
    window->setPanelPath(path("folder/inner"), 1, true);
    QCOMPARE(window->currentPanel(), 1);
    // Hiding the second panel moves the current panel to 0 and saves that.
    action(window, "actDualPanel")->trigger();
    QCOMPARE(window->currentPanel(), 0);
    QCOMPARE(CSettings::getIntValue("CurrentPanel"), qint64(0));
    // A request to make the hidden panel current is refused.
    window->setCurrentPanel(1);
    QCOMPARE(window->currentPanel(), 0);
}

void TestMainWindow::formAndToolbar()
{
    MainWindow *window = showWindow(path("folder"));
    QCOMPARE(window->windowTitle(), QString("Ambrelix"));
    QVERIFY(!window->windowIcon().isNull());
    QStringList tips;
    // Toolbar buttons show only an icon; the label is the tooltip, and a separator is recorded as
    // "|".
    for (QAction *button : window->findChild<QToolBar *>(QStringLiteral("toolBar"))->actions()) {
        if (button->isSeparator()) {
            tips << "|";
            continue;
        }
        QVERIFY(!button->icon().isNull());
        QVERIFY(button->text().isEmpty());
        tips << button->toolTip();
    }
    QCOMPARE(tips, QStringList({"Add to archive...", "Extract the archive...", "|", "Create directory", "Copy...",
                                "Move...", "Rename", "Delete"}));
    for (const char *name : {"pbGoBack", "pbGoHome", "pbGoBack2", "pbGoHome2"})
        QVERIFY(!window->findChild<QPushButton *>(QString::fromLatin1(name))->icon().isNull());
    for (int panel = 0; panel < 2; ++panel)
        QVERIFY(view(window, panel)->isColumnHidden(2));
}

// Expected states of the ten commands in the order of Commands. Paths use %1 for the test folder.
void TestMainWindow::commandStates_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("states");
    const QString folder = "%1/folder";
    // Rows: the count to wait for before selecting, since the listing loads on its own thread.
    QTest::newRow("folder, nothing selected") << folder << 4 << QStringList() << "0000010000";
    QTest::newRow("folder, one file") << folder << 4 << QStringList{"one.txt"} << "1001110011";
    QTest::newRow("folder, two files") << folder << 4 << QStringList{"one.txt", "two.txt"} << "1001010011";
    QTest::newRow("folder, one archive") << folder << 4 << QStringList{"a.zip"} << "1111110011";
    QTest::newRow("zip, nothing selected") << "%1/a.zip" << 2 << QStringList() << "0000011100";
    QTest::newRow("zip, one selected") << "%1/a.zip" << 2 << QStringList{"top.txt"} << "0111111100";
    QTest::newRow("tar.gz, one selected") << "%1/b.tar.gz" << 1 << QStringList{"b.tar"} << "0110000000";
    // An empty path shows the root view, whose one row is "/".
    QTest::newRow("root view") << QString() << 1 << QStringList() << "0000000000";
    QTest::newRow("root view, / selected") << QString() << 1 << QStringList{"/"} << "1000000010";
}

void TestMainWindow::commandStates()
{
    QFETCH(QString, shown);
    QFETCH(int, rows);
    QFETCH(QStringList, selected);
    QFETCH(QString, states);
    MainWindow *window = showWindow(path("folder"));
    // An empty path in the data means the root view, reached through goToPath.
    if (shown.isEmpty())
        window->goToPath(QString(), 0);
    else
        window->setPanelPath(shown.arg(m_folder.path()), 0, true);
    QTRY_COMPARE(shownRows(window, 0), rows);
    selectNames(window, 0, selected);
    // On a mismatch, the shown names are printed to tell a wrong selection from a wrong listing.
    QVERIFY2(window->numOfRowsSelected() == selected.size(), qPrintable(shownNames(window, 0).join(',')));
    QCOMPARE(enabledCommands(window), states);
    // The toolbar must follow the menu actions through toolbarStatesOf.
    QCOMPARE(toolbarStates(window), toolbarStatesOf(states));
}

void TestMainWindow::exitClosesAndDestroyEndsWindowMode()
{
    MainWindow *window = showWindow(path("folder"));
    QVERIFY(window->isVisible());
    // Closing only hides the window; destroyInstance then leaves the main dialog mode.
    action(window, "actClose")->trigger();
    QVERIFY(!window->isVisible());
    MainWindow::destroyInstance();
    QVERIFY(!MainWindow::isMainDialogUsed());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
