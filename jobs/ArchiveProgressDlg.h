#pragma once

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "archive/filearchive.h"

class QMessageBox;
class Ui_ArchiveProgressDlg;

// The modal window that runs one archive job: it creates the archive worker, runs it on a
// thread of its own, polls the shared progress record, answers the worker's questions on the
// GUI thread and offers Pause, Low priority and Cancel.
//
// The window owns the worker, the thread and the record; it does not let go of them while the
// thread runs, so destroying a window whose job is still going cancels the job and waits for
// its thread to end.
class ArchiveProgressDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ArchiveProgressDlg(QWidget *parent = nullptr);
    ~ArchiveProgressDlg() override;

    // True (the default): the start functions run the window modally and return when it closed.
    void setBlocking(bool blocking);
    void doCompress(const CompressOptions &options);
    void doExtract(const ExtractOptions &options);
    // The job failed (or was refused before it started). Read it once the window has closed.
    bool failed() const;
    // The user stopped the job: the abort question answered Yes, a question about an existing
    // or inaccessible file answered with cancel, or the password prompt refused. A question
    // that nobody could answer is no cancel: the job failed. Read it once the window has closed.
    bool canceled() const;
    // Every error of the job, in the order reported. Each one also went to the log and, for a
    // job started from the command line, to standard error, one line each.
    QStringList reportedErrors() const;

    // Stops every running job as the user's cancel does and answers its open question with
    // cancel; for a process that is asked to end.
    static void interruptAllJobs();
    static bool anyJobRunning();

signals:
    // The user asked to close or cancel while the job runs.
    void closeProperly();

public slots:
    // Questions and reports of the worker; each blocks the worker until it returns.
    void handleFileExists(QString filePath, QDateTime modifiedTime);
    void progressErrorHandler(QString errorMessage);
    void getPassword(QString &password, bool &doCancel);
    void handleFileAccessDenied(QString filePath);
    // The worker has ended.
    void finished();
    void done(int result) override;

protected:
    // The worker of the job; it reports into the given record.
    virtual FileArchive *createWorker(ArchiveProgress *progress);

private slots:
    void refreshDialog();
    void closeProperlyHandler();
    void on_pbCancel_pressed();
    void on_pbPause_pressed();
    void on_pbIdle_pressed();

private:
    bool startAllowed(const CompressOptions &options);
    void showError(const QString &message);
    void recordError(const QString &message);
    // Runs a question of the job modally; an interruption rejects it.
    int askQuestion(QDialog &question);
    void interrupt();
    void startJob(FileArchive *worker, const QString &title, bool extraction);
    void arrangeForExtraction();
    void growToContents();
    void showFigures(E_ArchiveOperation operation);
    void stopWorkerThread();
    bool jobRunning() const;

    Ui_ArchiveProgressDlg *ui;
    QThread m_thread;
    QTimer m_refreshTimer;
    FileArchive *m_worker = nullptr;
    ArchiveProgress m_progress;
    unsigned int m_savedPriority = 0;
    bool blocking = true;
    bool m_startRefused = false;
    bool m_questionCanceled = false;
    // Set while the window goes away: questions are answered with cancel, nothing is shown.
    bool m_closing = false;
    // The abort question while it is open.
    QMessageBox *m_abortQuestion = nullptr;
    // The worker's question while it is open.
    QPointer<QDialog> m_question;
    QString m_archivePath;
    QStringList m_errors;
    // A question came up that nobody could answer (no screen): the job failed.
    bool m_unanswered = false;
    bool m_passwordRefused = false;
    // The process is asked to end: questions are answered with cancel, nothing is shown.
    bool m_interrupted = false;

    static QList<ArchiveProgressDlg *> s_runningJobs;
};
