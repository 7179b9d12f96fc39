#pragma once

#include <QObject>
#include <QTimer>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP end a run the way the user's cancel does: every running archive
// job is cancelled through its worker, which removes what it had begun to write (temporary
// archive, private folders, partial files); open dialogs are closed, and the process ends with
// 128 + the signal number. A second signal ends the process at once; on its way out it removes
// the temporary archives the jobs have begun (core/unfinishedfiles.h). A signal the process was
// started with set to be ignored stays ignored.
//
// A job run is settled once its job's archive is about to take its place, or once its work was
// all done: from then on no signal ends it, and it exits with its own code. Whether a signal or
// the settling came first is decided by one atomic step, so a run never ends by a signal after
// its archive was put in place. At the end of main the exit code is decided, and the signals
// are ignored for the rest of the process's way out.
//
// The handler only moves the run's state (and, for a second signal, ends the process) and
// writes the signal number into a pipe; the rest happens on the GUI thread, in whichever event
// loop runs (a job's progress window, a dialog, the main window).
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers; one object per process, living as long as the run.
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // The signal that asked the process to end; 0 while none did.
    static int received();
    // The exit code of the run: 128 + the signal once one arrived, else the given code.
    static int exitCode(int code);
    // The run's work is all done (a job's archive is in place): a signal that arrives now no
    // longer changes the exit code, nor ends the process.
    static void markRunComplete();

private slots:
    void readSignal();
    void endOnceJobsHaveEnded();

private:
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_jobWait;
};
