#include "jobs/ArchiveProgressDlg.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "core/displaycheck.h"
#include "archive/passworddialog.h"
#include "core/guiutils.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/utils.h"
#include "core/windowservices.h"
#include "fileops/AbortQuestion.h"
#include "fileops/ConflictDialog.h"
#include "fileops/UserActions.h"
#include "fileops/progressfigures.h"
#include "ui_ArchiveProgressDlg.h"

namespace {

constexpr int RefreshIntervalMs = 300;
constexpr unsigned long ThreadStopWaitMs = 3000;
// The idle priority class of the platforms that have process priorities.
constexpr unsigned int LowProcessPriority = 0x40;
const char *const IdleProperty = "IS_IDLE";

QString operationText(E_ArchiveOperation operation)
{
    switch (operation) {
    case AO_Compressing: return ArchiveProgressDlg::tr("Compressing:");
    case AO_Scanning:
    case AO_ScanningArchive: return ArchiveProgressDlg::tr("Scanning:");
    case AO_Extracting: return ArchiveProgressDlg::tr("Extracting:");
    default: return QString();
    }
}

// A job started from the command line also reports its errors on standard error, one line each.
void printErrorLine(QString message)
{
    if (WindowServices::isMainDialogUsed())
        return;
    message.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

QList<ArchiveProgressDlg *> ArchiveProgressDlg::s_runningJobs;

ArchiveProgressDlg::ArchiveProgressDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_ArchiveProgressDlg)
{
    ui->setupUi(this);
    applyDialogStyle(this);
    m_refreshTimer.setTimerType(Qt::PreciseTimer);
    m_refreshTimer.setInterval(RefreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ArchiveProgressDlg::refreshDialog, Qt::DirectConnection);
    connect(this, &ArchiveProgressDlg::closeProperly, this, &ArchiveProgressDlg::closeProperlyHandler,
            Qt::QueuedConnection);
    ui->pbIdle->setProperty(IdleProperty, false);
}

ArchiveProgressDlg::~ArchiveProgressDlg()
{
    m_refreshTimer.stop();
    stopWorkerThread();
    s_runningJobs.removeAll(this);
    delete m_worker;
    delete ui;
}

void ArchiveProgressDlg::setBlocking(bool isBlocking)
{
    blocking = isBlocking;
}

bool ArchiveProgressDlg::failed() const
{
    return m_startRefused || m_unanswered || (m_worker && m_worker->failed());
}

bool ArchiveProgressDlg::canceled() const
{
    // A cancel that came once the job's archive was in place undid nothing.
    if (m_unanswered || (m_worker && m_worker->jobCompleted()))
        return false;
    return m_questionCanceled || m_passwordRefused || m_progress.cancelRequest;
}

QStringList ArchiveProgressDlg::reportedErrors() const
{
    return m_errors;
}

void ArchiveProgressDlg::interruptAllJobs()
{
    for (ArchiveProgressDlg *window : qAsConst(s_runningJobs))
        window->interrupt();
}

bool ArchiveProgressDlg::anyJobRunning()
{
    return !s_runningJobs.isEmpty();
}

FileArchive *ArchiveProgressDlg::createWorker(ArchiveProgress *progress)
{
    return new FileArchive(progress);
}

// ---------------------------------------------------------------------------------------------
// Starting a job

void ArchiveProgressDlg::doCompress(const CompressOptions &options)
{
    if (m_worker || !startAllowed(options))
        return;
    m_savedPriority = getProcessPriority();
    FileArchive *worker = createWorker(&m_progress);
    worker->setCompressOptions(options);
    m_archivePath = options.archivePath;
    startJob(worker, tr("Compressing ") + QFileInfo(options.archivePath).fileName(), false);
}

void ArchiveProgressDlg::doExtract(const ExtractOptions &options)
{
    if (m_worker)
        return;
    m_savedPriority = getProcessPriority();
    FileArchive *worker = createWorker(&m_progress);
    worker->setExtractOptions(options);
    m_archivePath = options.archivePath;
    startJob(worker, tr("Extracting ") + QFileInfo(options.archivePath).fileName(), true);
}

// A source folder that holds the archive would have the archive pack itself.
bool ArchiveProgressDlg::startAllowed(const CompressOptions &options)
{
    for (const QString &entry : options.files) {
        if (isDirectoryAncestorOfFile(entry, options.archivePath)) {
            m_startRefused = true;
            showError(tr("Adding itself or its parent directory to the archive is not allowed."));
            return false;
        }
    }
    return true;
}

// Every error is recorded; a box is shown only when someone is there to read it. Silent mode
// keeps the boxes away, not the record.
void ArchiveProgressDlg::showError(const QString &message)
{
    recordError(message);
    if (m_closing || m_interrupted || CSettings::isSilent() || nobodyCanAnswer())
        return;
    QMessageBox box(QMessageBox::Warning, tr("Error"), message, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(tr("OK"));
    askQuestion(box);
}

void ArchiveProgressDlg::recordError(const QString &message)
{
    qWarning().noquote() << "Archive job:" << message;
    m_errors << message;
    printErrorLine(message);
}

int ArchiveProgressDlg::askQuestion(QDialog &question)
{
    m_question = &question;
    const int result = question.exec();
    m_question = nullptr;
    return result;
}

// The worker sees the cancel at its next poll; a question it waits for is answered with cancel.
void ArchiveProgressDlg::interrupt()
{
    m_interrupted = true;
    m_progress.cancelRequest = true;
    if (m_abortQuestion)
        m_abortQuestion->reject();
    if (m_question)
        m_question->reject();
}

void ArchiveProgressDlg::startJob(FileArchive *worker, const QString &title, bool extraction)
{
    m_worker = worker;
    setWindowTitle(title);
    ui->txtOperation2->setStyleSheet(QStringLiteral("* { background-color: rgba(0, 0, 0, 0); }"));
    if (extraction)
        arrangeForExtraction();

    worker->moveToThread(&m_thread);
    connect(worker, &FileArchive::fileExists, this, &ArchiveProgressDlg::handleFileExists,
            Qt::BlockingQueuedConnection);
    connect(worker, &FileArchive::progressError, this, &ArchiveProgressDlg::progressErrorHandler,
            Qt::BlockingQueuedConnection);
    connect(worker, &FileArchive::getPassword, this, &ArchiveProgressDlg::getPassword,
            Qt::BlockingQueuedConnection);
    connect(worker, &FileArchive::finished, this, &ArchiveProgressDlg::finished, Qt::QueuedConnection);
    connect(worker, &FileArchive::cannotAccessFile, this, &ArchiveProgressDlg::handleFileAccessDenied,
            Qt::BlockingQueuedConnection);
    connect(&m_thread, &QThread::started, worker, &FileArchive::process);

    s_runningJobs << this;
    m_thread.start(QThread::InheritPriority);
    m_progress.timer.start();
    m_progress.elapsedMs = 0;
    ui->pgProgress->setRange(0, 0);
    m_refreshTimer.start();
    refreshDialog();
    // The style's fonts and margins count only once applied.
    ensurePolished();
    adjustSize();
    growToContents();

    if (blocking)
        exec();
    else
        show();
}

// An extraction shows the times, the total, the speed and the bar only.
void ArchiveProgressDlg::arrangeForExtraction()
{
    QGridLayout *grid = ui->gridLayout;
    const QList<QWidget *> moved{ui->lbProcessedText, ui->lbProcessedValue,   ui->lbCompressedText,
                                 ui->lbCompressedValue, ui->lbExpectedSizeText, ui->lbExpectedSize,
                                 ui->lbCompressRateText, ui->lbCompressRateValue, ui->lbSpeedText,
                                 ui->lbSpeedValue};
    for (QWidget *widget : moved)
        grid->removeWidget(widget);
    grid->addWidget(ui->lbSpeedText, 1, 0);
    grid->addWidget(ui->lbSpeedValue, 1, 1);
    const QList<QWidget *> hidden{ui->lbCompressedText,   ui->lbCompressedValue,   ui->lbProcessedText,
                                  ui->lbProcessedValue,   ui->lbExpectedSizeText,  ui->lbExpectedSize,
                                  ui->lbCompressRateText, ui->lbCompressRateValue, ui->lblOperation,
                                  ui->txtOperation2};
    for (QWidget *widget : hidden)
        widget->hide();
}

// The current file's box takes the height its text needs, so a long path makes it taller. The
// window's own minimum size keeps its layout from demanding room: the window grows here, or
// the figures above would be squeezed into each other and the text would run over the bar.
void ArchiveProgressDlg::growToContents()
{
    const QSize needed = layout()->totalMinimumSize();
    if (needed.width() > width() || needed.height() > height())
        resize(size().expandedTo(needed));
}

bool ArchiveProgressDlg::jobRunning() const
{
    return m_worker && !m_progress.finished;
}

// ---------------------------------------------------------------------------------------------
// Refresh

void ArchiveProgressDlg::refreshDialog()
{
    const E_ArchiveOperation operation = m_progress.operation;
    ui->lblOperation->setText(operationText(operation));
    setTextEditText(ui->txtOperation2, m_progress.currentFile.get());
    growToContents();

    // Paused or finished time is never counted.
    if (m_progress.finished || m_progress.paused) {
        m_progress.timer.restart();
    } else {
        m_progress.elapsedMs += qint32(m_progress.timer.restart());
        if (operation == AO_Scanning)
            m_progress.scanEndMs = m_progress.elapsedMs;
        ui->lbElapsedValue->setText(formatProgressTime(m_progress.elapsedMs));
        showFigures(operation);
    }

    const quint64 total = m_progress.total;
    const quint64 completed = m_progress.completed;
    if (ui->pgProgress->maximum() == 0 && operation != 0)
        ui->pgProgress->setRange(0, 100);
    ProgressSnapshot snapshot;
    snapshot.completed = completed;
    snapshot.total = total;
    ui->pgProgress->setValue(computeProgressFigures(snapshot).percent);
}

void ArchiveProgressDlg::showFigures(E_ArchiveOperation operation)
{
    if (operation == AO_Scanning) {
        const QString none = QStringLiteral("-");
        for (QLabel *label : {ui->lbSpeedValue, ui->lbExpectedSize, ui->lbCompressRateValue, ui->lbCompressedValue,
                              ui->lbProcessedValue, ui->lbTotalValue, ui->lbRemainValue})
            label->setText(none);
        return;
    }
    ProgressSnapshot snapshot;
    snapshot.completed = m_progress.completed;
    snapshot.total = m_progress.total;
    snapshot.packed = m_progress.packed;
    snapshot.elapsedMs = m_progress.elapsedMs;
    snapshot.scanEndMs = m_progress.scanEndMs;
    const ProgressFigures figures = computeProgressFigures(snapshot);

    ui->lbTotalValue->setText(formatProgressSize(snapshot.total));
    ui->lbProcessedValue->setText(formatProgressSize(snapshot.completed));
    ui->lbSpeedValue->setText(formatProgressSize(quint64(figures.speed)) + tr("/s"));
    if (figures.remainingSeconds >= 0)
        ui->lbRemainValue->setText(formatProgressTime(figures.remainingSeconds * 1000));
    ui->lbCompressedValue->setText(formatProgressSize(snapshot.packed));
    ui->lbCompressRateValue->setText(formatCompressionRatio(figures.ratio));
    if (figures.forecast >= 0)
        ui->lbExpectedSize->setText(formatProgressSize(quint64(figures.forecast)));
}

// ---------------------------------------------------------------------------------------------
// End and closing

void ArchiveProgressDlg::finished()
{
    if (!m_closing)
        refreshDialog();
    m_progress.finished = true;
    m_progress.closeAllowed = true;
    if (m_closing)
        return;

    m_thread.quit();
    m_thread.wait(ThreadStopWaitMs);
    s_runningJobs.removeAll(this);
    // A failure that the worker did not put into words still gets its line.
    if (failed() && !canceled() && m_errors.isEmpty())
        recordError(tr("The job on %1 failed.").arg(m_archivePath));
    // Nothing is left to abort: the question goes with the job.
    if (m_abortQuestion)
        m_abortQuestion->reject();
    if (ui->cbDontClose->isChecked()) {
        ui->pbIdle->hide();
        ui->pbPause->hide();
        ui->pbCancel->setText(tr("Close"));
    } else {
        accept();
    }
    UserActions::reset();
}

void ArchiveProgressDlg::done(int result)
{
    if (jobRunning()) {
        if (!m_closing)
            emit closeProperly();
        return;
    }
    setProcessPriority(m_savedPriority);
    QDialog::done(result);
}

void ArchiveProgressDlg::closeProperlyHandler()
{
    if (!jobRunning() || m_closing || m_interrupted)
        return;
    // A job that ended while the question was open is not cancelled by a late Yes.
    if (AbortQuestion::ask(this, m_abortQuestion) && jobRunning())
        m_progress.cancelRequest = true;
}

void ArchiveProgressDlg::on_pbCancel_pressed()
{
    if (jobRunning())
        emit closeProperly();
    else
        done(QDialog::Accepted);
}

void ArchiveProgressDlg::on_pbPause_pressed()
{
    const bool paused = !m_progress.paused;
    m_progress.paused = paused;
    ui->pbPause->setText(paused ? tr("Resume") : tr("Pause"));
    m_progress.pauseRequest = paused;
}

void ArchiveProgressDlg::on_pbIdle_pressed()
{
    const bool idle = !ui->pbIdle->property(IdleProperty).toBool();
    ui->pbIdle->setProperty(IdleProperty, idle);
    ui->pbIdle->setText(idle ? tr("Normal priority") : tr("Low priority"));
    setProcessPriority(idle ? LowProcessPriority : m_savedPriority);
}

// The worker may be blocked in a question to this window: such questions are answered with
// cancel here until the thread has really ended. Only then may the record and the worker go.
void ArchiveProgressDlg::stopWorkerThread()
{
    if (!m_thread.isRunning())
        return;
    m_closing = true;
    m_progress.cancelRequest = true;
    m_thread.quit();
    while (!m_thread.wait(20))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

// ---------------------------------------------------------------------------------------------
// Questions of the worker

void ArchiveProgressDlg::getPassword(QString &password, bool &doCancel)
{
    password.clear();
    doCancel = true;
    if (m_closing || m_interrupted)
        return;
    if (nobodyCanAnswer()) {
        m_unanswered = true;
        recordError(tr("%1 needs a password, and there is no display to ask for it.").arg(m_archivePath));
        return;
    }
    try {
        PasswordDialog dialog(this);
        const bool accepted = askQuestion(dialog) == QDialog::Accepted;
        if (accepted)
            password = dialog.getPassword();
        doCancel = !accepted;
    } catch (...) {
    }
    m_passwordRefused = m_passwordRefused || doCancel;
}

void ArchiveProgressDlg::handleFileExists(QString filePath, QDateTime modifiedTime)
{
    if (m_closing || m_interrupted) {
        UserActions::m_actions[UA_Cancel].set(true);
        return;
    }
    // Nobody can answer: the one file is skipped, and the job fails naming it.
    if (nobodyCanAnswer()) {
        m_unanswered = true;
        recordError(tr("%1 exists and was skipped: there is no display to ask whether to replace it.")
                            .arg(filePath));
        UserActions::m_actions[UA_Skip].set(false);
        return;
    }
    // The answer is what the dialog stores in the remembered answers; closing it stores cancel.
    ConflictDialog dialog(this);
    dialog.setDestinationExistsInfo(filePath, modifiedTime);
    askQuestion(dialog);
    if (UserActions::m_actions[UA_Cancel].selected)
        m_questionCanceled = true;
}

void ArchiveProgressDlg::handleFileAccessDenied(QString filePath)
{
    if (!m_closing && !m_interrupted) {
        if (nobodyCanAnswer()) {
            m_unanswered = true;
            recordError(tr("Cannot open %1, and there is no display to ask what to do.").arg(filePath));
        } else {
            ConflictDialog dialog(this);
            dialog.setAccessDeniedException(filePath, false, false);
            const bool accepted = askQuestion(dialog) == QDialog::Accepted;
            m_questionCanceled = m_questionCanceled || UserActions::m_actions[UA_Cancel].selected;
            if (accepted)
                return;
        }
    }
    UserActions::m_actions[UA_Cancel].set(true);
}

void ArchiveProgressDlg::progressErrorHandler(QString errorMessage)
{
    showError(errorMessage);
}
