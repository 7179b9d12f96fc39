#pragma once
// A /proc file of several pages whose content stays put while a test reads it: the memory map
// of an idle child process that mapped many small regions. The kernel hands such a file out
// about one page per read, and its status gives its size as 0.

#include <QFile>
#include <QProcess>
#include <QString>

namespace testhelpers {

class ProcSource
{
public:
    ProcSource()
    {
        // Neighbouring regions of alternating protection stay separate lines of the map.
        static const char script[] = "import mmap, sys\n"
                                     "regions = [mmap.mmap(-1, 4096, prot=mmap.PROT_READ if i % 2 else "
                                     "mmap.PROT_READ | mmap.PROT_WRITE) for i in range(400)]\n"
                                     "print('ready', flush=True)\n"
                                     "sys.stdin.read()\n";
        m_child.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script)});
        if (m_child.waitForStarted() && m_child.waitForReadyRead(30000))
            m_path = QStringLiteral("/proc/%1/maps").arg(m_child.processId());
    }
    ~ProcSource()
    {
        m_child.closeWriteChannel();
        if (!m_child.waitForFinished(10000))
            m_child.kill();
    }

    // Empty when the child did not come up.
    QString path() const { return m_path; }

    // The content as a plain reader that reads until a read gives nothing sees it.
    QByteArray content() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QProcess m_child;
    QString m_path;
};

} // namespace testhelpers
