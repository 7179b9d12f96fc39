#include "fileops/MyQTcpSocket.h"

#include <atomic>

namespace {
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
        if (bytesAvailable() > MaxLineBytes || !waitForMoreData())
            return QString();
    }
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

int MyQTcpSocket::readInt(bool *ok)
{
    bool lineOk = false;
    const QString line = readLineBlocking(&lineOk);
    if (ok)
        *ok = lineOk;
    return lineOk ? line.toInt() : 0;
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
