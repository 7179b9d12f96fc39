#include "archive/qzupdate.h"

#include "BuiltInZipApi/qzarchive.h"
#include "BuiltInZipApi/qzformat.h"
#include "BuiltInZipApi/qzworkareas.h"
#include "BuiltInZipApi/qzwriter.h"
#include "BuiltInZipApi/zip.h"
#include "archive/ArchiveErrors.h"
#include "archive/filearchive.h"
#include "core/bytenames.h"
#include "core/FileUtils.h"
#include "core/unfinishedfiles.h"
#include "core/utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace qz;

namespace {

constexpr int kUpdateLevel = 6;
constexpr size_t kDiskReadPiece = 1000000;
const QString kTemporaryPattern = QStringLiteral("_tmp%1");

void report(FileArchive *worker, LangStringID id, const QStringList &args)
{
    if (worker)
        worker->ReportError(id, args);
}

bool cancelled(FileArchive *worker)
{
    return worker && worker->isCanceled();
}

// Tells the user what stopped a writer, naming a temporary file by the archive it was to become.
void reportWriteFault(FileArchive *worker, const zip_t *zip)
{
    const auto shown = [zip](const QString &path) {
        return !zip->finalPath.isEmpty() && path == zip->basePath ? zip->finalPath : path;
    };
    switch (zip->writeFault) {
    case QzWriteFault::CannotCreate: report(worker, LS_CannotCreateFile, {shown(zip->faultPath)}); break;
    case QzWriteFault::TooManyVolumes: report(worker, LS_TooManyVolumes, {shown(zip->basePath)}); break;
    case QzWriteFault::CannotWrite:
        if (zip->faultError != 0)
            report(worker, LS_CannotWriteFileBecause, {shown(zip->faultPath), failureReasonText(zip->faultError)});
        else
            report(worker, LS_CannotWriteFile, {shown(zip->faultPath)});
        break;
    case QzWriteFault::None: report(worker, LS_CannotWriteFile, {shown(zip->basePath)}); break;
    }
}

// Refuses what the format cannot hold before anything of the entry is written.
bool roomForEntry(zip_t *zip, const QString &what, uint64_t nameBytes, FileArchive *worker)
{
    switch (qzRoomForEntry(zip, nameBytes)) {
    case QzRoom::Enough: return true;
    case QzRoom::TooManyEntries: report(worker, LS_TooManyEntries, {what}); return false;
    case QzRoom::Beyond4GiB: report(worker, LS_EntryBeyond4GiB, {what}); return false;
    }
    return false;
}

void showProgress(FileArchive *worker, const QString &file, uint64_t completed, uint64_t packed)
{
    if (!worker || !worker->m_progress)
        return;
    ArchiveProgress *progress = worker->m_progress;
    progress->operation = AO_Compressing;
    progress->completed = completed;
    progress->currentFile = file;
    progress->packed = packed;
}

// False when the job is to stop: cancelled, or cancelled while paused.
bool goOn(FileArchive *worker)
{
    return !worker || (worker->pauseIfNeeded() && !worker->isCanceled());
}

// Taken from the file system itself: the toolkit's date-times overflow for times far beyond
// what any archive holds (tmpfs keeps them).
time_t modificationSeconds(int fd, const QString &path)
{
    struct stat status;
    const bool known = fd >= 0 ? ::fstat(fd, &status) == 0 : ::stat(QFile::encodeName(path).constData(), &status) == 0;
    return known ? status.st_mtim.tv_sec : 0;
}

// Feeds a disk file into the entry being written, in pieces of 1,000,000 bytes.
bool copyFileIntoEntry(zip_t *zip, int fd, const QString &filePath, FileArchive *worker)
{
    static thread_local std::unique_ptr<uint8_t[]> buffer(new uint8_t[kDiskReadPiece]);
    for (;;) {
        if (cancelled(worker))
            return false;
        const ssize_t got = ::read(fd, buffer.get(), kDiskReadPiece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            report(worker, LS_CannotReadFile, {filePath});
            return false;
        }
        if (got == 0)
            return true;
        if (zip_entry_write(zip, buffer.get(), size_t(got)) != 0) {
            reportWriteFault(worker, zip);
            return false;
        }
        uint64_t completed;
        {
            qzwork::Guarded<uint64_t> total = qzwork::totalSizeProcessed();
            *total += uint64_t(got);
            completed = *total;
        }
        showProgress(worker, filePath, completed, zip_getArchiveSize(zip));
        if (!goOn(worker))
            return false;
    }
}

// What an update does to the entries it keeps, worked out before anything is written.
struct UpdatePlan
{
    bool movesProtected = false; // a protected deflated entry lands at another offset
    bool keepsProtected = false; // a kept entry carries the password flag
    int probeIndex = -1;         // the protected deflated file to try a password on
};

bool isKeptRecord(const uint8_t *record, const ArchiveItemInfo &item)
{
    return record && !item.replace && !(read16(record + CentralFlags) & kFlagEncrypted);
}

bool isScrambledRecord(const uint8_t *record)
{
    return read16(record + CentralPasswordFlag) != 0 && read16(record + CentralMethod) == kMethodDeflate
           && read64(record + CentralCompSize) > 0;
}

// A password is tried on a protected file, a folder's data is never read back. An empty file
// serves as well: its scrambled Deflate stream must still inflate to nothing.
bool canProbePassword(zip_t *source, uint32_t index, const uint8_t *record)
{
    if (!isScrambledRecord(record))
        return false;
    return zip_entry_openbyindex(source, int(index)) == 0 && zip_entry_isdir(source) == 0;
}

// The probe is the smallest protected file with data, or an empty one where none has data.
bool isBetterProbe(const uint8_t *record, const uint8_t *probe)
{
    if (!probe)
        return true;
    const bool hasData = read64(record + CentralUncompSize) > 0;
    const bool probeHasData = read64(probe + CentralUncompSize) > 0;
    if (hasData != probeHasData)
        return hasData;
    return read64(record + CentralCompSize) < read64(probe + CentralCompSize);
}

bool planUpdate(zip_t *source, const QList<ArchiveItemInfo> &items, UpdatePlan &plan)
{
    for (uint32_t index = 0; index < source->archive.m_total_files; ++index) {
        const uint8_t *record = qzCentralRecord(&source->archive, index);
        const uint8_t *probe = plan.probeIndex < 0 ? nullptr : qzCentralRecord(&source->archive, uint32_t(plan.probeIndex));
        if (canProbePassword(source, index, record) && isBetterProbe(record, probe))
            plan.probeIndex = int(index);
    }
    uint64_t newOffset = 0;
    for (const ArchiveItemInfo &item : items) {
        const uint8_t *record = qzCentralRecord(&source->archive, item.index);
        if (!item.replace && !record)
            return false;
        if (!isKeptRecord(record, item))
            continue;
        uint64_t oldOffset = 0, span = 0;
        if (!qzLocalEntrySpan(source, item.index, oldOffset, span))
            return false;
        plan.keepsProtected = plan.keepsProtected || read16(record + CentralPasswordFlag) != 0;
        plan.movesProtected = plan.movesProtected || (isScrambledRecord(record) && oldOffset != newOffset);
        newOffset += span;
    }
    return true;
}

QzSinkResult discard(void *, uint64_t, const uint8_t *, size_t)
{
    return QzSinkResult::Continue;
}

// True when the entry inflates with the password to data of the right size and CRC.
bool passwordOpens(const QString &archivePath, int index, const QString &password)
{
    QString path = archivePath;
    zip_t *zip = zip_open(path, 0, 'r', -1, QString());
    if (!zip)
        return false;
    zip_set_password(zip, password);
    const bool opens = qzExtractToSink(zip, uint32_t(index), discard, nullptr);
    zip_close(zip);
    return opens;
}

// The password of a protected archive: the job's, else the worker's (from its cache or a
// prompt), tried on one protected entry until one opens it. False, with the archive left as
// it is, when none does or the user refuses to give one.
bool verifiedPassword(const QString &archivePath, int probeIndex, const QString &given, FileArchive *worker,
                      QString &password)
{
    QString candidate = given;
    for (int attempt = 0; attempt <= FileArchive::MaxPasswordRestarts; ++attempt) {
        if (candidate.isEmpty() && worker) {
            bool refused = false;
            worker->getPass(candidate, refused);
            if (refused)
                return false;
        }
        if (candidate.isEmpty())
            break;
        if (probeIndex < 0 || passwordOpens(archivePath, probeIndex, candidate)) {
            password = candidate;
            return true;
        }
        if (worker)
            worker->setWrongPassword(true);
        candidate.clear();
    }
    report(worker, LS_WrongPassword, {archivePath});
    return false;
}

struct CopyJob
{
    FileArchive *worker;
    zip_t *destination;
    QString archivePath;
};

bool copyProgress(void *opaque, uint64_t)
{
    auto job = static_cast<CopyJob *>(opaque);
    uint64_t completed = *qzwork::totalSizeProcessed();
    showProgress(job->worker, job->archivePath, completed, zip_getArchiveSize(job->destination));
    return goOn(job->worker);
}

// Copies one kept entry, refusing with a message what the format cannot hold.
bool copyEntry(zip_t *destination, zip_t *source, const uint8_t *record, const ArchiveItemInfo &item,
               const QzRawCopy &how, FileArchive *worker, const QString &archivePath)
{
    const QString shownName = item.newName.isEmpty() ? item.path : item.newName;
    const bool addsSlash = item.isDir && !item.newName.endsWith(QLatin1Char('/'));
    if (item.newName.toUcs4().size() + (addsSlash ? 1 : 0) > kQzMaxWrittenNameChars) {
        report(worker, LS_NameTooLong, {shownName});
        return false;
    }
    const uint64_t nameBytes = item.newName.isEmpty() ? read16(record + CentralNameLength)
                                                      : 4 * uint64_t(item.newName.toUcs4().size() + (addsSlash ? 2 : 1));
    uint64_t localOffset = 0, span = 0;
    if (!qzLocalEntrySpan(source, item.index, localOffset, span)) {
        report(worker, LS_CannotReadFile, {archivePath});
        return false;
    }
    if (!roomForEntry(destination, shownName, nameBytes, worker))
        return false;
    if (destination->archive.m_archive_size + span >= 0x100000000ULL) {
        report(worker, LS_EntryBeyond4GiB, {shownName});
        return false;
    }
    if (mz_zip_writer_add_from_zip_reader(destination, source, item.index, item.newName, item.isDir, how))
        return true;
    if (!cancelled(worker)) {
        if (destination->writeFault != QzWriteFault::None)
            reportWriteFault(worker, destination);
        else
            report(worker, LS_CannotReadFile, {archivePath});
    }
    return false;
}

// Finishes a writer whose entries are all in, or removes everything it wrote; then lets it go.
// True when the archive is complete on disk.
bool endWriter(zip_t *zip, bool complete, FileArchive *worker)
{
    if (complete && !mz_zip_writer_finalize_archive(zip)) {
        reportWriteFault(worker, zip);
        complete = false;
    }
    if (!complete)
        qzDiscardWrittenFiles(zip);
    zip_close(zip);
    return complete;
}

// A new archive under the first free temporary name beside the archive, made by this writer: a
// name another job or program has taken is passed over, never opened.
zip_t *createTemporaryArchive(const QString &archivePath, int level, const QString &password, FileArchive *worker,
                              QString &temporaryPath)
{
    temporaryPath = createFreeRenameFile(archivePath, kTemporaryPattern);
    if (worker && !temporaryPath.isEmpty())
        unfinishedfiles::add(worker, temporaryPath);
    zip_t *zip = temporaryPath.isEmpty() ? nullptr : zip_open_created(temporaryPath, level, password);
    if (zip)
        zip->finalPath = archivePath;
    else
        report(worker, LS_CannotCreateFile,
               {temporaryPath.isEmpty() ? getTemporaryFileName(archivePath, kTemporaryPattern) : temporaryPath});
    return zip;
}

} // namespace

bool qzEntryNameOf(const QString &filePath, const QString &baseFolder, const QString &folderInArchive,
                   bool isFolder, QString &name)
{
    const QString path = QDir::cleanPath(filePath);
    const QString base = baseFolder.isEmpty() ? QStringLiteral("/") : QDir::cleanPath(baseFolder);
    QString relative;
    if (base == QLatin1String("/")) {
        if (path.startsWith(QLatin1Char('/')))
            relative = path.mid(1);
    } else if (path.startsWith(base + QLatin1Char('/'))) {
        relative = path.mid(base.size() + 1);
    }
    if (relative.isEmpty())
        return false;
    QString folder = QDir::cleanPath(folderInArchive);
    while (folder.startsWith(QLatin1Char('/')))
        folder.remove(0, 1);
    if (folder == QLatin1String("."))
        folder.clear();
    // the folder inside the archive is a name out of the archive already
    relative = archiveNameOfDiskName(relative);
    name = folder.isEmpty() ? relative : folder + QLatin1Char('/') + relative;
    if (isFolder)
        name += QLatin1Char('/');
    return true;
}

bool writeFileToZipArchive(zip_t *zip, const QString &filePath, const QString &baseFolder,
                           const QString &folderInArchive, FileArchive *worker)
{
    const QFileInfo info(filePath);
    const bool isFolder = info.isDir();
    QString name;
    if (!qzEntryNameOf(filePath, baseFolder, folderInArchive, isFolder, name)) {
        report(worker, LS_OutsideBaseFolder, {filePath, baseFolder});
        return false;
    }
    const std::wstring wideName = qzNameCodePoints(name);
    if (wideName.size() > size_t(kQzMaxWrittenNameChars)) {
        report(worker, LS_NameTooLong, {filePath});
        return false;
    }
    if (!roomForEntry(zip, filePath, 4 * (wideName.size() + 1), worker))
        return false;
    // A file found in a source folder and replaced by a link since is not what was listed.
    const bool listed = worker && !worker->isNamedSource(filePath);
    if (listed && info.isSymLink()) {
        report(worker, LS_CannotOpenFile, {filePath});
        return false;
    }
    int fd = -1;
    if (!isFolder) {
        errno = 0;
        fd = qzOpenArchiveFile(filePath, listed ? QzOpen::ReadingListed : QzOpen::Reading);
        if (fd < 0) {
            if (worker)
                worker->ReportSourceNotOpened(filePath, errno);
            return false;
        }
    }
    // a moment the DOS fields cannot hold is stored as the nearest they can
    const time_t modified = std::max<time_t>(1, modificationSeconds(fd, filePath));
    bool added = zip_entry_open_last_access(zip, wideName.c_str(), modified) == 0;
    if (!added)
        reportWriteFault(worker, zip);
    if (added && fd >= 0)
        added = copyFileIntoEntry(zip, fd, filePath, worker);
    if (fd >= 0)
        ::close(fd);
    if (added && zip_entry_close(zip) != 0) {
        reportWriteFault(worker, zip);
        added = false;
    }
    return added;
}

bool zip_addFilesFromDisk(QString &archivePath, CompressOptions &options, FileArchive *worker, QzAddTarget target)
{
    if (worker && worker->m_progress) {
        worker->m_progress->operation = AO_Compressing;
        worker->m_progress->total = options.totalSizeToUpdate();
    }
    const int64_t volumeSize = options.volumeSize > 0 ? options.volumeSize : -1;
    zip_t *zip = nullptr;
    switch (target) {
    case QzAddTarget::WrittenArchive:
        zip = zip_open(archivePath, kUpdateLevel, 'a', -1, options.password);
        if (!zip)
            report(worker, LS_CannotOpenFile, {archivePath});
        else
            zip->finalPath = options.archivePath;
        break;
    case QzAddTarget::NewTemporary: {
        const QString archive = archivePath;
        zip = createTemporaryArchive(archive, kUpdateLevel, options.password, worker, archivePath);
        break;
    }
    case QzAddTarget::NewArchive: {
        QString path = archivePath;
        zip = zip_open(path, kUpdateLevel, 'w', volumeSize, options.password);
        const QString first = volumeSize > 0 ? qzVolumeName(archivePath, 0) : archivePath;
        // the archive was missing when the job began: whoever has made it since got there first
        if (!zip && itemExists(first))
            report(worker, LS_ArchiveChangedByOther, {archivePath});
        else if (!zip)
            report(worker, LS_CannotCreateFile, {first});
        break;
    }
    }
    if (!zip)
        return false;
    bool added = true;
    for (const QString &file : qAsConst(options.filesToAdd)) {
        added = writeFileToZipArchive(zip, file, options.baseDirectory, options.inArchiveDirectory, worker);
        if (!added)
            break;
    }
    return endWriter(zip, added, worker);
}

QString zip_copyItemsThatDidntChange(const QString &archivePath, const QList<ArchiveItemInfo> &items,
                                     FileArchive *worker, const QString &rekeyPassword)
{
    if (!QFileInfo::exists(archivePath))
        return archivePath;
    QString sourcePath = archivePath;
    zip_t *source = zip_open(sourcePath, 0, 'r', -1, QString());
    if (!source) {
        report(worker, LS_CannotOpenFile, {archivePath});
        return QString();
    }
    QString temporaryPath;
    zip_t *destination = createTemporaryArchive(archivePath, 0, QString(), worker, temporaryPath);
    if (!destination) {
        zip_close(source);
        return QString();
    }
    CopyJob job {worker, destination, archivePath};
    QzRawCopy how;
    how.rekey = qzScrambleKey(rekeyPassword);
    how.progress = copyProgress;
    how.opaque = &job;
    bool copied = true;
    for (const ArchiveItemInfo &item : items) {
        const uint8_t *record = item.replace ? nullptr : qzCentralRecord(&source->archive, item.index);
        if (!item.replace && !record) {
            report(worker, LS_CannotReadFile, {archivePath});
            copied = false;
        } else if (isKeptRecord(record, item)) {
            copied = copyEntry(destination, source, record, item, how, worker, archivePath);
        }
        if (!copied)
            break;
    }
    zip_close(source);
    return endWriter(destination, copied, worker) ? temporaryPath : QString();
}

bool zip_updateArchive(CompressOptions &options, const QList<ArchiveItemInfo> &items, FileArchive *worker,
                       QString *writtenPath, bool newArchiveAside)
{
    if (writtenPath)
        writtenPath->clear();
    *qzwork::totalSizeProcessed() = 0;
    const QString archivePath = options.archivePath;
    const bool exists = QFileInfo::exists(archivePath);
    const bool split = options.volumeSize > 0;
    // an existing archive is written anew as one file; volumes are for new archives only
    if (exists && (split || isMultiVolumeArchive(archivePath))) {
        report(worker, LS_CannotAddToMultiVolume, {archivePath});
        return false;
    }
    if (!exists && split && QFileInfo::exists(qzVolumeName(archivePath, 0))) {
        report(worker, LS_CannotAddToMultiVolume, {qzVolumeName(archivePath, 0)});
        return false;
    }
    QStringList replacements;
    for (const ArchiveItemInfo &item : items)
        if (item.replace)
            replacements << item.diskPath;

    QString temporaryPath = archivePath;
    if (exists) {
        QString sourcePath = archivePath;
        zip_t *source = zip_open(sourcePath, 0, 'r', -1, QString());
        UpdatePlan plan;
        const bool planned = source && planUpdate(source, items, plan);
        zip_close(source);
        if (!planned) {
            report(worker, LS_CannotOpenFile, {archivePath});
            return false;
        }
        // moved protected data must be scrambled again for its new place, and new entries of a
        // protected archive get its password: both need the password, proven on an entry
        const bool adds = !options.filesToAdd.isEmpty() || !replacements.isEmpty();
        QString password = options.password;
        if ((plan.movesProtected || (plan.keepsProtected && adds))
            && !verifiedPassword(archivePath, plan.probeIndex, options.password, worker, password))
            return false;
        options.password = password;
        temporaryPath = zip_copyItemsThatDidntChange(archivePath, items, worker,
                                                     plan.movesProtected ? password : QString());
        if (temporaryPath.isEmpty())
            return false;
    }
    options.filesToAdd << replacements;
    const QzAddTarget target = exists ? QzAddTarget::WrittenArchive
                                      : newArchiveAside && !split ? QzAddTarget::NewTemporary : QzAddTarget::NewArchive;
    if ((exists && options.filesToAdd.isEmpty()) || zip_addFilesFromDisk(temporaryPath, options, worker, target)) {
        if (writtenPath)
            *writtenPath = temporaryPath;
        return true;
    }
    if (exists)
        QFile::remove(temporaryPath);
    return false;
}
