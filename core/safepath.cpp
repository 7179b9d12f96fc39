/*
 * Confines the creation and change of files to a target folder. Paths are first checked as text:
 * they are cleaned and split below the target, and .. and NUL are refused. They are then walked
 * one component at a time, each opened relative to the previous descriptor with O_NOFOLLOW, so no
 * link below the target is followed. The mode, time, link and copy helpers reach the leaf's folder
 * this way and refuse a link at the leaf with ELOOP. ContainedNewFile builds a new entry under a
 * random temporary name in that folder, renames it into place on commit, and removes it on discard
 * or destruction.
 */
#include "core/safepath.h"

#include "core/bytenames.h"
#include "core/copyblocks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Descriptors that only name a folder: enough for the *at calls, and they need no read right.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A random name already taken by another entry is retried, up to this many times.
constexpr int kTemporaryNameAttempts = 100;
// The system call that changes a mode without following a link; the same number on every
// architecture, as all calls added since Linux 5.1 have.
constexpr long kFchmodat2 = 452;

// Every path or name handed to a system call goes through here first.
QByteArray encoded(const QString &path)
{
    return fileSystemName(path);
}

// Closes a descriptor on every way out of a scope, keeping errno as it was.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    // Hands the descriptor to the caller, who must then close it; the destructor does nothing
    // afterwards.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0) {
            const int saved = errno;
            ::close(m_fd);
            errno = saved;
        }
        m_fd = fd;
    }

private:
    int m_fd;
};

// The system reads a name only up to its first NUL: "..\0x" would be "..", "a\0/b" would be "a".
bool holdsNul(const QString &text)
{
    return text.contains(QChar(0));
}

// Sets errno and gives -1, so a function that returns a descriptor can fail with a chosen reason
// in a single return.
int failWith(int error)
{
    errno = error;
    return -1;
}

// The components of path below the target folder, or false when path does not lie in it.
// The folder itself gives no components.
bool componentsBelow(const QString &targetFolder, const QString &path, QString &cleanTarget, QStringList &components)
{
    // Both texts are cleaned first, so . and inner .. are resolved before any comparison.
    cleanTarget = QDir::cleanPath(targetFolder);
    const QString cleanPath = QDir::cleanPath(path);
    components.clear();
    if (cleanTarget.isEmpty() || cleanPath.isEmpty() || holdsNul(cleanTarget) || holdsNul(cleanPath))
        return false;
    if (cleanPath == cleanTarget)
        return true;
    // The root / already ends with a slash; any other target gets one, so that target /t does not
    // take in /tx/a.
    const QString prefix = cleanTarget.endsWith(QLatin1Char('/')) ? cleanTarget : cleanTarget + QLatin1Char('/');
    if (!cleanPath.startsWith(prefix))
        return false;
    // Example: target /t and path /t/a/./b clean to /t and /t/a/b, which gives components a and b.
    // A path that cleans to /x, as /t/../x does, fails the prefix test above.
    components = cleanPath.mid(prefix.size()).split(QLatin1Char('/'));
    // A second guard: an empty, . or .. component would let a step leave the folder or stay where
    // it is.
    for (const QString &component : components)
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
            return false;
    return true;
}

// Splits a path below the target into its folder and its last component.
bool splitBelow(const QString &targetFolder, const QString &path, QString &folder, QByteArray &leaf)
{
    QString cleanTarget;
    QStringList components;
    // A path equal to the target has no leaf and is refused.
    if (!componentsBelow(targetFolder, path, cleanTarget, components) || components.isEmpty())
        return false;
    // The last component becomes the leaf in system bytes, and the rest is rebuilt onto the
    // cleaned target. So /t/a/b gives folder /t/a and leaf b, while /t/b gives folder /t.
    leaf = encoded(components.takeLast());
    folder = components.isEmpty() ? cleanTarget : cleanTarget + QLatin1Char('/') + components.join(QLatin1Char('/'));
    return true;
}

// The reason a component could not be opened as a folder without following it.
int refusalOf(int folderFd, const QByteArray &name)
{
    struct stat status;
    // Called after openat has failed. A link gives ELOOP and a non-folder gives ENOTDIR; otherwise
    // errno is returned as it then stands.
    if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISLNK(status.st_mode))
        return ELOOP;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    return errno;
}

int openTarget(const QString &target, bool create)
{
    // The target itself is opened by path and may be reached through links; only what lies below
    // it is walked without following. With create, a missing target is made by mkpath and opened
    // again.
    int fd = ::open(encoded(target).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create && QDir().mkpath(target))
        fd = ::open(encoded(target).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

// Opens the folder of the path below the target and checks the path's last component: a link
// there is refused with ELOOP; a missing one is fine.
int openParentOfLeaf(const QString &targetFolder, const QString &path, QByteArray &leaf)
{
    QString folder;
    if (!splitBelow(targetFolder, path, folder, leaf))
        return failWith(EXDEV);
    // The folder part is walked without creating anything, so a missing folder fails here.
    Descriptor folderFd(openContainedFolder(targetFolder, folder, false));
    if (folderFd.get() < 0)
        return -1;
    struct stat status;
    // Any failure of fstatat passes through; the call that follows on the leaf reports its own
    // error.
    if (::fstatat(folderFd.get(), leaf.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
        return failWith(ELOOP);
    return folderFd.release();
}

// One name of an entry of a folder, not a path and not the folder's parent.
bool isSingleName(const QString &name)
{
    // Sets errno to EINVAL itself, so callers can simply return false.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") || holdsNul(name)) {
        errno = EINVAL;
        return false;
    }
    return true;
}

// A single name in the folder that is no link (a missing one is left to the call to find).
bool isPlainEntryOf(int folderFd, const QString &name)
{
    if (!isSingleName(name))
        return false;
    struct stat status;
    // Refuses a link with ELOOP; the later call's AT_SYMLINK_NOFOLLOW also keeps it from going
    // through a link that appears after this check.
    if (::fstatat(folderFd, encoded(name).constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
        errno = ELOOP;
        return false;
    }
    return true;
}

// Changes the mode of an entry of the folder, never through a link. The kernel's own call for
// this refuses a link by itself in one step; where it is missing, the C library's stand-in
// takes four calls and a walk through /proc.
bool changeModeNoFollow(int folderFd, const QByteArray &name, mode_t mode)
{
    // Set process-wide once the kernel answers ENOSYS, so later calls go straight to fchmodat.
    static std::atomic<bool> kernelCallMissing{false};
    if (!kernelCallMissing.load(std::memory_order_relaxed)) {
        if (::syscall(kFchmodat2, folderFd, name.constData(), mode, AT_SYMLINK_NOFOLLOW) == 0)
            return true;
        // With AT_SYMLINK_NOFOLLOW the kernel call answers EOPNOTSUPP for a link, whose mode
        // cannot be changed there. That is reported as ELOOP, like the other refusals of a link.
        if (errno == EOPNOTSUPP) {
            errno = ELOOP;
            return false;
        }
        // A sandbox may refuse a call it does not know with EPERM instead of ENOSYS.
        if (errno == ENOSYS)
            kernelCallMissing = true;
        else if (errno != EPERM)
            return false;
    }
    // Reached when the kernel call is missing or refused with EPERM. EPERM is not remembered, so
    // the next call tries the kernel call again.
    struct stat status;
    if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
        errno = ELOOP;
        return false;
    }
    return ::fchmodat(folderFd, name.constData(), mode, AT_SYMLINK_NOFOLLOW) == 0;
}

timespec toTimespec(const QDateTime &time)
{
    // An invalid time becomes UTIME_OMIT, so utimensat leaves that time as it is. A valid time
    // keeps whole seconds only, with zero nanoseconds.
    timespec result{};
    if (!time.isValid())
        result.tv_nsec = UTIME_OMIT;
    else
        result.tv_sec = time_t(time.toSecsSinceEpoch());
    return result;
}

} // namespace

// Example: with SlashOrBackslash, a\.\b//c gives a, b and c. A .. is kept, for the caller to
// judge.
QStringList entryPathComponents(QString entryPath, EntrySeparators separators)
{
    if (separators == EntrySeparators::SlashOrBackslash)
        entryPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList components = entryPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    components.removeAll(QStringLiteral("."));
    return components;
}

QString safeJoinPath(const QString &targetFolder, const QString &entryPath, EntrySeparators separators)
{
    // A NUL would cut the name short at the system, so such an entry is refused.
    if (holdsNul(entryPath))
        return QString();
    const QStringList components = entryPathComponents(entryPath, separators);
    // An entry with any .. is refused outright rather than resolved, as is one with no components,
    // such as / or ./.
    if (components.isEmpty() || components.contains(QStringLiteral("..")))
        return QString();

    QString target = QDir::cleanPath(targetFolder);
    // A target of . is dropped, so the result stays relative without a ./ prefix.
    if (target == QLatin1String("."))
        target.clear();
    QString joined = components.join(QLatin1Char('/'));
    if (target.endsWith(QLatin1Char('/')))
        joined = target + joined;
    else if (!target.isEmpty())
        joined = target + QLatin1Char('/') + joined;

    const QString cleaned = QDir::cleanPath(joined);
    // A leading slash of the entry has been dropped by the split, so entry /etc/x under target /t
    // gives /t/etc/x.
    const QString prefix = target.isEmpty() || target.endsWith(QLatin1Char('/')) ? target
                                                                                  : target + QLatin1Char('/');
    // Rechecks after cleanPath that the result still lies in the target. With an empty target the
    // prefix is empty, and only a leading .. is refused.
    if (!cleaned.startsWith(prefix) || cleaned.startsWith(QLatin1String("../")) || cleaned == QLatin1String(".."))
        return QString();
    return cleaned;
}

bool isContainedPath(const QString &targetFolder, const QString &path)
{
    // Walks the existing folders below the target without following links; the leaf itself is not
    // looked at.
    QString cleanTarget;
    QStringList components;
    if (!componentsBelow(targetFolder, path, cleanTarget, components) || components.isEmpty())
        return false;
    // Only the folders on the way are checked, not the entry itself.
    components.removeLast();
    Descriptor folder(::open(encoded(cleanTarget).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return errno == ENOENT; // nothing below a target that is not there yet
    for (const QString &component : components) {
        const QByteArray name = encoded(component);
        struct stat status;
        // The first folder that does not exist yet ends the walk with true, since nothing below it
        // can lead elsewhere; any other stat failure gives false.
        if (::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT;
        if (!S_ISDIR(status.st_mode))
            return false; // a link, or a file where a folder has to be
        // openat runs on the old descriptor before reset closes it. kFolderFlags also refuses a
        // link put in place between the fstatat and this call.
        folder.reset(::openat(folder.get(), name.constData(), kFolderFlags));
        if (folder.get() < 0)
            return false;
    }
    return true;
}

// Opens each component relative to the previous descriptor. With create, missing folders are made
// with mode 0777, less the umask, and their full paths are appended to created in the order they
// were made. Only folders made by this call are listed.
int openContainedFolder(const QString &targetFolder, const QString &path, bool create, QStringList *created)
{
    QString cleanTarget;
    QStringList components;
    if (!componentsBelow(targetFolder, path, cleanTarget, components))
        return failWith(EXDEV);
    Descriptor folder(openTarget(cleanTarget, create));
    if (folder.get() < 0)
        return -1;
    QString reached = cleanTarget;
    for (const QString &component : components) {
        const QByteArray name = encoded(component);
        reached = reached.endsWith(QLatin1Char('/')) ? reached + component : reached + QLatin1Char('/') + component;
        int next = ::openat(folder.get(), name.constData(), kFolderFlags);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST means the folder appeared between the openat and the mkdirat; the openat
            // below then decides.
            if (::mkdirat(folder.get(), name.constData(), 0777) == 0) {
                if (created)
                    created->append(reached);
            } else if (errno != EEXIST) {
                return -1;
            }
            next = ::openat(folder.get(), name.constData(), kFolderFlags);
        }
        // A missing component stays ENOENT; for any other failure refusalOf tells apart a link
        // (ELOOP) and a file (ENOTDIR).
        if (next < 0)
            return failWith(errno == ENOENT ? ENOENT : refusalOf(folder.get(), name));
        folder.reset(next);
    }
    return folder.release();
}

bool makeContainedFolder(const QString &targetFolder, const QString &path, QStringList *created)
{
    // The descriptor only proves that the walk worked; Descriptor closes it at once.
    Descriptor folder(openContainedFolder(targetFolder, path, true, created));
    return folder.get() >= 0;
}

int openContainedFile(const QString &targetFolder, const QString &path, int flags, mode_t mode,
                      QStringList *createdFolders)
{
    QString folderPath;
    QByteArray leaf;
    if (!splitBelow(targetFolder, path, folderPath, leaf))
        return failWith(EXDEV);
    // Folders on the way are created only when the flags ask for the file to be created.
    Descriptor folder(openContainedFolder(targetFolder, folderPath, (flags & O_CREAT) != 0, createdFolders));
    if (folder.get() < 0)
        return -1;
    // O_NOFOLLOW is always added, so a link at the leaf is not opened.
    const int fd = ::openat(folder.get(), leaf.constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    // With O_CREAT and O_EXCL, a link at the leaf gives EEXIST rather than ELOOP; this check makes
    // such a refusal read ELOOP.
    if (fd < 0 && errno != ELOOP && refusalOf(folder.get(), leaf) == ELOOP)
        return failWith(ELOOP);
    return fd;
}

bool setContainedFileTimes(const QString &targetFolder, const QString &path, const QDateTime &access,
                           const QDateTime &modification)
{
    return setContainedFileTimes(targetFolder, path, toTimespec(access), toTimespec(modification));
}

bool setContainedFileTimes(const QString &targetFolder, const QString &path, const timespec &access,
                           const timespec &modification)
{
    const timespec times[2] = {access, modification};
    // The target itself has no leaf below it, so its times are set by path, following links as the
    // opening of the target does.
    if (QDir::cleanPath(path) == QDir::cleanPath(targetFolder))
        return ::utimensat(AT_FDCWD, encoded(QDir::cleanPath(path)).constData(), times, 0) == 0;
    QByteArray leaf;
    Descriptor folder(openParentOfLeaf(targetFolder, path, leaf));
    if (folder.get() < 0)
        return false;
    // AT_SYMLINK_NOFOLLOW keeps a link put at the leaf after the check from being followed.
    return ::utimensat(folder.get(), leaf.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool setContainedFileTimesAt(int folderFd, const QString &name, const QDateTime &access,
                             const QDateTime &modification)
{
    return setContainedFileTimesAt(folderFd, name, toTimespec(access), toTimespec(modification));
}

bool setContainedFileTimesAt(int folderFd, const QString &name, const timespec &access, const timespec &modification)
{
    if (!isPlainEntryOf(folderFd, name))
        return false;
    const timespec times[2] = {access, modification};
    return ::utimensat(folderFd, encoded(name).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool setContainedFileModeAt(int folderFd, const QString &name, mode_t mode)
{
    // There is no separate link check here; changeModeNoFollow makes its own.
    if (!isSingleName(name))
        return false;
    return changeModeNoFollow(folderFd, encoded(name), mode);
}

bool setContainedFileMode(const QString &targetFolder, const QString &path, mode_t mode)
{
    // The target's own mode is set by path, the same way as its times.
    if (QDir::cleanPath(path) == QDir::cleanPath(targetFolder))
        return ::chmod(encoded(QDir::cleanPath(path)).constData(), mode) == 0;
    QByteArray leaf;
    Descriptor folder(openParentOfLeaf(targetFolder, path, leaf));
    if (folder.get() < 0)
        return false;
    return changeModeNoFollow(folder.get(), leaf, mode);
}

namespace {

// The file system refused the link itself, not the paths: a copy can stand in for it.
bool linkRefused(int error)
{
    // On these errors the caller copies instead: a different device, no hard links on the file
    // system, the link count limit reached, or a denied link. Any other error ends the attempt.
    return error == EXDEV || error == EPERM || error == EMLINK || error == EOPNOTSUPP || error == EACCES;
}

bool copyContents(int from, int to)
{
    struct stat source;
    if (::fstat(from, &source) != 0)
        return false;
    // Copies through CopyBlocks until next gives 0, and finish then decides the result; a negative
    // count fails the copy.
    CopyBlocks blocks(from, to, source);
    for (;;) {
        const qint64 passed = blocks.next();
        if (passed < 0)
            return false;
        if (passed == 0)
            return blocks.finish();
    }
}

} // namespace

bool linkOrCopyContainedFile(const QString &targetFolder, const QString &existingPath, const QString &path)
{
    QByteArray sourceName;
    // The source is reached without following links. The new path is first made as a hard link
    // under a temporary name and renamed into place; when the file system refuses the link, it is
    // filled by a copy instead.
    Descriptor sourceFolder(openParentOfLeaf(targetFolder, existingPath, sourceName));
    if (sourceFolder.get() < 0)
        return false;
    struct stat status;
    if (::fstatat(sourceFolder.get(), sourceName.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // Only regular files are linked or copied; anything else, including a link, fails with EINVAL.
    if (!S_ISREG(status.st_mode)) {
        errno = EINVAL;
        return false;
    }

    ContainedNewFile file;
    if (file.openAsLink(targetFolder, sourceFolder.get(), sourceName, path))
        return file.commit();
    // A failure for any other reason is returned without trying a copy.
    if (!linkRefused(errno))
        return false;
    // The source is opened again by name without following links. file.open makes a fresh
    // temporary file, which discard removes if the copy fails.
    Descriptor source(::openat(sourceFolder.get(), sourceName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (source.get() < 0 || !file.open(targetFolder, path))
        return false;
    if (!copyContents(source.get(), file.descriptor())) {
        file.discard();
        return false;
    }
    return file.commit();
}

// Reading the status line leaves the mask untouched. For example, Umask: 0022 is parsed as octal
// and gives 022.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8)) & 0777;
    }
    // Without the status file the mask can only be read by setting it for a moment.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// ---------------------------------------------------------------------------------------------
// ContainedNewFile

ContainedNewFile::~ContainedNewFile()
{
    // An uncommitted entry is removed and its descriptors closed when the object goes out of
    // scope.
    discard();
}

// The folder is walked, and created, below the target; then a fresh temporary file is made in it,
// which commit later renames to the final name.
bool ContainedNewFile::open(const QString &targetFolder, const QString &path)
{
    return openFolderOf(targetFolder, path) && createTemporaryFile(path);
}

bool ContainedNewFile::openAsLink(const QString &targetFolder, int sourceFolderFd, const QByteArray &sourceName,
                                  const QString &path)
{
    if (!openFolderOf(targetFolder, path))
        return false;
    // Tells commit that the temporary name may still be there after the rename.
    m_linked = true;
    return createTemporaryEntry(path, [&](const QByteArray &name) {
        return ::linkat(sourceFolderFd, sourceName.constData(), m_folderFd, name.constData(), 0) == 0;
    });
}

// Makes a symbolic link with the given contents under a temporary name; commit renames it into
// place.
bool ContainedNewFile::openAsSymLink(const QString &targetFolder, const QByteArray &linkTarget, const QString &path)
{
    if (!openFolderOf(targetFolder, path))
        return false;
    return createTemporaryEntry(path, [&](const QByteArray &name) {
        return ::symlinkat(linkTarget.constData(), m_folderFd, name.constData()) == 0;
    });
}

bool ContainedNewFile::openFolderOf(const QString &targetFolder, const QString &path)
{
    // Any earlier pending entry is discarded first, so one object holds at most one.
    discard();
    m_createdFolders.clear();
    QString folderPath;
    if (!splitBelow(targetFolder, path, folderPath, m_leafName)) {
        errno = EXDEV;
        return false;
    }
    // m_createdFolders collects, in order, the folders this walk made.
    m_folderFd = openContainedFolder(targetFolder, folderPath, true, &m_createdFolders);
    return m_folderFd >= 0;
}

bool ContainedNewFile::openInPlaceIfFree(int folderFd, const QString &path)
{
    // Creates the final name directly when it is free. Only when it is taken (EEXIST) does it fall
    // back to a temporary file, which commit renames over the existing entry.
    if (createInPlace(folderFd, path))
        return true;
    return errno == EEXIST && open(folderFd, path);
}

bool ContainedNewFile::createInPlace(int folderFd, const QString &path)
{
    discard();
    m_createdFolders.clear();
    // Only the last component of path is used, inside the folder given by the descriptor. That
    // descriptor is borrowed and stays open after commit or discard.
    const QByteArray leaf = encoded(QFileInfo(QDir::cleanPath(path)).fileName());
    if (leaf.isEmpty() || leaf == "." || leaf == "..") {
        errno = EINVAL;
        return false;
    }
    // With O_EXCL and O_NOFOLLOW, any existing entry, link or not, fails with EEXIST, which
    // openInPlaceIfFree relies on.
    const int fd = ::openat(folderFd, leaf.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    m_folderFd = folderFd;
    m_folderBorrowed = true;
    m_fileFd = fd;
    m_leafName = leaf;
    // The temporary name equals the final one, so discard removes the half-made file and commit
    // skips the rename.
    m_temporaryName = leaf;
    m_finalPath = QDir::cleanPath(path);
    m_inPlace = true;
    return true;
}

bool ContainedNewFile::open(int folderFd, const QString &path)
{
    discard();
    m_createdFolders.clear();
    m_leafName = encoded(QFileInfo(QDir::cleanPath(path)).fileName());
    if (m_leafName.isEmpty() || m_leafName == "." || m_leafName == "..") {
        errno = EINVAL;
        return false;
    }
    // The folder descriptor is duplicated, so this object closes its own copy and the caller's
    // stays open.
    m_folderFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    return m_folderFd >= 0 && createTemporaryFile(path);
}

bool ContainedNewFile::createTemporaryFile(const QString &path)
{
    return createTemporaryEntry(path, [this](const QByteArray &name) {
        m_fileFd = ::openat(m_folderFd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        return m_fileFd >= 0;
    });
}

// Tries fresh temporary names in the open folder until makeEntry makes one (true) or fails
// for another reason than the name being taken.
template <class MakeEntry>
bool ContainedNewFile::createTemporaryEntry(const QString &path, MakeEntry makeEntry)
{
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        // A hidden, random name of the form .ambrelix-<base-36 number>.part in the same folder, so
        // the final rename never crosses file systems.
        const QByteArray name = ".ambrelix-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".part";
        if (makeEntry(name)) {
            m_temporaryName = name;
            m_finalPath = QDir::cleanPath(path);
            return true;
        }
        // Only a taken name is retried; any other failure stops at once. After the last attempt
        // errno is still EEXIST.
        if (errno != EEXIST)
            break;
    }
    // On failure the folder is closed too, leaving the object empty.
    closeFolder();
    return false;
}

// The caller then owns the file descriptor; commit skips the close but still renames.
int ContainedNewFile::takeDescriptor()
{
    const int fd = m_fileFd;
    m_fileFd = -1;
    return fd;
}

bool ContainedNewFile::commit()
{
    // With nothing pending, as after a failed open or a second commit, commit fails with EBADF.
    if (m_folderFd < 0 || m_temporaryName.isEmpty()) {
        errno = EBADF;
        return false;
    }
    if (m_fileFd >= 0) {
        // A network file system may report a lost write only here.
        const int closed = ::close(m_fileFd);
        m_fileFd = -1;
        if (closed != 0) {
            discard();
            return false;
        }
    }
    // renameat replaces any entry already at the final name in one step, so readers see either the
    // old entry or the whole new one.
    if (!m_inPlace && ::renameat(m_folderFd, m_temporaryName.constData(), m_folderFd, m_leafName.constData()) != 0) {
        discard();
        return false;
    }
    // A rename onto another name of the same file does nothing and leaves the temporary name.
    if (m_linked)
        ::unlinkat(m_folderFd, m_temporaryName.constData(), 0);
    // The name is cleared so that the destructor's discard does not unlink the committed entry.
    m_temporaryName.clear();
    m_inPlace = false;
    m_linked = false;
    closeFolder();
    return true;
}

void ContainedNewFile::discard()
{
    // errno is saved because discard runs on failure paths whose callers still read the error.
    const int saved = errno;
    if (m_fileFd >= 0) {
        ::close(m_fileFd);
        m_fileFd = -1;
    }
    // For an in-place file the temporary name is the final name, so the half-made file is removed
    // as well.
    if (m_folderFd >= 0 && !m_temporaryName.isEmpty())
        ::unlinkat(m_folderFd, m_temporaryName.constData(), 0);
    m_temporaryName.clear();
    m_inPlace = false;
    m_linked = false;
    closeFolder();
    errno = saved;
}

void ContainedNewFile::closeFolder()
{
    const int saved = errno;
    // A descriptor borrowed through createInPlace belongs to the caller and is left open.
    if (m_folderFd >= 0 && !m_folderBorrowed)
        ::close(m_folderFd);
    m_folderFd = -1;
    m_folderBorrowed = false;
    errno = saved;
}
