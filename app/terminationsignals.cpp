#include "app/terminationsignals.h"

#include "jobs/ArchiveProgressDlg.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int HandledSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int JobWaitIntervalMs = 20;

int s_pipe[2] = {-1, -1};
int s_received = 0;
bool s_runComplete = false;
// The signals this process handles: those its starter left to the default or to a handler of
// its own. One the starter set to be ignored (as nohup does with SIGHUP) stays ignored.
bool s_handled[NSIG] = {};

void writeSignalNumber(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const ssize_t written = ::write(s_pipe[1], &byte, 1);
    (void)written;
    errno = savedErrno;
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
    setDisposition(writeSignalNumber);
}

TerminationSignals::~TerminationSignals()
{
    if (s_pipe[0] < 0)
        return;
    setDisposition(SIG_DFL);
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
    return s_received && !s_runComplete ? 128 + s_received : code;
}

void TerminationSignals::markRunComplete()
{
    s_runComplete = true;
}

void TerminationSignals::readSignal()
{
    unsigned char byte = 0;
    while (::read(s_pipe[0], &byte, 1) == 1) {
        if (s_received)
            continue;
        s_received = byte;
        // Cleaning up may take a moment; whoever insists ends the process at once.
        setDisposition(SIG_DFL);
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
