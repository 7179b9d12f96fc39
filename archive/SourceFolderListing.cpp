/*
 * Lists one folder through a directory descriptor, so that any entry whose kind the listing leaves
 * open is looked up relative to that same descriptor. Entries are filtered (dot entries, hidden
 * names, unknown kinds), checked for a name that survives the file-name encoding both ways,
 * collected, and then sorted by name. The first name that does not survive ends the listing, and
 * the caller then gets an empty list.
 */
#include "archive/SourceFolderListing.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool kindOfMode(mode_t mode, SourceFolderEntry::Kind &kind)
{
    // Maps a stat mode onto a Kind; any other file type gives false and the entry is dropped.
    if (S_ISREG(mode))
        kind = SourceFolderEntry::Kind::File;
    else if (S_ISDIR(mode))
        kind = SourceFolderEntry::Kind::Folder;
    else if (S_ISLNK(mode))
        kind = SourceFolderEntry::Kind::Link;
    else if (S_ISFIFO(mode))
        kind = SourceFolderEntry::Kind::Fifo;
    else if (S_ISSOCK(mode))
        kind = SourceFolderEntry::Kind::Socket;
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        kind = SourceFolderEntry::Kind::Device;
    else
        return false;
    return true;
}

// False for an entry gone since the folder was read, or of no kind known here.
bool kindOfEntry(int folder, const dirent &entry, SourceFolderEntry::Kind &kind)
{
    // The kind recorded in the folder listing is used directly; only DT_UNKNOWN costs an extra
    // fstatat, and any other unrecognised type is dropped.
    switch (entry.d_type) {
    case DT_REG: kind = SourceFolderEntry::Kind::File; return true;
    case DT_DIR: kind = SourceFolderEntry::Kind::Folder; return true;
    case DT_LNK: kind = SourceFolderEntry::Kind::Link; return true;
    case DT_FIFO: kind = SourceFolderEntry::Kind::Fifo; return true;
    case DT_SOCK: kind = SourceFolderEntry::Kind::Socket; return true;
    case DT_CHR:
    case DT_BLK: kind = SourceFolderEntry::Kind::Device; return true;
    case DT_UNKNOWN: break;
    default: return false;
    }
    struct stat status;
    // AT_SYMLINK_NOFOLLOW makes a link report as Link rather than as its target. A failed call,
    // for example when the entry was removed after it was read, gives false.
    return ::fstatat(folder, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && kindOfMode(status.st_mode, kind);
}

// A name is stored as the text the file-name encoding reads from it; one that does not give the
// same bytes back could be neither opened nor named again.
bool isStorableName(const QByteArray &name)
{
    // Names made only of ASCII bytes are taken as storable without the round trip through the
    // encoding.
    const bool ascii = std::all_of(name.cbegin(), name.cend(), [](char c) { return uchar(c) < 0x80; });
    return ascii || QFile::encodeName(QFile::decodeName(name)) == name;
}

} // namespace

SourceListing listSourceFolder(const QString &folder, bool withHidden, QVector<SourceFolderEntry> &entries,
                               QString &unstorable)
{
    entries.clear();
    const QByteArray native = QFile::encodeName(folder);
    // O_DIRECTORY makes the open fail on anything that is not a folder, while a link to a folder
    // is followed by the open itself.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        struct stat status;
        // stat follows links. It tells an existing folder that could not be opened apart from a
        // path that is no folder or is gone.
        const bool isFolder = ::stat(native.constData(), &status) == 0 && S_ISDIR(status.st_mode);
        return isFolder ? SourceListing::Unreadable : SourceListing::NotAFolder;
    }
    // On success the DIR takes over fd, and closedir closes it; only this failure path closes fd
    // directly.
    DIR *listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return SourceListing::Unreadable;
    }
    SourceListing result = SourceListing::Listed;
    while (const dirent *entry = ::readdir(listing)) {
        const char *raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0')))
            continue;
        if (raw[0] == '.' && !withHidden)
            continue;
        SourceFolderEntry::Kind kind;
        // The descriptor is passed so that a fallback lookup resolves the name inside this folder.
        if (!kindOfEntry(fd, *entry, kind))
            continue;
        const QByteArray name(raw);
        if (!isStorableName(name)) {
            // The decoded name is used only to build the path for the message.
            unstorable = QDir(folder).filePath(QFile::decodeName(name));
            result = SourceListing::UnstorableName;
            break;
        }
        entries.append(SourceFolderEntry{QFile::decodeName(name), kind});
    }
    ::closedir(listing);
    // Any result other than Listed empties the collected entries, so a caller never works from
    // part of a folder.
    if (result != SourceListing::Listed) {
        entries.clear();
        return result;
    }
    // QString's operator< compares UTF-16 code units, so the order is independent of the locale.
    std::sort(entries.begin(), entries.end(),
              [](const SourceFolderEntry &a, const SourceFolderEntry &b) { return a.name < b.name; });
    return result;
}
