/*
 * Tests the main window's process-wide services through its single instance: the instance and its
 * flag, the event filter that swallows only clicks and keys, the long-operation state with its
 * wait cursor, calls from a worker thread that are queued to the GUI thread, the per-panel
 * file-system refresh switch, and the drop flag and drag times. Slots run in declaration order and
 * all share one instance, so singleInstance must stay first. Each test that registers panel models
 * and views unregisters them with nulls before its locals are destroyed.
 */
#include "app/AppFilter.h"
#include "app/mainwindow.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeView>

namespace {

// Counts the override-cursor stack without changing it: pops every cursor, then pushes them back.
// Two stacked wait cursors give 2 and leave both in place.
int overrideCursorCount()
{
    int count = 0;
    QList<QCursor> cursors;
    while (QApplication::overrideCursor()) {
        // Prepending puts the bottom cursor first, so the loop below pushes the cursors back in
        // their original order.
        cursors.prepend(*QApplication::overrideCursor());
        QApplication::restoreOverrideCursor();
        ++count;
    }
    for (const QCursor &cursor : cursors)
        QApplication::setOverrideCursor(cursor);
    return count;
}

// Posts a typed "a" and a click, then lets them be delivered.
void postInput(QLineEdit &edit, QPushButton &button)
{
    // Posted, not sent, so nothing reaches the widgets until processEvents below; the key pair
    // types one "a".
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a"));
    const QPointF centre = QRectF(button.rect()).center();
    // The press holds the left button and the release holds none, as a real click does, so an
    // unblocked button emits clicked exactly once.
    QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonPress, centre, Qt::LeftButton,
                                                         Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonRelease, centre, Qt::LeftButton,
                                                         Qt::NoButton, Qt::NoModifier));
    QCoreApplication::processEvents();
}

} // namespace

class TstMainWindowServices : public QObject
{
    Q_OBJECT
private slots:
    void singleInstance();
    void filterConsumesOnlyClicksAndKeys_data();
    void filterConsumesOnlyClicksAndKeys();
    void longOperationSwallowsInput();
    void callsFromWorkerThreadRunOnGuiThreadInOrder();
    void refreshSwitch();
    void dropFlagAndDragTimes();
};

void TstMainWindowServices::singleInstance()
{
    // Holds only if no earlier test in this process has called getInstance.
    QVERIFY(!MainWindow::isMainDialogUsed());
    MainWindow *window = MainWindow::getInstance();
    QVERIFY(window);
    QVERIFY(MainWindow::isMainDialogUsed());
    QCOMPARE(MainWindow::getInstance(), window);
}

void TstMainWindowServices::filterConsumesOnlyClicksAndKeys_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("consumed");
    const QList<QPair<QEvent::Type, bool>> rows{
        {QEvent::MouseButtonPress, true}, {QEvent::MouseButtonRelease, true}, {QEvent::MouseButtonDblClick, true},
        {QEvent::KeyPress, true},         {QEvent::KeyRelease, true},         {QEvent::MouseMove, false},
        {QEvent::Wheel, false},           {QEvent::Paint, false},             {QEvent::Timer, false},
        {QEvent::Resize, false},          {QEvent::Close, false},             {QEvent::ShortcutOverride, false},
    };
    for (const auto &row : rows)
        QTest::addRow("type %d", int(row.first)) << int(row.first) << row.second;
}

void TstMainWindowServices::filterConsumesOnlyClicksAndKeys()
{
    QFETCH(int, type);
    QFETCH(bool, consumed);
    // Only the event type varies between rows; the target is a plain object outside any window.
    QEvent event(static_cast<QEvent::Type>(type));
    QObject target;
    QCOMPARE(filter.eventFilter(&target, &event), consumed);
}

void TstMainWindowServices::longOperationSwallowsInput()
{
    MainWindow *window = MainWindow::getInstance();
    QWidget host;
    QLineEdit edit(&host);
    QPushButton button("button", &host);
    button.move(0, 40);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    edit.setFocus();
    QSignalSpy clicks(&button, &QPushButton::clicked);

    // Two starts stack two wait cursors, yet the single end below is expected to remove both, so
    // starts and ends are not counted in pairs.
    window->setStartedLongOperation();
    window->setStartedLongOperation();
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QCOMPARE(overrideCursorCount(), 2);
    postInput(edit, button);
    // While the operation runs, the typed "a" and the click are both dropped: the text stays empty
    // and clicked never fires.
    QCOMPARE(edit.text(), QString());
    QCOMPARE(clicks.count(), 0);

    // One end clears both starts.
    window->setEndedLongOperation();
    QCOMPARE(overrideCursorCount(), 0);
    postInput(edit, button);
    QCOMPARE(edit.text(), QString("a"));
    QCOMPARE(clicks.count(), 1);
}

void TstMainWindowServices::callsFromWorkerThreadRunOnGuiThreadInOrder()
{
    MainWindow *window = MainWindow::getInstance();
    QFileSystemModel model;
    QTreeView view;
    view.setModel(&model);
    // Panel 1 gets a model and view so the worker's refresh switch has something to act on.
    window->setPanelFileSystemView(1, &model, &view);
    QTemporaryDir folder;
    model.setRootPath(folder.path());

    // The GUI thread is blocked in wait() while the worker calls: a call that waited for the
    // GUI thread would never return. The refresh switch processes events, which must not let
    // a later call run before it has finished.
    bool windowModeSeen = false;
    // Traced in order: start then end leaves 0 cursors, refresh off and on restores the root path,
    // an end at 0 stays 0, and the final start leaves 1, which is what the check after
    // processEvents expects.
    QThread *worker = QThread::create([window, &windowModeSeen]() {
        windowModeSeen = MainWindow::isMainDialogUsed();
        window->setStartedLongOperation();
        window->setEndedLongOperation();
        window->setFileSystemRefreshEnabled(1, false);
        window->setFileSystemRefreshEnabled(1, true);
        window->setEndedLongOperation();
        window->setStartedLongOperation();
    });
    worker->start();
    // A call that blocked until the GUI thread answered would deadlock here and make this
    // 30-second wait fail.
    QVERIFY(worker->wait(30000));
    delete worker;
    QVERIFY(windowModeSeen);
    // Nothing has happened yet on the worker's thread.
    QCOMPARE(overrideCursorCount(), 0);
    QCOMPARE(model.rootPath(), folder.path());

    // Runs the queued calls in the order the worker posted them.
    QCoreApplication::processEvents();
    QCOMPARE(overrideCursorCount(), 1);
    QVERIFY(view.updatesEnabled());
    QCOMPARE(model.rootPath(), folder.path());

    window->setEndedLongOperation();
    QCOMPARE(overrideCursorCount(), 0);
    // Unregisters the panel so the window keeps no pointers to the model and view that die on
    // return.
    window->setPanelFileSystemView(1, nullptr, nullptr);
}

void TstMainWindowServices::refreshSwitch()
{
    MainWindow *window = MainWindow::getInstance();
    QTemporaryDir folder;
    QFileSystemModel models[2];
    QTreeView views[2];
    for (int panel = 0; panel < 2; ++panel) {
        views[panel].setModel(&models[panel]);
        window->setPanelFileSystemView(panel, &models[panel], &views[panel]);
    }
    // On without a preceding off: the saved folder is still empty.
    models[0].setRootPath(folder.path());
    window->setFileSystemRefreshEnabled(0, true);
    QCOMPARE(models[0].rootPath(), QString());

    // Off and on again returns the panel to its folder, repainted.
    models[0].setRootPath(folder.path());
    views[0].setRootIndex(models[0].index(folder.path()));
    // Switching off clears the model's root path and stops the view from repainting.
    window->setFileSystemRefreshEnabled(0, false);
    QCOMPARE(models[0].rootPath(), QString());
    QVERIFY(!views[0].updatesEnabled());
    window->setFileSystemRefreshEnabled(0, true);
    QCOMPARE(models[0].rootPath(), folder.path());
    // Switching on restores the root index as well as the root path.
    QCOMPARE(views[0].rootIndex(), models[0].index(folder.path()));
    QVERIFY(views[0].updatesEnabled());

    // Panels other than 0 and 1 do not exist.
    window->setFileSystemRefreshEnabled(2, false);
    window->setFileSystemRefreshEnabled(-1, true);
    for (int panel = 0; panel < 2; ++panel)
        window->setPanelFileSystemView(panel, nullptr, nullptr);
}

// In a fresh process no drop, press, drag extraction or drag cancellation has happened, so the
// flag is off and every time is 0.
void TstMainWindowServices::dropFlagAndDragTimes()
{
    MainWindow *window = MainWindow::getInstance();
    QVERIFY(!MainWindow::isDropEventHappenning());
    MainWindow::setDropEventStarted();
    QVERIFY(MainWindow::isDropEventHappenning());
    MainWindow::setDropEventEnded();
    QVERIFY(!MainWindow::isDropEventHappenning());
    QCOMPARE(MainWindow::lastTimeLeftButtonWasPressed(), qint64(0));
    QCOMPARE(window->getLastDragExtractionTime(), qint64(0));
    QCOMPARE(window->getLastDragCancelationTime(), qint64(0));
}

int main(int argc, char **argv)
{
    // Without GLib the event dispatcher runs posted calls from inside nested event processing
    // too; the order of calls posted from another thread is checked under that harder case.
    qputenv("QT_NO_GLIB", "1");
    QApplication application(argc, argv);
    // Fixes the DPI so widget sizes and event positions do not depend on the test machine's
    // screen.
    application.setAttribute(Qt::AA_Use96Dpi, true);
    TstMainWindowServices test;
    // Records this source file's location for test-data lookups before the slots run.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindowservices.moc"
