#include "archive/ArchiveClaim.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr useconds_t kLockPollUs = 50000;

} // namespace

ArchiveClaim::~ArchiveClaim()
{
    release();
}

bool ArchiveClaim::take(const QString &path, const std::function<bool()> &keepWaiting)
{
    release();
    m_path = path;
    for (;;) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            // Missing: the job creates the archive. Unreadable: the job's open will say so; the
            // swap still goes by what is there now.
            const int openError = errno;
            m_identity = FileIdentity::ofEntry(path);
            m_existed = openError != ENOENT && m_identity.exists;
            return true;
        }
        bool locked = true;
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            // A file system without locks: the check before the swap still holds.
            if (errno != EWOULDBLOCK) {
                locked = false;
                break;
            }
            if (!keepWaiting()) {
                ::close(fd);
                return false;
            }
            ::usleep(kLockPollUs);
        }
        // The job that held the lock may have put its new archive in place meanwhile: the lock
        // is then on a file that is no longer the archive, and the new one is claimed instead.
        const FileIdentity mine = FileIdentity::ofOpenFile(fd);
        if (mine.isSameFile(FileIdentity::ofEntry(path))) {
            m_fd = locked ? fd : -1;
            if (!locked)
                ::close(fd);
            m_existed = true;
            m_identity = mine;
            return true;
        }
        ::close(fd);
    }
}

void ArchiveClaim::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool ArchiveClaim::unchanged() const
{
    const FileIdentity now = FileIdentity::ofEntry(m_path);
    if (!now.exists)
        return !m_existed && errno == ENOENT;
    return m_existed && now == m_identity;
}
