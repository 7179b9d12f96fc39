#include "core/treeremoval.h"

#include "core/FileUtils.h"

#include <QDebug>
#include <QFile>
#include <QSet>

#include <vector>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Listings kept open on the way down; deeper folders are reopened through ".." on the way up.
const size_t OpenLevels = 32;

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// One folder on the way down: its name in the folder above, its identity, and its listing
// while that is open.
struct Level
{
    QByteArray name;
    dev_t device = 0;
    ino_t inode = 0;
    DIR *listing = nullptr;
    QSet<QByteArray> kept; // entries that could not be removed
};

class TreeRemover
{
public:
    TreeRemover(int topFd, FolderModes modes)
        : m_topFd(topFd)
        , m_modes(modes)
    {
    }
    ~TreeRemover()
    {
        for (Level &level : m_levels) {
            if (level.listing)
                ::closedir(level.listing);
        }
    }

    bool remove(const QByteArray &name)
    {
        if (!enter(m_topFd, name))
            return false;
        while (!m_levels.empty()) {
            if (!step())
                return false;
        }
        return !m_failed;
    }

private:
    // Opens the folder name of folderFd as the next level down; the folder must still be the
    // one that was looked at, not something swapped in meanwhile.
    bool enter(int folderFd, const QByteArray &name)
    {
        struct stat seen;
        if (::fstatat(folderFd, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(seen.st_mode))
            return false;
        if (m_modes == FolderModes::MakeUsable && (seen.st_mode & S_IRWXU) != S_IRWXU)
            ::fchmodat(folderFd, name.constData(), (seen.st_mode & 07777) | S_IRWXU, 0);
        const int fd = ::openat(folderFd, name.constData(), FolderFlags);
        if (fd < 0)
            return false;
        struct stat opened;
        DIR *listing = ::fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev && opened.st_ino == seen.st_ino
                           ? ::fdopendir(fd)
                           : nullptr;
        if (!listing) {
            ::close(fd);
            return false;
        }
        // The listing above stays open only near the top.
        if (m_levels.size() >= OpenLevels && m_levels.back().listing) {
            ::closedir(m_levels.back().listing);
            m_levels.back().listing = nullptr;
        }
        m_levels.push_back(Level{name, seen.st_dev, seen.st_ino, listing, {}});
        return true;
    }

    // Removes the next entry of the deepest folder or enters it when it is a folder; when the
    // folder has nothing more to remove, removes the folder itself. False when the walk cannot
    // go on at all; an entry that stays only marks the whole removal as failed.
    bool step()
    {
        Level &current = m_levels.back();
        const int folderFd = ::dirfd(current.listing);
        for (;;) {
            errno = 0;
            const dirent *entry = ::readdir(current.listing);
            if (!entry) {
                if (errno != 0)
                    m_failed = true;
                return leaveFolder();
            }
            if (isDotOrDotDot(entry->d_name))
                continue;
            const QByteArray name(entry->d_name);
            if (current.kept.contains(name))
                continue;
            if (::unlinkat(folderFd, entry->d_name, 0) == 0 || errno == ENOENT)
                continue;
            if ((errno == EISDIR || errno == EPERM) && enter(folderFd, name))
                return true;
            // Listed again after a reopening, it must not be tried again.
            m_failed = true;
            current.kept.insert(name);
        }
    }

    bool leaveFolder()
    {
        Level done = m_levels.back();
        m_levels.pop_back();
        int aboveFd = m_topFd;
        if (!m_levels.empty()) {
            Level &above = m_levels.back();
            if (!above.listing && !reopenFrom(::dirfd(done.listing), above)) {
                ::closedir(done.listing);
                return false;
            }
            aboveFd = ::dirfd(above.listing);
        }
        ::closedir(done.listing);
        if (::unlinkat(aboveFd, done.name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            m_failed = true;
            if (!m_levels.empty())
                m_levels.back().kept.insert(done.name);
        }
        return true;
    }

    // Opens the listing of the level above through ".." of the folder below it, which must
    // lead back to that very folder.
    static bool reopenFrom(int belowFd, Level &above)
    {
        const int fd = ::openat(belowFd, "..", FolderFlags);
        if (fd < 0)
            return false;
        struct stat status;
        if (::fstat(fd, &status) != 0 || status.st_dev != above.device || status.st_ino != above.inode) {
            ::close(fd);
            return false;
        }
        above.listing = ::fdopendir(fd);
        if (!above.listing) {
            ::close(fd);
            return false;
        }
        return true;
    }

    int m_topFd;
    FolderModes m_modes;
    std::vector<Level> m_levels;
    bool m_failed = false;
};

} // namespace

bool removeTreeAt(int folderFd, const QByteArray &name, FolderModes modes)
{
    if (name.isEmpty() || name.contains('/') || isDotOrDotDot(name.constData()))
        return false;
    if (::unlinkat(folderFd, name.constData(), 0) == 0)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    struct stat status;
    struct stat root;
    if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode))
        return false;
    if (::stat("/", &root) == 0 && status.st_dev == root.st_dev && status.st_ino == root.st_ino)
        return false;
    return TreeRemover(folderFd, modes).remove(name);
}

bool removeTree(const QString &path, FolderModes modes)
{
    if (path.isEmpty())
        return false;
    QByteArray native = QFile::encodeName(path);
    // "a/b/", "a/b/." and "a/b" name the same entry b of a; the trailing forms would follow a link.
    for (;;) {
        if (native.size() > 1 && native.endsWith('/'))
            native.chop(1);
        else if (native.endsWith("/."))
            native.chop(2);
        else
            break;
    }
    const int slash = native.lastIndexOf('/');
    const QByteArray name = native.mid(slash + 1);
    // Most items are files: one unlink does, without opening the folder that holds them. It never
    // removes a folder, so it cannot touch the root.
    if (!name.isEmpty() && !isDotOrDotDot(name.constData()) && ::unlink(native.constData()) == 0)
        return true;
    if (isFileSystemRoot(path)) {
        qDebug() << "Refusing to delete the file-system root:" << path;
        return false;
    }
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
    const int folderFd = ::open(folder.constData(), FolderFlags & ~O_NOFOLLOW);
    if (folderFd < 0)
        return false;
    const bool removed = removeTreeAt(folderFd, name, modes);
    ::close(folderFd);
    return removed;
}
