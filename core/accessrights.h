#pragma once
// Who may read and write a file: its permission bits and, where the file system keeps them, the
// entries of its access ACL (the extended attribute system.posix_acl_access, handled as its raw
// value).

#include <QString>

// Gives the file `to` the access rights of the file `from`: owner and group where this process
// may set them (the superuser may; another user may give a group it belongs to), then the ACL
// (or none, when `from` has none) and the permission bits. True when `to` has the ACL and the
// permission bits of `from`, as far as its file system keeps them. When the ACL cannot be
// given, `to` is left open to its owner alone.
bool copyAccessRights(const QString &from, const QString &to);

// Whether the file's own rights (permission bits and ACL entries) let the effective user write
// it, judged as for an ordinary user: the superuser's power to write anything does not count.
bool rightsGrantWrite(const QString &path);
