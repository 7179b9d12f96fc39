#pragma once
// Who may read and write a file: its permission bits and, where the file system keeps them, the
// entries of its access ACL (the extended attribute system.posix_acl_access, handled as its raw
// value).

#include <QString>

// Gives the file `to` the access rights of the file `from`: owner and group where this process
// may set them (the superuser may; another user may give a group it belongs to), then the ACL
// (or none, when `from` has none) and the permission bits. True when `to` has exactly the owner,
// group, permission bits and ACL of `from`. Otherwise `to` is left open to its owner alone:
// mode 0600 and no ACL entries (the owner and group it could not have give it nothing else).
bool copyAccessRights(const QString &from, const QString &to);

// Gives the file the permission bits, ACL and group that a file created now in its folder with
// the mode 0666 would get there: what the umask, the folder's default ACL and a setgid folder
// make of it, and whatever its mount adds. False when they cannot be found or given; the file
// then has at least the mode 0666 less the umask.
bool giveNewFileRights(const QString &path);

// Whether the file's own rights (permission bits and ACL entries) let the effective user write
// it, judged as for an ordinary user: the superuser's power to write anything does not count.
bool rightsGrantWrite(const QString &path);
