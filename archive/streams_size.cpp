// The size of what an output stream has written: a writer may go back over its output and then
// ask for the end to lie earlier (or later) than the bytes in the files.

#include "archive/streams.h"

#include "core/FileUtils.h"
#include "fileops/FileClient.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <unistd.h>

namespace {

constexpr quint32 kZeroPiece = 1u << 16;

bool fitsFileOffset(quint64 value)
{
    return value <= quint64(INT64_MAX);
}

bool truncatePath(const QString &path, quint64 size)
{
    int result;
    do {
        result = ::truncate(QFile::encodeName(path).constData(), off_t(size));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool truncateDescriptor(int fd, quint64 size)
{
    int result;
    do {
        result = ::ftruncate(fd, off_t(size));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace

bool StreamBase::setWrittenSize(quint64 size)
{
    if (m_isInput || !fitsFileOffset(size))
        return false;
    // A plain file not used yet is opened as a write would open it, so that what was there
    // before this stream is not taken for its own.
    if (!m_split && !m_fileInUse && openCurrentFile() != Access::Ready)
        return false;
    quint64 end = 0;
    if (!writtenEnd(end))
        return false;
    if (size > end) {
        if (!m_split && !isElevated())
            return truncateDescriptor(m_fd, size);
        return fillWithZeros(end, size);
    }
    if (size == end)
        return true;
    // The file server cannot cut a file.
    if (isElevated())
        return false;
    return m_split ? cutVolumes(size) : truncateDescriptor(m_fd, size);
}

bool StreamBase::writtenEnd(quint64 &end)
{
    end = 0;
    // A plain file is open, or named to the server, by now: its size is what it holds.
    if (!m_split)
        return totalSize(end) == S_OK;
    if (m_openedVolumes.isEmpty())
        return true;
    const qint32 last = *std::max_element(m_openedVolumes.cbegin(), m_openedVolumes.cend());
    qint64 lastSize = fileSize(volumeName(last));
    if (lastSize < 0) {
        if (isElevated())
            return false;
        // Removed by someone else: nothing of it is there.
        lastSize = 0;
    }
    end = quint64(last - 1) * quint64(m_volumeSize) + quint64(lastSize);
    return true;
}

// Writes zeros from one logical position to another, through the ordinary writes, so that a
// volume set gets its volumes as a writer's bytes would give them. The position stays.
bool StreamBase::fillWithZeros(quint64 from, quint64 to)
{
    const QByteArray zeros(int(kZeroPiece), '\0');
    const quint64 position = m_position;
    m_position = from;
    bool ok = true;
    while (ok && m_position < to) {
        const quint32 piece = quint32(std::min<quint64>(kZeroPiece, to - m_position));
        quint32 written = 0;
        ok = writeData(zeros.constData(), piece, &written) == S_OK && written == piece;
    }
    m_position = position;
    return ok;
}

// The volume holding the last byte is cut there; the volumes this stream made after it are
// removed. A size of 0 keeps the first volume, empty.
bool StreamBase::cutVolumes(quint64 size)
{
    const quint64 volumeBytes = quint64(m_volumeSize);
    const quint64 lastVolume = size == 0 ? 1 : (size - 1) / volumeBytes + 1;
    const QList<qint32> volumes = m_openedVolumes.values();
    bool ok = true;
    for (const qint32 volume : volumes) {
        const QString name = volumeName(volume);
        const bool inUse = volume == m_volume && m_fd >= 0;
        if (quint64(volume) > lastVolume) {
            if (inUse) {
                const int fd = m_fd;
                m_fd = -1;
                m_fileInUse = false;
                ::close(fd);
            }
            if (::unlink(QFile::encodeName(name).constData()) != 0 && errno != ENOENT)
                ok = false;
            m_openedVolumes.remove(volume);
        } else if (quint64(volume) == lastVolume) {
            const quint64 within = size - (lastVolume - 1) * volumeBytes;
            ok = (inUse ? truncateDescriptor(m_fd, within) : truncatePath(name, within)) && ok;
        }
    }
    return ok;
}

bool StreamBase::startFileThroughServer()
{
    if (m_openedVolumes.contains(m_volume))
        return true;
    if (m_split) {
        if (itemExists(m_currentName)) {
            m_refusedVolume = m_currentName;
            return false;
        }
    } else if (ReadFileClient::size(m_currentName) > 0) {
        FileClient client;
        if (!client.remove(m_currentName, false) || !client.createFile(m_currentName))
            return false;
    }
    m_openedVolumes.insert(m_volume);
    return true;
}
