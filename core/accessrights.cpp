#include "core/accessrights.h"

#include "core/safepath.h"

#include <QFile>
#include <QFileInfo>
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

// The raw ACL of a file through the given getter (by path or by descriptor), empty when it has
// none or its file system keeps none; false when it cannot be read.
template<typename Getter>
bool readAclWith(Getter get, QByteArray &acl)
{
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) {
            acl.clear();
            return errno == ENODATA || errno == ENOTSUP;
        }
        acl.resize(int(size));
        const ssize_t read = get(acl.data(), size_t(size));
        if (read >= 0) {
            acl.resize(int(read));
            return true;
        }
        if (errno != ERANGE) // it grew in between: once more
            return false;
    }
}

bool readAcl(const QByteArray &path, QByteArray &acl)
{
    return readAclWith([&](void *value, size_t size) { return ::getxattr(path.constData(), AclAttribute, value, size); },
                       acl);
}

bool readAcl(int fd, QByteArray &acl)
{
    return readAclWith([&](void *value, size_t size) { return ::fgetxattr(fd, AclAttribute, value, size); }, acl);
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

// What a file's access rights consist of.
struct Rights
{
    uid_t owner;
    gid_t group;
    mode_t mode; // permission bits with setuid, setgid and sticky
    QByteArray acl; // raw; empty for none
};

// The owner and the group where this process may set them; the permission bits come after, as
// changing the owner may clear some of them.
void giveOwner(int fd, uid_t owner, gid_t group)
{
    struct stat now;
    if (::fstat(fd, &now) == 0 && now.st_uid == owner && now.st_gid == group)
        return;
    if (::fchown(fd, owner, group) != 0)
        ::fchown(fd, uid_t(-1), group);
}

// The file has no ACL entries: where a mount refuses to change ACLs, a file that has none needs
// no change.
bool removeAcl(int fd)
{
    if (::fremovexattr(fd, AclAttribute) == 0 || errno == ENODATA || errno == ENOTSUP)
        return true;
    QByteArray left;
    return readAcl(fd, left) && left.isEmpty();
}

// The ACL, or none: a file made in a folder with a default ACL has one already.
bool setAcl(int fd, const QByteArray &acl)
{
    if (!acl.isEmpty())
        return ::fsetxattr(fd, AclAttribute, acl.constData(), size_t(acl.size()), 0) == 0;
    return removeAcl(fd);
}

// Open to the owner alone until the ACL is in place: a file whose ACL cannot be given stays so
// rather than open its group class to the rights of the ACL's mask.
bool giveModeAndAcl(int fd, mode_t mode, const QByteArray &acl)
{
    const bool kept = ::fchmod(fd, mode & 07700) == 0 && setAcl(fd, acl);
    return kept && ::fchmod(fd, mode & 07777) == 0;
}

bool hasOwner(int fd, const Rights &rights)
{
    struct stat now;
    return ::fstat(fd, &now) == 0 && now.st_uid == rights.owner && now.st_gid == rights.group;
}

bool hasRights(int fd, const Rights &rights)
{
    struct stat now;
    QByteArray acl;
    return hasOwner(fd, rights) && ::fstat(fd, &now) == 0 && (now.st_mode & 07777) == (rights.mode & 07777)
           && readAcl(fd, acl) && acl == rights.acl;
}

void keepToOwner(int fd)
{
    ::fchmod(fd, 0600);
    removeAcl(fd);
}

void takeOwnerAndMode(const struct stat &status, Rights &rights)
{
    rights.owner = status.st_uid;
    rights.group = status.st_gid;
    rights.mode = status.st_mode & 07777;
}

bool rightsOfOpenFile(int fd, Rights &rights)
{
    struct stat status;
    if (::fstat(fd, &status) != 0 || !readAcl(fd, rights.acl))
        return false;
    takeOwnerAndMode(status, rights);
    return true;
}

// What a file created in the folder with mode 0666 gets there, as the file system itself gives
// it: the kernel's rules for the umask, a default ACL and a setgid folder, and whatever a mount
// adds to them. Found on a file without a name, gone when closed, or where the file system makes
// none, on an empty file of a name of its own, removed at once.
bool probeNewFileRights(const QString &folder, Rights &rights)
{
    int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        const bool known = rightsOfOpenFile(fd, rights);
        ::close(fd);
        return known;
    }
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QByteArray probe =
                QFile::encodeName(QStringLiteral("%1/.ambrelix-rights-%2-%3").arg(folder).arg(::getpid()).arg(attempt));
        fd = ::open(probe.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return false;
        const bool known = rightsOfOpenFile(fd, rights);
        ::unlink(probe.constData());
        ::close(fd);
        return known;
    }
    return false;
}

} // namespace

bool copyAccessRights(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    struct stat status;
    Rights rights;
    if (::stat(source.constData(), &status) != 0 || !readAcl(source, rights.acl))
        return false;
    takeOwnerAndMode(status, rights);
    const int fd = ::open(QFile::encodeName(to).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    giveOwner(fd, rights.owner, rights.group);
    // A file that cannot have the owner and group is not opened to anyone else either.
    const bool kept = hasOwner(fd, rights) && giveModeAndAcl(fd, rights.mode, rights.acl) && hasRights(fd, rights);
    if (!kept)
        keepToOwner(fd);
    ::close(fd);
    return kept;
}

bool giveNewFileRights(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    Rights rights;
    bool given = ::fstat(fd, &status) == 0 && probeNewFileRights(QFileInfo(path).absolutePath(), rights);
    // Made in that folder, the file has the group already; a group this process is not in
    // cannot be given anyway.
    if (given && status.st_gid != rights.group)
        ::fchown(fd, uid_t(-1), rights.group);
    if (given)
        given = giveModeAndAcl(fd, rights.mode, rights.acl);
    else
        ::fchmod(fd, 0666 & ~currentUmask());
    ::close(fd);
    return given;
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
