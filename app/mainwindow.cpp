/*
 * Manages the single main window and lets any thread ask for GUI work. runOnGuiThread runs work at
 * once on the window's own thread. From any other thread it queues the work under a mutex and
 * posts a queued runPostedCalls, which drains the queue oldest first. The long-operation pair and
 * the per-panel refresh switch go through that path. The drop flags are plain static reads and
 * writes, and the drag times are the latest over both archive models.
 */
#include "app/mainwindow.h"

#include "app/AppFilter.h"
#include "app/archivedatamodel.h"

#include <QApplication>
#include <QDebug>
#include <QThread>

std::atomic<MainWindow *> MainWindow::instance{nullptr};
QString MainWindow::savedRootPath[2];
bool MainWindow::m_isDropEventHappenning = false;
qint64 MainWindow::m_lastTimeLeftButtonWasPressed = 0;

// The atomic load lets any thread see an existing window. Creation happens only on the
// application's thread, and with no application the result is null.
MainWindow *MainWindow::getInstance()
{
    MainWindow *window = instance.load();
    if (window)
        return window;
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        qDebug() << "MainWindow::getInstance: no main window to create outside the GUI thread";
        return nullptr;
    }
    window = new MainWindow(nullptr);
    instance.store(window);
    registerInstance(window);
    return window;
}

bool MainWindow::isMainDialogUsed()
{
    return instance.load() != nullptr;
}

void MainWindow::destroyInstance()
{
    // exchange clears the pointer before the delete, so isMainDialogUsed is already false while
    // the destructor runs.
    delete instance.exchange(nullptr);
}

void MainWindow::runOnGuiThread(std::function<void()> work)
{
    // thread() is the window's owning thread: a call made from it runs synchronously, even when
    // the call comes from inside other work.
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    {
        QMutexLocker lock(&m_postedMutex);
        m_postedCalls.enqueue(std::move(work));
    }
    // Each post queues one runPostedCalls. After one drain has emptied the queue, the later
    // invocations find nothing to do.
    QMetaObject::invokeMethod(this, &MainWindow::runPostedCalls, Qt::QueuedConnection);
}

void MainWindow::runPostedCalls()
{
    // Reached again from inside a call (it processes events): the outer run goes on with
    // the next call once this one is done.
    if (m_runningPostedCalls)
        return;
    // Example: A and B are posted, and A processes events. The queued invocation re-enters and
    // returns at once, and B runs after A finishes.
    m_runningPostedCalls = true;
    for (;;) {
        std::function<void()> work;
        {
            QMutexLocker lock(&m_postedMutex);
            if (m_postedCalls.isEmpty())
                break;
            // The work is taken under the lock but run outside it, so it may post further calls
            // without blocking on the mutex.
            work = m_postedCalls.dequeue();
        }
        work();
    }
    m_runningPostedCalls = false;
}

void MainWindow::setStartedLongOperation()
{
    runOnGuiThread([]() {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        qApp->installEventFilter(&filter);
    });
}

void MainWindow::setEndedLongOperation()
{
    runOnGuiThread([]() {
        // Pops every stacked override cursor, so several starts are undone by one end.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        qApp->removeEventFilter(&filter);
    });
}

bool MainWindow::isValidPanel(int panel)
{
    return panel == 0 || panel == 1;
}

void MainWindow::setFileSystemRefreshEnabled(int panel, bool enabled)
{
    if (!isValidPanel(panel))
        return;
    runOnGuiThread([this, panel, enabled]() { applyFileSystemRefresh(panel, enabled); });
}

void MainWindow::applyFileSystemRefresh(int panel, bool enabled)
{
    QCoreApplication::processEvents();
    // The QPointer entries read null once the model or view is deleted, so each step checks them.
    QFileSystemModel *model = m_panelFileModel[panel];
    QTreeView *view = m_panelView[panel];
    if (!enabled) {
        // The folder must be saved before the empty root replaces it.
        if (model)
            savedRootPath[panel] = model->rootPath();
        if (view)
            view->setUpdatesEnabled(false);
        // The empty root also ends the watch on the folder.
        if (model)
            model->setRootPath(QString());
        if (model && view)
            view->setRootIndex(model->index(QString()));
    } else {
        // Resuming restores the folder saved at the last switch-off, or an empty path if none was
        // saved.
        const QString path = savedRootPath[panel];
        if (model)
            model->setRootPath(path);
        if (model && view)
            view->setRootIndex(model->index(path));
        if (view)
            view->setUpdatesEnabled(true);
    }
    QCoreApplication::processEvents();
}

void MainWindow::setPanelFileSystemView(int panel, QFileSystemModel *model, QTreeView *view)
{
    if (!isValidPanel(panel))
        return;
    m_panelFileModel[panel] = model;
    m_panelView[panel] = view;
}

void MainWindow::setDropEventStarted()
{
    m_isDropEventHappenning = true;
}

void MainWindow::setDropEventEnded()
{
    m_isDropEventHappenning = false;
}

bool MainWindow::isDropEventHappenning()
{
    return m_isDropEventHappenning;
}

qint64 MainWindow::lastTimeLeftButtonWasPressed()
{
    return m_lastTimeLeftButtonWasPressed;
}

qint64 MainWindow::getLastDragExtractionTime() const
{
    qint64 latest = 0;
    // The latest time over both panels, and 0 when neither panel has an archive model.
    for (const CArchiveDataModel *model : m_archiveModel) {
        if (model)
            latest = qMax(latest, model->getLastDragExtractionTime());
    }
    return latest;
}

qint64 MainWindow::getLastDragCancelationTime() const
{
    qint64 latest = 0;
    for (const CArchiveDataModel *model : m_archiveModel) {
        if (model)
            latest = qMax(latest, model->getLastDragCancelationTime());
    }
    return latest;
}
