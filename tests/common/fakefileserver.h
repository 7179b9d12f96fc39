#pragma once
// The fake file server (tests/fileserver/fake_file_server.py) as a child process. Tests that
// talk to it run in a private network where one can be had (privatenetwork.h).

#include "privatenetwork.h"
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
    // Ends a server that runs until killed and returns what it printed.
    QByteArray stop()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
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

} // namespace testhelpers
