/*
 * Frames the file-server protocol over a TCP socket. It writes only while connected, and its reads
 * block through waitForMoreData, each wait bounded by the process-wide reply wait. The line,
 * integer and byte-block readers report failure rather than partial data.
 */
#include "fileops/MyQTcpSocket.h"

#include <atomic>
#include <sys/ioctl.h>

namespace {
// Shared by every socket; atomic so it can be changed on one thread and read on another.
std::atomic_int replyWait{MyQTcpSocket::WaitMs};
}

MyQTcpSocket::MyQTcpSocket(QObject *parent)
    : QTcpSocket(parent)
{
}

bool MyQTcpSocket::writeLine(const QString &text)
{
    if (state() != ConnectedState)
        return false;
    const QByteArray line = text.toUtf8() + '\n';
    return write(line) == line.size();
}

bool MyQTcpSocket::writeInt(int value)
{
    return writeLine(QString::number(value));
}

int MyQTcpSocket::replyWaitMs()
{
    return replyWait;
}

void MyQTcpSocket::setReplyWaitMs(int ms)
{
    replyWait = ms;
}

bool MyQTcpSocket::waitForMoreData()
{
    if (state() != ConnectedState)
        return false;
    return waitForReadyRead(replyWait);
}

QString MyQTcpSocket::readLineBlocking(bool *ok)
{
    if (ok)
        *ok = false;
    while (!canReadLine()) {
        // Buffered bytes beyond MaxLineBytes with no line feed mean the line is too long, and the
        // read stops instead of waiting for more.
        if (bytesAvailable() > MaxLineBytes || !waitForMoreData())
            return QString();
    }
    // The limit lets through a line of up to MaxLineBytes plus its line feed; a longer line comes
    // back without the feed and is rejected below.
    QByteArray line = readLine(MaxLineBytes + 2);
    if (!line.endsWith('\n'))
        return QString();
    line.chop(1);
    const int nul = line.indexOf('\0');
    if (nul >= 0)
        line.truncate(nul);
    if (ok)
        *ok = true;
    return QString::fromUtf8(line);
}

namespace {

bool isDecimalNumber(const QString &text)
{
    const int start = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (start == text.size())
        return false;
    for (int i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

int MyQTcpSocket::readInt(bool *ok)
{
    bool lineOk = false;
    const QString line = readLineBlocking(&lineOk);
    bool fits = false;
    const int value = lineOk ? line.toInt(&fits) : 0;
    // A number that does not fit an int is not narrowed to some other value: the reply fails.
    if (lineOk && !fits && isDecimalNumber(line.trimmed()))
        lineOk = false;
    if (ok)
        *ok = lineOk;
    return lineOk ? value : 0;
}

bool MyQTcpSocket::hasUnaskedData()
{
    if (bytesAvailable() > 0)
        return true;
    int pending = 0;
    // FIONREAD counts bytes still in the kernel buffer that Qt has not read yet.
    return ::ioctl(int(socketDescriptor()), FIONREAD, &pending) == 0 && pending > 0;
}

QByteArray MyQTcpSocket::readBytes(qint64 count)
{
    if (count < 0 || count > INT_MAX)
        return QByteArray();
    QByteArray data(int(count), Qt::Uninitialized);
    if (readBytes(data.data(), count) != count)
        return QByteArray();
    return data;
}

qint64 MyQTcpSocket::readBytes(char *data, qint64 count)
{
    if (count <= 0)
        return 0;
    while (bytesAvailable() < count) {
        if (!waitForMoreData())
            return 0;
    }
    return read(data, count) == count ? count : 0;
}
