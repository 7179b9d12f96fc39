#include "fileops/qtfilecopier_thread.h"

#include "fileops/copychain.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QTimer>

#include <csignal>

namespace {
const qint64 kDeliveryIntervalMs = 10;
}

QtCopyThread::QtCopyThread(QtFileCopier *copier)
    : QThread(QCoreApplication::instance()), m_copier(copier)
{
}

QtCopyThread::~QtCopyThread()
{
    {
        QMutexLocker locker(&m_mutex);
        m_stop = true;
        m_newWork.wakeAll();
        m_interaction.wakeAll();
    }
    wait();
}

void QtCopyThread::run()
{
    // A write past the file size limit must fail like any write error; the signal the system
    // raises for it would end the whole program.
    ::signal(SIGXFSZ, SIG_IGN);
    for (;;) {
        QMutexLocker locker(&m_mutex);
        if (m_queue.isEmpty()) {
            if (m_stop)
                break;
            m_progressWanted = false;
            m_cancelAll = false;
            m_newWork.wait(&m_mutex);
            resetAnswersForNewRun();
            continue;
        }
        if (m_cancelAll) {
            m_queue.clear();
            m_cancelAll = false;
            report({Report::Canceled, -1, 0}, true);
            continue;
        }
        const int id = m_queue.firstKey();
        locker.unlock();
        handle(id);
    }
    deleteLater();
}

void QtCopyThread::handle(int id)
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_cancelAll)
            return;
    }
    int savedId;
    if (!beginRequest(id, &savedId))
        return;

    int error = QtFileCopier::NoError;
    bool isDir = false;
    for (;;) {
        Request request;
        PassContext context;
        {
            QMutexLocker locker(&m_mutex);
            request = m_queue.value(id);
            context.overwriteAll = m_overwriteAll;
            context.renameOne = m_renameOne;
            context.renameAll = m_renameAll;
            context.renameId = m_renameId;
        }
        isDir = request.dir;
        const std::unique_ptr<ChainNode> chain = buildCopyChain(this, id, request, context);
        const bool done = chain->handle();
        error = chain->last()->error();
        if (done || (request.copyFlags & QtFileCopier::NonInteractive)) {
            if (error != QtFileCopier::NoError)
                report({Report::ErrorGoingOn, id, error});
            break;
        }

        QMutexLocker locker(&m_mutex);
        if (m_stop || m_skipSet.contains(error))
            break;
        report({Report::ErrorStopped, id, error}, true);
        m_waiting = true;
        while (m_waiting && !m_stop)
            m_interaction.wait(&m_mutex);
        if (m_skipAllPending) {
            m_skipAllPending = false;
            m_skipSet.insert(error);
        }
        m_waiting = false;
    }
    endRequest(id, savedId, error, isDir);
}

bool QtCopyThread::beginRequest(int id, int *savedId, Request *request)
{
    {
        QMutexLocker locker(&m_mutex);
        auto it = m_queue.constFind(id);
        if (it == m_queue.constEnd())
            return false;
        if (request)
            *request = *it;
        *savedId = m_currentId;
        m_currentId = id;
    }
    report({Report::Started, id, 0});
    return true;
}

void QtCopyThread::endRequest(int id, int savedId, int error, bool isDir)
{
    bool lastOne;
    {
        // Leave the queue before reporting the end, so that work submitted in answer to
        // the last end finds an empty queue (and the automatic reset applies to it).
        QMutexLocker locker(&m_mutex);
        m_currentId = savedId;
        // The entries of a folder that failed are never processed (a canceled folder already
        // dropped them, or leaves them for the loop to drop on cancel all).
        if (isDir && error != QtFileCopier::NoError && error != QtFileCopier::Canceled)
            removeChildrenLocked(id);
        // Whatever did not go stays in its folder, and so does the folder: a move leaves it
        // in place without asking about it again.
        const auto self = m_queue.constFind(id);
        const bool keptHere = error != QtFileCopier::NoError || (self != m_queue.constEnd() && self->keptEntries);
        const auto parent = m_queue.find(savedId);
        if (keptHere && parent != m_queue.end())
            parent->keptEntries = true;
        m_queue.remove(id);
        lastOne = m_queue.isEmpty();
    }
    report({Report::Finished, id, error != QtFileCopier::NoError}, lastOne);
}

bool QtCopyThread::isCancelRequested(int id)
{
    QMutexLocker locker(&m_mutex);
    if (m_cancelAll)
        return true;
    auto it = m_queue.constFind(id);
    return it != m_queue.constEnd() && it->canceled;
}

void QtCopyThread::emitProgress(int id, qint64 value)
{
    QMutexLocker locker(&m_mutex);
    report({Report::Progress, id, value});
    m_progressWanted = false;
}

bool QtCopyThread::isProgressWanted() const
{
    return m_progressWanted;
}

void QtCopyThread::removeChildren(int id)
{
    QMutexLocker locker(&m_mutex);
    removeChildrenLocked(id);
}

void QtCopyThread::setMoveError(int id, bool moveError)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_queue.find(id);
    if (it != m_queue.end())
        it->moveError = moveError;
}

bool QtCopyThread::moveError(int id)
{
    QMutexLocker locker(&m_mutex);
    return m_queue.value(id).moveError;
}

bool QtCopyThread::keepsEntries(int id)
{
    QMutexLocker locker(&m_mutex);
    return m_queue.value(id).keptEntries;
}

QList<int> QtCopyThread::childrenOf(int id)
{
    QMutexLocker locker(&m_mutex);
    return m_queue.value(id).childRequests;
}

void QtCopyThread::copy(int id, const CopyRequest &request)
{
    QMutexLocker locker(&m_mutex);
    if (m_queue.isEmpty())
        beginNewRun();
    m_queue.insert(id, Request(request));
}

void QtCopyThread::copy(const QMap<int, CopyRequest> &requests)
{
    QMutexLocker locker(&m_mutex);
    if (m_queue.isEmpty())
        beginNewRun();
    for (auto it = requests.constBegin(); it != requests.constEnd(); ++it) {
        // New work comes with ids above those queued: it goes at the end, without a search.
        if (m_queue.isEmpty() || it.key() > m_queue.lastKey())
            m_queue.insert(m_queue.constEnd(), it.key(), Request(it.value()));
        else
            m_queue.insert(it.key(), Request(it.value()));
    }
}

void QtCopyThread::copy(int firstId, const QVector<CopyRequest> &requests)
{
    QMutexLocker locker(&m_mutex);
    if (m_queue.isEmpty())
        beginNewRun();
    for (int i = 0; i < requests.size(); ++i)
        m_queue.insert(m_queue.constEnd(), firstId + i, Request(requests.at(i)));
}

void QtCopyThread::restart()
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_stop)
            return;
    }
    start(QThread::InheritPriority);
    QMutexLocker locker(&m_mutex);
    m_newWork.wakeOne();
}

void QtCopyThread::cancel()
{
    QMutexLocker locker(&m_mutex);
    for (Request &request : m_queue)
        request.canceled = true;
    m_cancelAll = true;
}

void QtCopyThread::cancel(int id)
{
    QMutexLocker locker(&m_mutex);
    markCanceled(id);
}

void QtCopyThread::skip()
{
    QMutexLocker locker(&m_mutex);
    if (!m_waiting)
        return;
    markCanceled(m_currentId);
    answered();
}

void QtCopyThread::skipAll()
{
    QMutexLocker locker(&m_mutex);
    if (!m_waiting)
        return;
    markCanceled(m_currentId);
    m_skipAllPending = true;
    answered();
}

void QtCopyThread::retry()
{
    QMutexLocker locker(&m_mutex);
    if (!m_waiting)
        return;
    answered();
}

void QtCopyThread::overwrite()
{
    QMutexLocker locker(&m_mutex);
    if (!m_waiting)
        return;
    markOverwrite(m_currentId);
    answered();
}

void QtCopyThread::overwriteAll()
{
    QMutexLocker locker(&m_mutex);
    if (!m_waiting)
        return;
    m_overwriteAll = true;
    answered();
}

void QtCopyThread::rename()
{
    QMutexLocker locker(&m_mutex);
    if (!m_waiting)
        return;
    m_renameOne = true;
    m_renameId = m_currentId;
    answered();
}

void QtCopyThread::renameAll()
{
    QMutexLocker locker(&m_mutex);
    if (!m_waiting)
        return;
    m_renameAll = true;
    answered();
}

void QtCopyThread::resetOverwrite()
{
    QMutexLocker locker(&m_mutex);
    m_overwriteAll = false;
}

void QtCopyThread::resetSkip()
{
    QMutexLocker locker(&m_mutex);
    m_skipSet.clear();
}

void QtCopyThread::setAutoReset(bool on)
{
    QMutexLocker locker(&m_mutex);
    m_autoReset = on;
}

void QtCopyThread::progress()
{
    m_progressWanted = true;
}

void QtCopyThread::copierDestroyed()
{
    bool running;
    {
        QMutexLocker locker(&m_mutex);
        m_stop = true;
        m_newWork.wakeAll();
        m_interaction.wakeAll();
        running = isRunning();
    }
    // A running worker finishes its queue and deletes itself when it leaves its loop.
    if (!running)
        deleteLater();
}

void QtCopyThread::markCanceled(int id)
{
    auto it = m_queue.find(id);
    if (it == m_queue.end())
        return;
    it->canceled = true;
    const QList<int> children = it->childRequests;
    for (int child : children)
        markCanceled(child);
}

void QtCopyThread::markOverwrite(int id)
{
    auto it = m_queue.find(id);
    if (it == m_queue.end())
        return;
    it->overwrite = true;
    const QList<int> children = it->childRequests;
    for (int child : children)
        markOverwrite(child);
}

void QtCopyThread::removeChildrenLocked(int id)
{
    auto it = m_queue.find(id);
    if (it == m_queue.end())
        return;
    const QList<int> children = it->childRequests;
    for (int child : children) {
        removeChildrenLocked(child);
        m_queue.remove(child);
    }
}

void QtCopyThread::answered()
{
    m_waiting = false;
    m_interaction.wakeOne();
}

// A cancel given while nothing was queued has nothing left to cancel: it must not drop the
// work that comes next.
void QtCopyThread::beginNewRun()
{
    m_cancelAll = false;
    resetAnswersForNewRun();
}

// Answers given "for all" hold for one run: new work that arrives after the queue ran
// empty starts without them (the worker may not have gone to sleep yet, so this is also
// done at submission).
void QtCopyThread::resetAnswersForNewRun()
{
    if (!m_autoReset)
        return;
    m_overwriteAll = false;
    m_renameAll = false;
    m_skipSet.clear();
}

// Reports reach the GUI thread in batches, in order, at most one delivery per interval: a
// tree of small files would otherwise wake the GUI thread three times per file. A report
// that the owner must see at once (a question, the end of the work) is delivered without
// waiting, with everything before it.
void QtCopyThread::report(const Report &report, bool deliverNow)
{
    bool schedule;
    {
        QMutexLocker locker(&m_reportMutex);
        schedule = m_reports.isEmpty() || (deliverNow && !m_deliverNow);
        m_reports.append(report);
        m_deliverNow = m_deliverNow || deliverNow;
    }
    if (schedule)
        QMetaObject::invokeMethod(this, &QtCopyThread::scheduleDelivery, Qt::QueuedConnection);
}

void QtCopyThread::scheduleDelivery()
{
    bool deliverNow;
    {
        QMutexLocker locker(&m_reportMutex);
        deliverNow = m_deliverNow;
    }
    const qint64 wait = kDeliveryIntervalMs - m_sinceDelivery.elapsed();
    if (deliverNow || !m_sinceDelivery.isValid() || wait <= 0)
        deliverReports();
    else
        QTimer::singleShot(int(wait), this, &QtCopyThread::deliverReports);
}

void QtCopyThread::deliverReports()
{
    m_sinceDelivery.start();
    QVector<Report> reports;
    {
        QMutexLocker locker(&m_reportMutex);
        reports.swap(m_reports);
        m_deliverNow = false;
    }
    for (const Report &report : reports) {
        switch (report.kind) {
        case Report::Started:
            emit started(report.id);
            break;
        case Report::Progress:
            emit dataTransferProgress(report.id, report.value);
            break;
        case Report::ErrorGoingOn:
        case Report::ErrorStopped:
            emit error(report.id, QtFileCopier::Error(report.value), report.kind == Report::ErrorStopped);
            break;
        case Report::Finished:
            emit finished(report.id, report.value != 0);
            break;
        case Report::Canceled:
            emit canceled();
            break;
        }
    }
}
