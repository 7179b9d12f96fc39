#pragma once
// One state of a file: the file itself (device and inode) with its size and modification time
// to the nanosecond. Writing the file in place or putting another file in its place changes it.
// The status change time is kept beside it, for those who must also see a change of rights or a
// rewrite whose old modification time was put back.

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
    qint64 statusChangedSeconds = 0;
    qint64 statusChangedNanoseconds = 0;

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

    // The same file, size and modification time; the status change time is not compared.
    bool operator==(const FileIdentity &other) const;
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
    // Equal, and not touched since in any way the file system records: neither its rights,
    // owner or links, nor its data under a modification time set back.
    bool isUntouchedSince(const FileIdentity &earlier) const
    {
        return *this == earlier && statusChangedSeconds == earlier.statusChangedSeconds
               && statusChangedNanoseconds == earlier.statusChangedNanoseconds;
    }
};
