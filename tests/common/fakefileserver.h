#pragma once
// The fake file server (tests/fileserver/fake_file_server.py) as a child process, and the
// private network that the tests talking to it run in where one can be had.

#include "testhelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testhelpers {

class FakeFileServer
{
public:
    bool start(const QStringList &arguments, bool asNobody = false)
    {
        const QString script = testsSourceDir() + QStringLiteral("/fileserver/fake_file_server.py");
        // The system interpreter: reachable for the unprivileged user too, and quick to start.
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
        if (asNobody) {
            m_process.start(QStringLiteral("setpriv"),
                            QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", python, script}
                                + arguments);
        } else {
            m_process.start(python, QStringList{script} + arguments);
        }
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(70000))
                return false;
        }
        return m_process.readLine().trimmed() == "ready";
    }
    // Waits for the server to end and returns what it printed.
    QByteArray finish()
    {
        if (!m_process.waitForFinished(20000))
            m_process.kill();
        return m_process.readAllStandardOutput().trimmed();
    }
    ~FakeFileServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
};

// The server's port is fixed and machine-wide, so other test runs on the same machine would
// meet our fake servers (and we theirs). Where a private network can be had, the test program
// runs again inside one, with its own loopback; the result is its exit code. -1 means no
// private network: the caller runs the tests itself.
inline int runInPrivateNetwork(int argc, char **argv)
{
    static const char *const Marker = "AMBRELIX_PRIVATE_NETWORK";
    if (qEnvironmentVariableIsSet(Marker))
        return -1;
    QCoreApplication probe(argc, argv);
    const QString loopbackUp = QStringLiteral("ip link set lo up");
    if (QProcess::execute(QStringLiteral("unshare"), {"--net", "sh", "-c", loopbackUp}) != 0)
        return -1;
    QStringList arguments{"--net", "sh", "-c", loopbackUp + " && exec \"$@\"", "sh",
                          QCoreApplication::applicationFilePath()};
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(Marker), QStringLiteral("1"));
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::ForwardedChannels);
    inner.start(QStringLiteral("unshare"), arguments);
    if (!inner.waitForFinished(-1) || inner.exitStatus() != QProcess::NormalExit)
        return 1;
    return inner.exitCode();
}

} // namespace testhelpers
