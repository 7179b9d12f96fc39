#include "core/FileUtils.h"

#include "core/FileContentsUtils.h"
#include "core/treeremoval.h"

#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString TrashPath;
QString TrashPathInfo;
QString TrashPathFiles;
bool TrashInitialized = false;

bool itemExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Where the volume cannot rename without replacing (renameat2 answers EINVAL on FUSE mounts and
// some network file systems), a hard link takes the new name instead: link() too refuses a name
// that is taken, in one step of the volume. A look before a plain rename is left only where
// neither call exists (link answers EPERM for a folder, and volumes without hard links answer
// EPERM, EOPNOTSUPP or EXDEV): nothing atomic is left there, so a name taken between the look and
// the rename is replaced.
bool renameWithoutReplacing(const QString &oldPath, const QString &newPath)
{
    const QByteArray from = QFile::encodeName(oldPath);
    const QByteArray to = QFile::encodeName(newPath);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    if (::link(from.constData(), to.constData()) == 0) {
        // Both names now lead to the file: the old one goes, or else the new one again.
        if (::unlink(from.constData()) == 0)
            return true;
        const int error = errno;
        ::unlink(to.constData());
        errno = error;
        return false;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV && errno != ENOSYS && errno != EMLINK)
        return false;
    if (itemExists(newPath)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

namespace {

const QChar Backslash = QLatin1Char('\\');

// The user's own trash: in the data folder, which is ~/.local/share unless XDG_DATA_HOME
// names another (an absolute path; a relative one does not count).
QString homeTrashPath()
{
    const QString dataHome = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (QDir::isAbsolutePath(dataHome))
        return QDir::cleanPath(dataHome) + QStringLiteral("/Trash");
    return QDir::homePath() + QStringLiteral("/.local/share/Trash");
}

// A profile that never trashed anything has no trash yet: it is made with its two folders,
// private to the user, as the desktop trash convention asks.
bool createTrash(const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    for (const QString &folder : {path, path + QStringLiteral("/files"), path + QStringLiteral("/info")}) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool findTrash()
{
    QStringList candidates;
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    if (!dataHome.isEmpty()) {
        qDebug() << "XDG_DATA_HOME not yet tested";
        candidates << QFile::decodeName(dataHome) + QStringLiteral("/Trash");
    }
    candidates << QDir::homePath() + QStringLiteral("/.local/share/Trash")
               << QDir::homePath() + QStringLiteral("/.trash");

    if (TrashPath.isEmpty()) {
        for (const QString &candidate : candidates) {
            if (QFileInfo(candidate).isDir()) {
                TrashPath = candidate;
                break;
            }
        }
        if (TrashPath.isEmpty()) {
            const QString created = homeTrashPath();
            if (!createTrash(created)) {
                qDebug() << "Cant detect trash folder, and cannot create" << created;
                return false;
            }
            TrashPath = created;
        }
    }
    TrashPathInfo = TrashPath + QStringLiteral("/info");
    TrashPathFiles = TrashPath + QStringLiteral("/files");
    if (!QFileInfo(TrashPathInfo).isDir() || !QFileInfo(TrashPathFiles).isDir()) {
        qDebug() << "The folder" << TrashPath << "does not look like a desktop trash";
        return false;
    }
    TrashInitialized = true;
    return true;
}

QString trashEntryText(const QString &absolutePath)
{
    const QByteArray escaped = QFile::encodeName(absolutePath).toPercentEncoding("/");
    const QString date = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss"));
    return QStringLiteral("[Trash Info]\nPath=") + QString::fromLatin1(escaped)
           + QStringLiteral("\nDeletionDate=") + date + QLatin1Char('\n');
}

bool trashNameIsTaken(const QString &name)
{
    return QFileInfo::exists(TrashPathInfo + QLatin1Char('/') + name + QStringLiteral(".trashinfo"))
           || itemExists(TrashPathFiles + QLatin1Char('/') + name);
}

// report.tar.gz, report.2.tar.gz, report.3.tar.gz, ...
QString freeTrashName(const QFileInfo &item)
{
    QString name = item.fileName();
    const QString base = item.baseName();
    const QString suffix = item.completeSuffix();
    for (int n = 2; trashNameIsTaken(name); ++n) {
        name = base + QLatin1Char('.') + QString::number(n);
        if (!suffix.isEmpty())
            name += QLatin1Char('.') + suffix;
    }
    return name;
}

// The path less "." components and repeated or trailing separators. A trailing "/" or "/."
// makes the system follow a link, so "l/" would name the folder a link points to.
QString withoutDotsAndTrailingSeparators(const QString &path)
{
    if (isCleanPath(path))
        return path;
    QStringList kept;
    for (const QString &component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component != QLatin1String("."))
            kept << component;
    }
    const bool absolute = path.startsWith(QLatin1Char('/'));
    if (kept.isEmpty())
        return absolute ? QStringLiteral("/") : QStringLiteral(".");
    return (absolute ? QStringLiteral("/") : QString()) + kept.join(QLatin1Char('/'));
}

// A plain rename: an item on another volume than the trash stays where it is.
bool renameWithoutCopy(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

bool isCleanPath(const QString &path)
{
    const int size = path.size();
    if (size == 0)
        return false;
    int start = path.at(0) == QLatin1Char('/') ? 1 : 0;
    if (start == size)
        return true; // "/"
    for (int i = start; i <= size; ++i) {
        if (i < size && path.at(i) != QLatin1Char('/'))
            continue;
        const QStringRef component = path.midRef(start, i - start);
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
            return false;
        start = i + 1;
    }
    return true;
}

bool isNetworkPath(const QString &path)
{
    return path.size() >= 3 && path.at(0) == Backslash && path.at(1) == Backslash;
}

void normalizeFilePath(QString &path)
{
    if (path.isEmpty())
        return;
    if (path.endsWith(QLatin1Char(':')))
        path += Backslash;
    else if (!isNetworkPath(path))
        path.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    path = QDir::toNativeSeparators(path);
}

bool isUncPath(QString path)
{
    normalizeFilePath(path);
    return path.size() >= 2 && path.at(0) == Backslash && path.at(1) == Backslash;
}

QString getMachinePartOfUncPath(QString path)
{
    normalizeFilePath(path);
    if (path.size() < 2)
        return QString();
    const int end = path.indexOf(Backslash, 2);
    return end < 0 ? path : path.left(end);
}

void tryToConnectToNetworkDrive(const QString &)
{
}

QString getFileDrive(const QString &path)
{
    // A path that does not exist yet lies on the volume of its nearest existing folder.
    // An empty path has no parent to climb to and lies on no volume.
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            break;
        existing = parent;
    }
    QString root = QStorageInfo(existing).rootPath();
    if (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

QByteArray toQByteArray(const QStringList &list)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << list;
    return bytes;
}

QStringList getNestedFiles(const QString &folder, QDir::Filters filters)
{
    QStringList files{folder};
    QDirIterator it(folder, filters, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

bool isFileSystemRoot(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString item = withoutDotsAndTrailingSeparators(path);
    if (item == QLatin1String("/") || (item.startsWith(QLatin1Char('/')) && QDir::cleanPath(item) == QLatin1String("/")))
        return true;
    // The same folder under another name: "/x/.." through a link, a bind mount of the root.
    struct stat status;
    if (::lstat(QFile::encodeName(item).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    struct stat root;
    return ::stat("/", &root) == 0 && status.st_dev == root.st_dev && status.st_ino == root.st_ino;
}

bool isFolderInChainOf(const QString &folder, const QString &path)
{
    struct stat target;
    if (folder.isEmpty() || path.isEmpty() || ::lstat(QFile::encodeName(folder).constData(), &target) != 0
        || !S_ISDIR(target.st_mode))
        return false;
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(current)) {
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            return false;
        current = parent;
    }
    // Without links in it, the path's parents are the folders that really hold it.
    current = QFileInfo(current).canonicalFilePath();
    while (!current.isEmpty()) {
        struct stat status;
        if (::stat(QFile::encodeName(current).constData(), &status) == 0 && status.st_dev == target.st_dev
            && status.st_ino == target.st_ino)
            return true;
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    return false;
}

bool isSameExistingItem(const QString &first, const QString &second)
{
    struct stat a;
    struct stat b;
    return !first.isEmpty() && !second.isEmpty() && ::stat(QFile::encodeName(first).constData(), &a) == 0
           && ::stat(QFile::encodeName(second).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool removeFileOrDirectory(const QString &path)
{
    if (isFileSystemRoot(path))
        return false;
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir().rmdir(path);
    return QFile::remove(path);
}

int openRegularFile(const QString &path, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    if (::stat(name.constData(), &status) == 0) {
        if (!S_ISREG(status.st_mode))
            return -1;
    } else if (errno != ENOENT || !(flags & O_CREAT)) {
        return -1;
    }
    const int fd = ::open(name.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool canReadFirstByte(const QString &path)
{
    const int fd = openRegularFile(path, O_RDONLY);
    if (fd < 0)
        return false;
    char byte = 0;
    ssize_t got = 0;
    do {
        got = ::pread(fd, &byte, 1, 0);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    return got >= 0;
}

bool canFileBeOpened(const QString &path, bool readOnly)
{
    // Only a file to be written may need its folder; a probe for reading creates nothing.
    if (!readOnly) {
        QDir().mkpath(QFileInfo(path).path());
        // The probe removes only a file it made itself: one that another job or program creates
        // meanwhile stays.
        const int made = openRegularFile(path, O_RDWR | O_CREAT | O_EXCL);
        if (made >= 0) {
            ::close(made);
            QFile::remove(path);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    const int fd = openRegularFile(path, readOnly ? O_RDONLY : O_RDWR);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool createFile(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.close();
    return QFileInfo(path).isFile();
}

bool deleteFile(const QString &path, bool toRecycleBin)
{
    // Both ways refuse the file-system root themselves.
    if (toRecycleBin)
        return MoveFileToTrash(path);
    // A link goes as a link: removing it must never empty the folder it points to.
    return removeTree(withoutDotsAndTrailingSeparators(path));
}

bool MoveFileToTrash(const QString &path)
{
    if (isFileSystemRoot(path)) {
        qDebug() << "Refusing to trash the file-system root:" << path;
        return false;
    }
    if (!TrashInitialized && !findTrash())
        return false;
    if (!itemExists(path)) {
        qDebug() << "File doesnt exists, cant move to trash";
        return false;
    }
    const QString absolutePath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo item(absolutePath);
    const QString entry = trashEntryText(absolutePath);
    const QString name = freeTrashName(item);
    if (!renameWithoutCopy(absolutePath, TrashPathFiles + QLatin1Char('/') + name)) {
        qDebug() << "move to trash failed";
        return false;
    }
    writeStringToFile(TrashPathInfo + QLatin1Char('/') + name + QStringLiteral(".trashinfo"), entry);
    return true;
}
