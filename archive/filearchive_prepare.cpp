// Changing an existing archive means writing it anew: the entry list is marked up for the writer,
// the new archive is written under a temporary name beside the old one, and only a finished write
// takes the archive's name, by one rename over it. Both engines use this.

#include "archive/filearchive.h"

#include "archive/ArchiveErrors.h"
#include "archive/ArchiveUpdateCallback.h"
#include "archive/EntrySelection.h"
#include "archive/streams.h"
#include "core/FileUtils.h"
#include "core/accessrights.h"
#include "core/copyblocks.h"
#include "core/runsettlement.h"
#include "core/safepath.h"
#include "core/settings.h"
#include "core/unfinishedfiles.h"
#include "core/utils.h"
#include "core/windowservices.h"
#include "fileops/FileGenericUtils.h"
#include "fileops/UserActions.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QVector>

#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <cstdio>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString TemporaryPattern = QStringLiteral("_tmp%1");

enum class Reserved { Created, Taken, Failed };

// Creates the file only when nothing is at the path, so that no file of anyone else is ever
// written over.
Reserved createExclusively(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return Reserved::Created;
    }
    return errno == EEXIST ? Reserved::Taken : Reserved::Failed;
}

void syncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Moves from over to, replacing what is there, in one step of the kernel.
bool renameOver(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::syscall(SYS_renameat2, AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), 0) == 0)
        return true;
    return errno == ENOSYS && ::rename(source.constData(), target.constData()) == 0;
}

enum class WriteOver { Done, Untouched, Damaged };

// Makes sure the file to can grow to size before anything of it changes: the space is reserved
// on it (beyond its end, so that it keeps its length and contents), or, where the file system
// cannot reserve, the free space is checked. 0, or why there is no room.
int reserveSpace(int to, const struct stat &old, qint64 size)
{
    if (::fallocate(to, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) == 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
        return errno;
    struct statvfs disk;
    if (::fstatvfs(to, &disk) != 0)
        return 0; // nothing to go by: the write itself tells
    const qint64 held = qint64(old.st_blocks) * 512;
    const qint64 free = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    return size - held > free ? ENOSPC : 0;
}

// Writes the contents of from into the file to, which keeps its inode. Untouched when it fails
// before the first byte of to changed (to cannot be opened, or has no room for the new
// contents); Damaged when it fails after that. error: why it failed.
WriteOver writeContentsOver(const QString &from, const QString &to, int &error)
{
    errno = 0;
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    const int out = in < 0 ? -1 : ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CLOEXEC);
    struct stat source;
    struct stat old;
    WriteOver outcome = WriteOver::Untouched;
    error = out >= 0 && (::fstat(in, &source) != 0 || ::fstat(out, &old) != 0) ? errno : 0;
    if (out >= 0 && error == 0)
        error = reserveSpace(out, old, qint64(source.st_size));
    if (out >= 0 && error == 0) {
        outcome = WriteOver::Damaged;
        // Every byte is written, holes of the new contents too: the old contents lie beneath.
        struct stat dense = source;
        dense.st_blocks = blkcnt_t((source.st_size + 511) / 512);
        CopyBlocks blocks(in, out, dense);
        qint64 passed = 0;
        do
            passed = blocks.next();
        while (passed > 0);
        struct stat result;
        if (passed == 0 && ::ftruncate(out, source.st_size) == 0 && ::fsync(out) == 0 && ::fstat(out, &result) == 0
            && result.st_size == source.st_size)
            outcome = WriteOver::Done;
        else
            error = errno != 0 ? errno : EIO;
    } else if (error == 0) {
        error = errno != 0 ? errno : EIO;
    }
    if (out >= 0)
        ::close(out);
    if (in >= 0)
        ::close(in);
    return outcome;
}

// The modification time of a source as its entry takes it: a link stored as a link has its
// own time, not that of what it points to.
qint64 sourceModifiedSeconds(const QString &file, bool storedAsLink)
{
    struct stat status;
    if (storedAsLink && ::lstat(QFile::encodeName(file).constData(), &status) == 0)
        return qint64(status.st_mtime);
    return QFileInfo(file).lastModified().toSecsSinceEpoch();
}

// Entry times of zip-like formats keep even seconds only; a file is newer than its entry when
// it is newer by more than that.
bool isNewerThanEntry(const QString &file, bool storedAsLink, const QDateTime &entryTime, int slackSeconds)
{
    if (!entryTime.isValid())
        return true;
    return sourceModifiedSeconds(file, storedAsLink) > entryTime.toSecsSinceEpoch() + slackSeconds;
}

// The path an entry or a source is matched by: as the panel shows it, a repeated "/" counted
// once and a "." component not at all, without a closing "/".
QString matchedPath(const QString &path)
{
    QString shown = entryselection::comparedPath(path);
    while (shown.endsWith(QLatin1Char('/')))
        shown.chop(1);
    return shown;
}

// The positions of the entries below each of the paths (all in the matched form), found in one
// walk over the entries.
QHash<QString, QVector<int>> entriesBelow(const QList<ArchiveItemInfo> &items, const QSet<QString> &paths)
{
    QHash<QString, QVector<int>> below;
    if (paths.isEmpty())
        return below;
    for (int i = 0; i < items.size(); ++i) {
        const QString path = matchedPath(items.at(i).path);
        for (const QString &folder : entryselection::foldersAbove(path))
            if (paths.contains(folder))
                below[folder].append(i);
    }
    return below;
}

// Marks the file entries stored at a folder of the path (a file where the path needs a folder).
void dropFilesAbove(const QString &path, const QList<ArchiveItemInfo> &items,
                    const QHash<QString, QVector<int>> &positionsOf, QVector<bool> &dropped)
{
    for (const QString &folder : entryselection::foldersAbove(path))
        for (const int position : positionsOf.value(folder))
            if (!items.at(position).isDir)
                dropped[position] = true;
}

} // namespace

QString FileArchive::getInArchiveFilePath(const QString &path, const QString &inArchiveDirectory) const
{
    CompressOptions options = m_compressOptions;
    options.inArchiveDirectory = inArchiveDirectory;
    return inArchivePathOfFile(options, path);
}

bool FileArchive::prepareArchiveForUpdate(CompressOptions &options, quint32 &count)
{
    if (!choosePathsToDelete(options))
        return false;
    m_archiveFileName = getTemporaryFileName(options.archivePath, TemporaryPattern);
    options.filesToAdd += options.files;

    // This also leaves out the new files that refresh and synchronize do not store.
    markEntriesMetBySources(options);

    // Callers name entries by their archive index, which differs from the list position where
    // the listing skipped entries. Each entry goes once, however often it was named.
    if (!options.itemsToDelete.isEmpty()) {
        const QSet<qint32> doomed(options.itemsToDelete.begin(), options.itemsToDelete.end());
        QList<ArchiveItemInfo> kept;
        kept.reserve(m_archiveItems.size());
        for (const ArchiveItemInfo &item : qAsConst(m_archiveItems))
            if (!doomed.contains(qint32(item.index)))
                kept.append(item);
        m_archiveItems.swap(kept);
    }

    keepUnlistedEntries(options);
    if (!markRenamedItems(options))
        return false;

    count = quint32(m_archiveItems.size() + options.filesToAdd.size());
    return true;
}

// A source whose path in the archive is an entry's path is that entry's new content, in every
// job onto an existing archive: the update mode decides whether it replaces the entry, and the
// source is never added beside it. Paths are compared as the panel shows them, so "x/a",
// "/x/a" and "./x/a" are one path. Of a path the archive holds more than once (appended to by
// another program, or in two spellings), the last copy is the entry, the one every reader
// extracts; the earlier copies go, so that the path is stored once.
// A source of another kind than what is stored at its path (a file where a folder was, or the
// other way round) is a new item. In the modes that add new files it takes the path whatever
// the times say: a file drops the folder and everything stored below it, a folder drops the
// file, and the source is written, so that the archive never holds a file and a folder of one
// path. Refresh and synchronize add nothing, so there the path keeps what it holds, with all
// below it. A source written below a path stored as a file drops that file too.
// A link stored as a link is judged by the link itself, not by what it points to.
void FileArchive::markEntriesMetBySources(CompressOptions &options)
{
    const int entryCount = m_archiveItems.size();
    QHash<QString, QVector<int>> positionsOf;
    for (int i = 0; i < entryCount; ++i)
        positionsOf[matchedPath(m_archiveItems.at(i).path)].append(i);

    const int sourceCount = options.filesToAdd.size();
    QVector<QString> keys(sourceCount);
    QVector<bool> isFolder(sourceCount);
    QSet<QString> fileKeys;
    for (int i = 0; i < sourceCount; ++i) {
        const QString &file = options.filesToAdd.at(i);
        keys[i] = matchedPath(inArchivePathOfFile(options, file));
        isFolder[i] = !isStoredLink(file) && QFileInfo(file).isDir();
        if (!isFolder.at(i))
            fileKeys.insert(keys.at(i));
    }
    const QHash<QString, QVector<int>> belowFile = entriesBelow(m_archiveItems, fileKeys);

    const bool dosTimes = isQzExtension(options.archivePath) || m_formatInfo.format == 6;
    const bool addsNewFiles = options.updateMethod != UM_Refresh && options.updateMethod != UM_Synchronize;
    QVector<bool> dropped(entryCount, false);
    QHash<QString, bool> addedSourceOf; // whether the first source of a path is a file to add
    QStringList toAdd;
    for (int i = 0; i < sourceCount; ++i) {
        const QString &file = options.filesToAdd.at(i);
        const QString &key = keys.at(i);
        const auto earlier = addedSourceOf.constFind(key);
        if (earlier != addedSourceOf.constEnd()) {
            // Of two sources of one path, the first names the entry.
            if (earlier.value())
                toAdd << file;
            continue;
        }
        // The last stored copy of the source's kind is the entry; what else is at the path goes.
        // (A source with no path of its own meets no entry, not a stored root.)
        int entry = -1;
        QVector<int> otherKind; // what the source takes the path from
        for (const int position : key.isEmpty() ? QVector<int>() : positionsOf.value(key)) {
            const bool sameKind = m_archiveItems.at(position).isDir == isFolder.at(i);
            if (sameKind && entry >= 0)
                dropped[entry] = true;
            if (sameKind)
                entry = position;
            else
                otherKind.append(position);
        }
        if (!isFolder.at(i))
            otherKind += belowFile.value(key);

        bool written = false;
        if (entry >= 0) {
            ArchiveItemInfo &item = m_archiveItems[entry];
            item.replace = options.updateMethod == UM_AddAndReplace
                           || isNewerThanEntry(file, isStoredLink(file), item.modified, dosTimes ? 1 : 0);
            item.diskPath = file;
            written = item.replace;
        } else {
            written = addsNewFiles;
            if (written)
                toAdd << file;
        }
        if (entry >= 0 || written)
            for (const int position : qAsConst(otherKind))
                dropped[position] = true;
        addedSourceOf.insert(key, entry < 0 && written);
        if (written)
            dropFilesAbove(key, m_archiveItems, positionsOf, dropped);
    }
    options.filesToAdd.swap(toAdd);
    if (!dropped.contains(true))
        return;
    QList<ArchiveItemInfo> kept;
    kept.reserve(entryCount);
    for (int i = 0; i < entryCount; ++i)
        if (!dropped.at(i))
            kept.append(m_archiveItems.at(i));
    m_archiveItems.swap(kept);
}

// The entries chosen by path are found in the archive as it is now, whatever listing they were
// chosen in. One that is no longer there stops the job: deleting the rest would pass it off as
// done.
bool FileArchive::choosePathsToDelete(CompressOptions &options)
{
    if (options.pathsToDelete.isEmpty())
        return true;
    QStringList gone;
    const QList<quint32> chosen = entryselection::entriesAtOrBelow(m_archiveItems, options.pathsToDelete, &gone);
    for (const QString &path : qAsConst(gone))
        ReportError(LS_EntryGone, {path});
    if (!gone.isEmpty())
        return false;
    for (const quint32 index : chosen)
        options.itemsToDelete.append(qint32(index));
    return true;
}

// The entries the listing left out go into the new archive as they are, in their place among the
// others, unless the job names them for deletion.
void FileArchive::keepUnlistedEntries(const CompressOptions &options)
{
    if (m_unlistedIndexes.isEmpty())
        return;
    const QSet<qint32> doomed(options.itemsToDelete.begin(), options.itemsToDelete.end());
    QList<ArchiveItemInfo> merged;
    merged.reserve(m_archiveItems.size() + m_unlistedIndexes.size());
    auto unlisted = m_unlistedIndexes.cbegin();
    const auto takeUnlistedBefore = [&](qint64 limit) {
        for (; unlisted != m_unlistedIndexes.cend() && qint64(*unlisted) < limit; ++unlisted) {
            if (doomed.contains(qint32(*unlisted)))
                continue;
            ArchiveItemInfo kept;
            kept.index = *unlisted;
            merged.append(kept);
        }
    };
    for (const ArchiveItemInfo &item : qAsConst(m_archiveItems)) {
        takeUnlistedBefore(item.index);
        merged.append(item);
    }
    takeUnlistedBefore(std::numeric_limits<qint64>::max());
    m_archiveItems.swap(merged);
    m_unlistedIndexes.clear();
}

// The item to rename is named by its path, which holds whatever changed in the archive since
// the user chose it (and names a folder that the archive holds only through the paths of its
// contents), or else by its archive index. It and everything below it take the new last
// component; a sibling whose name merely begins with the same text keeps its path. Paths are
// compared in the shown form, so a folder stored both as "/x" and as "x" is renamed whole; each
// entry keeps its own leading "/" as the archive stored it. A rename that meets no entry is
// refused rather than passed off as done.
bool FileArchive::markRenamedItems(const CompressOptions &options)
{
    const bool byIndex = options.pathToRename.isEmpty();
    if (byIndex && options.itemToRename == -1)
        return true;
    QString oldPath;
    if (byIndex) {
        for (const ArchiveItemInfo &item : qAsConst(m_archiveItems))
            if (item.index == options.itemToRename)
                oldPath = entryselection::shownPath(item.path);
    } else {
        oldPath = entryselection::shownPath(options.pathToRename);
    }
    while (oldPath.endsWith(QLatin1Char('/')))
        oldPath.chop(1);
    if (oldPath.isEmpty()) {
        const QString named = options.pathToRename.isEmpty() ? QString::number(options.itemToRename)
                                                             : options.pathToRename;
        ReportError(LS_NoItemToRename, {named});
        return false;
    }
    if (options.newName.isEmpty()) {
        ReportError(LS_CannotRenameFile, {oldPath, options.newName});
        return false;
    }
    QStringList parts = oldPath.split(QLatin1Char('/'));
    parts.last() = options.newName;
    const QString newPath = parts.join(QLatin1Char('/'));
    int renamed = 0;
    for (ArchiveItemInfo &item : m_archiveItems) {
        const int offset = entryselection::shownOffset(item.path);
        if (!entryselection::isAtOrBelow(item.path.mid(offset), oldPath))
            continue;
        item.newName = item.path.left(offset) + newPath + item.path.mid(offset + oldPath.size());
        ++renamed;
    }
    if (renamed == 0) {
        ReportError(LS_NoItemToRename, {oldPath});
        return false;
    }
    return true;
}

// Takes the name the write goes to before the writer opens it: the first temporary name this job
// could create, for a change of an existing archive (the writer then writes only into a file it
// made), or the archive for a new one (volumes are each created where nothing is by the output
// stream). A name that cannot be created here for another reason is left to the access question
// of the stream.
bool FileArchive::reserveOutputFile(const CompressOptions &options)
{
    if (CSettings::isElevated())
        return true;
    const bool newArchive = m_claim.path() == options.archivePath && !m_claim.archiveExisted();
    if (m_archiveFileName != options.archivePath) {
        const QString temporary = createFreeRenameFile(options.archivePath, TemporaryPattern);
        if (!temporary.isEmpty()) {
            m_archiveFileName = temporary;
            m_writtenFiles << temporary;
            unfinishedfiles::add(this, temporary);
            return true;
        }
        // A new archive whose temporary cannot be made is tried under its own name: the
        // question and the message then name the file the user chose.
        if (!newArchive)
            return true;
        m_archiveFileName = options.archivePath;
    }
    // Volumes are each created where nothing is by the output stream itself.
    if (options.volumeSize > 0)
        return true;
    switch (createExclusively(m_archiveFileName)) {
    case Reserved::Created:
        m_writtenFiles << m_archiveFileName;
        return true;
    case Reserved::Taken:
        if (newArchive)
            ReportError(LS_ArchiveChangedByOther, {m_archiveFileName});
        else
            ReportError(LS_CannotCreateFile, {m_archiveFileName});
        return false;
    case Reserved::Failed:
        return true;
    }
    return true;
}

// Repeats the attempt while the user answers the access question with retry or as
// administrator; false once the user skipped or cancelled. A remembered "as administrator for
// all" retries once in the elevated mode before the question is asked again.
bool FileArchive::attemptWithAccessQuestion(const std::function<bool()> &attempt, const QString &asked)
{
    bool done = false;
    bool elevatedRetry = false;
    for (;;) {
        if (attempt()) {
            done = true;
            break;
        }
        if (UserActions::m_actions[UA_Skip].isForAll())
            break;
        if (UserActions::m_actions[UA_AsAdministrator].isForAll() && !elevatedRetry) {
            CSettings::setElevated(true);
            elevatedRetry = true;
            continue;
        }
        elevatedRetry = false;
        UserActions::resetAfterSingleAction();
        accessHandler(asked);
        if (UserActions::m_actions[UA_Cancel].selected || UserActions::m_actions[UA_Skip].selected)
            break;
        if (UserActions::m_actions[UA_AsAdministrator].selected)
            CSettings::setElevated(true);
    }
    UserActions::resetSkip();
    return done;
}

CMyComPtr<OutStream> FileArchive::createOutputFileStream(qint64 volumeSize)
{
    CMyComPtr<OutStream> stream(new OutStream(this, m_archiveFileName, true, volumeSize));
    stream->gatherWrites();
    if (attemptWithAccessQuestion([&stream] { return stream->canBeOpened(); }, m_archiveFileName))
        return stream;
    return CMyComPtr<OutStream>();
}

bool FileArchive::renameFile(const QString &from, const QString &to)
{
    return attemptWithAccessQuestion([&] { return renameFileGeneric(from, to); }, to);
}

// One rename puts the new archive over the old one, so that at every moment the archive's name
// holds the old archive or the new one, whole. Any failure of the rename, or a cancel before it,
// keeps the old archive, removes the new one and fails the job. So does an archive that another
// program changed (or created) after this job read it: its work would be lost under the new
// archive. Once the run is settled no question is asked: nothing could end a wait for the answer.
bool FileArchive::renameTempFileToTheOriginalName(CompressOptions &options)
{
    const QString temporary = m_archiveFileName;
    const QString archive = options.archivePath;
    // Written under its own name, the archive is in place already.
    if (temporary == archive || !itemExists(temporary)) {
        settleRun();
        return true;
    }
    const auto keepOldArchive = [&](LangStringID id, const QStringList &args) {
        if (id != LS_Empty)
            ReportError(id, args);
        if (itemExists(temporary))
            deleteFileGeneric(temporary, false);
        m_writtenFiles.removeAll(temporary);
        m_archiveFileName = archive;
        return false;
    };
    const bool claimed = m_claim.path() == archive;
    const bool replaces = !claimed || m_claim.archiveExisted();

    // The temporary archive was made open to its owner alone. Before it takes its name it takes
    // the old archive's rights, so that an update neither opens up a private archive nor shuts
    // out those it was shared with; a new archive gets the rights any new file gets there.
    // Where the old archive's owner, group, mode or ACL cannot be given (another user's update,
    // a file system that refuses the ACL), the new archive is written into the old file instead.
    bool inPlace = false;
    if (replaces)
        inPlace = !copyAccessRights(archive, temporary) && itemExists(archive);
    else
        giveNewFileRights(temporary);
    syncPath(temporary, O_RDONLY);
    // Until the swap a cancel still keeps the old archive; after it the job is done.
    if (isCanceled())
        return keepOldArchive(LS_Empty, {});
    if (claimed && !m_claim.unchanged())
        return keepOldArchive(LS_ArchiveChangedByOther, {archive});

    // From here the swap is no longer stopped by a signal, unless one already ends the run.
    if (!settleRun())
        return keepOldArchive(LS_Empty, {});
    if (inPlace)
        return writeTempFileOverTheOriginal(temporary, archive);

    int error = 0;
    const auto moveOver = [&] {
        if (replaces ? renameOver(temporary, archive) : renameWithoutReplacing(temporary, archive))
            return true;
        error = errno;
        return false;
    };
    bool moved = moveOver();
    if (!moved && error == EEXIST && !replaces)
        return keepOldArchive(LS_ArchiveChangedByOther, {archive});
    // A settled command-line run holds termination signals off, so it must not wait on a
    // question; a job of the main window holds nothing off and may still ask.
    if (!moved && (error == EACCES || error == EPERM || error == EROFS) && WindowServices::isMainDialogUsed())
        moved = attemptWithAccessQuestion(moveOver, archive);
    if (!moved)
        return keepOldArchive(LS_CannotRenameFileBecause, {temporary, archive, failureReasonText(error)});
    m_archiveFileName = archive;
    m_writtenFiles.removeAll(temporary);
    unfinishedfiles::forget(this);
    syncPath(QFileInfo(archive).absolutePath(), O_RDONLY | O_DIRECTORY);
    return true;
}

// The old file keeps its inode, and so its owner, group, mode, ACL and all else of it; only its
// contents change. Room for the new contents is made sure of first: without it the old archive
// stays as it was and the temporary archive goes. Once the old contents began to change, the
// temporary archive is the only whole copy of the new archive: nothing removes it but this
// function, once the old file holds the same.
bool FileArchive::writeTempFileOverTheOriginal(const QString &temporary, const QString &archive)
{
    m_writtenFiles.removeAll(temporary);
    unfinishedfiles::forget(this);
    m_archiveFileName = archive;
    int error = 0;
    switch (writeContentsOver(temporary, archive, error)) {
    case WriteOver::Done:
        break;
    case WriteOver::Untouched:
        ReportError(LS_CannotWriteFileBecause, {archive, failureReasonText(error)});
        deleteFileGeneric(temporary, false);
        return false;
    case WriteOver::Damaged:
        ReportError(LS_NewArchiveNotWrittenOver, {archive, failureReasonText(error), temporary});
        return false;
    }
    // The temporary archive is a file of this job's own making: one unlink removes it, and says
    // why it cannot.
    errno = 0;
    const bool removed = CSettings::isElevated() ? deleteFileGeneric(temporary, false)
                                                 : ::unlink(QFile::encodeName(temporary).constData()) == 0;
    if (!removed)
        ReportError(LS_UpdatedTemporaryKept, {archive, temporary, failureReasonText(errno != 0 ? errno : EIO)});
    return true;
}

void FileArchive::removeFailedOutput()
{
    StreamBase::waitForFlushFinished();
    StreamBase::takeFailedCloses(this);
    for (const QString &file : qAsConst(m_writtenFiles))
        if (itemExists(file))
            deleteFileGeneric(file, false);
    m_writtenFiles.clear();
}
