// Enters a large folder in panel 0 of the main window on a real display and prints how long the
// window was busy: until the panel shows every row and the event loop is free again.
// Usage: enterbench folder <parent folder> <folder name> <rows>
//        enterbench archive <archive> <folder inside> <rows>
// Prints "<bridge on: 1 or 0> <rows shown> <ms>"; the folder is entered as a double click does.
// With PERF_CONTROL naming the control FIFO of `perf record --control fifo:... -D -1`, the
// profiler records the entry alone.
#include "app/mainwindow.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

namespace {

int shownRows(QTreeView *view)
{
    return view->model()->rowCount(view->rootIndex());
}

// Runs events until the view shows at least rows rows or the time is up.
void waitForRows(QTreeView *view, int rows, qint64 limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (shownRows(view) < rows && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Runs events until a timer queued now gets its turn: what was posted before it has run.
void waitUntilFree()
{
    bool free = false;
    QTimer::singleShot(0, [&free] { free = true; });
    while (!free)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Switches a waiting profiler on or off, when one is given.
void tellProfiler(const char *command)
{
    const QString control = qEnvironmentVariable("PERF_CONTROL");
    if (control.isEmpty())
        return;
    QFile fifo(control);
    if (fifo.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fifo.write(command);
}

// The row of that name in the view, made the current one as a click does.
bool makeCurrent(QTreeView *view, const QString &name)
{
    QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, view->rootIndex());
        if (index.data(Qt::EditRole).toString() == name) {
            view->setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const QByteArray mode = argv[1];
    const QString place = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    const int expected = QString::fromLatin1(argv[4]).toInt();
    MainWindow *window = MainWindow::getInstance();
    window->show(mode == "archive" ? QFileInfo(place).absolutePath() : place);
    auto *view = window->findChild<QTreeView *>(QStringLiteral("fileTreeView"));
    waitForRows(view, 1, 60000);
    if (mode == "archive") {
        window->setPanelPath(place, 0);
        waitForRows(view, 1, 60000);
    }
    // The user works in the panel: the window is active and the list has the keyboard focus.
    window->activateWindow();
    view->setFocus();
    QElapsedTimer activation;
    activation.start();
    while (!view->hasFocus() && activation.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    waitUntilFree();
    if (!makeCurrent(view, name)) {
        std::printf("%d 0 0\n", QAccessible::isActive() ? 1 : 0);
        return 1;
    }
    tellProfiler("enable\n");
    QElapsedTimer clock;
    clock.start();
    QMetaObject::invokeMethod(window, "fileTreeViewDoubleClick", Qt::DirectConnection);
    waitForRows(view, expected, 600000);
    waitUntilFree();
    const qint64 took = clock.elapsed();
    tellProfiler("disable\n");
    std::printf("%d %d %lld\n", QAccessible::isActive() ? 1 : 0, shownRows(view), took);
    MainWindow::destroyInstance();
    return 0;
}
