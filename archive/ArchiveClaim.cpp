#include "archive/ArchiveClaim.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr useconds_t kLockPollUs = 50000;

} // namespace

ArchiveClaim::Identity ArchiveClaim::identityFromStatus(const struct stat &status)
{
    return {status.st_dev, status.st_ino, status.st_size,
            qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

ArchiveClaim::~ArchiveClaim()
{
    release();
}

bool ArchiveClaim::identityOf(int fd, Identity &identity)
{
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return false;
    identity = identityFromStatus(status);
    return true;
}

bool ArchiveClaim::identityOfPath(const QString &path, Identity &identity)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    identity = identityFromStatus(status);
    return true;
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
            m_existed = errno != ENOENT && identityOfPath(path, m_identity);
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
        Identity mine, now;
        // The job that held the lock may have put its new archive in place meanwhile: the lock
        // is then on a file that is no longer the archive, and the new one is claimed instead.
        if (identityOf(fd, mine) && identityOfPath(path, now) && mine.device == now.device
            && mine.inode == now.inode) {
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
    Identity now;
    if (!identityOfPath(m_path, now))
        return !m_existed && errno == ENOENT;
    return m_existed && now.device == m_identity.device && now.inode == m_identity.inode
           && now.size == m_identity.size && now.modifiedNs == m_identity.modifiedNs;
}
