#include "core/copyblocks.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const qint64 kKernelBlock = 8 << 20;
const qint64 kBufferBlock = 128 << 10;
const qint64 kNoEnd = std::numeric_limits<qint64>::max();

bool isWriteSideError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// The kernel cannot copy between these two files; the data goes through a buffer instead.
bool isUnsupported(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF
        || error == EPERM || error == ETXTBSY;
}

// A file with as many blocks as bytes has no holes worth looking for.
bool mayHaveHoles(const struct stat &st)
{
    return qint64(st.st_blocks) * 512 < qint64(st.st_size);
}

} // namespace

CopyBlocks::CopyBlocks(int in, int out, const struct stat &source)
    : m_in(in), m_out(out), m_seekHoles(mayHaveHoles(source))
{
    if (!m_seekHoles)
        m_dataEnd = kNoEnd;
}

qint64 CopyBlocks::next()
{
    if (m_atEnd)
        return 0;
    if (m_position >= m_dataEnd) {
        const qint64 passed = findData();
        if (passed != 0 || m_atEnd)
            return passed;
    }
    const qint64 length = std::min(m_dataEnd - m_position, m_useKernel ? kKernelBlock : kBufferBlock);
    const qint64 copied = m_useKernel ? kernelBlock(length) : bufferBlock(length);
    if (copied > 0) {
        m_position += copied;
        m_written = m_position;
    } else if (copied == 0) {
        m_atEnd = true; // the source ended early: it shrank while being copied
    }
    return copied;
}

// Moves to the next data at or after the position. Returns the length of the hole passed
// over (0 when the position holds data).
qint64 CopyBlocks::findData()
{
    const off_t data = ::lseek(m_in, m_position, SEEK_DATA);
    if (data < 0) {
        if (errno != ENXIO) {
            // This file system cannot tell; everything left is read as data.
            m_seekHoles = false;
            m_dataEnd = kNoEnd;
            return 0;
        }
        // No data after the position: the rest of the file is one hole.
        m_atEnd = true;
        const off_t end = ::lseek(m_in, 0, SEEK_END);
        const qint64 passed = end > m_position ? end - m_position : 0;
        m_position += passed;
        return passed;
    }
    const off_t hole = ::lseek(m_in, data, SEEK_HOLE);
    m_dataEnd = hole > data ? hole : kNoEnd;
    const qint64 passed = data - m_position;
    m_position = data;
    return passed;
}

bool CopyBlocks::finish()
{
    if (m_position <= m_written)
        return true;
    int result;
    do {
        result = ::ftruncate(m_out, m_position);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

qint64 CopyBlocks::kernelBlock(qint64 length)
{
    for (;;) {
        loff_t inOffset = m_position;
        loff_t outOffset = m_position;
        const ssize_t copied = ::copy_file_range(m_in, &inOffset, m_out, &outOffset, size_t(length), 0);
        if (copied > 0) {
            m_kernelCopied = true;
            return copied;
        }
        if (copied < 0 && errno == EINTR)
            continue;
        if (!m_kernelCopied && (copied == 0 || isUnsupported(errno))) {
            // Some file systems report an empty file here; reading tells for sure.
            m_useKernel = false;
            return bufferBlock(std::min(length, kBufferBlock));
        }
        if (copied == 0)
            return 0;
        return isWriteSideError(errno) ? WriteFailed : ReadFailed;
    }
}

qint64 CopyBlocks::bufferBlock(qint64 length)
{
    if (m_buffer.empty())
        m_buffer.resize(size_t(kBufferBlock));
    ssize_t got;
    do {
        got = ::pread(m_in, m_buffer.data(), size_t(length), m_position);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return ReadFailed;
    for (ssize_t done = 0; done < got;) {
        const ssize_t written = ::pwrite(m_out, m_buffer.data() + done, size_t(got - done), m_position + done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return WriteFailed;
        done += written;
    }
    return got;
}
