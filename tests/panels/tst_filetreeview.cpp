/*
 * Tests FileTreeView's click handling and drops on one shown view over a FileSystemModel rooted at
 * a temporary "panel" folder. Mouse input goes through the window, so the toolkit itself tells
 * single clicks from double clicks. A slow second click on a selected row opens the rename editor
 * once a timer fires, while a double click or a deleted row must leave no editor. init runs
 * resetView before each test, so no selection or pending timer carries over. dropAction sends drag
 * events by hand and checks the action dropActionFor picks, the model's move or copy signal, and
 * the drop flag on MainWindow.
 */
#include "app/FileSystemModel.h"
#include "app/FileTreeView.h"
#include "app/mainwindow.h"
#include "core/settings.h"
#include "panelfixture.h"

#include <QApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

using namespace panelfixture;

class FileTreeViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_folder, m_source;
    FileSystemModel *m_model = nullptr;
    FileTreeView *m_view = nullptr;

    // Looks a row up by its file name under the panel folder.
    QModelIndex row(const QString &name) const { return m_model->index(m_folder + "/" + name); }

    // Mouse events go through the window, as the platform delivers them, so the toolkit
    // itself decides what is a double click.
    QPoint windowPos(const QModelIndex &index) const
    {
        return m_view->viewport()->mapTo(m_view->window(), m_view->visualRect(index).center());
    }
    void click(const QModelIndex &index)
    {
        QTest::mouseClick(m_view->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, windowPos(index));
    }
    void doubleClick(const QModelIndex &index)
    {
        QTest::mouseDClick(m_view->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, windowPos(index));
    }
    // An index widget on the row is taken as its open editor.
    bool isEditing(const QModelIndex &index) const { return m_view->indexWidget(index) != nullptr; }
    // Any visible child of the viewport counts as an editor; used when the edited row's index no
    // longer exists.
    bool anyEditorOpen() const
    {
        for (const QWidget *child : m_view->viewport()->findChildren<QWidget *>()) {
            if (child->isVisible())
                return true;
        }
        return false;
    }
    // Waits as long as the rename timer can take, and a little more.
    void waitPastRenameTimer() { QTest::qWait(QApplication::doubleClickInterval() + 200); }

    // Clears the selection and the edit index, then waits out any rename timer left by the
    // previous test's clicks; focus is taken back from any leftover editor.
    void resetView()
    {
        m_view->clearSelection();
        m_view->setEditIndex(QModelIndex());
        waitPastRenameTimer();
        if (QWidget *editor = m_view->focusWidget(); editor && editor != m_view)
            m_view->setFocus();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_folder = m_dir.path() + "/panel";
        m_source = m_dir.path() + "/elsewhere";
        // Four files, matching the four rows listFolder waits for below; rowDeletedBeforeTheTimer
        // deletes doomed.txt.
        for (const QString name : {"a.txt", "b.txt", "c.txt", "doomed.txt"})
            QVERIFY(writeFile(m_folder + "/" + name, 1));
        // The drop source lies outside the panel folder, so dropping it into the panel is a real
        // transfer.
        QVERIFY(writeFile(m_source + "/moved.txt", 1));
        CSettings::setBoolValue("ListHiddenItems", false, false);
        // With 400 ms, waitPastRenameTimer waits 600 ms.
        QApplication::setDoubleClickInterval(400);

        m_model = new FileSystemModel(this);
        m_model->setReadOnly(false);
        m_view = new FileTreeView;
        // The panel index that changeCurrentTreeView reports.
        m_view->setIndex(1);
        // Clicks alone never start the base view's editing, so any editor opened by clicks comes
        // from FileTreeView's rename timer.
        m_view->setEditTriggers(QAbstractItemView::EditKeyPressed);
        m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_view->setDragDropMode(QAbstractItemView::DragDrop);
        m_view->setModel(m_model);
        m_view->setRootIndex(listFolder(*m_model, m_folder, 4));
        QCOMPARE(m_model->rowCount(m_view->rootIndex()), 4);
        m_view->resize(600, 300);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view));
    }
    void cleanupTestCase() { delete m_view; }
    void init() { resetView(); }

    void pressAndReleaseNameThePanel()
    {
        QSignalSpy panels(m_view, &FileTreeView::changeCurrentTreeView);
        click(row("a.txt"));
        // A single click must emit twice, both times with the panel index 1.
        QCOMPARE(panels.count(), 2);
        QCOMPARE(panels.at(0).at(0).toInt(), 1);
        QCOMPARE(panels.at(1).at(0).toInt(), 1);
    }

    void slowSecondClickEdits()
    {
        const QModelIndex index = row("b.txt");
        click(index);
        QVERIFY(m_view->selectionModel()->isSelected(index));
        waitPastRenameTimer();
        // The wait makes the next click a slow second click, not part of a double click.
        QVERIFY(!isEditing(index)); // the first click only selects
        click(index);
        QVERIFY(!isEditing(index)); // not before the double-click interval
        // Immediately after the second click there is no editor; one appears only once the timer
        // fires.
        QTRY_VERIFY(isEditing(index));

        // A click on the row being edited closes its editor.
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          m_view->visualRect(index).center());
        QVERIFY(!isEditing(index));
        // Waiting past the timer shows that the closing click did not start a new rename.
        waitPastRenameTimer();
        QVERIFY(!isEditing(index));
    }

    void doubleClickLeavesNoEditor_data()
    {
        QTest::addColumn<bool>("selectedBefore");
        QTest::newRow("row not selected") << false;
        QTest::newRow("row selected") << true;
    }
    void doubleClickLeavesNoEditor()
    {
        QFETCH(bool, selectedBefore);
        const QModelIndex index = row("c.txt");
        // Selecting the row first makes the double click start on a selected row, the case that
        // could arm the rename.
        if (selectedBefore) {
            click(index);
            waitPastRenameTimer();
        }
        QSignalSpy doubleClicks(m_view, &QAbstractItemView::doubleClicked);
        doubleClick(index);
        // The double click is seen as one double click, and no editor follows it.
        QCOMPARE(doubleClicks.count(), 1);
        waitPastRenameTimer();
        QVERIFY(!isEditing(index));
    }

    void rowDeletedBeforeTheTimer()
    {
        // A 3000 ms interval keeps the rename timer from the second click pending while the row
        // disappears; polling for up to 2500 ms stays inside that window.
        QApplication::setDoubleClickInterval(3000);
        const QModelIndex index = row("doomed.txt");
        click(index);
        click(index);
        QVERIFY(QFile::remove(m_folder + "/doomed.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(!row("doomed.txt").isValid(), 2500);
        // Waits 3200 ms, past the timer, before checking that no editor opened for the gone row.
        waitPastRenameTimer();
        QVERIFY(!anyEditorOpen());
        // Restores the interval that the other tests and waitPastRenameTimer assume.
        QApplication::setDoubleClickInterval(400);
    }

    void dropAction_data()
    {
        QTest::addColumn<bool>("control");
        QTest::addColumn<int>("offered");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("expected"); // the action of the drop; none for a refused drag
        // Ctrl always gives a copy; without it, move is chosen when offered and copy otherwise,
        // for either button.
        const int copy = Qt::CopyAction, both = Qt::CopyAction | Qt::MoveAction;
        for (const int button : {int(Qt::LeftButton), int(Qt::RightButton)}) {
            const char *side = button == Qt::LeftButton ? "left" : "right";
            QTest::addRow("%s, move offered", side) << false << both << button << int(Qt::MoveAction);
            QTest::addRow("%s, copy only", side) << false << copy << button << int(Qt::CopyAction);
            QTest::addRow("%s, Ctrl, move offered", side) << true << both << button << int(Qt::CopyAction);
            QTest::addRow("%s, Ctrl, copy only", side) << true << copy << button << int(Qt::CopyAction);
        }
    }
    void dropAction()
    {
        QFETCH(bool, control);
        QFETCH(int, offered);
        QFETCH(int, button);
        QFETCH(int, expected);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_source + "/moved.txt")});
        const Qt::KeyboardModifiers modifiers = control ? Qt::ControlModifier : Qt::NoModifier;
        const QPoint empty(10, m_view->viewport()->height() - 5); // below the rows: the folder itself
        const Qt::DropActions actions(offered);

        // Drag events reach the widget that accepted the drag's entry.
        QDragEnterEvent enter(empty, actions, &data, Qt::MouseButtons(button), modifiers);
        QApplication::sendEvent(m_view->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(empty, actions, &data, Qt::MouseButtons(button), modifiers);
        QApplication::sendEvent(m_view->viewport(), &move);
        // dropActionFor is also checked directly for the same modifiers and offered actions.
        QCOMPARE(int(FileTreeView::dropActionFor(modifiers, actions)), expected);
        // With the right button the move event is left unaccepted, yet the drop below must still
        // emit the chosen action.
        QCOMPARE(move.isAccepted(), button == Qt::LeftButton);
        if (move.isAccepted())
            QCOMPARE(int(move.dropAction()), expected);

        QSignalSpy moves(m_model, &FileSystemModel::moveFiles);
        QSignalSpy copies(m_model, &FileSystemModel::copyFiles);
        bool flaggedDuringDrop = false;
        // Reads the MainWindow flag at the moment the model's signal fires, showing it is set
        // during the drop; it must be clear again afterwards.
        auto noteFlag = [&]() { flaggedDuringDrop = MainWindow::isDropEventHappenning(); };
        connect(m_model, &FileSystemModel::moveFiles, this, noteFlag);
        connect(m_model, &FileSystemModel::copyFiles, this, noteFlag);
        QDropEvent drop(empty, actions, &data, Qt::MouseButtons(button), modifiers);
        QApplication::sendEvent(m_view->viewport(), &drop);
        // The lambda captures a local by reference, so it is disconnected before this data row
        // returns.
        disconnect(m_model, nullptr, this, nullptr);

        QCOMPARE(moves.count(), expected == Qt::MoveAction ? 1 : 0);
        QCOMPARE(copies.count(), expected == Qt::CopyAction ? 1 : 0);
        const QList<QVariant> arguments = expected == Qt::MoveAction ? moves.at(0) : copies.at(0);
        QCOMPARE(arguments.at(0).toStringList(), QStringList{m_source + "/moved.txt"});
        QCOMPARE(arguments.at(1).toString(), m_folder);
        QVERIFY(flaggedDuringDrop);
        QVERIFY(!MainWindow::isDropEventHappenning());
        // The source file still exists, because the view and model only announce the transfer.
        QVERIFY(QFileInfo::exists(m_source + "/moved.txt"));
    }
};

QTEST_MAIN(FileTreeViewTest)
#include "tst_filetreeview.moc"
