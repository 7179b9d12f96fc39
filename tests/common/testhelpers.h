#pragma once
// Shared helpers of the test programs. Every test program already runs inside
// tests/isolated.sh, which gives it a private HOME, XDG folders and TMPDIR.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testhelpers {

struct ProcessResult
{
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};

// Runs the real Ambrelix binary with the given arguments and extra environment (on top of
// the test's own isolated environment). Used where Qt caches a value at start-up.
inline ProcessResult runAmbrelix(const QStringList &arguments,
                                 const QProcessEnvironment &extra = QProcessEnvironment(),
                                 int timeoutMs = 30000)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(AMBRELIX_BIN), arguments);
    ProcessResult result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished)
        process.kill();
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Runs any program (a reference tool such as 7z, tar or python3) and returns its result.
inline ProcessResult runTool(const QString &program, const QStringList &arguments,
                             const QString &workingDirectory = QString(), int timeoutMs = 120000)
{
    QProcess process;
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

inline QString testsSourceDir()
{
    return QStringLiteral(TESTS_SOURCE_DIR);
}

} // namespace testhelpers
