// Extracting an archive through the codec plug-in: in one run, or in two for a compressed tar
// (the outer stream first, then the tar inside it).

#include "archive/filearchive.h"

#include "archive/ArchiveErrors.h"
#include "archive/EntrySelection.h"
#include "archive/ExtractCallback.h"
#include "archive/ItemProperty.h"
#include "archive/zipapi.h"
#include "core/bytenames.h"
#include "core/utils.h"
#include "fileops/UserActions.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace {

constexpr quint32 kAllItems = 0xFFFFFFFF;
constexpr int kLastVolumeCounted = 998;
// Entries left out below a file named one by one; the rest are counted in one message.
constexpr int kBlockedEntriesShown = 5;

bool endsWithCompressedTar(const QString &path)
{
    static const char *const endings[] = {".tar.xz", ".tar.gz", ".tar.bz2",
                                          ".tar.xz.001", ".tar.gz.001", ".tar.bz2.001"};
    for (const char *ending : endings)
        if (path.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    return false;
}

// The item indexes as the plug-in wants them: ascending, each once, and each naming an item
// of the archive, since the plug-in does not check. Indexes of no item (from a listing of the
// archive as it was before it changed) go to missing.
std::vector<quint32> sortedIndexes(const QList<int32_t> &indexes, quint32 itemCount, QList<int32_t> &missing)
{
    std::vector<quint32> sorted;
    sorted.reserve(size_t(indexes.size()));
    for (int32_t index : indexes) {
        if (index >= 0 && quint32(index) < itemCount)
            sorted.push_back(quint32(index));
        else if (!missing.contains(index))
            missing.append(index);
    }
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

// The item is a symbolic link: it names its target apart, or its Unix mode says so.
bool isLinkItem(IInArchive *archive, quint32 index)
{
    const ItemProperty target(archive, index, kpidSymLink);
    if (target.ok() && target.type() == VT_BSTR && target.value().bstrVal && *target.value().bstrVal)
        return true;
    const qint64 mode = itemUnixMode(archive, index);
    return mode >= 0 && (mode & S_IFMT) == S_IFLNK;
}

// The highest folder of the path that does not exist yet; empty when the path exists.
QString firstMissingFolder(const QString &path)
{
    QString missing;
    for (QString folder = QDir::cleanPath(QDir(path).absolutePath()); !QFileInfo::exists(folder);
         folder = QFileInfo(folder).path()) {
        missing = folder;
        if (QFileInfo(folder).path() == folder)
            break;
    }
    return missing;
}

// Removes the folders from the path up to the first missing one as long as they are empty.
void removeEmptyFolderChain(const QString &path, const QString &firstMissing)
{
    if (firstMissing.isEmpty())
        return;
    for (QString folder = QDir::cleanPath(QDir(path).absolutePath()); folder.startsWith(firstMissing);
         folder = QFileInfo(folder).path()) {
        if (!QDir().rmdir(folder) || folder == firstMissing)
            return;
    }
}

// What stands, not being a folder, where the target folder or one of the folders above it
// should be: the nearest existing item of the path. Empty when there is none.
QString nonFolderInPath(const QString &path)
{
    for (QString item = QDir::cleanPath(QDir(path).absolutePath());; item = QFileInfo(item).path()) {
        const QFileInfo info(item);
        if (info.exists())
            return info.isDir() ? QString() : item;
        if (info.path() == item)
            return QString();
    }
}

} // namespace

void FileArchive::extractArchive(ExtractOptions options)
{
    // Nothing can be written below a file: one word on it, not one about every item.
    QString target = options.targetDirectory;
    if (!options.targetSubfolder.isEmpty())
        target += QLatin1Char('/') + options.targetSubfolder;
    const QString blocking = nonFolderInPath(target);
    if (!blocking.isEmpty()) {
        ReportError(LS_TargetNotFolder, {blocking});
        setJobFailed();
        UserActions::reset();
        return;
    }
    const QString firstMissing = firstMissingFolder(options.targetDirectory);
    {
        QMutexLocker locker(&m_passwordLock);
        m_password = options.password;
    }
    do {
        m_wrongPassword = false;
        if (isQzExtension(options.archivePath))
            extractArchive_custom(options);
        else if (endsWithCompressedTar(options.archivePath))
            extract_Xz_Bzip2_GZip(options);
        else
            extractArchive_7zip(options, false);
    } while (retryAfterWrongPassword());
    // Given up after too many wrong passwords: the user learns why nothing was extracted.
    if (m_wrongPassword && !m_promptCancelled && !isCanceled())
        ReportError(LS_WrongPasswordGivenUp, {QFileInfo(options.archivePath).fileName()});
    // A cancelled job (the password prompt refused included) leaves no empty folder of its own
    // making behind.
    if (isCanceled() || m_promptCancelled)
        removeEmptyFoldersMade(options.targetDirectory, firstMissing);
    UserActions::reset();
}

void FileArchive::removeEmptyFoldersMade(const QString &target, const QString &firstMissing)
{
    QStringList made = m_foldersCreated.values();
    // The deepest first, so that a folder holding only empty folders goes as well.
    std::sort(made.begin(), made.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &folder : qAsConst(made))
        ::rmdir(fileSystemName(folder).constData());
    removeEmptyFolderChain(target, firstMissing);
}

bool FileArchive::extractArchive_7zip(ExtractOptions &options, bool)
{
    // Entries chosen by path, and the copies of a path stored twice, are looked up in the
    // listing of this very open.
    CMyComPtr<IInArchive> archive = openArchive_Internal(options.archivePath, true);
    if (!archive) {
        m_lastResult = 1;
        return false;
    }
    if (!followChosenEntries(options)) {
        archive->Close();
        m_lastResult = 1;
        return false;
    }
    options.itemIndexes = entryselection::withLastCopies(m_archiveItems, options.itemIndexes);
    CMyComPtr<ExtractCallback> callback(new ExtractCallback);
    callback->Init(archive, options, this);
    QSet<quint32> passedOver = entryselection::earlierCopies(m_archiveItems);
    // Names alone put every file in one folder: no entry lies below another's path there.
    if (options.pathMode != 1) {
        const auto isLink = [&](quint32 index) { return isLinkItem(archive, index); };
        passedOver.unite(leaveOutEntriesBlockedByFiles(options, isLink));
    }
    callback->passOver(passedOver);
    if (!m_innerArchivePath.isEmpty())
        callback->setSingleOutputFile(m_innerArchivePath);
    callback->planNames();

    HRESULT result = S_OK;
    if (options.itemIndexes.isEmpty()) {
        result = archive->Extract(nullptr, kAllItems, 0, callback);
    } else {
        quint32 itemCount = 0;
        if (archive->GetNumberOfItems(&itemCount) != S_OK)
            itemCount = 0;
        QList<int32_t> missing;
        const std::vector<quint32> indexes = sortedIndexes(options.itemIndexes, itemCount, missing);
        for (const int32_t index : qAsConst(missing))
            ReportError(LS_CannotExtractItem, {QString::number(index)});
        if (options.largePages)
            SetUseLargePages();
        if (!indexes.empty())
            result = archive->Extract(indexes.data(), quint32(indexes.size()), 0, callback);
    }
    m_lastResult = result;
    // What the handler found wrong while it opened or read the archive fails the job: what could
    // be read is written, but the archive did not come out whole.
    const QString problems = archiveErrorText(archive);
    if (!problems.isEmpty() && !isCanceled() && !m_wrongPassword && !m_promptCancelled)
        ReportError(LS_ArchiveHasErrors, {problems});
    archive->Close();
    // Only once every file is closed is the extraction done, and only then are times set.
    callback->finishExtraction(result);
    return m_lastResult == 0;
}

// The outer stream (gzip, bzip2 or xz) holds one tar. It is unpacked into a private folder the
// job makes inside the target folder, under a name of the job's choosing, so that nothing of
// the user's is read, asked about or replaced on the way; the tar is then extracted with the
// job's options, but whole, and the private folder goes.
void FileArchive::extract_Xz_Bzip2_GZip(ExtractOptions options)
{
    options.targetDirectory.replace(QLatin1Char('\\'), QLatin1Char('/'));
    SetTotal(getArchiveSize(options));

    ZipFormatInfo outerFormat{};
    if (!detectArchiveFormat(options.archivePath, &outerFormat) || !outerFormat.singleStream) {
        // Named like a compressed tar but no single stream: extracted as what it is.
        extractArchive_7zip(options, false);
        return;
    }

    const QString target = QDir(options.targetDirectory).absolutePath();
    QDir().mkpath(target);
    QTemporaryDir privateFolder(target + QStringLiteral("/.ambrelix-XXXXXX"));
    if (!privateFolder.isValid()) {
        ReportError(LS_CannotCreateFolder, {target});
        return;
    }

    ExtractOptions outer = options;
    outer.targetDirectory = privateFolder.path();
    outer.targetSubfolder.clear();
    outer.itemIndexes.clear();
    outer.itemPaths.clear();
    outer.inArchiveDirectory.clear();
    outer.removeDuplicatesRoot = false;
    m_innerArchivePath = privateFolder.path() + QStringLiteral("/inner.tar");
    const bool unpacked = extractArchive_7zip(outer, false);
    const QString innerArchive = m_innerArchivePath;
    m_innerArchivePath.clear();
    if (!unpacked || failed() || !QFileInfo(innerArchive).isFile())
        return;

    ExtractOptions inner = options;
    inner.archivePath = innerArchive;
    inner.itemIndexes.clear();
    inner.itemPaths.clear();
    inner.inArchiveDirectory.clear();
    extractArchive_7zip(inner, false);
}

bool FileArchive::followChosenEntries(ExtractOptions &options)
{
    if (options.itemPaths.isEmpty())
        return true;
    QStringList gone;
    const QList<qint32> found =
            entryselection::followMovedEntries(m_archiveItems, options.itemIndexes, options.itemPaths, &gone);
    for (const QString &path : qAsConst(gone))
        ReportError(LS_EntryGone, {path});
    if (!gone.isEmpty())
        return false;
    options.itemIndexes = found;
    options.itemPaths.clear();
    return true;
}

QSet<quint32> FileArchive::leaveOutEntriesBlockedByFiles(const ExtractOptions &options,
                                                         const std::function<bool(quint32)> &isLink)
{
    const QHash<quint32, QString> blocked =
            entryselection::entriesBlockedByFiles(m_archiveItems, options.itemIndexes, isLink);
    if (blocked.isEmpty())
        return {};
    int leftOut = 0;
    for (const ArchiveItemInfo &item : qAsConst(m_archiveItems)) {
        const auto file = blocked.constFind(item.index);
        if (file == blocked.constEnd() || ++leftOut > kBlockedEntriesShown)
            continue;
        const QString path = entryselection::comparedPath(item.path);
        if (path == file.value())
            ReportError(LS_FolderAtFileEntry, {shownName(path)});
        else
            ReportError(LS_EntryBelowFile, {shownName(file.value()), shownName(path)});
    }
    if (leftOut > kBlockedEntriesShown)
        ReportError(LS_MoreItemsFailed, {QString::number(leftOut - kBlockedEntriesShown)});
    return QSet<quint32>(blocked.keyBegin(), blocked.keyEnd());
}

quint64 FileArchive::getArchiveSize(ExtractOptions &options)
{
    const QString path = options.archivePath;
    if (!path.endsWith(QLatin1String(".001"), Qt::CaseInsensitive))
        return quint64(qMax<qint64>(0, QFileInfo(path).size()));
    const QString base = getFileNameWithoutExtension(path, true);
    quint64 total = 0;
    for (int volume = 1; volume <= kLastVolumeCounted; ++volume) {
        const QFileInfo part(base + QLatin1Char('.') + QString::asprintf("%03d", volume));
        if (!part.exists())
            break;
        total += quint64(part.size());
    }
    return total;
}
