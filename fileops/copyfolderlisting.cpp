/*
 * Reads one folder with readdir in a single pass, sorts each name into folders, other links or the
 * rest, then orders each group ignoring case; joinFolderPath builds the child paths. An entry's
 * kind comes from the listing's d_type, and fstatat without following links is asked only when the
 * file system gives none. A link is followed once, just to learn whether it leads to a folder.
 */
#include "fileops/copyfolderlisting.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

unsigned char entryType(int folder, const dirent *entry)
{
    if (entry->d_type != DT_UNKNOWN)
        return entry->d_type;
    struct stat st;
    if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    return IFTODT(st.st_mode);
}

bool leadsToFolder(int folder, const char *name)
{
    struct stat st;
    return ::fstatat(folder, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

void sortByName(QStringList &names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int ignoringCase = a.compare(b, Qt::CaseInsensitive);
        // Names equal but for case fall back to the case-sensitive order, so "a" and "A" come out
        // in one fixed order.
        return ignoringCase != 0 ? ignoringCase < 0 : a < b;
    });
}

} // namespace

CopyFolderEntries listFolderForCopy(const QString &folder)
{
    CopyFolderEntries entries;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return entries;
    const int fd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        // An entry whose status cannot be read comes back as DT_UNKNOWN and lands among the
        // others.
        switch (entryType(fd, entry)) {
        case DT_DIR:
            entries.folders.append(name);
            break;
        case DT_LNK:
            (leadsToFolder(fd, entry->d_name) ? entries.folders : entries.links).append(name);
            break;
        default:
            entries.others.append(name);
            break;
        }
    }
    ::closedir(dir);
    sortByName(entries.folders);
    sortByName(entries.links);
    sortByName(entries.others);
    return entries;
}

// Built in one allocation: a large tree joins two paths for each of its entries.
QString joinFolderPath(const QString &folder, const QString &name)
{
    // Only the root ends in '/': "/" and "etc" give "/etc", not "//etc".
    const bool slashed = folder.endsWith(QLatin1Char('/'));
    QString path;
    path.reserve(folder.size() + (slashed ? 0 : 1) + name.size());
    path += folder;
    if (!slashed)
        path += QLatin1Char('/');
    path += name;
    return path;
}
