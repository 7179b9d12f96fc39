/*
 * Builds FileIdentity values from stat, lstat or fstat, all three going through one helper that
 * copies device, inode, size and both times with their nanoseconds. A failed call or an empty path
 * gives a default identity whose exists is false and every number zero.
 */
#include "core/fileidentity.h"

#include <QFile>

#include <sys/stat.h>

namespace {

FileIdentity identityOfStatus(int result, const struct stat &status)
{
    FileIdentity identity;
    // Any failure, a missing file or a refused search alike, reads as no file; errno is not looked
    // at.
    if (result != 0)
        return identity;
    identity.exists = true;
    identity.device = quint64(status.st_dev);
    identity.inode = quint64(status.st_ino);
    identity.size = qint64(status.st_size);
    identity.modifiedSeconds = qint64(status.st_mtim.tv_sec);
    identity.modifiedNanoseconds = qint64(status.st_mtim.tv_nsec);
    identity.statusChangedSeconds = qint64(status.st_ctim.tv_sec);
    identity.statusChangedNanoseconds = qint64(status.st_ctim.tv_nsec);
    return identity;
}

} // namespace

FileIdentity FileIdentity::of(const QString &path)
{
    struct stat status;
    if (path.isEmpty())
        return FileIdentity();
    const int result = ::stat(QFile::encodeName(path).constData(), &status);
    return identityOfStatus(result, status);
}

FileIdentity FileIdentity::ofEntry(const QString &path)
{
    struct stat status;
    if (path.isEmpty())
        return FileIdentity();
    const int result = ::lstat(QFile::encodeName(path).constData(), &status);
    return identityOfStatus(result, status);
}

FileIdentity FileIdentity::ofOpenFile(int fd)
{
    struct stat status;
    const int result = ::fstat(fd, &status);
    return identityOfStatus(result, status);
}

bool FileIdentity::operator==(const FileIdentity &other) const
{
    // Two absent files compare equal, since both are the default identity with every field zero.
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size
           && modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds;
}
