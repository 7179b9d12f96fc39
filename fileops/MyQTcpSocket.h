#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

// The file-server socket: newline-framed text lines, integers sent as decimal lines, and
// raw byte blocks. Every read fails closed: a lost connection, a silent peer or a reply
// that breaks the framing reports failure through the ok flag instead of a made-up value.
class MyQTcpSocket : public QTcpSocket
{
    Q_OBJECT
public:
    explicit MyQTcpSocket(QObject *parent = nullptr);

    // How long one wait for more reply data may last before the reply counts as lost.
    static constexpr int WaitMs = 30000;
    // The wait for reply data in use: WaitMs, unless a test shortened it.
    static int replyWaitMs();
    static void setReplyWaitMs(int ms);
    // Longest reply line accepted; a longer one is a broken peer, not a reply.
    static constexpr int MaxLineBytes = 1 << 20;

    bool writeLine(const QString &text);
    bool writeInt(int value);

    // One reply line, cut at its first NUL byte, without its line feed.
    QString readLineBlocking(bool *ok = nullptr);
    // A reply line read as a decimal int; a line that is not a number reads as 0.
    int readInt(bool *ok = nullptr);
    // Whether bytes have come in that no request asked for yet (buffered here or still in
    // the system's socket buffer).
    bool hasUnaskedData();
    // Exactly count bytes, or an empty array when they do not all come.
    QByteArray readBytes(qint64 count);
    // Exactly count bytes into the caller's buffer; returns count, or 0 when they do not all come.
    qint64 readBytes(char *data, qint64 count);

private:
    bool waitForMoreData();
};
