// Extracting an archive of the own format through the built-in engine, entry by entry.

#include "archive/filearchive.h"

#include "BuiltInZipApi/zip.h"
#include "BuiltInZipApi/zip_extract.h"
#include "archive/ArchiveErrors.h"
#include "archive/EntrySelection.h"
#include "archive/ExtractConflictHandler.h"
#include "core/FileUtils.h"
#include "core/bytenames.h"
#include "core/safepath.h"
#include "fileops/UserActions.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cerrno>

namespace {

QString absoluteFolder(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString parentFolder(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The worker's side of one entry's extraction: its conflict policy and its progress.
class WorkerExtractCallbacks : public QzExtractCallbacks
{
public:
    WorkerExtractCallbacks(FileArchive *worker, ArchiveProgress *progress)
        : m_worker(worker), m_progress(progress)
    {
    }

    Target decideTarget(QString &path, int64_t entryTime) override
    {
        const QDateTime itemTime = QDateTime::fromSecsSinceEpoch(entryTime);
        switch (ExtractConflictHandler::handleFileExists(m_worker, path, itemTime)) {
        case ExtractConflictHandler::GoOn: return Target::Write;
        case ExtractConflictHandler::SkipItem: return Target::Skip;
        default: return Target::Cancel;
        }
    }

    bool addCompleted(uint64_t bytes) override
    {
        if (!m_progress)
            return true;
        m_progress->completed += bytes;
        return !m_progress->cancelRequest;
    }

private:
    FileArchive *m_worker;
    ArchiveProgress *m_progress;
};

// The time the archive file came into being; its modification time where the file system
// keeps no birth time.
qint64 archiveBirthTime(const QString &path)
{
    const QFileInfo info(path);
    const QDateTime born = info.birthTime();
    return (born.isValid() ? born : info.lastModified()).toSecsSinceEpoch();
}

} // namespace

// The folders this job made, with the times they get once every entry is written: the time
// of the folder's own entry, or else of the last file entry written into it. Folders that were
// there before keep their times.
struct FileArchive::QzFolders
{
    QSet<QString> created;
    QHash<QString, qint64> times;
    QSet<QString> timedByOwnEntry;

    void add(const QStringList &folders)
    {
        for (const QString &folder : folders)
            created.insert(folder);
    }

    void stamp(const QString &folder, qint64 time, bool ownEntry)
    {
        if (!created.contains(folder) || (timedByOwnEntry.contains(folder) && !ownEntry))
            return;
        times.insert(folder, time);
        if (ownEntry)
            timedByOwnEntry.insert(folder);
    }

    void applyTimes(const QString &target, qint64 accessTime) const
    {
        const QDateTime access = QDateTime::fromSecsSinceEpoch(accessTime);
        for (auto it = times.constBegin(); it != times.constEnd(); ++it)
            setContainedFileTimes(target, it.key(), access, QDateTime::fromSecsSinceEpoch(it.value()));
    }
};

void FileArchive::extractArchive_custom(ExtractOptions options)
{
    if (!QFileInfo::exists(options.archivePath)) {
        ReportError(LS_CannotOpenFile, QStringList{options.archivePath});
        return;
    }
    m_archiveBirthTime = archiveBirthTime(options.archivePath);
    // Only a regular file is read: a FIFO in its place would hold the reader for good.
    QString openedPath = options.archivePath;
    if (!canReadFirstByte(openedPath)) {
        ReportArchiveNotOpened(openedPath);
        return;
    }
    zip_t *zip = QFileInfo(openedPath).isFile() ? zip_open(openedPath, 0, 'r', -1, passwordText()) : nullptr;
    if (!zip) {
        reportNotOpened(openedPath, SupportedFormats[QzFormatRow]);
        return;
    }
    // Entries chosen by path, and the copies of a path stored twice, are looked up in the
    // archive as it is now.
    readQzItems(zip);
    if (!followChosenEntries(options)) {
        zip_close(zip);
        return;
    }
    if (options.itemIndexes.isEmpty()) {
        const QSet<quint32> earlier = entryselection::earlierCopies(m_archiveItems);
        for (int i = 0; i < zip_total_entries(zip); ++i)
            if (!earlier.contains(quint32(i)))
                options.itemIndexes.append(i);
    } else {
        options.itemIndexes = entryselection::withLastCopies(m_archiveItems, options.itemIndexes);
    }
    const QSet<quint32> blocked = leaveOutEntriesBlockedByFiles(options);
    if (!blocked.isEmpty()) {
        QList<int> written;
        for (const int index : qAsConst(options.itemIndexes))
            if (!blocked.contains(quint32(index)))
                written.append(index);
        options.itemIndexes = written;
    }
    const quint64 total = getTotalSizeToExtract(zip, options.itemIndexes);
    if (m_progress) {
        m_progress->total = total;
        m_progress->completed = 0;
    }

    const QString target = absoluteFolder(options.targetDirectory);
    QzFolders folders;
    if (!makeContainedFolder(target, target)) {
        ReportError(LS_CannotCreateFolder, {target});
    } else {
        for (const int index : qAsConst(options.itemIndexes)) {
            if (isCanceled()) {
                setJobFailed();
                break;
            }
            UserActions::resetAfterSingleAction();
            if (zip_entry_openbyindex(zip, index) != 0) {
                ReportError(LS_DataError, {QString::number(index)});
                continue;
            }
            const bool goOn = extractEntry_custom(zip, options, target, folders);
            zip_entry_close(zip);
            if (!goOn)
                break;
        }
    }
    folders.applyTimes(target, m_archiveBirthTime);
    zip_close(zip);
}

// One entry, from the password to the written file. Every failure is reported and fails the
// job, and the next entry follows; false only when the job is to stop (the user cancelled or
// refused the password).
bool FileArchive::extractEntry_custom(zip_t *zip, const ExtractOptions &options, const QString &target,
                                      QzFolders &folders)
{
    if (!handlePassword_custom(zip))
        return false;
    const QString name = nameOfWideText(zip_entry_name(zip));
    const bool isFolder = zip_entry_isdir(zip) == 1;
    const qint64 time = zip_entry_time(zip);
    const QString path = currentTargetPath_custom(options, zip);
    if (path.isEmpty() || (path == target && !isFolder)) {
        ReportError(LS_ItemOutsideTarget, {name});
        return true;
    }

    // Folders are made one at a time below the target, never through a link.
    const QString folder = isFolder ? path : parentFolder(path);
    QStringList created;
    if (!makeContainedFolder(target, folder, &created)) {
        const int error = errno;
        const QString file = error == ENOTDIR ? ExtractConflictHandler::nonFolderBelow(target, folder) : QString();
        if (!file.isEmpty())
            ReportError(LS_NotFolderInPath, {name, file});
        else if (error == ELOOP || error == EXDEV)
            ReportError(LS_ItemOutsideTarget, {name});
        else
            ReportError(LS_CannotCreateFolder, {folder});
        return true;
    }
    folders.add(created);
    folders.stamp(folder, time, isFolder);
    if (isFolder)
        return true;
    if (ExtractConflictHandler::folderBlocksFile(path)) {
        ReportError(LS_FolderInPlaceOfFile, {name, path});
        return true;
    }

    // A wrong password shows as damaged data: the user is asked once more. Data that fails
    // again with the password typed then is damaged.
    const quint64 completedBefore = m_progress ? m_progress->completed.load() : 0;
    for (bool askedAgain = false;;) {
        QString written = path;
        QzEntryOutcome outcome = QzEntryOutcome::DataError;
        WorkerExtractCallbacks callbacks(this, m_progress);
        zip_entry_fread(zip, target, written, &callbacks, &outcome);
        const int error = errno;
        switch (outcome) {
        case QzEntryOutcome::Written:
        case QzEntryOutcome::Skipped:
            return true;
        case QzEntryOutcome::Cancelled:
            setJobFailed();
            return false;
        case QzEntryOutcome::CannotCreate:
            if (error == EACCES || error == EPERM || error == EROFS)
                ReportError(LS_CannotExtractItemTo, {name, written, accessFailureText(error)});
            else
                ReportError(LS_CannotCreateFile, {written});
            return true;
        case QzEntryOutcome::CannotWrite:
            if (error != 0)
                ReportError(LS_CannotExtractItemTo, {name, written, failureReasonText(error)});
            else
                ReportError(LS_CannotWriteFile, {written});
            return true;
        case QzEntryOutcome::DataError:
            break;
        }
        if (!zip_entry_encrypted(zip) || askedAgain) {
            ReportError(LS_DataError, {name});
            return true;
        }
        askedAgain = true;
        // the attempt starts over, and so does its share of the progress
        if (m_progress)
            m_progress->completed = completedBefore;
        {
            QMutexLocker locker(&m_passwordLock);
            m_password.clear();
            m_passwordProvedWrong = true;
        }
        zip_set_password(zip, QString());
        if (!handlePassword_custom(zip))
            return false;
    }
}

quint64 FileArchive::getTotalSizeToExtract(zip_t *zip, QList<int> &indexes)
{
    quint64 total = 0;
    for (const int index : qAsConst(indexes)) {
        if (zip_entry_openbyindex(zip, index) != 0)
            continue;
        total += zip_entry_size(zip);
        zip_entry_close(zip);
    }
    m_totalSizeToExtract = total;
    return total;
}

bool FileArchive::handlePassword_custom(zip_t *zip)
{
    if (!zip_entry_encrypted(zip) || isPasswordUsed())
        return true;
    QString password;
    bool cancelled = true;
    if (refusePromptAfterWrongPassword())
        return false;
    if (askingState(QMetaMethod::fromSignal(&FileArchive::getPassword)) == Asking::Allowed) {
        cancelled = false;
        emit getPassword(password, cancelled);
    }
    if (cancelled) {
        m_promptCancelled = true;
        return false;
    }
    {
        QMutexLocker locker(&m_passwordLock);
        m_password = password;
    }
    zip_set_password(zip, password);
    return true;
}

QString FileArchive::currentTargetPath_custom(ExtractOptions options, zip_t *zip)
{
    // Both in the form the archive view shows; an entry outside the folder shown there keeps its
    // whole path.
    QString name = entryselection::shownPath(nameOfWideText(zip_entry_name(zip)));
    const QString folder = entryselection::shownPath(QDir::cleanPath(options.inArchiveDirectory));
    if (!folder.isEmpty() && name.startsWith(folder + QLatin1Char('/')))
        name = name.mid(folder.size() + 1);
    // Only "/" separates the parts of a name: a "\" belongs to the name, as it does on the disk
    // the entry came from.
    return safeJoinPath(absoluteFolder(options.targetDirectory), diskNameOfArchiveName(name), EntrySeparators::Slash);
}
