#include "core/accessrights.h"

#include <QFile>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const char AclAttribute[] = "system.posix_acl_access";

// The layout of the attribute's value: a version word, then entries of a tag, the permission
// bits and the user or group the entry names, all little-endian.
constexpr quint32 AclVersion = 2;
constexpr int AclHeaderSize = 4;
constexpr int AclEntrySize = 8;
enum AclTag : quint16 { UserObj = 0x01, User = 0x02, GroupObj = 0x04, Group = 0x08, Mask = 0x10, Other = 0x20 };
constexpr quint16 AclWrite = 0x02;

struct AclEntry
{
    quint16 tag;
    quint16 permissions;
    quint32 id;
};

// The raw ACL of the file, empty when it has none or its file system keeps none; false when it
// cannot be read.
bool readAcl(const QByteArray &path, QByteArray &acl)
{
    for (;;) {
        const ssize_t size = ::getxattr(path.constData(), AclAttribute, nullptr, 0);
        if (size < 0) {
            acl.clear();
            return errno == ENODATA || errno == ENOTSUP;
        }
        acl.resize(int(size));
        const ssize_t read = ::getxattr(path.constData(), AclAttribute, acl.data(), size_t(size));
        if (read >= 0) {
            acl.resize(int(read));
            return true;
        }
        if (errno != ERANGE) // it grew in between: once more
            return false;
    }
}

QVector<AclEntry> aclEntries(const QByteArray &acl)
{
    QVector<AclEntry> entries;
    const auto *bytes = reinterpret_cast<const uchar *>(acl.constData());
    if (acl.size() < AclHeaderSize || qFromLittleEndian<quint32>(bytes) != AclVersion
        || (acl.size() - AclHeaderSize) % AclEntrySize != 0)
        return entries;
    for (int at = AclHeaderSize; at < acl.size(); at += AclEntrySize)
        entries.append({qFromLittleEndian<quint16>(bytes + at), qFromLittleEndian<quint16>(bytes + at + 2),
                        qFromLittleEndian<quint32>(bytes + at + 4)});
    return entries;
}

bool inProcessGroups(gid_t group)
{
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    QVector<gid_t> groups(qMax(count, 0));
    const int listed = ::getgroups(groups.size(), groups.data());
    return listed > 0 && std::find(groups.cbegin(), groups.cbegin() + listed, group) != groups.cbegin() + listed;
}

// The entries are checked in the order the kernel checks them: the owner, a user entry, the
// group entries (any that matches and grants decides, one that matches and does not denies),
// the others. The mask limits all but the owner and the others.
bool entriesGrantWrite(const QVector<AclEntry> &entries, const struct stat &status)
{
    const uid_t user = ::geteuid();
    quint16 mask = 0x7;
    for (const AclEntry &entry : entries)
        if (entry.tag == Mask)
            mask = entry.permissions;
    for (const AclEntry &entry : entries)
        if (entry.tag == User && entry.id == user)
            return entry.permissions & mask & AclWrite;
    bool groupMatched = false;
    for (const AclEntry &entry : entries) {
        const bool matches = (entry.tag == GroupObj && inProcessGroups(status.st_gid))
                             || (entry.tag == Group && inProcessGroups(gid_t(entry.id)));
        if (!matches)
            continue;
        if (entry.permissions & mask & AclWrite)
            return true;
        groupMatched = true;
    }
    return !groupMatched && (status.st_mode & S_IWOTH);
}

// The owner and the group as they were where this process may set them; the permission bits
// come after, as changing the owner may clear some of them.
void keepOwner(int fd, const struct stat &status)
{
    struct stat now;
    if (::fstat(fd, &now) == 0 && now.st_uid == status.st_uid && now.st_gid == status.st_gid)
        return;
    if (::fchown(fd, status.st_uid, status.st_gid) != 0)
        ::fchown(fd, uid_t(-1), status.st_gid);
}

// The ACL of the source, or none: a file made in a folder with a default ACL has one already.
bool setAcl(int fd, const QByteArray &acl)
{
    if (!acl.isEmpty())
        return ::fsetxattr(fd, AclAttribute, acl.constData(), size_t(acl.size()), 0) == 0;
    return ::fremovexattr(fd, AclAttribute) == 0 || errno == ENODATA || errno == ENOTSUP;
}

} // namespace

bool copyAccessRights(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    struct stat status;
    QByteArray acl;
    if (::stat(source.constData(), &status) != 0 || !readAcl(source, acl))
        return false;
    const int fd = ::open(QFile::encodeName(to).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    keepOwner(fd, status);
    // Open to the owner alone until the ACL is in place: a file whose ACL cannot be given stays
    // so rather than open its group class to the rights of the ACL's mask.
    bool kept = ::fchmod(fd, status.st_mode & 07700) == 0 && setAcl(fd, acl);
    kept = kept && ::fchmod(fd, status.st_mode & 07777) == 0;
    ::close(fd);
    return kept;
}

bool rightsGrantWrite(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    QByteArray acl;
    if (::stat(name.constData(), &status) != 0 || !readAcl(name, acl))
        return false;
    if (::geteuid() == status.st_uid)
        return status.st_mode & S_IWUSR;
    if (!acl.isEmpty())
        return entriesGrantWrite(aclEntries(acl), status);
    if (inProcessGroups(status.st_gid))
        return status.st_mode & S_IWGRP;
    return status.st_mode & S_IWOTH;
}
