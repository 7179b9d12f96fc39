#pragma once

#include "fileops/qtfilecopier.h"

#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QVector>
#include <QWaitCondition>
#include <atomic>

// The copy engine's worker thread. The object lives on the GUI thread (its slots are called
// there); only run() and what it calls run on the worker thread. One mutex guards the queue
// and every flag except the progress flag. Its signals are emitted on the GUI thread, in the
// order the worker made its reports.
class QtCopyThread : public QThread
{
    Q_OBJECT

public:
    struct Request : CopyRequest
    {
        Request() = default;
        Request(const CopyRequest &request) : CopyRequest(request) {}
        bool canceled = false;  // end with Canceled at the next pass
        bool overwrite = false; // the user allowed overwriting this request's destination
        bool moveError = false; // the copy of this move is done, only the delete failed
        bool keptEntries = false; // an entry of this folder ended unmoved: skipped, failed or left
    };

    // The worker's answers as one pass of a request sees them.
    struct PassContext
    {
        bool overwriteAll = false;
        bool renameOne = false;
        bool renameAll = false;
        int renameId = -1;
    };

    explicit QtCopyThread(QtFileCopier *copier);
    ~QtCopyThread() override;

    // Runs one request to its end: reports its start, runs passes, asks when a pass stops,
    // reports its end. Called by the loop, and by a folder's pass for each of its children.
    void handle(int id);

    // Services for the steps of a pass (worker thread).
    // Makes a queued request the current one and reports its start; false when it is no
    // longer queued. savedId: the request that was current, for endRequest.
    bool beginRequest(int id, int *savedId, Request *request = nullptr);
    // Restores the current request, takes id (and, when a folder failed, its entries) out of
    // the queue and reports the end. A request that ended with an error, or a folder left in
    // place, marks the folder it belongs to (savedId) as keeping entries.
    void endRequest(int id, int savedId, int error, bool isDir);
    bool isCancelRequested(int id);
    void emitProgress(int id, qint64 value);
    bool isProgressWanted() const;
    void removeChildren(int id);
    void setMoveError(int id, bool moveError);
    bool moveError(int id);
    bool keepsEntries(int id);
    QList<int> childrenOf(int id);

public slots:
    void copy(int id, const CopyRequest &request);
    void copy(const QMap<int, CopyRequest> &requests);
    // requests[i] has the id firstId + i; the ids are above every id queued.
    void copy(int firstId, const QVector<CopyRequest> &requests);
    void restart();
    void cancel();
    void cancel(int id);
    void skip();
    void skipAll();
    void retry();
    void overwrite();
    void overwriteAll();
    void rename();
    void renameAll();
    void resetOverwrite();
    void resetSkip();
    void setAutoReset(bool on);
    void progress();
    void copierDestroyed();

signals:
    void error(int id, QtFileCopier::Error error, bool stopped);
    void started(int id);
    void dataTransferProgress(int id, qint64 progress);
    void finished(int id, bool error);
    void canceled();

protected:
    void run() override;

private slots:
    void scheduleDelivery();
    void deliverReports();

private:
    struct Report
    {
        enum Kind { Started, Progress, ErrorGoingOn, ErrorStopped, Finished, Canceled } kind;
        int id;
        qint64 value; // bytes, error code or error flag
    };
    void report(const Report &report, bool deliverNow = false);

    // Callers hold the lock.
    void markCanceled(int id);
    void markOverwrite(int id);
    void removeChildrenLocked(int id);
    void answered();
    void beginNewRun();
    void resetAnswersForNewRun();

    QtFileCopier *m_copier;
    QMap<int, Request> m_queue;
    QMutex m_mutex;
    QWaitCondition m_newWork;
    QWaitCondition m_interaction;
    bool m_waiting = false;
    bool m_stop = false;
    bool m_skipAllPending = false;
    QSet<int> m_skipSet; // error codes
    bool m_overwriteAll = false;
    bool m_renameOne = false;
    int m_renameId = -1;
    bool m_renameAll = false;
    bool m_cancelAll = false;
    int m_currentId = -1;
    std::atomic_bool m_progressWanted{false};
    bool m_autoReset = true;

    QMutex m_reportMutex;
    QVector<Report> m_reports;
    bool m_deliverNow = false; // a pending report must not wait for the interval
    QElapsedTimer m_sinceDelivery; // GUI thread only
};
