#include "fileops/CopyProgressDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

#include <sys/stat.h>

#include "core/FileUtils.h"
#include "core/guiutils.h"
#include "core/settings.h"
#include "fileops/ConflictDialog.h"
#include "fileops/FileClient.h"
#include "fileops/FileGenericUtils.h"
#include "fileops/SourceNames.h"
#include "fileops/UserActions.h"
#include "fileops/copycount.h"
#include "fileops/copyfigures.h"
#include "fileops/progressfigures.h"
#include "ui_CopyProgressDialog.h"

namespace {

constexpr int EngineProgressIntervalMs = 100;
constexpr int ValueRightMargin = 20;
constexpr qint64 SecondsPerDay = 24 * 60 * 60;
constexpr qint64 CountEventsIntervalMs = 20;
constexpr int LabelIntervalMs = 50;

// Only an existing folder named by an absolute path: an empty or relative text would be read
// against the working folder, which the user never sees.
bool isUsableDestination(const QString &destination)
{
    return !destination.isEmpty() && QDir::isAbsolutePath(destination) && QFileInfo(destination).isDir();
}

bool statItem(const QString &path, struct stat &st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The bytes a copied entry stands for: a regular file's size; folders and links count 0, as
// the engine moves no data for them.
qint64 dataSize(const QString &path)
{
    struct stat st;
    return statItem(path, st) && S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
}

// A FIFO, a socket or a device: nothing a copy reads data from, whatever the rights.
bool isSpecialItem(const QString &path)
{
    struct stat st;
    return statItem(path, st) && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
}

bool sameFile(const QString &first, const QString &second)
{
    struct stat a;
    struct stat b;
    return statItem(first, a) && statItem(second, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isForAll(E_UserAction action)
{
    return UserActions::m_actions[action].isForAll();
}

bool isSelected(E_UserAction action)
{
    return UserActions::m_actions[action].selected;
}

// Files that only stand in for something else (entries extracted for a drag out of an archive)
// are moved out of their private folder, but what the user asked for is a copy.
bool areAllStandIns(const QStringList &sources)
{
    return !sources.isEmpty()
           && std::all_of(sources.cbegin(), sources.cend(),
                          [](const QString &path) { return !sourcenames::standInName(path).isEmpty(); });
}

} // namespace

CopyProgressDialog::CopyProgressDialog(QStringList sources, QString destination, QWidget *parent, bool isMove)
    : QDialog(parent)
    , m_sources(std::move(sources))
    , m_destination(std::move(destination))
    , m_isMove(isMove)
    , m_shownAsMove(isMove && !areAllStandIns(m_sources))
{
    if (!itemExists(m_destination) && m_destination.startsWith(QLatin1Char('\\')))
        tryToConnectToNetworkDrive(m_destination);
    if (!isUsableDestination(m_destination)) {
        m_destinationRefused = true;
        applyDialogStyle(this);
        setAttribute(Qt::WA_DeleteOnClose);
        return;
    }
    ui = new Ui_CopyProgressDialog;
    ui->setupUi(this);
    setFixedSize(size());
    if (m_shownAsMove)
        setWindowTitle(tr("Moving..."));
    init();
}

CopyProgressDialog::~CopyProgressDialog()
{
    // The engine outlives the form by a moment: nothing it reports may reach this window now.
    m_copier.disconnect(this);
    m_labelTimer.stop();
    m_copier.cancelAll();
    UserActions::reset();
    delete ui;
}

void CopyProgressDialog::init()
{
    setMargin();
    m_copier.setProgressInterval(EngineProgressIntervalMs);
    connect(&m_copier, &QtFileCopier::done, this, &CopyProgressDialog::copyCompleted);
    connect(&m_copier, &QtFileCopier::dataTransferProgress, this, &CopyProgressDialog::dataTransferProgress);
    connect(&m_copier, &QtFileCopier::error, this, &CopyProgressDialog::error);
    connect(&m_copier, &QtFileCopier::finished, this, &CopyProgressDialog::finished);
    connect(&m_copier, &QtFileCopier::started, this, &CopyProgressDialog::fileCopyStarted);
    ui->pgProgress->setRange(0, 0);
    m_labelTimer.setSingleShot(true);
    m_labelTimer.setInterval(LabelIntervalMs);
    connect(&m_labelTimer, &QTimer::timeout, this, &CopyProgressDialog::showLabels);
    applyDialogStyle(this);
    setAttribute(Qt::WA_DeleteOnClose);
}

void CopyProgressDialog::setMargin()
{
    for (QLabel *label : {ui->lbElapsedValue, ui->lbRemainValue, ui->lbSpeedValue, ui->lbTotalValue,
                          ui->lbCountValue, ui->lbProcessedValue})
        label->setContentsMargins(0, 0, ValueRightMargin, 0);
}

int CopyProgressDialog::exec()
{
    if (!m_destinationRefused)
        return QDialog::exec();
    showErrorMessageAndClose(QtFileCopier::PathToDestinationNotExists);
    return QDialog::Rejected;
}

void CopyProgressDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    QTimer::singleShot(0, this, &CopyProgressDialog::transfer);
}

bool CopyProgressDialog::stillRunning() const
{
    return !m_canceled;
}

// ---------------------------------------------------------------------------------------------
// Counting and handing over

void CopyProgressDialog::transfer()
{
    m_time.start();
    getAllFiles(m_sources, m_totalSize, m_totalCount);
    if (!stillRunning())
        return;
    setTotalSizeAndFilesCountInGui();
    transferNext();
}

// Counts what the engine will report: one entry per file, link and folder, the top-level
// folders included, hidden entries too. The window stays responsive during a long count.
void CopyProgressDialog::getAllFiles(const QStringList &items, qint64 &totalSize, int &totalCount)
{
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    const std::function<bool()> keepGoing = [&] {
        // Often enough to repaint and to see Cancel, rarely enough not to slow a large count.
        if (sinceEvents.elapsed() >= CountEventsIntervalMs) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
        return stillRunning();
    };
    for (const QString &item : items) {
        totalSize += dataSize(item);
        ++totalCount;
        const QFileInfo info(item);
        if (!info.isDir() || info.isSymLink())
            continue;
        TreeCount tree;
        const bool complete = countTree(item, tree, keepGoing);
        totalSize += tree.bytes;
        totalCount += tree.entries;
        if (!complete || !keepGoing())
            return;
    }
}

void CopyProgressDialog::setTotalSizeAndFilesCountInGui()
{
    ui->lbTotalValue->setText(formatProgressSize(quint64(m_totalSize)));
    showCount();
}

void CopyProgressDialog::showCount()
{
    ui->lbCountValue->setText(QStringLiteral("%1/%2").arg(m_finishedCount).arg(m_totalCount));
}

bool CopyProgressDialog::transferItem(const QString &path)
{
    if (m_canceled)
        return false;
    if (QFileInfo(path).isDir()) {
        const QList<int> ids = m_isMove ? m_copier.moveDirectory(path, m_destination)
                                        : m_copier.copyDirectory(path, m_destination);
        return !ids.isEmpty();
    }
    const int id = m_isMove ? m_copier.move(path, m_destination) : m_copier.copy(path, m_destination);
    return id >= 0;
}

// The next item the engine takes; an item it refuses is passed over, as it would never report
// its end. With nothing left the run is over.
void CopyProgressDialog::transferNext()
{
    while (!m_sources.isEmpty()) {
        if (!stillRunning())
            return;
        if (transferItem(m_sources.takeFirst()))
            return;
    }
    m_allDone = true;
    m_labelTimer.stop();
    showLabels();
    updateDisplay(m_doneSize, true);
    if (m_totalSize == 0) {
        ui->pgProgress->setRange(0, 100);
        ui->pgProgress->setValue(100);
    }
    if (!ui->cbDontClose->isChecked())
        accept();
    UserActions::reset();
}

// ---------------------------------------------------------------------------------------------
// Reports of the engine

void CopyProgressDialog::fileCopyStarted(int id)
{
    m_currentFile = m_copier.sourceFilePath(id);
    scheduleLabels();
}

// The current file and the count change with every request, thousands of times a second in a
// tree of small files: the labels follow at most every LabelIntervalMs, the latest state last.
void CopyProgressDialog::scheduleLabels()
{
    if (m_labelTimer.isActive())
        return;
    showLabels();
    m_labelTimer.start();
}

void CopyProgressDialog::showLabels()
{
    ui->lbCurrentFile->setText(m_currentFile.isEmpty() ? QString() : sourcenames::shownName(m_currentFile));
    showCount();
}

void CopyProgressDialog::dataTransferProgress(int id, qint64 bytes)
{
    m_progressId = id;
    m_progressBytes = bytes;
    if (!m_allDone)
        updateDisplay(bytes + m_doneSize, false);
}

void CopyProgressDialog::updateDisplay(qint64 done, bool force)
{
    const qint64 now = m_time.elapsed();
    if (!force && !copyDisplayDue(now, m_lastRepaintTime))
        return;
    CopySnapshot snapshot;
    snapshot.nowMs = now;
    snapshot.lastRepaintMs = m_lastRepaintTime;
    snapshot.done = done;
    snapshot.lastTransferred = m_lastTransferred;
    snapshot.total = m_totalSize;
    const CopyFigures figures = computeCopyFigures(snapshot);
    m_lastRepaintTime = now;

    if (ui->pgProgress->maximum() == 0)
        ui->pgProgress->setRange(0, 100);
    ui->lbSpeedValue->setText(formatProgressSize(quint64(figures.averageSpeed)) + tr("/s"));
    if (figures.remainingSeconds >= 0)
        ui->lbRemainValue->setText(formatProgressTime((figures.remainingSeconds % SecondsPerDay) * 1000));
    ui->lbProcessedValue->setText(formatProgressSize(quint64(qMax<qint64>(0, done))));
    if (figures.percent >= 0)
        ui->pgProgress->setValue(figures.percent);
    ui->lbElapsedValue->setText(formatProgressTime(now));
    m_lastTransferred = done;
}

void CopyProgressDialog::finished(int id, bool error)
{
    ++m_finishedCount;
    // The engine reports each file's bytes once more when its copy is complete.
    if (id == m_progressId && !error)
        m_doneSize += m_progressBytes;
    m_progressId = -1;
    scheduleLabels();
    CSettings::setElevated(isForAll(UA_AsAdministrator));
    UserActions::resetAfterSingleAction();
}

void CopyProgressDialog::copyCompleted(bool error)
{
    Q_UNUSED(error)
    CSettings::setElevated(isForAll(UA_AsAdministrator));
    if (stillRunning() && !m_allDone)
        transferNext();
}

// ---------------------------------------------------------------------------------------------
// Questions

void CopyProgressDialog::error(int id, QtFileCopier::Error code, bool stopped)
{
    Q_UNUSED(stopped)
    switch (code) {
    case QtFileCopier::Canceled:
        break;
    case QtFileCopier::CannotOpenSourceFile:
    case QtFileCopier::CannotRemoveSource:
        if (isForAll(UA_Skip)) {
            m_copier.skipAll();
            break;
        }
        if (code == QtFileCopier::CannotOpenSourceFile && isSpecialItem(m_copier.sourceFilePath(id))) {
            tellSkippedSpecialItem(m_copier.sourceFilePath(id));
            if (stillRunning())
                m_copier.skip();
            break;
        }
        askAccess(m_copier.sourceFilePath(id),
                  code == QtFileCopier::CannotRemoveSource ? tr("The source could not be removed:") : QString());
        if (!stillRunning())
            break;
        if (code == QtFileCopier::CannotRemoveSource)
            sourceNotRemoved(id);
        processUserChoise(nullptr);
        break;
    case QtFileCopier::DestinationExists:
        if (!m_copier.isDir(id)) {
            askDestinationExists(id);
            break;
        }
        // A file stands where the folder is to be made: as when the folder cannot be created.
        Q_FALLTHROUGH();
    case QtFileCopier::CannotCreateDestinationDirectory:
    case QtFileCopier::CannotOpenDestinationFile:
    case QtFileCopier::CannotRemoveDestinationFile:
        if (isForAll(UA_Skip)) {
            m_copier.skipAll();
        } else if (isForAll(UA_RenameNew) && id != m_lastErrorId) {
            m_copier.renameAll();
        } else {
            askAboutDestination(id);
            if (stillRunning())
                processUserChoise(nullptr);
        }
        break;
    default:
        showErrorMessageAndClose(code);
        break;
    }
    m_lastErrorId = id;
}

void CopyProgressDialog::askAccess(const QString &path, const QString &headline)
{
    ConflictDialog dialog(this);
    if (headline.isEmpty())
        dialog.setAccessDeniedException(path, false, false);
    else
        dialog.setAccessDeniedInfo(path, false, headline);
    dialog.exec();
}

// Raised rights or another try would not make it a file: it is passed over, and the user told.
void CopyProgressDialog::tellSkippedSpecialItem(const QString &path)
{
    QMessageBox box(QMessageBox::Information, m_shownAsMove ? tr("Cannot move") : tr("Cannot copy"),
                    tr("This item is not a regular file and was skipped:") + QLatin1Char('\n')
                        + correctPathToDisplay(path),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// A destination of the wrong kind, or the source itself under another path, is named as that:
// raised rights would not change it. Anything else is a question of access.
void CopyProgressDialog::askAboutDestination(int id)
{
    const QString source = m_copier.sourceFilePath(id);
    const QString destination = m_copier.destinationFilePath(id);
    QString problem;
    if (sameFile(source, destination))
        problem = tr("The source and the target are the same file:");
    else if (!m_copier.isDir(id) && QFileInfo(destination).isDir())
        problem = tr("The target is a folder:");
    else if (m_copier.isDir(id) && itemExists(destination) && !QFileInfo(destination).isDir())
        problem = tr("The target is a file:");
    if (problem.isEmpty()) {
        askAccess(destination);
        return;
    }
    ConflictDialog dialog(this);
    dialog.setProblemInfo(m_shownAsMove ? tr("Cannot move") : tr("Cannot copy"), problem, destination);
    dialog.exec();
}

void CopyProgressDialog::askDestinationExists(int id)
{
    if (isForAll(UA_Skip)) {
        m_copier.skipAll();
    } else if (isForAll(UA_RenameNew)) {
        m_copier.renameAll();
    } else if (isForAll(UA_Replace)) {
        m_copier.overwriteAll();
    } else {
        ConflictDialog dialog(this);
        dialog.setDestinationExistsInfo(m_copier.sourceFilePath(id), m_copier.destinationFilePath(id));
        dialog.exec();
        if (stillRunning())
            processUserChoise(&dialog, id);
    }
}

// A moved file whose source could not be deleted exists twice. When the user gives the move
// up, the copy goes again, but only where that cannot cost the only copy: never for a folder
// (its destination holds what was moved already), never when the source is gone or is the
// destination itself, and never when the copy was made under a new name, so the request's
// destination is someone else's file.
void CopyProgressDialog::sourceNotRemoved(int id)
{
    if (!isSelected(UA_Skip) && !isSelected(UA_Cancel))
        return;
    if (m_copier.isDir(id) || isSelected(UA_RenameNew))
        return;
    const QString source = m_copier.sourceFilePath(id);
    const QString destination = m_copier.destinationFilePath(id);
    if (source.isEmpty() || destination.isEmpty() || !itemExists(source) || sameFile(source, destination))
        return;
    if (QFileInfo(destination).isDir())
        return;
    deleteFileGeneric(destination, false);
}

void CopyProgressDialog::processUserChoise(ConflictDialog *od, int id)
{
    Q_UNUSED(od)
    if (isSelected(UA_Cancel)) {
        close();
        return;
    }
    if (isSelected(UA_Skip)) {
        if (UserActions::m_actions[UA_Skip].forAll) {
            m_copier.skipAll();
            return;
        }
        const QString source = id >= 0 ? m_copier.sourceFilePath(id) : QString();
        m_copier.skip();
        if (m_isMove && !source.isEmpty() && CSettings::getBoolValue(QStringLiteral("RemoveSourceFiles"), false))
            deleteFileGeneric(source, false);
        UserActions::resetSkip();
        return;
    }
    if (isSelected(UA_AsAdministrator))
        CSettings::setElevated(true);
    if (isSelected(UA_Replace)) {
        if (UserActions::m_actions[UA_Replace].forAll)
            m_copier.overwriteAll();
        else
            m_copier.overwrite();
    } else if (isSelected(UA_RenameNew)) {
        if (UserActions::m_actions[UA_RenameNew].forAll)
            m_copier.renameAll();
        else
            m_copier.rename();
    } else {
        m_copier.retry();
    }
}

void CopyProgressDialog::showErrorMessageAndClose(QtFileCopier::Error e)
{
    const QString text = m_shownAsMove ? tr("An error occurred while moving. %1")
                                       : tr("An error occurred while copying. %1");
    // The remote copy of "as administrator" answers this code when no file server is there.
    const QString reason = int(e) == FileClient::NoConnectionError
                               ? tr("No file server is available to act as administrator.")
                               : QtFileCopier::errorText(e);
    QMessageBox box(QMessageBox::Warning, tr("Error"), text.arg(reason), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    close();
}

// ---------------------------------------------------------------------------------------------
// Closing

void CopyProgressDialog::on_pbCancel_clicked()
{
    m_copier.cancelAll();
    reject();
}

void CopyProgressDialog::on_CopyProgressDialog_rejected()
{
    m_canceled = true;
    m_copier.cancelAll();
}
