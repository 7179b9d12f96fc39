#include "fileops/copychain.h"

#include "core/FileUtils.h"
#include "core/settings.h"
#include "core/utils.h"
#include "fileops/FileClient.h"
#include "fileops/FileGenericUtils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool readStatus(const QString &path, struct stat *st)
{
    return ::lstat(QFile::encodeName(path).constData(), st) == 0;
}

bool entryExists(const QString &path)
{
    struct stat st;
    return readStatus(path, &st);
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

bool isEmptyFolder(const QString &path)
{
    QDir folder(path);
    return folder.exists()
           && folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

} // namespace

QString copyFreeDestinationName(const QString &destination)
{
    const QString stem = getFileNameWithoutExtension(destination, true);
    const QString extension = getExtensionOfFile(destination);
    for (int n = 1;; ++n) {
        QString candidate = stem + QLatin1Char('_') + QString::number(n);
        if (!extension.isEmpty())
            candidate += QLatin1Char('.') + extension;
        if (!entryExists(candidate))
            return candidate;
    }
}

// --- what a pass knows about its paths

CopyPathFacts::CopyPathFacts(const CopyRequest &request) : m_request(request)
{
}

const struct stat *CopyPathFacts::source()
{
    if (m_sourceRead == 0)
        m_sourceRead = readStatus(m_request.source, &m_source) ? 1 : -1;
    return m_sourceRead > 0 ? &m_source : nullptr;
}

const struct stat *CopyPathFacts::destination()
{
    if (m_destinationRead == 0)
        m_destinationRead = readStatus(m_request.dest, &m_destination) ? 1 : -1;
    return m_destinationRead > 0 ? &m_destination : nullptr;
}

bool CopyPathFacts::sourceIsLink()
{
    const struct stat *st = source();
    return st && S_ISLNK(st->st_mode);
}

// --- the base step

ChainNode::ChainNode(ChainNode *successor) : m_successor(successor)
{
}

ChainNode::~ChainNode() = default;

bool ChainNode::handle()
{
    return passOn();
}

const CopyRequest &ChainNode::request() const
{
    static const CopyRequest none;
    return m_successor ? m_successor->request() : none;
}

QtCopyThread *ChainNode::thread() const
{
    return m_successor ? m_successor->thread() : nullptr;
}

int ChainNode::currentId() const
{
    return m_successor ? m_successor->currentId() : -1;
}

CopyPathFacts &ChainNode::facts()
{
    // Every chain ends in the step that holds the request; a chain without it is a fault.
    Q_ASSERT(m_successor);
    return m_successor->facts();
}

ChainNode *ChainNode::last()
{
    ChainNode *node = this;
    while (node->m_successor)
        node = node->m_successor.get();
    return node;
}

bool ChainNode::passOn()
{
    return m_successor ? m_successor->handle() : false;
}

bool ChainNode::fail(int error)
{
    setChainError(error);
    return false;
}

void ChainNode::setChainError(int error)
{
    last()->m_error = error;
}

int ChainNode::chainError()
{
    return last()->m_error;
}

bool ChainNode::hasFlag(QtFileCopier::CopyFlag flag) const
{
    return (request().copyFlags & flag) != 0;
}

// --- the steps, head to tail

CanceledNode::CanceledNode(bool canceled, ChainNode *successor) : ChainNode(successor), m_canceled(canceled)
{
}

bool CanceledNode::handle()
{
    if (!m_canceled)
        return passOn();
    if (request().dir)
        thread()->removeChildren(currentId());
    setChainError(QtFileCopier::Canceled);
    return true;
}

bool SourceExistsNode::handle()
{
    if (!facts().source())
        return fail(QtFileCopier::SourceNotExists);
    return passOn();
}

OverwriteNode::OverwriteNode(bool overwriteAllowed, bool renameOne, bool renameAll, int renameId, int requestId,
                             ChainNode *successor)
    : ChainNode(successor), m_overwriteAllowed(overwriteAllowed), m_renameOne(renameOne), m_renameAll(renameAll),
      m_renameId(renameId), m_requestId(requestId)
{
}

bool OverwriteNode::renameMode() const
{
    return m_renameAll || (m_renameOne && m_renameId == m_requestId);
}

bool OverwriteNode::handle()
{
    const struct stat *dest = facts().destination();
    if (!dest)
        return passOn();
    const CopyRequest &request = this->request();
    const bool freeName = renameMode() && !request.dir; // the copy goes elsewhere
    // The source itself under another name (a hard link, a linked folder on the way): writing
    // it would empty it, and a move would then delete the only copy.
    if (!freeName && isSameEntry(*facts().source(), *dest)) {
        return fail(request.dir ? QtFileCopier::CannotCreateDestinationDirectory
                                : QtFileCopier::CannotOpenDestinationFile);
    }
    if (!freeName && !request.dir && isSpecialEntry(*dest))
        return fail(QtFileCopier::CannotOpenDestinationFile);
    // A link to a folder is not a folder to merge into: it is asked about like a file.
    const bool allowed = hasFlag(QtFileCopier::NonInteractive) || m_overwriteAllowed;
    if (!S_ISDIR(dest->st_mode) && !allowed && !renameMode())
        return fail(QtFileCopier::DestinationExists);
    return passOn();
}

bool MakeLinksNode::handle()
{
    if (!hasFlag(QtFileCopier::MakeLinks))
        return passOn();
    const CopyRequest &request = this->request();
    const QString target = QDir(QFileInfo(request.dest).absolutePath())
                               .relativeFilePath(QFileInfo(request.source).absoluteFilePath());
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(request.dest).constData()) != 0)
        return fail(QtFileCopier::CannotCreateSymLink);
    return true;
}

bool RenameNode::handle()
{
    const CopyRequest &request = this->request();
    const bool followsLinks = hasFlag(QtFileCopier::FollowLinks) && (request.dir || facts().sourceIsLink());
    // A rename never takes the place of an existing item, whatever the file server would do:
    // that is for the copy, with the user's answer.
    if (!request.move || followsLinks || facts().destination() || !isSameDrive(request.source, request.dest)
        || !renameItem())
        return passOn();
    if (request.dir) {
        // The entries moved with their folder: they are only reported.
        for (int child : thread()->childrenOf(currentId()))
            renameChildren(child);
    } else {
        reportDestinationSize(currentId(), request.dest);
    }
    return true;
}

bool RenameNode::renameItem()
{
    const CopyRequest &request = this->request();
    const bool elevated = CSettings::isElevated();
    qDebug().noquote() << "isElevated: " + QString::fromLatin1(elevated ? "true" : "false");
    if (!elevated)
        return renameWithoutReplacing(request.source, request.dest);
    FileClient client;
    if (!client.rename(request.source, request.dest))
        return false;
    // A server that says yes without doing it must not turn the move into a loss.
    struct stat st;
    return readStatus(request.dest, &st) || errno != ENOENT;
}

void RenameNode::renameChildren(int id)
{
    int savedId;
    QtCopyThread::Request child;
    if (!thread()->beginRequest(id, &savedId, &child))
        return;
    for (int grandChild : child.childRequests)
        renameChildren(grandChild);
    if (!child.dir)
        reportDestinationSize(id, child.dest);
    thread()->endRequest(id, savedId, QtFileCopier::NoError, child.dir);
}

void RenameNode::reportDestinationSize(int id, const QString &destination)
{
    struct stat st;
    thread()->emitProgress(id, readStatus(destination, &st) ? qint64(st.st_size) : 0);
}

bool MoveNode::handle()
{
    const bool copied = thread()->moveError(currentId());
    if (!copied) {
        if (!passOn())
            return false;
        if (chainError() != QtFileCopier::NoError)
            return true; // canceled: the source stays
    }
    if (!request().move)
        return true;
    if (!copied && !copyIsThere())
        return fail(QtFileCopier::CannotWriteDestinationFile);
    const bool removed = removeSource();
    // A folder still holding what the user chose to keep, or what could not go, stays where
    // it is: nothing was refused, there is nothing to ask.
    if (!removed && request().dir && thread()->keepsEntries(currentId()))
        return true;
    thread()->setMoveError(currentId(), !removed);
    if (!removed)
        return fail(QtFileCopier::CannotRemoveSource);
    return true;
}

// The source of a move goes only when its copy is there. A folder's entries are checked by
// their own requests; a copy made through the file server may lie where this process cannot
// look, and is then taken on the server's word.
bool MoveNode::copyIsThere()
{
    if (request().dir && !facts().sourceIsLink())
        return true;
    struct stat st;
    return !facts().copiedTo.isEmpty() && (readStatus(facts().copiedTo, &st) || errno != ENOENT);
}

bool MoveNode::removeSource()
{
    const QString source = request().source;
    struct stat st;
    if (isFileSystemRoot(source) || !readStatus(source, &st))
        return false;
    if (!request().dir || S_ISLNK(st.st_mode)) {
        // A folder that took the name of a moved file since is not the file.
        return !S_ISDIR(st.st_mode) && deleteFileGeneric(source, false);
    }
    // A folder goes only when it is empty: whatever is left in it was not moved (a skipped,
    // failed or canceled entry, a hidden folder, the destination of a move into itself).
    if (!fileActionsThroughServer())
        return ::rmdir(QFile::encodeName(source).constData()) == 0;
    return isEmptyFolder(source) && deleteFileGeneric(source, false);
}

bool CopyDirNode::handle()
{
    const CopyRequest &request = this->request();
    // A link to a folder that is not followed is copied as a link by the last step.
    if (!request.dir || (facts().sourceIsLink() && !hasFlag(QtFileCopier::FollowLinks)))
        return passOn();

    struct stat source;
    if (::stat(QFile::encodeName(request.source).constData(), &source) != 0 || !S_ISDIR(source.st_mode))
        return fail(QtFileCopier::SourceFileOmitted);
    // Its entries were listed when the work was queued; a folder that cannot be listed would
    // arrive empty, and a move would then take it for moved.
    if (!canListFolder(request.source))
        return fail(QtFileCopier::CannotOpenSourceFile);

    const QByteArray dest = QFile::encodeName(request.dest);
    const struct stat *existing = facts().destination();
    bool created = false;
    if (!existing) {
        if (!QFileInfo(QFileInfo(request.dest).absolutePath()).isDir())
            return fail(QtFileCopier::PathToDestinationNotExists);
        // Private until the contents are in; the source's permissions come last, so a
        // read-only folder can still be filled.
        if (::mkdir(dest.constData(), 0700) != 0)
            return fail(QtFileCopier::CannotCreateDestinationDirectory);
        created = true;
    } else if (!S_ISDIR(existing->st_mode)) {
        return fail(QtFileCopier::CannotCreateDestinationDirectory);
    }
    // An existing folder is used as it is: the copy merges into it.

    const QList<int> children = thread()->childrenOf(currentId());
    for (int child : children)
        thread()->handle(child);

    if (created)
        ::chmod(dest.constData(), source.st_mode & 01777); // some file systems keep no permissions
    if (thread()->isCancelRequested(currentId()))
        setChainError(QtFileCopier::Canceled);
    return true;
}

std::unique_ptr<ChainNode> buildCopyChain(QtCopyThread *worker, int id, const QtCopyThread::Request &request,
                                          const QtCopyThread::PassContext &context)
{
    ChainNode *node = new CopyFileNode(request, worker, id, context.renameOne, context.renameAll, context.renameId);
    node = new CopyDirNode(node);
    node = new MoveNode(node);
    node = new RenameNode(node);
    node = new MakeLinksNode(node);
    node = new OverwriteNode(context.overwriteAll || request.overwrite, context.renameOne, context.renameAll,
                             context.renameId, id, node);
    node = new SourceExistsNode(node);
    return std::unique_ptr<ChainNode>(new CanceledNode(request.canceled, node));
}
