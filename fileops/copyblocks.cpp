/*
 * Moves data one block per next() call, first with copy_file_range in 8 MiB steps. When the kernel
 * cannot copy, it uses read and write through a 128 KiB buffer allocated on first use.
 */
#include "fileops/copyblocks.h"

#include <cerrno>
#include <unistd.h>

namespace {

const size_t kKernelBlock = 8 << 20;
const size_t kBufferBlock = 128 << 10;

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

} // namespace

CopyBlocks::CopyBlocks(int in, int out) : m_in(in), m_out(out)
{
}

qint64 CopyBlocks::next()
{
    return m_useKernel ? kernelBlock() : bufferBlock();
}

qint64 CopyBlocks::kernelBlock()
{
    for (;;) {
        // Null offsets make the call use and advance both file offsets, so a switch to the buffer
        // path carries on where this stopped.
        const ssize_t copied = ::copy_file_range(m_in, nullptr, m_out, nullptr, kKernelBlock, 0);
        if (copied > 0) {
            m_kernelCopied = true;
            return copied;
        }
        if (copied < 0 && errno == EINTR)
            continue;
        // Falling back is allowed only before any kernel block has succeeded; after that, 0 means
        // the end and errors are reported.
        if (!m_kernelCopied && (copied == 0 || isUnsupported(errno))) {
            // Some file systems report an empty file here; reading tells for sure.
            m_useKernel = false;
            return bufferBlock();
        }
        if (copied == 0)
            return 0;
        return isWriteSideError(errno) ? WriteFailed : ReadFailed;
    }
}

qint64 CopyBlocks::bufferBlock()
{
    if (m_buffer.empty())
        m_buffer.resize(kBufferBlock);
    ssize_t got;
    do {
        got = ::read(m_in, m_buffer.data(), m_buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return ReadFailed;
    // Repeats partial writes until the whole block is out; a write of 0 bytes counts as failure,
    // so the loop cannot spin.
    for (ssize_t done = 0; done < got;) {
        const ssize_t written = ::write(m_out, m_buffer.data() + done, size_t(got - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return WriteFailed;
        done += written;
    }
    return got;
}
