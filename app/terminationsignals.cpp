#include "app/terminationsignals.h"

#include "core/runsettlement.h"
#include "core/unfinishedfiles.h"
#include "core/windowservices.h"
#include "jobs/ArchiveProgressDlg.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int HandledSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int JobWaitIntervalMs = 20;

// Where the run stands towards the signals. It only moves forward, by compare-and-swap, in the
// handler as well as in the job's thread: a signal and the settling of the run never both win.
enum RunState : int
{
    Running,   // no signal has come
    Signalled, // a signal asked the run to end; another one ends the process at once
    Settled,   // the run ends with its own exit code, whatever comes
    Ending     // a second signal ends the process the default way
};

int s_pipe[2] = {-1, -1};
int s_received = 0;
std::atomic<int> s_state{Running};
static_assert(std::atomic<int>::is_always_lock_free, "the state is read in a signal handler");
// The signals this process handles: those its starter left to the default or to a handler of
// its own. One the starter set to be ignored (as nohup does with SIGHUP) stays ignored.
bool s_handled[NSIG] = {};

void writeSignalNumber(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const ssize_t written = ::write(s_pipe[1], &byte, 1);
    (void)written;
}

// The signal is blocked while its handler runs: raised again, it ends the process the default
// way as soon as the handler returns.
void endByDefault(int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
    ::raise(signalNumber);
}

void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    int state = s_state.load();
    for (bool decided = false; !decided;) {
        if (state == Running) {
            decided = s_state.compare_exchange_weak(state, Signalled);
            if (decided)
                writeSignalNumber(signalNumber);
        } else if (state == Signalled) {
            decided = s_state.compare_exchange_weak(state, Ending);
            if (decided) {
                // No job removes its temporary files now: they go here.
                unfinishedfiles::removeAll();
                endByDefault(signalNumber);
            }
        } else {
            decided = true;
        }
    }
    errno = savedErrno;
}

// False when a second signal is already ending the process.
bool settle()
{
    int state = s_state.load();
    while (state == Running || state == Signalled)
        if (s_state.compare_exchange_weak(state, Settled))
            return true;
    return state == Settled;
}

// A job of the main window does not settle the window's run.
bool settleJobRun()
{
    return WindowServices::isMainDialogUsed() || settle();
}

void chooseHandledSignals()
{
    for (int signalNumber : HandledSignals) {
        struct sigaction inherited = {};
        s_handled[signalNumber] =
                ::sigaction(signalNumber, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN;
    }
}

void setDisposition(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : HandledSignals)
        if (s_handled[signalNumber])
            ::sigaction(signalNumber, &action, nullptr);
}

// Dialogs waiting for the user (an option dialog, a question, a progress window kept open after
// its job) are closed as if the user had cancelled them.
void closeOpenDialogs()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        if (auto *dialog = qobject_cast<QDialog *>(widget))
            dialog->reject();
        else
            widget->close();
    }
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    m_jobWait.setInterval(JobWaitIntervalMs);
    connect(&m_jobWait, &QTimer::timeout, this, &TerminationSignals::endOnceJobsHaveEnded);
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    chooseHandledSignals();
    setDisposition(onSignal);
    setRunSettleHook(settleJobRun);
}

TerminationSignals::~TerminationSignals()
{
    if (s_pipe[0] < 0)
        return;
    setRunSettleHook(nullptr);
    // The exit code is decided: the way out is not ended by a signal (unless a second one is
    // ending the process already).
    if (settle())
        setDisposition(SIG_IGN);
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

int TerminationSignals::received()
{
    return s_received;
}

int TerminationSignals::exitCode(int code)
{
    return s_received && s_state.load() != Settled ? 128 + s_received : code;
}

void TerminationSignals::markRunComplete()
{
    settle();
}

void TerminationSignals::readSignal()
{
    unsigned char byte = 0;
    while (::read(s_pipe[0], &byte, 1) == 1) {
        // A settled run goes on to its own end.
        if (s_received || s_state.load() == Settled)
            continue;
        s_received = byte;
        ArchiveProgressDlg::interruptAllJobs();
        m_jobWait.start();
        endOnceJobsHaveEnded();
    }
}

void TerminationSignals::endOnceJobsHaveEnded()
{
    if (ArchiveProgressDlg::anyJobRunning())
        return;
    m_jobWait.stop();
    closeOpenDialogs();
    QCoreApplication::exit(exitCode(0));
}
