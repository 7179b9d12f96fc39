/*
 * Tests the address bar inside a window that records the keys reaching it. initTestCase writes a
 * user-dirs file naming four locations and builds one bar that every test shares. Each test sets
 * its own address first, then opens or refreshes the drop-down and reads the model it fills. That
 * model holds the expanded chain of the address's levels, then the four locations, then a
 * non-selectable "Computer" row with the root drive below it. The tests also check what choosing
 * the root drive emits and which typed keys the bar passes on to the window.
 */
#include "app/AddressBar.h"
#include "panelfixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

using namespace panelfixture;

namespace {

// The window around the bar: it sees the keys the bar leaves alone.
class KeyWindow : public QWidget
{
public:
    // Key codes in the order the window got them, so a test can tell which keys the bar did not
    // consume.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
};

// One drop-down row as the tests read it: display text, the AddressBar::PathRole path, and whether
// the row is selectable.
struct Entry
{
    QString text;
    QString path;
    bool selectable;
};

// Collects the column-0 rows directly under parent, in row order, without descending further; an
// invalid parent gives the top level.
QList<Entry> entriesBelow(const QAbstractItemModel *model, const QModelIndex &parent)
{
    QList<Entry> entries;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        entries.append({index.data().toString(), index.data(AddressBar::PathRole).toString(),
                        bool(index.flags() & Qt::ItemIsSelectable)});
    }
    return entries;
}

} // namespace

class AddressBarTest : public QObject
{
    Q_OBJECT

    QString m_home;
    QStringList m_locations; // Desktop, Downloads, Documents, Pictures
    KeyWindow *m_window = nullptr;
    AddressBar *m_bar = nullptr;

    // Casts the combo's popup view so its expansion state can be read; the result is null if the
    // view is not a tree.
    QTreeView *popupView() const { return qobject_cast<QTreeView *>(m_bar->view()); }

    // The top-level entries after the chain of the address: the four locations and "Computer".
    void checkLocationsFrom(int firstRow)
    {
        const QList<Entry> top = entriesBelow(m_bar->model(), QModelIndex());
        // With firstRow 1, as after a nested address, the top level must hold exactly six rows;
        // with firstRow 0 it must hold five.
        QCOMPARE(top.size(), firstRow + 5);
        const QStringList texts{"Desktop", "Downloads", "Documents", "Pictures"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(top.at(firstRow + i).text, texts.at(i));
            QCOMPARE(top.at(firstRow + i).path, m_locations.at(i));
        }
        const Entry computer = top.last();
        QCOMPARE(computer.text, QString("Computer"));
        QVERIFY(!computer.selectable);
        // "Computer" sits at firstRow + 4, the last row, and must hold exactly one child: the root
        // drive, with empty text and path "/".
        const QModelIndex computerIndex = m_bar->model()->index(firstRow + 4, 0);
        const QList<Entry> drives = entriesBelow(m_bar->model(), computerIndex);
        QCOMPARE(drives.size(), 1);
        QCOMPARE(drives.first().text, QString());
        QCOMPARE(drives.first().path, QString("/"));
        QVERIFY(drives.first().selectable);
    }

private slots:
    void initTestCase()
    {
        m_home = QDir::homePath();
        // Each location is written with its key under a folder name unlike its label, e.g. DESKTOP
        // maps to "$HOME/My Desk"; checkLocationsFrom then expects the label "Desktop" with that
        // folder's path.
        const QStringList keys{"DESKTOP", "DOWNLOAD", "DOCUMENTS", "PICTURES"};
        const QStringList folders{"My Desk", "Incoming", "Papers", "Photos"};
        QString dirs;
        for (int i = 0; i < keys.size(); ++i) {
            m_locations << m_home + "/" + folders.at(i);
            QVERIFY(QDir().mkpath(m_locations.last()));
            dirs += QString("XDG_%1_DIR=\"$HOME/%2\"\n").arg(keys.at(i), folders.at(i));
        }
        QFile config(qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs");
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(dirs.toUtf8());
        config.close();
        // Creates the folder used as the nested address in dropDownAtNestedPath.
        QVERIFY(QDir().mkpath(m_home + "/a/b"));

        m_window = new KeyWindow;
        auto *layout = new QVBoxLayout(m_window);
        m_bar = new AddressBar(m_window);
        // This index comes back as the second argument of addressChanged, which
        // choosingTheRootDrive checks for 1.
        m_bar->setIndex(1);
        layout->addWidget(m_bar);
        layout->addStretch();
        m_window->resize(500, 200);
        m_window->show();
        // The window must be exposed before the later mouse and key events can reach it.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void cleanupTestCase() { delete m_window; }

    void dropDownAtNestedPath()
    {
        const QString address = m_home + "/a/b";
        m_bar->setCurrentAddress(address);
        m_bar->showPopup();
        // One expanded chain: every level of the path holds the next.
        const QStringList parts = address.split('/', Qt::SkipEmptyParts);
        QModelIndex parent;
        QString path;
        for (const QString &part : parts) {
            path += "/" + part;
            const QList<Entry> level = entriesBelow(m_bar->model(), parent);
            QCOMPARE(level.first().text, part);
            QCOMPARE(level.first().path, path);
            // Top-level row 0 starts the chain and the locations follow it; every deeper level
            // holds only its chain row.
            if (parent.isValid())
                QCOMPARE(level.size(), 1);
            parent = m_bar->model()->index(0, 0, parent);
            // Each chain node must be expanded in the popup, unless it has no children.
            QVERIFY(popupView()->isExpanded(parent) || m_bar->model()->rowCount(parent) == 0);
        }
        // After the loop, parent is the row for "b", the last part, and it has no children.
        QCOMPARE(m_bar->model()->rowCount(parent), 0);
        checkLocationsFrom(1);
        QCOMPARE(m_bar->currentText(), address); // the drop-down leaves the shown text alone
        m_bar->hidePopup();
    }

    void emptyAddressStartsWithTheLocations()
    {
        m_bar->setCurrentAddress(QString());
        m_bar->refreshAddressBarCombo();
        checkLocationsFrom(0);
    }

    void choosingTheRootDrive()
    {
        m_bar->setCurrentAddress(m_home);
        m_bar->showPopup();
        QTreeView *view = popupView();
        QTRY_VERIFY(view->isVisible());
        // "Computer" is the last top-level row.
        const int computerRow = m_bar->model()->rowCount() - 1;
        const QModelIndex computer = m_bar->model()->index(computerRow, 0);
        QSignalSpy addresses(m_bar, &AddressBar::addressChanged);

        // "Computer" itself cannot be chosen.
        QTest::qWait(QApplication::doubleClickInterval() + 100); // the popup ignores an early release
        // Nothing is emitted, because the "Computer" row is not selectable.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(computer).center());
        QCOMPARE(addresses.count(), 0);

        // The root drive is the first child of "Computer".
        const QModelIndex root = m_bar->model()->index(0, 0, computer);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(root).center());
        QCOMPARE(addresses.count(), 1);
        // addressChanged carries the chosen path and the bar's index from initTestCase.
        QCOMPARE(addresses.at(0).at(0).toString(), QString("/"));
        QCOMPARE(addresses.at(0).at(1).toInt(), 1);
        QCOMPARE(m_bar->currentText(), QString("/"));
        // Once the root is chosen, the bar's model is left empty.
        QCOMPARE(m_bar->model()->rowCount(), 0);
    }

    void typedKeysReachTheAddress()
    {
        m_bar->setCurrentAddress("/old/address");
        m_window->resize(700, 220);
        // Waits for the address editor to lie exactly over the combo's line edit after the resize,
        // so that typed keys land in it.
        QTRY_COMPARE(m_bar->addressEdit()->geometry(), m_bar->lineEdit()->geometry());
        QVERIFY(m_bar->addressEdit()->isVisible());

        m_bar->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(m_bar->hasFocus());
        QCoreApplication::processEvents(); // the whole text is selected on the next turn
        // The old text is all selected, so the first typed character replaces it and exactly
        // "/typed" remains.
        for (const char c : QByteArray("/typed"))
            QTest::keyClick(m_window->windowHandle(), c);
        QCOMPARE(m_bar->currentText(), QString("/typed"));

        // Return is left to the window around the bar.
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Return);
        QVERIFY(m_window->keys.contains(Qt::Key_Return));
        // After Return the combo holds no items.
        QCOMPARE(m_bar->count(), 0);
    }
};

QTEST_MAIN(AddressBarTest)
#include "tst_addressbar.moc"
