/*
 * Runs one deletion in a modal window. The FileDeleter gets the paths, the trash mode and a shared
 * DeleteProgress record, and starts on the window's own thread when the window is first shown. A
 * timer reads the record into the labels and the bar. Access questions from the worker arrive as
 * blocking calls and are asked here on the GUI thread. Every close while the job runs becomes a
 * queued abort question instead, and the destructor ends the thread before the worker and the
 * record are freed.
 */
#include "fileops/DeleteProgressDialog.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include "core/guiutils.h"
#include "fileops/AbortQuestion.h"
#include "fileops/ConflictDialog.h"
#include "fileops/UserActions.h"
#include "ui_DeleteProgressDialog.h"

namespace {

constexpr int RefreshIntervalMs = 300;
constexpr unsigned long ThreadStopWaitMs = 3000;

} // namespace

DeleteProgressDialog::DeleteProgressDialog(QStringList paths, bool toTrash, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_DeleteProgressDialog)
    , m_paths(std::move(paths))
    , m_toTrash(toTrash)
    , m_progress(new DeleteProgress)
{
    ui->setupUi(this);
    // Locks the window at the size the form gave it.
    setFixedSize(size());
    setWindowTitle(tr("Deleting..."));
    applyDialogStyle(this);
    // The worker stays on this thread until the first showing moves it to m_thread.
    m_worker = new FileDeleter(m_paths, m_toTrash, m_progress);
    m_refreshTimer.setTimerType(Qt::PreciseTimer);
}

DeleteProgressDialog::~DeleteProgressDialog()
{
    // Teardown order matters: the timer stops first so refreshDialog no longer reads the record,
    // and the thread ends before the worker and record it uses are deleted.
    m_refreshTimer.stop();
    stopWorkerThread();
    UserActions::reset();
    delete ui;
    delete m_worker;
    delete m_progress;
}

// The worker starts with the first showing only: a window shown again after being minimised
// runs nothing twice.
void DeleteProgressDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    ui->pgProgress->setRange(0, 100);

    connect(&m_refreshTimer, &QTimer::timeout, this, &DeleteProgressDialog::refreshDialog);
    connect(this, &DeleteProgressDialog::closeProperly, this, &DeleteProgressDialog::closeProperlyHandler,
            Qt::QueuedConnection);
    connect(m_worker, &FileDeleter::finished, this, &DeleteProgressDialog::finished, Qt::QueuedConnection);
    // The worker thread waits inside this call until the question has been answered here, which is
    // why stopWorkerThread has to keep delivering queued calls.
    connect(m_worker, &FileDeleter::cannotAccessFile, this, &DeleteProgressDialog::handleFileAccessDenied,
            Qt::BlockingQueuedConnection);
    connect(&m_thread, &QThread::started, m_worker, &FileDeleter::deletePaths);

    // The worker is moved before the thread starts, so deletePaths, fired by started, runs on the
    // new thread.
    m_worker->moveToThread(&m_thread);
    m_thread.start(QThread::InheritPriority);
    m_refreshTimer.start(RefreshIntervalMs);
    // Fills the labels at once instead of waiting for the first timer tick.
    refreshDialog();
}

bool DeleteProgressDialog::jobRunning() const
{
    return m_started && !m_jobFinished;
}

void DeleteProgressDialog::refreshDialog()
{
    const int done = m_progress->done;
    const int total = m_paths.size();
    ui->lbFilesDeleted->setText(tr("Deleting...") + QLatin1Char(' ') + QString::number(done) + QLatin1Char('/')
                                + QString::number(total));
    // Computed in 64 bits so done*100 cannot overflow; 3 of 8 gives 37, and an empty list shows 0.
    ui->pgProgress->setValue(total > 0 ? int(qint64(done) * 100 / total) : 0);
    QString currentFile = m_progress->currentFile.get();
    currentFile.replace(QLatin1Char('/'), QLatin1Char('\\'));
    ui->lbCurrentFile->setText(currentFile);
}

void DeleteProgressDialog::handleFileAccessDenied(QString filePath)
{
    // While closing, no question is shown and the worker is told to cancel.
    if (!m_closing) {
        ConflictDialog dialog(this);
        if (m_toTrash)
            dialog.setCannotMoveToTrashInfo(filePath);
        else
            dialog.setAccessDeniedException(filePath, false, true);
        // Only an accepted question lets the worker go on; any other answer sets the shared cancel
        // action.
        if (dialog.exec() == QDialog::Accepted)
            return;
    }
    UserActions::m_actions[UA_Cancel].set(true);
}

void DeleteProgressDialog::finished()
{
    // Shows the final count before the timer stops.
    refreshDialog();
    m_jobFinished = true;
    m_thread.quit();
    m_thread.wait(ThreadStopWaitMs);
    m_refreshTimer.stop();
    // Nothing is left to abort: the question goes with the job.
    if (m_abortQuestion)
        m_abortQuestion->reject();
    // With the box checked the window stays open; the button then reads Close and closes it, since
    // m_jobFinished is set.
    if (ui->cbDontClose->isChecked())
        ui->pbCancel->setText(tr("Close"));
    else
        accept();
    UserActions::reset();
}

void DeleteProgressDialog::done(int result)
{
    // Escape, the title bar and accept or reject all end here, and while the job runs the close is
    // swallowed and the question is queued instead.
    if (jobRunning()) {
        if (!m_rejected)
            emit closeProperly();
        return;
    }
    QDialog::done(result);
}

void DeleteProgressDialog::on_pbCancel_clicked()
{
    if (m_jobFinished)
        close();
    else if (!m_rejected)
        emit closeProperly();
}

void DeleteProgressDialog::on_DeleteProgressDialog_rejected()
{
    m_rejected = true;
}

void DeleteProgressDialog::closeProperlyHandler()
{
    // Only one abort question at a time, and none once the job is over.
    if (!jobRunning() || m_abortQuestion)
        return;
    // The job may end while the question is open, so it is checked again before the worker's
    // cancel flag is set.
    if (AbortQuestion::ask(this, m_abortQuestion) && jobRunning())
        m_progress->cancel = true;
}

// A worker blocked in a question to this window gets cancel here until its thread has ended;
// only then may the record and the worker go.
void DeleteProgressDialog::stopWorkerThread()
{
    if (!m_thread.isRunning())
        return;
    m_closing = true;
    m_progress->cancel = true;
    m_thread.quit();
    // Delivering this object's queued calls runs a pending access question, which with m_closing
    // set answers cancel at once and lets the worker thread end.
    while (!m_thread.wait(20))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}
