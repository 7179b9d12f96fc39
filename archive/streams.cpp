#include "archive/streams.h"

#include "archive/filearchive.h"
#include "core/FileUtils.h"
#include "core/settings.h"
#include "core/timeutils.h"
#include "core/utils.h"
#include "fileops/FileClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QThreadPool>
#include <QVector>
#include <QWaitCondition>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The answer of a seek that would end before the start of the stream.
constexpr HRESULT kNegativeSeek = HRESULT(0x80070083u);
constexpr int kMaxVolumesCounted = 10000;
constexpr quint64 kPlainFileRoom = quint64(INT64_MAX);
constexpr quint32 kUnixAttributes = 0x8000;
constexpr quint32 kFolderAttribute = 0x10;
// What an output stream gathers at most before it writes.
constexpr quint32 kGatherBytes = 1u << 20;

// Closes output files off the thread that finished writing them. The writer only queues a
// descriptor; one closing thread at a time takes the queue in batches and stays a moment after
// it has run dry, so that an extraction of many small files does not wake a thread per file:
// the writer wakes it only when a batch has gathered, and whoever waits for the closes wakes it
// at once. The pool is a member of the same object as the queue and the failure list and is
// destroyed first, so that it waits for every close before they go away at exit.
struct BackgroundCloser
{
    struct PendingClose
    {
        int fd;
        QString name;
        const FileArchive *owner;
    };

    QMutex lock;
    QWaitCondition workQueued;
    QWaitCondition allClosed;
    QHash<const FileArchive *, QStringList> failures;
    QVector<PendingClose> queue;
    bool closing = false;
    bool idle = false;
    QThreadPool pool;

    BackgroundCloser() { pool.setExpiryTimeout(5000); }
    ~BackgroundCloser() { pool.waitForDone(); }

    void closeQueued();
};

// How long the closing thread waits for more work once its queue is empty, and how many
// closes gather before a writer wakes it earlier.
constexpr unsigned long kCloserIdleMs = 20;
constexpr int kCloserBatch = 64;
// How often a wait for the closes lets the caller's events through.
constexpr unsigned long kFlushWaitSliceMs = 20;

BackgroundCloser &closer()
{
    static BackgroundCloser instance;
    return instance;
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

bool statPath(const QString &path, struct stat &status)
{
    return ::stat(encoded(path).constData(), &status) == 0;
}

// True when the close reported an error. After EINTR the descriptor is gone on Linux and the
// data was handed over, so that is not a failure.
bool closeFailed(int fd)
{
    return ::close(fd) != 0 && errno != EINTR;
}

// The elevated channel carries positions and lengths as signed 32-bit numbers.
bool fitsChannel(quint64 value)
{
    return value <= quint64(INT_MAX);
}

bool readChannelBroken()
{
    return !ReadFileClient::m_pFileClient || !ReadFileClient::m_pFileClient->isConnected();
}

} // namespace

std::atomic<int> StreamBase::m_startedFileFlushing{0};

StreamBase::StreamBase(FileArchive *archive, const QString &path, bool multiVolume, bool isInput,
                       qint64 volumeSize)
    : m_volumeSize(volumeSize)
    , m_basePath(path)
    , m_archive(archive)
    , m_isInput(isInput)
    , m_multiVolume(multiVolume)
{
    if (!multiVolume)
        return;
    if (volumeSize != -1) {
        m_split = true;
    } else if (getExtensionOfFile(path) == QLatin1String("001")) {
        m_split = true;
        m_basePath = getFileNameWithoutExtension(path, true);
        m_volumeSize = QFileInfo(path).size();
    }
    if (m_split && m_volumeSize <= 0) {
        m_split = false;
        m_basePath = path;
        m_volumeSize = -1;
    }
}

StreamBase::~StreamBase()
{
    Close(false);
}

bool StreamBase::isElevated() const
{
    return CSettings::isElevated() || (m_archive && m_archive->m_fileServerPaths.contains(m_basePath));
}

bool StreamBase::canBeOpened() const
{
    const QString name = m_split ? volumeName(1) : m_basePath;
    if (isElevated()) {
        FileClient client;
        return client.canFileBeOpened(name, m_isInput);
    }
    return canFileBeOpened(name, m_isInput);
}

QString StreamBase::volumeName(qint32 volume) const
{
    return m_basePath + QLatin1Char('.') + QString::asprintf("%03d", volume);
}

QStringList StreamBase::openedFiles() const
{
    if (!m_split)
        return m_openedVolumes.isEmpty() ? QStringList() : QStringList{m_basePath};
    QList<qint32> volumes = m_openedVolumes.values();
    std::sort(volumes.begin(), volumes.end());
    QStringList files;
    for (const qint32 volume : volumes)
        files << volumeName(volume);
    return files;
}

QString StreamBase::describedFile() const
{
    return m_fileInUse ? m_currentName : m_basePath;
}

bool StreamBase::Close(bool sync)
{
    m_fileInUse = false;
    if (m_fd < 0)
        return true;
    const int fd = m_fd;
    m_fd = -1;
    // A read-only file has nothing to write out, so it is closed at once.
    if (sync || m_isInput)
        return !closeFailed(fd);
    closeInBackground(fd);
    return true;
}

bool StreamBase::setTimesAndMode(const timespec &access, const timespec &modification, int mode)
{
    if (m_fd < 0)
        return false;
    const timespec times[2] = {access, modification};
    const bool timesKept = access.tv_nsec == UTIME_OMIT && modification.tv_nsec == UTIME_OMIT;
    if (!timesKept && ::futimens(m_fd, times) != 0)
        return false;
    return mode < 0 || ::fchmod(m_fd, mode_t(mode)) == 0;
}

void StreamBase::closeInBackground(int fd)
{
    ++m_startedFileFlushing;
    BackgroundCloser &c = closer();
    QMutexLocker locker(&c.lock);
    c.queue.append({fd, m_currentName, m_archive});
    if (c.closing) {
        if (c.idle && c.queue.size() >= kCloserBatch)
            c.workQueued.wakeOne();
        return;
    }
    c.closing = true;
    c.pool.start([&c] { c.closeQueued(); });
}

void BackgroundCloser::closeQueued()
{
    for (;;) {
        QVector<PendingClose> batch;
        {
            QMutexLocker locker(&lock);
            if (queue.isEmpty()) {
                idle = true;
                workQueued.wait(&lock, kCloserIdleMs);
                idle = false;
            }
            if (queue.isEmpty()) {
                closing = false;
                return;
            }
            batch.swap(queue);
        }
        QVector<const PendingClose *> failed;
        for (const PendingClose &pending : qAsConst(batch)) {
            if (closeFailed(pending.fd))
                failed.append(&pending);
        }
        QMutexLocker locker(&lock);
        for (const PendingClose *pending : qAsConst(failed))
            failures[pending->owner].append(pending->name);
        if ((StreamBase::m_startedFileFlushing -= batch.size()) == 0)
            allClosed.wakeAll();
    }
}

void StreamBase::waitForFlushFinished()
{
    BackgroundCloser &c = closer();
    QMutexLocker locker(&c.lock);
    while (m_startedFileFlushing.load() != 0) {
        c.workQueued.wakeOne();
        c.allClosed.wait(&c.lock, kFlushWaitSliceMs);
        if (m_startedFileFlushing.load() == 0)
            break;
        locker.unlock();
        QCoreApplication::processEvents();
        locker.relock();
    }
}

QStringList StreamBase::takeFailedCloses(const FileArchive *archive)
{
    BackgroundCloser &c = closer();
    QMutexLocker locker(&c.lock);
    return c.failures.take(archive);
}

void StreamBase::adoptFile(int fd, quint64 knownSize)
{
    Q_ASSERT(!m_split && !m_fileInUse);
    m_currentName = m_basePath;
    m_bytesLeft = UnknownBytesLeft;
    m_knownSize = knownSize;
    m_fd = fd;
    m_fileInUse = fd >= 0;
    m_openedVolumes.insert(m_volume);
}

// A plain file read up to the size its status gave when it was opened is taken to end there, so
// that its last read is not followed by one more that gives nothing. A size of 0 tells nothing:
// /proc files say so and still hold data.
bool StreamBase::atKnownEnd() const
{
    return m_knownSize != 0 && m_knownSize != kSizeUnknown && m_position == m_knownSize && !m_split
           && m_fd >= 0;
}

// Makes the file of the current volume (or the plain file) the one in use.
StreamBase::Access StreamBase::openCurrentFile()
{
    Close(false);
    m_currentName = m_split ? volumeName(m_volume) : m_basePath;
    m_bytesLeft = UnknownBytesLeft;
    m_knownSize = kSizeUnknown;
    if (isElevated()) {
        // The file stays on the server's side. Whether a volume is there is seen from here:
        // the server is asked only about files that exist.
        if (m_split && m_isInput && !QFileInfo::exists(m_currentName))
            return Access::End;
        if (!m_isInput && !startFileThroughServer())
            return Access::Failed;
        m_fileInUse = true;
        return Access::Ready;
    }
    int flags = O_CLOEXEC;
    if (m_isInput) {
        // Non-blocking, so that a FIFO in the place of a file cannot hold the reader.
        flags |= O_RDONLY | O_NONBLOCK;
    } else {
        flags |= O_RDWR | O_CREAT;
        // A volume opened again (a writer seeking back) keeps what was written into it. A new
        // volume is created only where nothing is: a file of that name is never written over.
        if (!m_openedVolumes.contains(m_volume))
            flags |= m_split ? O_EXCL : O_TRUNC;
    }
    const int fd = ::open(encoded(m_currentName).constData(), flags, 0666);
    if (fd < 0) {
        if (m_split && !m_isInput && errno == EEXIST)
            m_refusedVolume = m_currentName;
        // The first missing volume of a set is where the set ends.
        return m_split && m_isInput && errno == ENOENT ? Access::End : Access::Failed;
    }
    m_fd = fd;
    m_fileInUse = true;
    m_openedVolumes.insert(m_volume);
    return Access::Ready;
}

StreamBase::Access StreamBase::setupFileToAccess(quint64 &room)
{
    if (!m_split) {
        if (!m_fileInUse) {
            const Access opened = openCurrentFile();
            if (opened != Access::Ready)
                return opened;
        }
        m_filePosition = m_position;
        room = kPlainFileRoom - m_position;
        return Access::Ready;
    }
    const quint64 volume = m_position / quint64(m_volumeSize) + 1;
    if (volume > quint64(INT_MAX))
        return Access::Failed;
    if (qint32(volume) != m_volume || !m_fileInUse) {
        m_volume = qint32(volume);
        const Access opened = openCurrentFile();
        if (opened != Access::Ready)
            return opened;
    }
    m_filePosition = m_position % quint64(m_volumeSize);
    room = volume * quint64(m_volumeSize) - m_position;
    return Access::Ready;
}

HRESULT StreamBase::readData(void *data, quint32 size, quint32 *processedSize)
{
    if (processedSize)
        *processedSize = 0;
    if (atKnownEnd())
        return S_OK;
    char *destination = static_cast<char *>(data);
    quint32 done = 0;
    HRESULT result = S_OK;
    while (done < size) {
        // The server says the file in use is exhausted; a full volume of a set is followed by
        // the next one.
        if (m_bytesLeft <= 0 && !(m_split && m_filePosition >= quint64(m_volumeSize)))
            break;
        quint64 room = 0;
        const Access access = setupFileToAccess(room);
        if (access == Access::End)
            break;
        if (access == Access::Failed) {
            result = E_FAIL;
            break;
        }
        const quint32 wanted = quint32(qMin<quint64>(size - done, room));
        qint64 got = 0;
        if (isElevated()) {
            const quint32 piece = qMin<quint32>(wanted, quint32(INT_MAX));
            if (!fitsChannel(m_filePosition)) {
                result = E_FAIL;
                break;
            }
            got = ReadFileClient::read(m_currentName, destination + done, qint64(m_filePosition), piece, m_bytesLeft);
            if (got == 0 && readChannelBroken()) {
                result = E_FAIL;
                break;
            }
        } else {
            do {
                got = ::pread(m_fd, destination + done, wanted, off_t(m_filePosition));
            } while (got < 0 && errno == EINTR);
            if (got < 0) {
                result = E_FAIL;
                break;
            }
        }
        // Only a read of nothing is the end: a file system may hand out less than asked long
        // before it (/proc, FUSE, network file systems).
        if (got == 0)
            break;
        done += quint32(got);
        m_position += quint64(got);
        m_filePosition += quint64(got);
        if (atKnownEnd())
            break;
    }
    if (processedSize)
        *processedSize = done;
    if (result != S_OK)
        m_readFailed = true;
    return result;
}

HRESULT StreamBase::writeData(const void *data, quint32 size, quint32 *processedSize)
{
    if (processedSize)
        *processedSize = 0;
    const char *source = static_cast<const char *>(data);
    quint32 done = 0;
    HRESULT result = S_OK;
    while (done < size) {
        quint64 room = 0;
        if (setupFileToAccess(room) != Access::Ready) {
            result = E_FAIL;
            break;
        }
        const quint32 wanted = quint32(qMin<quint64>(size - done, room));
        qint64 written = 0;
        if (isElevated()) {
            const quint32 piece = qMin<quint32>(wanted, quint32(INT_MAX));
            if (!fitsChannel(m_filePosition)) {
                result = E_FAIL;
                break;
            }
            written = WriteFileClient::write(m_currentName, source + done, qint64(m_filePosition), piece);
        } else {
            do {
                written = ::pwrite(m_fd, source + done, wanted, off_t(m_filePosition));
            } while (written < 0 && errno == EINTR);
            if (written < 0)
                m_writeError = errno;
        }
        // A writer that takes nothing would never finish: that is a failure as well.
        if (written <= 0) {
            result = E_FAIL;
            break;
        }
        done += quint32(written);
        m_position += quint64(written);
        m_filePosition += quint64(written);
    }
    if (processedSize)
        *processedSize = done;
    return result;
}

HRESULT StreamBase::seekTo(qint64 offset, quint32 seekOrigin, quint64 *newPosition)
{
    qint64 base = 0;
    switch (seekOrigin) {
    case SO_Begin: break;
    case SO_Current: base = qint64(m_position); break;
    case SO_End: {
        quint64 total = 0;
        const HRESULT result = totalSize(total);
        if (result != S_OK)
            return result;
        base = qint64(total);
        break;
    }
    default: return STG_E_INVALIDFUNCTION;
    }
    qint64 target = 0;
    if (__builtin_add_overflow(base, offset, &target))
        return E_INVALIDARG;
    if (target < 0)
        return kNegativeSeek;
    // The file in use is set up again by the next read or write; what the server said is left
    // after the old position says nothing about the new one.
    m_position = quint64(target);
    m_bytesLeft = UnknownBytesLeft;
    if (newPosition)
        *newPosition = m_position;
    return S_OK;
}

qint64 StreamBase::fileSize(const QString &name) const
{
    struct stat status;
    if (!statPath(name, status))
        return -1;
    return isElevated() ? ReadFileClient::size(name) : qint64(status.st_size);
}

HRESULT StreamBase::totalSize(quint64 &size)
{
    size = 0;
    if (m_split) {
        for (int volume = 1; volume <= kMaxVolumesCounted; ++volume) {
            const qint64 part = fileSize(volumeName(volume));
            if (part < 0)
                break;
            size += quint64(part);
        }
        return isElevated() && readChannelBroken() ? E_FAIL : S_OK;
    }
    if (isElevated()) {
        const qint64 answer = ReadFileClient::size(m_basePath);
        if (answer < 0)
            return E_FAIL;
        size = quint64(answer);
        return S_OK;
    }
    struct stat status;
    const bool known = m_fd >= 0 ? ::fstat(m_fd, &status) == 0 : statPath(m_basePath, status);
    if (!known)
        // An output file that has not been written yet is empty.
        return !m_isInput && errno == ENOENT ? S_OK : E_FAIL;
    size = quint64(status.st_size);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// InStream

InStream::InStream(FileArchive *archive, const QString &path, bool multiVolume)
    : StreamBase(archive, path, multiVolume, true, -1)
{
}

HRESULT InStream::QueryInterface(REFIID iid, void **outObject)
{
    void *answer = nullptr;
    if (iid == IID_IUnknown || iid == IID_IInStream || iid == IID_ISequentialInStream)
        answer = static_cast<IInStream *>(this);
    else if (iid == IID_IStreamGetSize)
        answer = static_cast<IStreamGetSize *>(this);
    else if (iid == IID_IStreamGetProps)
        answer = static_cast<IStreamGetProps *>(this);
    else if (iid == IID_IStreamGetProps2)
        answer = static_cast<IStreamGetProps2 *>(this);
    *outObject = answer;
    if (!answer)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG InStream::AddRef()
{
    return addReference();
}

ULONG InStream::Release()
{
    const ULONG count = dropReference();
    if (count == 0)
        delete this;
    return count;
}

HRESULT InStream::Read(void *data, quint32 size, quint32 *processedSize)
{
    return readData(data, size, processedSize);
}

HRESULT InStream::Seek(qint64 offset, quint32 seekOrigin, quint64 *newPosition)
{
    return seekTo(offset, seekOrigin, newPosition);
}

HRESULT InStream::GetSize(quint64 *size)
{
    quint64 total = 0;
    const HRESULT result = totalSize(total);
    if (result == S_OK && size)
        *size = total;
    return result;
}

namespace {

InStream::Props propsOfStatus(const struct statx &status)
{
    InStream::Props out;
    out.size = quint64(status.stx_size);
    out.attributes = kUnixAttributes | (quint32(status.stx_mode & 0xFFFF) << 16);
    if (S_ISDIR(status.stx_mode))
        out.attributes |= kFolderAttribute;
    const auto timeOf = [&status](const struct statx_timestamp &time, unsigned field) {
        return (status.stx_mask & field) ? fileTimeOfUnixTime(time.tv_sec, time.tv_nsec) : FILETIME{0, 0};
    };
    out.created = timeOf(status.stx_btime, STATX_BTIME);
    out.accessed = timeOf(status.stx_atime, STATX_ATIME);
    out.modified = timeOf(status.stx_mtime, STATX_MTIME);
    return out;
}

} // namespace

bool InStream::props(Props &out) const
{
    if (m_propsKnown) {
        out = m_props;
        return true;
    }
    struct statx status;
    const unsigned wanted = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;
    if (::statx(AT_FDCWD, encoded(describedFile()).constData(), 0, wanted, &status) != 0)
        return false;
    out = propsOfStatus(status);
    return true;
}

HRESULT InStream::GetProps(quint64 *size, FILETIME *creationTime, FILETIME *accessTime, FILETIME *modificationTime,
                           quint32 *attributes)
{
    Props file;
    if (!props(file))
        return E_FAIL;
    if (size)
        *size = file.size;
    if (creationTime)
        *creationTime = file.created;
    if (accessTime)
        *accessTime = file.accessed;
    if (modificationTime)
        *modificationTime = file.modified;
    if (attributes)
        *attributes = file.attributes;
    return S_OK;
}

HRESULT InStream::GetProps2(CStreamFileProps *props)
{
    if (!props)
        return E_INVALIDARG;
    std::memset(props, 0, sizeof(CStreamFileProps));
    Props file;
    if (!this->props(file))
        return E_FAIL;
    props->Size = file.size;
    props->CTime = file.created;
    props->ATime = file.accessed;
    props->MTime = file.modified;
    props->Attrib = file.attributes;
    // Hard links are not told apart: every file stands alone.
    props->NumLinks = 1;
    return S_OK;
}

void InStream::useOpenFile(int fd, const struct statx &status)
{
    adoptFile(fd, quint64(status.stx_size));
    m_props = propsOfStatus(status);
    m_propsKnown = true;
}

// ---------------------------------------------------------------------------------------------
// OutStream

OutStream::OutStream(FileArchive *archive, const QString &path, bool multiVolume, qint64 volumeSize)
    : StreamBase(archive, path, multiVolume, false, volumeSize)
{
}

HRESULT OutStream::QueryInterface(REFIID iid, void **outObject)
{
    const bool known = iid == IID_IUnknown || iid == IID_IOutStream || iid == IID_ISequentialOutStream;
    *outObject = known ? static_cast<IOutStream *>(this) : nullptr;
    if (!known)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG OutStream::AddRef()
{
    return addReference();
}

ULONG OutStream::Release()
{
    const ULONG count = dropReference();
    if (count == 0)
        delete this;
    return count;
}

OutStream::~OutStream()
{
    sendGathered();
}

HRESULT OutStream::Write(const void *data, quint32 size, quint32 *processedSize)
{
    if (!m_gathers)
        return writeData(data, size, processedSize);
    if (processedSize)
        *processedSize = 0;
    if (size > kGatherBytes - m_gatheredBytes) {
        if (!sendGathered())
            return E_FAIL;
        if (size >= kGatherBytes)
            return writeData(data, size, processedSize);
    }
    if (m_gathered.empty())
        m_gathered.resize(kGatherBytes);
    std::memcpy(m_gathered.data() + m_gatheredBytes, data, size);
    m_gatheredBytes += size;
    if (processedSize)
        *processedSize = size;
    return S_OK;
}

// The gathered bytes follow the position the file has been written to: the stream's own
// position stays there until they are sent.
bool OutStream::sendGathered()
{
    if (m_gatheredBytes == 0)
        return true;
    const quint32 size = m_gatheredBytes;
    m_gatheredBytes = 0;
    quint32 written = 0;
    return writeData(m_gathered.data(), size, &written) == S_OK && written == size;
}

HRESULT OutStream::Seek(qint64 offset, quint32 seekOrigin, quint64 *newPosition)
{
    if (!sendGathered())
        return E_FAIL;
    return seekTo(offset, seekOrigin, newPosition);
}

void OutStream::gatherWrites()
{
    m_gathers = true;
}

bool OutStream::Close(bool sync)
{
    const bool sent = sendGathered();
    return StreamBase::Close(sync) && sent;
}

HRESULT OutStream::SetSize(quint64 newSize)
{
    if (!sendGathered())
        return E_FAIL;
    return setWrittenSize(newSize) ? S_OK : E_FAIL;
}

void OutStream::useOpenFile(int fd)
{
    adoptFile(fd);
}
