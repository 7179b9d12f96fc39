/*
 * Queues copy and move requests for single files, lists of files and whole folder trees, hands
 * them to a QtCopyThread worker and turns the worker's signals into the copier's own state and
 * signals. QtFileCopierPrivate keeps each queued request by id; ids come from nextId, which only
 * grows, and a folder's request lists its children's ids. Finished ids leave the map, and once it
 * is empty the state returns to Idle and done is emitted. The user's answers reach the worker only
 * while the copier is waiting for interaction.
 */
#include "fileops/qtfilecopier.h"

#include "core/FileUtils.h"
#include "fileops/copyfolderlisting.h"
#include "fileops/qtfilecopier_thread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QVector>

namespace {

// Indexed by QtFileCopier::Error in errorText, so the entries must stay in the order of that enum,
// from NoError to Canceled.
const char *const kErrorTexts[] = {
    QT_TRANSLATE_NOOP("QtFileCopier", "No error."),
    QT_TRANSLATE_NOOP("QtFileCopier", "Source does not exist."),
    QT_TRANSLATE_NOOP("QtFileCopier", "Destination already exists.."),
    QT_TRANSLATE_NOOP("QtFileCopier", "Source directory omitted."),
    QT_TRANSLATE_NOOP("QtFileCopier", "Source file omitted."),
    QT_TRANSLATE_NOOP("QtFileCopier", "Path to destination does not exist."),
    QT_TRANSLATE_NOOP("QtFileCopier", "Cannot create destination directory."),
    QT_TRANSLATE_NOOP("QtFileCopier", "Cannot open source file."),
    QT_TRANSLATE_NOOP("QtFileCopier", "Cannot open destination file."),
    QT_TRANSLATE_NOOP("QtFileCopier", "Cannot remove destination file."),
    QT_TRANSLATE_NOOP("QtFileCopier", "Cannot create symbolic link."),
    QT_TRANSLATE_NOOP("QtFileCopier", "Cannot read source file."),
    QT_TRANSLATE_NOOP("QtFileCopier", "Cannot write destination file."),
    QT_TRANSLATE_NOOP("QtFileCopier", "Cannot remove source."),
    QT_TRANSLATE_NOOP("QtFileCopier", "Canceled."),
};

// Paths are never read against the process's working folder: a relative source is refused,
// and a relative destination names a place beside the source.
bool isUsableSource(const QString &source)
{
    if (!QDir::isAbsolutePath(source)) {
        qDebug() << "QtFileCopier: a relative source path is refused:" << source;
        return false;
    }
    // Every destination lies below the root, and a move would end by removing it.
    if (isFileSystemRoot(source)) {
        qDebug() << "QtFileCopier: the file-system root is refused as a source:" << source;
        return false;
    }
    return true;
}

// A relative destination is read from the source's folder: source /a/b/f.txt with destination ../c
// gives /a/c.
QString absoluteDestination(const QString &source, const QString &destination)
{
    if (QDir::isAbsolutePath(destination))
        return QDir::cleanPath(destination);
    return QDir::cleanPath(QFileInfo(source).path() + QLatin1Char('/') + destination);
}

} // namespace

// The copier's side of the bookkeeping: the requests map mirrors what the worker was given, and
// the state decides which calls and answers are taken.
class QtFileCopierPrivate
{
public:
    explicit QtFileCopierPrivate(QtFileCopier *owner) : q(owner) {}

    CopyRequest prepareRequest(bool appendName, const QString &source, const QString &destination,
                               QtFileCopier::CopyFlags flags, bool move, bool dir) const;
    static CopyRequest makeRequest(const QString &source, const QString &absoluteDestination,
                                   QtFileCopier::CopyFlags flags, bool move, bool dir);
    int queueFile(const QString &source, const QString &destination,
                  QtFileCopier::CopyFlags flags, bool move);
    QList<int> queueTree(const QString &sourceDir, const QString &destinationDir,
                         QtFileCopier::CopyFlags flags, bool move);
    int copyDirectoryContents(const QString &source, const QString &destination, QtFileCopier::CopyFlags flags,
                              bool move, QVector<CopyRequest> &tree, QStringList &openFolders);
    QList<int> queueFiles(const QStringList &sourceFiles, const QString &destinationDir,
                          QtFileCopier::CopyFlags flags, bool move);
    static QtFileCopier::CopyFlags clearedForMove(QtFileCopier::CopyFlags flags);
    void removeChildren(int id);
    void startThread();
    void answer(void (QtCopyThread::*give)());
    void setState(QtFileCopier::E_State state);

    QtFileCopier *q;
    QtCopyThread *worker = nullptr;
    QTimer *progressTimer = nullptr;
    QtFileCopier::E_State state = QtFileCopier::Idle;
    // Whether any request has finished with an error since the last step from Idle to Busy; done
    // reports it.
    bool errorSeen = false;
    int nextId = 0;
    // Appended on each start and popped on each finish, so its last entry is the request reported
    // as current.
    QVector<int> startedIds;
    // Every request queued and not yet finished, by id; the path getters, isDir, entryList and
    // pendingRequests read from it.
    QMap<int, CopyRequest> requests;
    bool autoReset = true;
};

// With appendName, an existing folder as destination receives the source's name inside it:
// /src/a.txt to /dst gives /dst/a.txt.
CopyRequest QtFileCopierPrivate::prepareRequest(bool appendName, const QString &source,
                                                const QString &destination,
                                                QtFileCopier::CopyFlags flags, bool move, bool dir) const
{
    QString dest = absoluteDestination(source, destination);
    if (appendName && QFileInfo(dest).isDir())
        dest = QDir(dest).filePath(QFileInfo(source).fileName());
    return makeRequest(source, dest, flags, move, dir);
}

CopyRequest QtFileCopierPrivate::makeRequest(const QString &source, const QString &absoluteDestination,
                                             QtFileCopier::CopyFlags flags, bool move, bool dir)
{
    CopyRequest request;
    request.source = source;
    request.dest = absoluteDestination;
    request.move = move;
    request.dir = dir;
    request.copyFlags = int(flags);
    return request;
}

int QtFileCopierPrivate::queueFile(const QString &source, const QString &destination,
                                   QtFileCopier::CopyFlags flags, bool move)
{
    const CopyRequest request = prepareRequest(true, source, destination, flags, move, false);
    // The request is stored under its id before the worker gets it, so later signals for that id
    // find it.
    const int id = nextId++;
    requests.insert(id, request);
    worker->copy(id, request);
    startThread();
    return id;
}

QList<int> QtFileCopierPrivate::queueTree(const QString &sourceDir, const QString &destinationDir,
                                          QtFileCopier::CopyFlags flags, bool move)
{
    if (!isUsableSource(sourceDir))
        return {};
    const QString source = QDir::cleanPath(sourceDir);
    QString dest = absoluteDestination(source, destinationDir);
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists() || !sourceInfo.isDir())
        return {};
    // Copying /a/src into an existing folder /b gives /b/src; a destination not yet there is used
    // as the new folder's own name.
    if (QFileInfo(dest).isDir())
        dest = joinFolderPath(dest, sourceInfo.fileName());

    // copyDirectoryContents takes ids from nextId in the same order it appends to tree, so
    // tree.at(i) has id firstId + i.
    const int firstId = nextId;
    QVector<CopyRequest> tree;
    QStringList openFolders;
    copyDirectoryContents(source, dest, flags, move, tree, openFolders);
    // New ids are above every id held, so each goes at the end of the map.
    QList<int> ids;
    ids.reserve(tree.size());
    for (int i = 0; i < tree.size(); ++i) {
        const int id = firstId + i;
        requests.insert(requests.constEnd(), id, tree.at(i));
        ids.append(id);
    }
    worker->copy(firstId, tree);
    startThread();
    return ids;
}

// Adds the requests of a folder's tree to tree, in the order of their ids, and returns the
// folder's id. Ids come out contiguous and in processing order: a folder, then its
// subfolders' trees, then its links, then its other entries.
int QtFileCopierPrivate::copyDirectoryContents(const QString &source, const QString &destination,
                                               QtFileCopier::CopyFlags flags, bool move,
                                               QVector<CopyRequest> &tree, QStringList &openFolders)
{
    // The paths are absolute and clean already: the tree's root was made so, the rest are
    // joined from listed names.
    const int id = nextId++;
    // The slot is kept because this folder's childRequests are known only after its children have
    // been appended behind it.
    const int slot = tree.size();
    tree.append(makeRequest(source, destination, flags, move, true));
    const QFileInfo sourceInfo(source);
    // A link not followed, or any folder under MakeLinks, stays one request with no children
    // queued below it.
    if ((sourceInfo.isSymLink() && !(flags & QtFileCopier::FollowLinks)) || (flags & QtFileCopier::MakeLinks))
        return id;
    // A followed link back to a folder being expanded would never end.
    const QString canonical = (flags & QtFileCopier::FollowLinks) ? sourceInfo.canonicalFilePath() : QString();
    if (!canonical.isEmpty() && openFolders.contains(canonical))
        return id;
    // Appended even when empty, so the removeLast below always pops this folder's own entry.
    openFolders.append(canonical);

    QList<int> children;
    const CopyFolderEntries entries = listFolderForCopy(source);
    // Each subfolder recurses at once, so its whole subtree takes the ids right after its own.
    for (const QString &name : entries.folders) {
        children.append(copyDirectoryContents(joinFolderPath(source, name), joinFolderPath(destination, name), flags,
                                              move, tree, openFolders));
    }
    for (const QStringList *files : {&entries.links, &entries.others}) {
        for (const QString &name : *files) {
            // Links and other entries take one id each and are not expanded.
            children.append(nextId++);
            tree.append(makeRequest(joinFolderPath(source, name), joinFolderPath(destination, name), flags, move,
                                    false));
        }
    }
    openFolders.removeLast();
    // Recursion may have reallocated tree, so the folder is reached again by index rather than by
    // a reference taken before.
    tree[slot].childRequests = children;
    return id;
}

QList<int> QtFileCopierPrivate::queueFiles(const QStringList &sourceFiles, const QString &destinationDir,
                                           QtFileCopier::CopyFlags flags, bool move)
{
    // Checked before anything is queued: if any absolute source's destination is not an existing
    // folder, the whole list is refused and no id is used.
    for (const QString &source : sourceFiles) {
        if (QDir::isAbsolutePath(source) && !QFileInfo(absoluteDestination(source, destinationDir)).isDir())
            return {};
    }
    QMap<int, CopyRequest> batch;
    QList<int> ids;
    for (const QString &source : sourceFiles) {
        // Relative sources, the root and folders are dropped one by one; the rest keep their order
        // and their ids stay contiguous.
        if (!isUsableSource(source) || QFileInfo(source).isDir())
            continue;
        const int id = nextId++;
        batch.insert(id, prepareRequest(true, source, destinationDir, flags, move, false));
        ids.append(id);
    }
    // Nothing usable is left, so neither the map nor the worker is touched.
    if (ids.isEmpty())
        return {};
    for (auto it = batch.constBegin(); it != batch.constEnd(); ++it)
        requests.insert(it.key(), it.value());
    worker->copy(batch);
    startThread();
    return ids;
}

QtFileCopier::CopyFlags QtFileCopierPrivate::clearedForMove(QtFileCopier::CopyFlags flags)
{
    // Both options are dropped with a debug note instead of refusing the move.
    if (flags & QtFileCopier::MakeLinks) {
        qDebug() << "QtFileCopier: cannot move with MakeLinks option specified, option cleared.";
        flags &= ~QtFileCopier::CopyFlags(QtFileCopier::MakeLinks);
    }
    if (flags & QtFileCopier::FollowLinks) {
        qDebug() << "QtFileCopier: cannot move with FollowLinks option specified, option cleared.";
        flags &= ~QtFileCopier::CopyFlags(QtFileCopier::FollowLinks);
    }
    return flags;
}

// Removes a folder's whole subtree from the map depth first; the folder's own entry is left to the
// caller.
void QtFileCopierPrivate::removeChildren(int id)
{
    const QList<int> children = requests.value(id).childRequests;
    for (int child : children) {
        removeChildren(child);
        requests.remove(child);
    }
}

void QtFileCopierPrivate::startThread()
{
    // A zero timer queues restart on the worker's event loop, so it runs after the current call
    // returns rather than inside it.
    QTimer::singleShot(0, worker, &QtCopyThread::restart);
}

// Answers count only while the worker waits for one.
void QtFileCopierPrivate::answer(void (QtCopyThread::*give)())
{
    if (state != QtFileCopier::WaitingForInteraction)
        return;
    (worker->*give)();
    // The copier counts as Busy again as soon as the answer is handed over; the worker's next
    // stopping error sets it waiting again.
    setState(QtFileCopier::Busy);
}

void QtFileCopierPrivate::setState(QtFileCopier::E_State newState)
{
    // Only a real change restarts or stops the timer and emits stateChanged.
    if (newState == state)
        return;
    // The progress timer runs only while Busy; errorSeen is cleared only on the step from Idle, so
    // errors before an interaction wait still count for done.
    if (newState == QtFileCopier::Busy) {
        if (state == QtFileCopier::Idle)
            errorSeen = false;
        progressTimer->start();
    } else {
        progressTimer->stop();
    }
    // Emitted before the state is stored, so a slot called directly that reads state() still sees
    // the old state.
    emit q->stateChanged(newState);
    state = newState;
}

QtFileCopier::QtFileCopier(QObject *parent) : QObject(parent), d(new QtFileCopierPrivate(this))
{
    // Registered so these enums can be carried by queued signal connections.
    qRegisterMetaType<QtFileCopier::Error>("QtFileCopier::Error");
    qRegisterMetaType<QtFileCopier::E_State>("QtFileCopier::E_State");

    d->worker = new QtCopyThread(this);
    d->progressTimer = new QTimer(this);
    // Each tick asks the worker for progress, but only while Busy.
    d->progressTimer->setInterval(200);
    connect(d->progressTimer, &QTimer::timeout, this, &QtFileCopier::progressRequest);

    connect(d->worker, &QtCopyThread::started, this, &QtFileCopier::copyStarted);
    connect(d->worker, &QtCopyThread::error, this, &QtFileCopier::copyError);
    connect(d->worker, &QtCopyThread::finished, this, &QtFileCopier::copyFinished);
    connect(d->worker, &QtCopyThread::canceled, this, &QtFileCopier::copyCanceled);
    connect(d->worker, &QtCopyThread::dataTransferProgress, this, &QtFileCopier::dataTransferProgress);
    connect(this, &QObject::destroyed, d->worker, &QtCopyThread::copierDestroyed);
}

QtFileCopier::~QtFileCopier()
{
    // The worker and the timer are QObject children of the copier and go with it; only d is
    // deleted here.
    delete d;
}

QString QtFileCopier::errorText(int error)
{
    // Codes outside the table come back as their number: 99 gives "99".
    if (error < 0 || error > Canceled)
        return QString::number(error);
    return QCoreApplication::translate("QtFileCopier", kErrorTexts[error]);
}

int QtFileCopier::copy(const QString &sourceFile, const QString &destination, CopyFlags flags)
{
    // Taken only while Idle, and only for an absolute, non-root path that is not a folder.
    if (d->state != Idle || !isUsableSource(sourceFile) || QFileInfo(sourceFile).isDir())
        return -1;
    return d->queueFile(sourceFile, destination, flags, false);
}

int QtFileCopier::move(const QString &sourceFile, const QString &destination, CopyFlags flags)
{
    flags = QtFileCopierPrivate::clearedForMove(flags);
    if (!isUsableSource(sourceFile) || QFileInfo(sourceFile).isDir())
        return -1;
    return d->queueFile(sourceFile, destination, flags, true);
}

QList<int> QtFileCopier::copyDirectory(const QString &sourceDir, const QString &destinationDir, CopyFlags flags)
{
    if (d->state != Idle)
        return {};
    return d->queueTree(sourceDir, destinationDir, flags, false);
}

QList<int> QtFileCopier::moveDirectory(const QString &sourceDir, const QString &destinationDir, CopyFlags flags)
{
    flags = QtFileCopierPrivate::clearedForMove(flags);
    return d->queueTree(sourceDir, destinationDir, flags, true);
}

QList<int> QtFileCopier::copyFiles(const QStringList &sourceFiles, const QString &destinationDir, CopyFlags flags)
{
    return d->queueFiles(sourceFiles, destinationDir, flags, false);
}

QList<int> QtFileCopier::moveFiles(const QStringList &sourceFiles, const QString &destinationDir, CopyFlags flags)
{
    flags = QtFileCopierPrivate::clearedForMove(flags);
    return d->queueFiles(sourceFiles, destinationDir, flags, true);
}

QString QtFileCopier::sourceFilePath(int id) const
{
    // An unknown or finished id gives an empty string, as value() falls back to a default request.
    return d->requests.value(id).source;
}

QString QtFileCopier::destinationFilePath(int id) const
{
    return d->requests.value(id).dest;
}

bool QtFileCopier::isDir(int id) const
{
    return d->requests.value(id).dir;
}

QList<int> QtFileCopier::entryList(int id) const
{
    return d->requests.value(id).childRequests;
}

QList<int> QtFileCopier::pendingRequests() const
{
    // Ascending keys, which is queue order since ids only grow.
    return d->requests.keys();
}

int QtFileCopier::currentId() const
{
    // -1 when nothing has started or everything started has finished.
    return d->startedIds.isEmpty() ? -1 : d->startedIds.last();
}

QtFileCopier::E_State QtFileCopier::state() const
{
    return d->state;
}

int QtFileCopier::progressInterval() const
{
    return d->progressTimer->interval();
}

void QtFileCopier::setProgressInterval(int ms)
{
    d->progressTimer->setInterval(ms);
}

bool QtFileCopier::autoReset() const
{
    return d->autoReset;
}

void QtFileCopier::setAutoReset(bool on)
{
    d->autoReset = on;
    d->worker->setAutoReset(on);
}

void QtFileCopier::cancelAll()
{
    d->worker->cancel();
}

void QtFileCopier::cancel(int id)
{
    d->worker->cancel(id);
}

void QtFileCopier::skip()
{
    d->answer(&QtCopyThread::skip);
}

void QtFileCopier::skipAll()
{
    d->answer(&QtCopyThread::skipAll);
}

void QtFileCopier::retry()
{
    d->answer(&QtCopyThread::retry);
}

void QtFileCopier::overwrite()
{
    d->answer(&QtCopyThread::overwrite);
}

void QtFileCopier::overwriteAll()
{
    d->answer(&QtCopyThread::overwriteAll);
}

void QtFileCopier::rename()
{
    d->answer(&QtCopyThread::rename);
}

void QtFileCopier::renameAll()
{
    d->answer(&QtCopyThread::renameAll);
}

void QtFileCopier::reset()
{
    // Clears both the remembered skip answers and the overwrite answers in the worker.
    resetSkip();
    resetOverwrite();
}

void QtFileCopier::resetSkip()
{
    d->worker->resetSkip();
}

void QtFileCopier::resetOverwrite()
{
    d->worker->resetOverwrite();
}

void QtFileCopier::continueWorking()
{
    // Hands the worker every request still in the map and restarts it; finished ones are no longer
    // there, as copyFinished removed them.
    d->worker->copy(d->requests);
    d->startThread();
}

void QtFileCopier::copyStarted(int id)
{
    d->setState(Busy);
    d->startedIds.append(id);
    emit started(id);
}

void QtFileCopier::copyError(int id, QtFileCopier::Error error, bool stopped)
{
    // Only an error that stops the worker makes the copier wait for an answer; others are just
    // passed on.
    if (stopped)
        d->setState(WaitingForInteraction);
    emit this->error(id, error, stopped);
}

void QtFileCopier::copyFinished(int id, bool error)
{
    // Pops the top of the started stack whatever id finished; the guard keeps a finish with
    // nothing started from touching an empty list.
    if (!d->startedIds.isEmpty())
        d->startedIds.removeLast();
    emit finished(id, error);
    if (error) {
        d->errorSeen = true;
        // A failed folder takes its unfinished subtree along, so the map can still empty and the
        // run end.
        d->removeChildren(id);
    }
    d->requests.remove(id);
    // done comes only after the last request is gone; its flag tells whether any of them finished
    // with an error in this run.
    if (d->requests.isEmpty()) {
        d->setState(Idle);
        emit done(d->errorSeen);
    }
}

void QtFileCopier::copyCanceled()
{
    // Every request is dropped at once, and done reports false here whatever errors came before.
    d->requests.clear();
    emit canceled();
    d->setState(Idle);
    emit done(false);
}

void QtFileCopier::progressRequest()
{
    // A tick arriving after the state left Busy is ignored.
    if (d->state == Busy)
        d->worker->progress();
}
