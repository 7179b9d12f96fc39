#include "fileops/copyrequestpass.h"

#include "fileops/copyblocks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool entryExists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isLink(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isSameEntry(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens a source for reading without blocking on a FIFO or a device, and only when it is a
// regular file: anything else is not copied as data. entry: the source's own status (lstat).
int openRegularSource(const QString &path, const struct stat &entry, struct stat *st)
{
    const QByteArray name = QFile::encodeName(path);
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (S_ISLNK(entry.st_mode)) {
        // A followed link: what it leads to decides. Opening a device can have effects of
        // its own, so it is not even opened.
        if (::stat(name.constData(), st) != 0 || !S_ISREG(st->st_mode))
            return -1;
    } else if (!S_ISREG(entry.st_mode)) {
        return -1;
    } else {
        flags |= O_NOFOLLOW;
    }
    const int fd = ::open(name.constData(), flags);
    if (fd < 0)
        return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd; // O_NONBLOCK does not change reads of a regular file
}

// A FIFO would block the copy for good and a device would take the data: besides files and
// folders, only a link is something a copy may replace.
bool isSpecialEntry(const struct stat &st)
{
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
}

// Opens a destination file for writing, emptied; a new file is made with createMode. Never
// through a link, never blocking, and only a regular file is kept open: whatever took the
// name since it was checked is refused. openedMode: the permissions the file has now.
int openDestination(const QString &path, mode_t createMode, mode_t *openedMode)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, createMode);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    *openedMode = st.st_mode & 07777;
    return fd;
}

// Whether this process can list a folder and reach its entries.
bool canListFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::faccessat(AT_FDCWD, name.constData(), R_OK | X_OK, AT_EACCESS) != 0)
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

QString copyFreeDestinationName(const QString &destination)
{
    const QFileInfo info(destination);
    const QString suffix = info.suffix();
    const QString stem = QDir(info.path()).filePath(info.completeBaseName());
    for (int n = 1;; ++n) {
        QString candidate = stem + QLatin1Char('_') + QString::number(n);
        if (!suffix.isEmpty())
            candidate += QLatin1Char('.') + suffix;
        if (!entryExists(candidate))
            return candidate;
    }
}

CopyRequestPass::CopyRequestPass(QtCopyThread *worker, int id, const QtCopyThread::Request &request,
                                 const QtCopyThread::PassContext &context)
    : m_worker(worker), m_id(id), m_request(request), m_context(context)
{
}

bool CopyRequestPass::fail(QtFileCopier::Error error)
{
    m_error = error;
    return false;
}

bool CopyRequestPass::sourceIsLink() const
{
    return m_sourceExists && S_ISLNK(m_sourceStat.st_mode);
}

bool CopyRequestPass::hasFlag(QtFileCopier::CopyFlag flag) const
{
    return (m_request.copyFlags & flag) != 0;
}

bool CopyRequestPass::renameMode() const
{
    return m_context.renameAll || (m_context.renameOne && m_context.renameId == m_id);
}

bool CopyRequestPass::overwriteRefused() const
{
    // A link to a folder is not a folder to merge into: it is asked about like a file.
    if (!m_destExists || S_ISDIR(m_destStat.st_mode))
        return false;
    const bool allowed = hasFlag(QtFileCopier::NonInteractive) || m_context.overwriteAll || m_request.overwrite;
    return !allowed && !renameMode();
}

bool CopyRequestPass::run()
{
    if (m_request.canceled) {
        if (m_request.dir)
            m_worker->removeChildren(m_id);
        m_error = QtFileCopier::Canceled;
        return true;
    }
    m_sourceExists = ::lstat(QFile::encodeName(m_request.source).constData(), &m_sourceStat) == 0;
    if (!m_sourceExists)
        return fail(QtFileCopier::SourceNotExists);
    m_destExists = ::lstat(QFile::encodeName(m_request.dest).constData(), &m_destStat) == 0;
    if (m_destExists && isSpecialEntry(m_destStat) && !m_request.dir && !renameMode())
        return fail(QtFileCopier::CannotOpenDestinationFile);
    if (overwriteRefused())
        return fail(QtFileCopier::DestinationExists);
    if (hasFlag(QtFileCopier::MakeLinks))
        return makeLink();
    return copyThenRemoveSource();
}

bool CopyRequestPass::makeLink()
{
    const QString target = QDir(QFileInfo(m_request.dest).absolutePath())
                               .relativeFilePath(QFileInfo(m_request.source).absoluteFilePath());
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(m_request.dest).constData()) != 0)
        return fail(QtFileCopier::CannotCreateSymLink);
    return true;
}

bool CopyRequestPass::copyThenRemoveSource()
{
    if (!m_worker->moveError(m_id) && !copyItem())
        return false;
    if (m_error != QtFileCopier::NoError)
        return true; // the copy was canceled: the source stays
    if (!m_request.move)
        return true;
    const bool removed = removeSource();
    m_worker->setMoveError(m_id, !removed);
    if (!removed)
        return fail(QtFileCopier::CannotRemoveSource);
    return true;
}

bool CopyRequestPass::removeSource()
{
    const QByteArray source = QFile::encodeName(m_request.source);
    // A folder goes only when it is empty: whatever is left in it was not moved.
    if (m_request.dir && !sourceIsLink())
        return ::rmdir(source.constData()) == 0;
    return ::unlink(source.constData()) == 0;
}

bool CopyRequestPass::copyItem()
{
    if (sourceIsLink() && !hasFlag(QtFileCopier::FollowLinks))
        return copyLinkAsLink();
    if (m_request.dir)
        return copyFolder();
    return copyFile();
}

// A symbolic link is copied as a link with the same target text, never followed.
bool CopyRequestPass::copyLinkAsLink()
{
    const QByteArray source = QFile::encodeName(m_request.source);
    std::vector<char> target(4096);
    ssize_t length;
    for (;;) {
        length = ::readlink(source.constData(), target.data(), target.size());
        if (length < 0)
            return fail(QtFileCopier::CannotOpenSourceFile);
        if (size_t(length) < target.size())
            break;
        target.resize(target.size() * 2);
    }
    target.resize(size_t(length));
    target.push_back('\0');

    const QString destination = renameMode() ? copyFreeDestinationName(m_request.dest) : m_request.dest;
    const QByteArray dest = QFile::encodeName(destination);
    struct stat destStat;
    if (::lstat(dest.constData(), &destStat) == 0) {
        // Only a file or another link is replaced: never the link itself, never a folder.
        if (isSameEntry(destStat, m_sourceStat) || S_ISDIR(destStat.st_mode))
            return fail(QtFileCopier::CannotCreateSymLink);
        if (::unlink(dest.constData()) != 0)
            return fail(QtFileCopier::CannotRemoveDestinationFile);
    }
    if (::symlink(target.data(), dest.constData()) != 0)
        return fail(QtFileCopier::CannotCreateSymLink);
    return true;
}

bool CopyRequestPass::copyFolder()
{
    struct stat source;
    if (::stat(QFile::encodeName(m_request.source).constData(), &source) != 0 || !S_ISDIR(source.st_mode))
        return fail(QtFileCopier::SourceFileOmitted);
    // Its entries were listed when the work was queued; a folder that cannot be listed would
    // arrive empty, and a move would then take it for moved.
    if (!canListFolder(m_request.source))
        return fail(QtFileCopier::CannotOpenSourceFile);

    const QByteArray dest = QFile::encodeName(m_request.dest);
    bool created = false;
    if (!entryExists(m_request.dest)) {
        if (!QFileInfo(QFileInfo(m_request.dest).absolutePath()).isDir())
            return fail(QtFileCopier::PathToDestinationNotExists);
        // Private until the contents are in; the source's permissions come last, so a
        // read-only folder can still be filled.
        if (::mkdir(dest.constData(), 0700) != 0)
            return fail(QtFileCopier::CannotCreateDestinationDirectory);
        created = true;
    } else if (isLink(m_request.dest) || !QFileInfo(m_request.dest).isDir()) {
        return fail(QtFileCopier::CannotCreateDestinationDirectory);
    }
    // An existing folder is used as it is: the copy merges into it.

    const QList<int> children = m_worker->childrenOf(m_id);
    for (int child : children)
        m_worker->handle(child);

    if (created)
        ::chmod(dest.constData(), source.st_mode & 01777); // some file systems keep no permissions
    if (m_worker->isCancelRequested(m_id))
        m_error = QtFileCopier::Canceled;
    return true;
}

bool CopyRequestPass::copyFile()
{
    if (m_request.dir)
        return fail(QtFileCopier::SourceDirectoryOmitted);
    const QString destination = renameMode() ? copyFreeDestinationName(m_request.dest) : m_request.dest;
    return copyFileData(destination);
}

bool CopyRequestPass::copyFileData(const QString &destination)
{
    struct stat sourceStat;
    const int in = openRegularSource(m_request.source, m_sourceStat, &sourceStat);
    if (in < 0)
        return fail(QtFileCopier::CannotOpenSourceFile);
    mode_t destMode = 0;
    const int out = openDestinationFor(destination, sourceStat, &destMode);
    if (out < 0) {
        ::close(in);
        return false;
    }

    const QtFileCopier::Error error = transfer(in, out, sourceStat);
    ::close(in);
    const bool closed = error == QtFileCopier::NoError && closeDestination(out, destMode, sourceStat);
    if (error != QtFileCopier::NoError)
        ::close(out);
    if (closed)
        return true;

    // No half-written file is left behind.
    ::unlink(QFile::encodeName(destination).constData());
    m_error = error == QtFileCopier::NoError ? QtFileCopier::CannotWriteDestinationFile : error;
    return m_error == QtFileCopier::Canceled;
}

// Opens the destination for writing, replacing its content; sets the error and returns -1
// when that is not possible.
int CopyRequestPass::openDestinationFor(const QString &destination, const struct stat &sourceStat, mode_t *openedMode)
{
    const QByteArray dest = QFile::encodeName(destination);
    struct stat destStat;
    bool destExists;
    if (destination == m_request.dest) {
        destExists = m_destExists;
        destStat = m_destStat;
    } else {
        destExists = ::lstat(dest.constData(), &destStat) == 0;
    }
    if (destExists && isSpecialEntry(destStat)) {
        fail(QtFileCopier::CannotOpenDestinationFile);
        return -1;
    }
    if (destExists && S_ISLNK(destStat.st_mode)) {
        // An existing link to a file is replaced, not written through; a link to a folder
        // is not a file to overwrite.
        if (QFileInfo(destination).isDir()) {
            fail(QtFileCopier::CannotOpenDestinationFile);
            return -1;
        }
        if (::unlink(dest.constData()) != 0) {
            fail(QtFileCopier::CannotRemoveDestinationFile);
            return -1;
        }
    } else if (destExists && isSameEntry(destStat, sourceStat)) {
        // The source itself under another name (a hard link): opening it would empty it.
        fail(QtFileCopier::CannotOpenDestinationFile);
        return -1;
    }

    const mode_t createMode = sourceStat.st_mode & 0777;
    int out = openDestination(destination, createMode, openedMode);
    if (out >= 0)
        return out;
    // Force removes a file that refuses writing, never something that took its name since.
    if (!hasFlag(QtFileCopier::Force) || (::lstat(dest.constData(), &destStat) == 0 && isSpecialEntry(destStat))) {
        fail(QtFileCopier::CannotOpenDestinationFile);
        return -1;
    }
    if (::unlink(dest.constData()) != 0) {
        fail(QtFileCopier::CannotRemoveDestinationFile);
        return -1;
    }
    out = openDestination(destination, createMode, openedMode);
    if (out < 0)
        fail(QtFileCopier::CannotOpenDestinationFile);
    return out;
}

// Moves the data block by block, checking for cancellation before each block and reporting
// progress when it was asked for, and once at the end.
QtFileCopier::Error CopyRequestPass::transfer(int in, int out, const struct stat &sourceStat)
{
    CopyBlocks blocks(in, out, sourceStat);
    qint64 copied = 0;
    for (;;) {
        if (m_worker->isCancelRequested(m_id))
            return QtFileCopier::Canceled;
        const qint64 got = blocks.next();
        if (got == CopyBlocks::ReadFailed)
            return QtFileCopier::CannotReadSourceFile;
        if (got == CopyBlocks::WriteFailed)
            return QtFileCopier::CannotWriteDestinationFile;
        if (got == 0) {
            if (!blocks.finish())
                return QtFileCopier::CannotWriteDestinationFile;
            m_worker->emitProgress(m_id, copied);
            return QtFileCopier::NoError;
        }
        copied += got;
        if (m_worker->isProgressWanted())
            m_worker->emitProgress(m_id, copied);
    }
}

bool CopyRequestPass::closeDestination(int out, mode_t openedMode, const struct stat &sourceStat)
{
    // A new file mostly has its permissions already; the process's mask or an older file
    // may have given it others. Some file systems keep no permissions at all.
    const mode_t wanted = sourceStat.st_mode & 0777;
    if (openedMode != wanted)
        ::fchmod(out, wanted);
    return ::close(out) == 0;
}
