#include "fileops/copychain.h"

#include "core/settings.h"
#include "fileops/FileClient.h"
#include "fileops/FileGenericUtils.h"
#include "core/copyblocks.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

const unsigned long kStatusPollMs = 5;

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

// Ends the writing of a complete copy: it takes the source's permissions and must close
// cleanly, since some file systems (network ones, mostly) report a failed write only there.
// Every write before was checked as it happened: nothing is buffered on this side. The
// descriptor is closed in every case.
QtFileCopier::Error finishDestination(int out, mode_t openedMode, const struct stat &sourceStat)
{
    // A new file mostly has its permissions already; the process's mask or an older file may
    // have given it others. Some file systems keep no permissions at all.
    const mode_t wanted = sourceStat.st_mode & 0777;
    if (openedMode != wanted)
        ::fchmod(out, wanted);
    return ::close(out) == 0 ? QtFileCopier::NoError : QtFileCopier::CannotWriteDestinationFile;
}

bool readLinkTarget(const QString &path, std::vector<char> *target)
{
    const QByteArray name = QFile::encodeName(path);
    target->resize(4096);
    for (;;) {
        const ssize_t length = ::readlink(name.constData(), target->data(), target->size());
        if (length < 0)
            return false;
        if (size_t(length) < target->size()) {
            target->resize(size_t(length));
            target->push_back('\0');
            return true;
        }
        target->resize(target->size() * 2);
    }
}

} // namespace

CopyFileNode::CopyFileNode(const CopyRequest &request, QtCopyThread *worker, int requestId, bool renameOne,
                           bool renameAll, int renameId)
    : m_request(request), m_worker(worker), m_requestId(requestId), m_renameOne(renameOne), m_renameAll(renameAll),
      m_renameId(renameId), m_facts(m_request)
{
}

bool CopyFileNode::renameMode() const
{
    return m_renameAll || (m_renameOne && m_renameId == m_requestId);
}

bool CopyFileNode::handle()
{
    const bool linkAsLink = facts().sourceIsLink() && !hasFlag(QtFileCopier::FollowLinks);
    if (m_request.dir && !linkAsLink)
        return fail(QtFileCopier::SourceDirectoryOmitted);
    // The free name lives only in this pass: the request keeps its destination.
    const QString destination = renameMode() ? copyFreeDestinationName(m_request.dest) : m_request.dest;
    if (linkAsLink)
        return copyLinkAsLink(destination);
    if (CSettings::isElevated())
        return remoteCopy(destination);
    return localCopy(destination);
}

// A symbolic link is copied as a link with the same target text, never followed.
bool CopyFileNode::copyLinkAsLink(const QString &destination)
{
    std::vector<char> target;
    if (!readLinkTarget(m_request.source, &target))
        return fail(QtFileCopier::CannotOpenSourceFile);

    const QByteArray dest = QFile::encodeName(destination);
    struct stat destStat;
    if (::lstat(dest.constData(), &destStat) == 0) {
        // Only a file or another link is replaced: never the link itself, never what it leads
        // to (it would leave a link to itself in place of the data), never a folder.
        struct stat linked;
        const bool leadsThere = ::stat(QFile::encodeName(m_request.source).constData(), &linked) == 0
                                && isSameEntry(linked, destStat);
        if (isSameEntry(destStat, *facts().source()) || leadsThere || S_ISDIR(destStat.st_mode))
            return fail(QtFileCopier::CannotCreateSymLink);
        if (::unlink(dest.constData()) != 0)
            return fail(QtFileCopier::CannotRemoveDestinationFile);
    }
    if (::symlink(target.data(), dest.constData()) != 0)
        return fail(QtFileCopier::CannotCreateSymLink);
    facts().copiedTo = destination;
    return true;
}

bool CopyFileNode::localCopy(const QString &destination)
{
    struct stat sourceStat;
    const int in = openRegularSource(m_request.source, *facts().source(), &sourceStat);
    if (in < 0)
        return fail(QtFileCopier::CannotOpenSourceFile);
    mode_t destMode = 0;
    const int out = openDestinationFor(destination, sourceStat, &destMode);
    if (out < 0) {
        ::close(in);
        return false;
    }

    QtFileCopier::Error error = transfer(in, out, sourceStat);
    ::close(in);
    if (error == QtFileCopier::NoError)
        error = finishDestination(out, destMode, sourceStat);
    else
        ::close(out);
    if (error == QtFileCopier::NoError) {
        facts().copiedTo = destination;
        return true;
    }
    // No half-written file is left behind.
    ::unlink(QFile::encodeName(destination).constData());
    setChainError(error);
    return error == QtFileCopier::Canceled;
}

// Opens the destination for writing, replacing its content; sets the error and returns -1
// when that is not possible.
int CopyFileNode::openDestinationFor(const QString &destination, const struct stat &sourceStat, mode_t *openedMode)
{
    const QByteArray dest = QFile::encodeName(destination);
    struct stat destStat;
    const struct stat *existing = nullptr;
    if (destination == m_request.dest)
        existing = facts().destination();
    else if (::lstat(dest.constData(), &destStat) == 0)
        existing = &destStat;

    if (existing && isSpecialEntry(*existing)) {
        fail(QtFileCopier::CannotOpenDestinationFile);
        return -1;
    }
    if (existing && S_ISLNK(existing->st_mode)) {
        // An existing link to a file is replaced, not written through; a link to a folder
        // is not a file to overwrite.
        struct stat linked;
        if (::stat(dest.constData(), &linked) == 0 && S_ISDIR(linked.st_mode)) {
            fail(QtFileCopier::CannotOpenDestinationFile);
            return -1;
        }
        if (::unlink(dest.constData()) != 0) {
            fail(QtFileCopier::CannotRemoveDestinationFile);
            return -1;
        }
    } else if (existing && isSameEntry(*existing, sourceStat)) {
        // The file a followed source link leads to: opening it would empty it.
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
QtFileCopier::Error CopyFileNode::transfer(int in, int out, const struct stat &sourceStat)
{
    CopyBlocks blocks(in, out, sourceStat);
    qint64 copied = 0;
    for (;;) {
        if (m_worker->isCancelRequested(m_requestId))
            return QtFileCopier::Canceled;
        const qint64 got = blocks.next();
        if (got == CopyBlocks::ReadFailed)
            return QtFileCopier::CannotReadSourceFile;
        if (got == CopyBlocks::WriteFailed)
            return QtFileCopier::CannotWriteDestinationFile;
        if (got == 0) {
            if (!blocks.finish())
                return QtFileCopier::CannotWriteDestinationFile;
            m_worker->emitProgress(m_requestId, copied);
            return QtFileCopier::NoError;
        }
        copied += got;
        if (m_worker->isProgressWanted())
            m_worker->emitProgress(m_requestId, copied);
    }
}

// Only regular files are copied as data, through the server too: a FIFO or a device is
// refused here when this process can see it.
bool CopyFileNode::isRemoteCopyable()
{
    const struct stat *entry = facts().source();
    if (!S_ISLNK(entry->st_mode))
        return S_ISREG(entry->st_mode);
    struct stat linked;
    if (::stat(QFile::encodeName(m_request.source).constData(), &linked) != 0)
        return errno != ENOENT && errno != ELOOP;
    return S_ISREG(linked.st_mode);
}

// The server copies; this side asks how far it got until it is done. Without a server, or
// when the connection breaks, the status carries an error, so the request stops: the
// elevated route never ends in success without a copy.
bool CopyFileNode::remoteCopy(const QString &destination)
{
    if (!isRemoteCopyable())
        return fail(QtFileCopier::CannotOpenSourceFile);
    struct stat destStat;
    if (::lstat(QFile::encodeName(destination).constData(), &destStat) == 0) {
        if (isSpecialEntry(destStat))
            return fail(QtFileCopier::CannotOpenDestinationFile);
        // An existing link is replaced, never written through.
        if (S_ISLNK(destStat.st_mode) && !deleteFileGeneric(destination, false))
            return fail(QtFileCopier::CannotRemoveDestinationFile);
    }

    FileClient client;
    client.copyFile(m_request.source, destination, hasFlag(QtFileCopier::Force));
    for (;;) {
        int error = 0;
        qint64 copied = 0;
        bool finished = false;
        client.getCopyFileStatus(error, copied, finished);
        if (error != 0)
            return fail(error);
        QThread::msleep(kStatusPollMs);
        m_worker->emitProgress(m_requestId, copied);
        if (finished)
            break;
    }
    facts().copiedTo = destination;
    return true;
}
