#pragma once
// One state of a file: the file itself (device and inode) with its size and modification time
// to the nanosecond. Writing the file in place or putting another file in its place changes it.

#include <QString>
#include <QtGlobal>

struct FileIdentity
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    // The state of the file at path now, links followed; exists is false when there is none.
    static FileIdentity of(const QString &path);
    // The same for the entry at path itself: a link is not followed.
    static FileIdentity ofEntry(const QString &path);
    // The state of an open file.
    static FileIdentity ofOpenFile(int fd);

    // The same file (device and inode), whatever was written to it since.
    bool isSameFile(const FileIdentity &other) const
    {
        return exists && other.exists && device == other.device && inode == other.inode;
    }

    bool operator==(const FileIdentity &other) const;
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};
