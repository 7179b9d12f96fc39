#pragma once
// Trees of files whose names are raw bytes (not all UTF-8), and the names a peer tool lists in
// an archive, as raw bytes.

#include "testhelpers.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rawnames {

// Makes each entry below folder, in order: a name ending in "/" a folder, any other a file
// holding "content of " and its name.
inline bool makeRawTree(const QByteArray &folder, const QList<QByteArray> &entries)
{
    for (const QByteArray &entry : entries) {
        const QByteArray path = folder + '/' + entry;
        if (entry.endsWith('/')) {
            if (::mkdir(path.constData(), 0755) != 0)
                return false;
            continue;
        }
        const QByteArray content = "content of " + entry;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        const bool written = fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size();
        if (fd >= 0)
            ::close(fd);
        if (!written)
            return false;
    }
    return true;
}

// The "Path" lines of `7z l -slt` as raw bytes, the archive's own line left out: in the
// archive's order, or sorted.
inline QList<QByteArray> storedPaths(const QString &archive, bool sorted = true)
{
    QList<QByteArray> paths;
    for (const QByteArray &line : testhelpers::runTool("7z", {"l", "-slt", archive}).out.split('\n'))
        if (line.startsWith("Path = "))
            paths << line.mid(7);
    if (!paths.isEmpty())
        paths.removeFirst();
    if (sorted)
        std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace rawnames
