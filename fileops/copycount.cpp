/*
 * Counts the entries under a folder and the bytes of its regular files, walking subfolders through
 * descriptors and never following a link below the top folder. countTree opens the folder and
 * hands it to TreeCounter, whose countFolder and countEntry call each other down the tree, adding
 * into the caller's TreeCount. keepGoing is asked once every AskEvery entries; a false answer
 * stops the walk, and countTree then returns false. A folder that cannot be opened or read is
 * skipped, not reported.
 */
#include "fileops/copycount.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// keepGoing is asked once per this many entries: a large count stays cheap.
constexpr int AskEvery = 64;

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

class TreeCounter
{
public:
    TreeCounter(TreeCount &count, const std::function<bool()> &keepGoing)
        : m_count(count)
        , m_keepGoing(keepGoing)
    {
    }

    // Counts the entries of the open folder (the descriptor is closed here).
    bool countFolder(int folderFd)
    {
        DIR *dir = ::fdopendir(folderFd);
        if (!dir) {
            ::close(folderFd);
            return true;
        }
        bool going = true;
        while (going) {
            const dirent *entry = ::readdir(dir);
            if (!entry)
                break;
            if (isDotOrDotDot(entry->d_name))
                continue;
            going = countEntry(::dirfd(dir), entry);
        }
        ::closedir(dir);
        return going;
    }

private:
    bool countEntry(int folderFd, const dirent *entry)
    {
        ++m_count.entries;
        if (++m_sinceAsked >= AskEvery) {
            m_sinceAsked = 0;
            if (!m_keepGoing())
                return false;
        }
        // An unknown type is settled by fstatat without following links, and anything but a folder
        // then counts as DT_REG, so a link is never descended into.
        unsigned char type = entry->d_type;
        struct stat st;
        if (type == DT_REG || type == DT_UNKNOWN) {
            if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return true;
            if (S_ISREG(st.st_mode))
                m_count.bytes += st.st_size;
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        if (type != DT_DIR)
            return true;
        // O_NOFOLLOW refuses a link that took the folder's name since it was read; a child that
        // cannot be opened is skipped.
        const int child = ::openat(folderFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        return child < 0 || countFolder(child);
    }

    TreeCount &m_count;
    const std::function<bool()> &m_keepGoing;
    int m_sinceAsked = 0;
};

} // namespace

bool countTree(const QString &folder, TreeCount &count, const std::function<bool()> &keepGoing)
{
    // Unlike the folders below it, the top folder may be reached through a link.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    return TreeCounter(count, keepGoing).countFolder(fd);
}
