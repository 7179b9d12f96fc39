#include "archive/ArchiveUpdateCallback.h"

#include "archive/CArchiveOpenCallback.h"
#include "archive/PluginText.h"
#include "archive/bufferstreams.h"
#include "archive/streams.h"
#include "core/FileUtils.h"
#include "core/timeutils.h"
#include "core/bytenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace {

constexpr quint32 kFolderAttribute = 0x10;
// The scanning state is refreshed for every item but each 300th.
constexpr quint32 kScanReportSkip = 300;

QString cleanAbsolute(const QString &path)
{
    // The collected sources are clean absolute paths already; most need no other look.
    if (path.startsWith(QLatin1Char('/')) && isCleanPath(path))
        return path;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// An absolute path as an entry name: without its leading "/", so that no peer writes the entry
// outside the folder it extracts into.
QString withoutRoot(QString path)
{
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

bool climbsOut(const QString &relative)
{
    return relative == QLatin1String("..") || relative.startsWith(QLatin1String("../"));
}

QString relativeToFolder(const QString &folder, const QString &file)
{
    const QString base = cleanAbsolute(folder);
    // A file below the folder, the usual case, is the rest of its path.
    if (base.size() > 1 && file.size() > base.size() + 1 && file.at(base.size()) == QLatin1Char('/')
        && file.startsWith(base))
        return file.mid(base.size() + 1);
    const QString relative = QDir(base).relativeFilePath(file);
    if (climbsOut(relative) || QDir::isAbsolutePath(relative))
        return withoutRoot(file);
    // The base folder itself given as a source is stored under its own name.
    if (relative == QLatin1String("."))
        return QFileInfo(file).fileName();
    return relative;
}

FILETIME fileTimeOf(const struct statx_timestamp &time, bool known)
{
    return known ? exactFileTimeOfUnixTime(time.tv_sec, time.tv_nsec) : FILETIME{0, 0};
}

constexpr unsigned kWantedStatus = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;

// Opens for reading what was a regular file when it was described; -1 when it is gone or is
// no regular file any more. A link in its place is followed only for a source named as such
// (followLink). status is what the descriptor says of the file opened.
int openSeenRegularFile(FolderLookup &lookup, const QString &path, bool followLink, struct statx &status)
{
    QByteArray name;
    const int folder = lookup.from(path, name);
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int fd = ::openat(folder, name.constData(), flags);
    if (fd < 0)
        return -1;
    if (::statx(fd, "", AT_EMPTY_PATH, kWantedStatus, &status) != 0 || !S_ISREG(status.stx_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool readLinkTarget(const QByteArray &path, QByteArray &target)
{
    QByteArray buffer(4096, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlink(path.constData(), buffer.data(), size_t(buffer.size()));
        if (length < 0)
            return false;
        if (length < buffer.size()) {
            target = buffer.left(int(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

quint32 attributesOfMode(quint32 mode)
{
    quint32 attributes = kUnixModeMarker | ((mode & 0xFFFF) << 16);
    if (S_ISDIR(mode))
        attributes |= kFolderAttribute;
    return attributes;
}

void setBool(PROPVARIANT *value, bool on)
{
    value->vt = VT_BOOL;
    value->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
}

void setFileTime(PROPVARIANT *value, const FILETIME &time)
{
    // A time the file system does not keep is left out rather than stored as the year 1601.
    if (time.dwLowDateTime == 0 && time.dwHighDateTime == 0)
        return;
    value->vt = VT_FILETIME;
    value->filetime = time;
}

} // namespace

QString inArchivePathOfFile(const CompressOptions &options, const QString &file)
{
    const QString absolute = cleanAbsolute(file);
    if (options.baseDirectory.isEmpty())
        return archiveNameOfDiskName(withoutRoot(absolute));
    if (!options.addToExistingArchive)
        return archiveNameOfDiskName(relativeToFolder(options.baseDirectory, absolute));

    const QString prefix = cleanAbsolute(options.pathPrefix.isEmpty() ? options.baseDirectory : options.pathPrefix);
    QString path;
    if (absolute.startsWith(prefix) && (absolute.size() == prefix.size() || absolute.at(prefix.size()) == '/'
                                        || prefix.endsWith(QLatin1Char('/'))))
        path = withoutRoot(absolute.mid(prefix.size()));
    else
        path = relativeToFolder(options.baseDirectory, absolute);
    // The folder inside the archive is a name out of the archive already.
    path = archiveNameOfDiskName(path);
    if (!options.inArchiveDirectory.isEmpty())
        path = options.inArchiveDirectory + QLatin1Char('/') + path;
    return path;
}

HRESULT ArchiveUpdateCallback::QueryInterface(REFIID iid, void **outObject)
{
    *outObject = nullptr;
    if (iid == IID_IUnknown || iid == IID_IArchiveUpdateCallback2 || iid == IID_IArchiveUpdateCallback)
        *outObject = static_cast<IArchiveUpdateCallback2 *>(this);
    else if (iid == IID_ICompressProgressInfo)
        *outObject = static_cast<ICompressProgressInfo *>(this);
    else if (iid == IID_ICryptoGetTextPassword2)
        *outObject = static_cast<ICryptoGetTextPassword2 *>(this);
    else if (iid == IID_ICryptoGetTextPassword)
        *outObject = static_cast<ICryptoGetTextPassword *>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG ArchiveUpdateCallback::AddRef()
{
    return addReference();
}

ULONG ArchiveUpdateCallback::Release()
{
    const ULONG count = dropReference();
    if (count == 0)
        delete this;
    return count;
}

void ArchiveUpdateCallback::Init(const CompressOptions &options, const QList<ArchiveItemInfo> &items,
                                 const CMyComPtr<IInArchive> &archive, FileArchive *handler)
{
    m_handler = handler;
    m_options = options;
    m_items = items;
    m_archive = archive;
    QMutexLocker locker(&m_describedLock);
    m_described.clear();
    m_isDescribed.clear();
}

quint32 ArchiveUpdateCallback::itemCount() const
{
    return quint32(m_items.size() + m_options.filesToAdd.size());
}

QString ArchiveUpdateCallback::getFullFilePathByIndex(quint32 index) const
{
    const quint32 existing = quint32(m_items.size());
    if (index < existing)
        return m_items.at(int(index)).replace ? m_items.at(int(index)).diskPath : QString();
    if (index < itemCount())
        return m_options.filesToAdd.at(int(index - existing));
    return QString();
}

bool ArchiveUpdateCallback::isRenamedEntry(quint32 index) const
{
    if (index >= quint32(m_items.size()))
        return false;
    const ArchiveItemInfo &item = m_items.at(int(index));
    return !item.replace && !item.newName.isEmpty();
}

HRESULT ArchiveUpdateCallback::SetTotal(quint64 total)
{
    return m_handler ? m_handler->SetTotal(total) : S_OK;
}

HRESULT ArchiveUpdateCallback::SetCompleted(const quint64 *completeValue)
{
    return m_handler ? m_handler->SetCompleted(completeValue) : S_OK;
}

HRESULT ArchiveUpdateCallback::SetRatioInfo(const quint64 *, const quint64 *outSize)
{
    return m_handler ? m_handler->SetRatioInfo(outSize) : S_OK;
}

HRESULT ArchiveUpdateCallback::SetOperationResult(qint32)
{
    return S_OK;
}

HRESULT ArchiveUpdateCallback::GetVolumeSize(quint32, quint64 *)
{
    return S_OK;
}

HRESULT ArchiveUpdateCallback::GetVolumeStream(quint32, ISequentialOutStream **)
{
    return S_OK;
}

HRESULT ArchiveUpdateCallback::CryptoGetTextPassword2(qint32 *passwordIsDefined, BSTR *password)
{
    return m_handler ? m_handler->CryptoGetTextPassword2(passwordIsDefined, password) : S_FALSE;
}

HRESULT ArchiveUpdateCallback::CryptoGetTextPassword(BSTR *password)
{
    return m_handler ? m_handler->CryptoGetTextPassword(password) : S_FALSE;
}

HRESULT ArchiveUpdateCallback::GetUpdateItemInfo(quint32 index, qint32 *newData, qint32 *newProperties,
                                                 quint32 *indexInArchive)
{
    qint32 data = 1;
    qint32 properties = 1;
    quint32 inArchive = 0xFFFFFFFFu;
    if (index < quint32(m_items.size())) {
        const ArchiveItemInfo &item = m_items.at(int(index));
        inArchive = item.index;
        if (!item.replace) {
            data = 0;
            properties = item.newName.isEmpty() ? 0 : 1;
        }
    }
    if (newData)
        *newData = data;
    if (newProperties)
        *newProperties = properties;
    if (indexInArchive)
        *indexInArchive = inArchive;
    return S_OK;
}

HRESULT ArchiveUpdateCallback::GetProperty(quint32 index, PROPID propID, PROPVARIANT *value)
{
    if (isRenamedEntry(index)) {
        if (propID == kpidPath)
            return setPluginText(value, m_items.at(int(index)).newName);
        return m_archive ? m_archive->GetProperty(m_items.at(int(index)).index, propID, value) : S_OK;
    }
    if (propID == kpidIsAnti) {
        setBool(value, false);
        return S_OK;
    }
    // An entry that keeps its data and its name is described by the existing archive.
    if (index < quint32(m_items.size()) && !m_items.at(int(index)).replace)
        return m_archive ? m_archive->GetProperty(m_items.at(int(index)).index, propID, value) : S_OK;
    if (index >= itemCount())
        return S_OK;
    return diskFileProperty(index, propID, value);
}

ArchiveUpdateCallback::DiskFile ArchiveUpdateCallback::describe(quint32 index, const QString &diskPath)
{
    QMutexLocker locker(&m_describedLock);
    if (m_described.empty()) {
        m_described.resize(itemCount());
        m_isDescribed.resize(itemCount());
    }
    if (index < m_isDescribed.size() && m_isDescribed[index])
        return m_described[index];
    DiskFile file;
    struct statx status;
    QByteArray name;
    const int folder = m_describedFolder.from(diskPath, name);
    // A link found inside a source folder is stored as the link it is; one named as a source
    // stands for what it points to.
    const bool asLink = m_handler && m_handler->isStoredLink(diskPath);
    if (::statx(folder, name.constData(), asLink ? AT_SYMLINK_NOFOLLOW : 0, kWantedStatus, &status) == 0
        && (!asLink || readLinkTarget(QFile::encodeName(diskPath), file.linkTarget))) {
        file.exists = true;
        file.isLink = asLink && S_ISLNK(status.stx_mode);
        file.isDir = S_ISDIR(status.stx_mode);
        file.isRegular = S_ISREG(status.stx_mode);
        file.size = file.isDir ? 0 : file.isLink ? quint64(file.linkTarget.size()) : status.stx_size;
        file.mode = status.stx_mode;
        file.created = fileTimeOf(status.stx_btime, status.stx_mask & STATX_BTIME);
        file.accessed = fileTimeOf(status.stx_atime, status.stx_mask & STATX_ATIME);
        file.modified = fileTimeOf(status.stx_mtime, status.stx_mask & STATX_MTIME);
    }
    if (index < m_isDescribed.size()) {
        m_described[index] = file;
        m_isDescribed[index] = true;
    }
    return file;
}

HRESULT ArchiveUpdateCallback::diskFileProperty(quint32 index, PROPID propID, PROPVARIANT *value)
{
    const QString diskPath = getFullFilePathByIndex(index);
    if (propID == kpidPath) {
        const HRESULT result = setPluginText(value, inArchivePathOfFile(m_options, diskPath));
        if (result != S_OK)
            return result;
        return reportScanning(index, diskPath);
    }
    const DiskFile file = describe(index, diskPath);
    if (!file.exists) {
        // The writer asks no data of an item it takes for empty, so a source that is gone must
        // be caught here, or it would become an empty entry of a job reported as done.
        reportError(LS_CannotOpenFile, {diskPath});
        return E_FAIL;
    }
    switch (propID) {
    case kpidIsDir:
        setBool(value, file.isDir);
        return S_OK;
    case kpidSize:
        // A folder carries no data: a size would make a tar reader expect its bytes.
        value->vt = VT_UI8;
        value->uhVal = file.size;
        return S_OK;
    case kpidAttrib:
    case kpidPosixAttrib:
        if (file.exists) {
            value->vt = VT_UI4;
            value->ulVal = propID == kpidAttrib ? attributesOfMode(file.mode) : (file.mode & 0xFFFF);
        }
        return S_OK;
    case kpidSymLink:
        // The tar writer takes the target from here; the others take it as the item's data.
        if (file.isLink)
            return setPluginText(value, archiveNameOfDiskName(QFile::decodeName(file.linkTarget)));
        return S_OK;
    case kpidCTime:
        setFileTime(value, file.created);
        return S_OK;
    case kpidATime:
        setFileTime(value, file.accessed);
        return S_OK;
    case kpidMTime:
        setFileTime(value, file.modified);
        return S_OK;
    default:
        return S_OK;
    }
}

HRESULT ArchiveUpdateCallback::reportScanning(quint32 index, const QString &diskPath)
{
    if (!m_handler || !m_handler->m_progress || index % kScanReportSkip == 0)
        return S_OK;
    m_handler->m_progress->operation = AO_Scanning;
    m_handler->m_progress->currentFile = diskPath;
    if (m_handler->isCanceled() || !m_handler->pauseIfNeeded())
        return E_FAIL;
    return S_OK;
}

HRESULT ArchiveUpdateCallback::GetStream(quint32 index, ISequentialInStream **inStream)
{
    *inStream = nullptr;
    if (index >= itemCount()) {
        reportError(LS_InternalError, {QStringLiteral("ArchiveUpdateCallback::GetStream")});
        return S_FALSE;
    }
    const QString diskPath = getFullFilePathByIndex(index);
    if (m_handler && m_handler->m_progress)
        m_handler->m_progress->currentFile = diskPath;
    const DiskFile file = describe(index, diskPath);
    // A folder has no data; the writer takes the null stream as an empty one.
    if (file.isDir)
        return S_OK;
    if (file.isLink) {
        if (m_handler)
            m_handler->SetFileIndex(index);
        *inStream = static_cast<IInStream *>(new BufferInStream(file.linkTarget));
        (*inStream)->AddRef();
        return S_OK;
    }
    CMyComPtr<InStream> stream(new InStream(m_handler, diskPath, false));
    // A regular file seen a moment ago is opened at once, and the stream reads that descriptor
    // and describes the file by it. One that is no longer there as such fails.
    if (!diskPath.isEmpty() && file.isRegular && !stream->isElevated()) {
        struct statx status;
        QMutexLocker locker(&m_openedFolderLock);
        const bool followLink = !m_handler || m_handler->isNamedSource(diskPath);
        errno = 0;
        const int fd = openSeenRegularFile(m_openedFolder, diskPath, followLink, status);
        if (fd < 0) {
            if (m_handler)
                m_handler->ReportSourceNotOpened(diskPath, errno);
            return E_FAIL;
        }
        stream->useOpenFile(fd, status);
    }
    if (diskPath.isEmpty() || (!stream->hasOpenFile() && !stream->canBeOpened())) {
        // A source that silently went missing would leave an archive without it.
        reportError(LS_CannotOpenFile, {diskPath});
        return E_FAIL;
    }
    if (m_handler)
        m_handler->SetFileIndex(index);
    *inStream = static_cast<IInStream *>(stream.Detach());
    return S_OK;
}

void ArchiveUpdateCallback::reportError(LangStringID id, const QStringList &args)
{
    if (m_handler)
        m_handler->ReportError(id, args);
}
