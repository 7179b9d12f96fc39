#pragma once
// Shared helpers of the test programs. Every test program already runs inside
// tests/isolated.sh, which gives it a private HOME, XDG folders and TMPDIR.

#include <QByteArray>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

namespace testhelpers {

struct ProcessResult
{
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end (or kills it after the time-out) and collects its output.
// The extra environment is added on top of the test's own isolated environment, from which the
// removed variables are taken away.
inline ProcessResult runProcess(const QString &program, const QStringList &arguments,
                                const QProcessEnvironment &extra, const QString &workingDirectory,
                                int timeoutMs, const QStringList &removed = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : removed)
        env.remove(key);
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    process.setProcessEnvironment(env);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    ProcessResult result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished)
        process.kill();
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Runs the real Ambrelix binary. Used where Qt caches a value at start-up.
inline ProcessResult runAmbrelix(const QStringList &arguments,
                                 const QProcessEnvironment &extra = QProcessEnvironment(),
                                 int timeoutMs = 30000)
{
    return runProcess(QStringLiteral(AMBRELIX_BIN), arguments, extra, QString(), timeoutMs);
}

// Runs any program (a reference tool such as 7z, tar or python3) and returns its result.
inline ProcessResult runTool(const QString &program, const QStringList &arguments,
                             const QString &workingDirectory = QString(), int timeoutMs = 120000)
{
    return runProcess(program, arguments, QProcessEnvironment(), workingDirectory, timeoutMs);
}

// Runs the work on a thread of its own while the calling (GUI) thread keeps processing events,
// so that it can answer the blocking questions the work asks.
inline void runOffGuiThread(const std::function<void()> &work)
{
    QThread *thread = QThread::create(work);
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    delete thread;
}

inline QString testsSourceDir()
{
    return QStringLiteral(TESTS_SOURCE_DIR);
}

} // namespace testhelpers
