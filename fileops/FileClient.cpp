/*
 * Sends file operations to a file server on a local TCP port and reads back its replies. All
 * clients share one request thread: each request runs a write-then-read exchange there under the
 * client's own mutex, while the calling thread waits in an event loop. Every command writes an int
 * code, line fields and ints, then reads int or byte replies; any failed step aborts the socket
 * and marks the client disconnected. A connection counts only when every loopback listener on the
 * port belongs to root, according to /proc/net. ReadFileClient and WriteFileClient each keep one
 * lazily made client behind their own mutex.
 */
#include "fileops/FileClient.h"

#include "core/platform.h"
#include "fileops/MyQTcpSocket.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QMutexLocker>
#include <QTimer>
#include <QtEndian>
#include <climits>
#include <memory>

// One thread for all clients; each socket is created there and used only there.
QThread FileClient::m_thread;

namespace {

// Stops the request thread before its static object goes away at exit.
struct RequestThreadStopper
{
    ~RequestThreadStopper() { FileClient::stopRequestThread(); }
} requestThreadStopper;

constexpr int ConnectWaitMs = 300;
constexpr int RetryPauseMs = 200;

bool fitsInt(qint64 value)
{
    // Offsets and lengths go to the server as int, so larger values are refused rather than
    // truncated.
    return value >= INT_MIN && value <= INT_MAX;
}

// A text field travels as one line; a line break or NUL inside it would end the field early
// and let the rest be read by the server as further fields or commands.
bool isSafeField(const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.unicode() == 0)
            return false;
    }
    return true;
}

bool areSafeFields(const QStringList &texts)
{
    for (const QString &text : texts) {
        if (!isSafeField(text))
            return false;
    }
    return true;
}

// Addresses (as /proc/net lists them) whose listener accepts connections to 127.0.0.1.
bool acceptsLoopback(const QByteArray &address)
{
    static const QList<QByteArray> addresses{
        "0100007F", "00000000",                                             // 127.0.0.1, 0.0.0.0
        "00000000000000000000000000000000", "0000000000000000FFFF00000100007F" // ::, ::ffff:127.0.0.1
    };
    // Hex in /proc/net may be compared in either case, so both sides are upper case.
    return addresses.contains(address.toUpper());
}

// The port is unprivileged, so anybody may listen there first. The server counts only when
// every listener that could have taken our connection belongs to root.
bool isServerOwnedByRoot(quint16 port)
{
    // Matches the port column of /proc/net, for example port 8080 gives "1F90".
    const QByteArray portHex = QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
    bool rootListener = false;
    // Both the IPv4 and IPv6 tables are checked, and one that cannot be opened is skipped.
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // column titles
        while (!file.atEnd()) {
            // After simplified, field 1 is the local address:port, field 3 the state and field 7
            // the owner's uid.
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 8 || fields.at(3) != "0A") // 0A: listening
                continue;
            const QList<QByteArray> local = fields.at(1).split(':');
            if (local.size() != 2 || local.at(1).toUpper() != portHex || !acceptsLoopback(local.at(0)))
                continue;
            bool uidOk = false;
            const uint uid = fields.at(7).toUInt(&uidOk);
            // One listener that is not root, or whose uid does not parse, refuses the server at
            // once.
            if (!uidOk || uid != 0)
                return false;
            rootListener = true;
        }
    }
    // Finding no matching listener at all also refuses it.
    return rootListener;
}

} // namespace

// Decodes a big-endian list: a count, then for each string a byte length followed by UTF-16
// big-endian units, where length 0xFFFFFFFF stands for a null string. Any inconsistency returns an
// empty list with ok left false.
QStringList toQStringList(const QByteArray &data, bool *ok)
{
    if (ok)
        *ok = false;
    QDataStream stream(data);
    stream.setByteOrder(QDataStream::BigEndian);
    quint32 count = 0;
    stream >> count;
    // Each string needs at least its 4-byte length, so the count cannot claim more.
    if (stream.status() != QDataStream::Ok || count > quint32(data.size() / 4))
        return QStringList();
    QStringList list;
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0;
        stream >> length;
        if (stream.status() != QDataStream::Ok)
            return QStringList();
        if (length == 0xFFFFFFFFu) {
            list.append(QString());
            continue;
        }
        const qint64 left = data.size() - stream.device()->pos();
        // An odd length cannot hold whole UTF-16 units, and a length past the remaining bytes is
        // refused before any buffer is allocated.
        if (length % 2 != 0 || qint64(length) > left)
            return QStringList();
        QByteArray units(int(length), Qt::Uninitialized);
        if (stream.readRawData(units.data(), int(length)) != int(length))
            return QStringList();
        QString text(int(length / 2), Qt::Uninitialized);
        // Two bytes per unit; a length of 6 gives a 3-character string.
        for (int k = 0; k < text.size(); ++k)
            text[k] = QChar(qFromBigEndian<quint16>(units.constData() + 2 * k));
        list.append(text);
    }
    if (ok)
        *ok = true;
    return list;
}

// --- request thread and request mechanism

void FileClient::startRequestThread()
{
    // Two first clients on different threads start the thread only once.
    static QBasicMutex startMutex;
    QMutexLocker lock(&startMutex);
    if (m_thread.isRunning())
        return;
    static bool stopRegistered = false;
    // Registering needs an application object, so without one the flag stays false and a later
    // start registers.
    if (!stopRegistered && QCoreApplication::instance()) {
        // Also stop it with the application object, while its sockets can still be closed.
        qAddPostRoutine(&FileClient::stopRequestThread);
        stopRegistered = true;
    }
    m_thread.start();
}

void FileClient::stopRequestThread()
{
    if (!m_thread.isRunning())
        return;
    m_thread.quit();
    m_thread.wait();
}

bool FileClient::runOnRequestThread(const std::function<void()> &work)
{
    // Called from the request thread itself, the work runs directly, because waiting for that
    // thread from within it would never finish.
    if (QThread::currentThread() == &m_thread) {
        work();
        return true;
    }
    // With the thread stopped the work is not run and false is returned.
    if (!m_thread.isRunning())
        return false;

    struct Completion
    {
        QMutex mutex;
        bool done = false;
    };
    auto completion = std::make_shared<Completion>();
    QEventLoop loop;
    QEventLoop *loopPointer = &loop;
    // A single-shot timer living on the request thread carries the work there; its start is queued
    // because a timer must be started from its own thread.
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    timer->moveToThread(&m_thread);
    connect(
        timer, &QTimer::timeout, timer,
        [this, &work, completion, loopPointer, timer]() {
            work();
            emit finishedSignal();
            timer->deleteLater();
            // The caller destroys its loop only after seeing done, so the quit is posted
            // under the same lock.
            QMutexLocker lock(&completion->mutex);
            completion->done = true;
            QMetaObject::invokeMethod(loopPointer, "quit", Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    QMetaObject::invokeMethod(timer, "start", Qt::QueuedConnection, Q_ARG(int, 0));
    for (;;) {
        {
            QMutexLocker lock(&completion->mutex);
            if (completion->done)
                break;
        }
        // Another exit request (the application quitting) can end the loop early: wait on.
        loop.exec();
    }
    return true;
}

bool FileClient::request(const Exchange &exchange)
{
    // One request per client at a time, so exchanges on its socket never interleave.
    QMutexLocker lock(&m_callMutex);
    bool ok = false;
    runOnRequestThread([this, &exchange, &ok]() {
        // Without a connected socket nothing is written and the request fails.
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
            m_connected = false;
            return;
        }
        // The server speaks only when asked: bytes already waiting would be read as the
        // reply to this request.
        if (m_socket->hasUnaskedData()) {
            m_socket->abort();
            m_connected = false;
            return;
        }
        ok = exchange(*m_socket);
        // A half-finished exchange would leave reply bytes behind, so the socket is dropped.
        if (!ok)
            m_socket->abort();
        m_connected = m_socket->state() == QAbstractSocket::ConnectedState;
    });
    return ok;
}

void FileClient::connectToServer()
{
    auto tryConnect = [this]() {
        // Clears any earlier attempt before connecting again.
        m_socket->abort();
        m_socket->connectToHost(QStringLiteral("127.0.0.1"), ServerPort, QIODevice::ReadWrite,
                                QAbstractSocket::AnyIPProtocol);
        return m_socket->waitForConnected(ConnectWaitMs);
    };
    m_socket = new MyQTcpSocket;
    // If the first attempt fails, the server is started elevated, and after a pause there is one
    // retry.
    if (!tryConnect()) {
        runFileServerElevated();
        QThread::msleep(RetryPauseMs);
        tryConnect();
    }
    // A connection to a listener not owned by root is dropped, leaving the client disconnected.
    if (m_socket->state() == QAbstractSocket::ConnectedState && !isServerOwnedByRoot(ServerPort))
        m_socket->abort();
    m_connected = m_socket->state() == QAbstractSocket::ConnectedState;
}

void FileClient::disconnectFromServer()
{
    if (!m_socket)
        return;
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        // The server is told to quit this session, with a bounded wait for the bytes to leave.
        m_socket->writeInt(CmdQuit);
        m_socket->waitForBytesWritten(MyQTcpSocket::WaitMs);
    }
    // Removes the socket's signal connections before it is deleted.
    m_socket->disconnect();
    delete m_socket;
    m_socket = nullptr;
    m_connected = false;
}

// --- construction and destruction

FileClient::FileClient(QObject *parent)
    : QObject(parent)
{
    startRequestThread();
    QMutexLocker lock(&m_callMutex);
    // Connects on the request thread, so the socket belongs to that thread.
    runOnRequestThread([this]() { connectToServer(); });
}

FileClient::FileClient(const QString &fileName, QObject *parent)
    : FileClient(parent)
{
    // The name is set only after the connection attempt, and it is used later by open() without an
    // argument.
    m_fileName = fileName;
}

FileClient::~FileClient()
{
    QMutexLocker lock(&m_callMutex);
    // A stopped request thread (the program is ending) leaves the socket to the process end.
    runOnRequestThread([this]() { disconnectFromServer(); });
}

bool FileClient::isConnected() const
{
    return m_connected;
}

QString FileClient::fileName() const
{
    return m_fileName;
}

QFileDevice::Permissions FileClient::permissions() const
{
    // Always the empty set; the server is not asked.
    return QFileDevice::Permissions();
}

// --- commands

bool FileClient::askYesNo(int command, const QStringList &lines, const QList<int> &ints)
{
    // A field with a line break or NUL is refused before anything is sent, and this reads the same
    // as a no.
    if (!areSafeFields(lines))
        return false;
    bool answer = false;
    const bool ok = request([&](MyQTcpSocket &socket) {
        if (!socket.writeInt(command))
            return false;
        for (const QString &line : lines) {
            if (!socket.writeLine(line))
                return false;
        }
        for (int value : ints) {
            if (!socket.writeInt(value))
                return false;
        }
        bool readOk = false;
        // Any nonzero reply is yes; a failed exchange also reads as no.
        answer = socket.readInt(&readOk) != 0;
        return readOk;
    });
    return ok && answer;
}

bool FileClient::open(QIODevice::OpenMode flags)
{
    return open(m_fileName, flags);
}

bool FileClient::open(const QString &fileName, QIODevice::OpenMode flags)
{
    if (!isSafeField(fileName))
        return false;
    bool answer = false;
    qint64 size = 0;
    const bool ok = request([&](MyQTcpSocket &socket) {
        bool answerOk = false;
        bool sizeOk = false;
        if (!socket.writeInt(CmdOpen) || !socket.writeLine(fileName) || !socket.writeInt(int(flags)))
            return false;
        answer = socket.readInt(&answerOk) != 0;
        size = socket.readInt(&sizeOk);
        return answerOk && sizeOk;
    });
    // The size is kept only from a complete reply, otherwise it is 0.
    m_openedSize = ok ? size : 0;
    return ok && answer;
}

void FileClient::close()
{
    // The server's answer to close is ignored.
    askYesNo(CmdClose, {}, {});
}

bool FileClient::remove(const QString &fileName, bool toRecycleBin)
{
    return askYesNo(CmdRemove, {fileName}, {toRecycleBin ? 1 : 0});
}

bool FileClient::setPermissions(QFileDevice::Permissions permissionSpec)
{
    return askYesNo(CmdSetPermissions, {}, {int(permissionSpec)});
}

bool FileClient::rename(const QString &oldPath, const QString &newPath)
{
    return askYesNo(CmdRename, {oldPath, newPath}, {});
}

bool FileClient::createFolder(const QString &path)
{
    return askYesNo(CmdCreateFolder, {path}, {});
}

bool FileClient::createFile(const QString &path)
{
    return askYesNo(CmdCreateFile, {path}, {});
}

bool FileClient::canFileBeOpened(const QString &fileName, bool isReadOnly)
{
    return askYesNo(CmdCanBeOpened, {fileName}, {isReadOnly ? 1 : 0});
}

void FileClient::copyFile(const QString &source, const QString &destination, bool shouldForce)
{
    if (!isSafeField(source) || !isSafeField(destination)) {
        // Nothing tells the caller directly: the connection goes, so the copy status it asks
        // for next reads as failed instead of reporting on no copy at all.
        request([](MyQTcpSocket &) { return false; });
        return;
    }
    request([&](MyQTcpSocket &socket) {
        const bool written = socket.writeInt(CmdCopyFile) && socket.writeLine(source) &&
                             socket.writeLine(destination) && socket.writeInt(shouldForce ? 1 : 0);
        // No reply is read here, so the bytes are pushed out now.
        socket.flush();
        return written;
    });
}

void FileClient::getCopyFileStatus(int &error, qint64 &bytesCopied, bool &finished)
{
    int replyError = 0;
    int replyBytes = 0;
    bool replyFinished = false;
    const bool ok = request([&](MyQTcpSocket &socket) {
        bool errorOk = false;
        bool bytesOk = false;
        bool finishedOk = false;
        if (!socket.writeInt(CmdCopyStatus))
            return false;
        replyError = socket.readInt(&errorOk);
        // Each field is read only if the one before it arrived, so a short reply stops at the
        // first gap.
        replyBytes = errorOk ? socket.readInt(&bytesOk) : 0;
        bytesOk = bytesOk && replyBytes >= 0;
        replyFinished = bytesOk && socket.readInt(&finishedOk) != 0;
        return errorOk && bytesOk && finishedOk;
    });
    // On failure the caller sees NoConnectionError, no bytes and not finished.
    error = ok ? replyError : NoConnectionError;
    bytesCopied = ok ? replyBytes : 0;
    finished = ok && replyFinished;
}

QStringList FileClient::getNestedFiles(const QString &directory, QDir::Filters filters)
{
    if (!isSafeField(directory))
        return QStringList();
    QByteArray reply;
    const bool ok = request([&](MyQTcpSocket &socket) {
        bool countOk = false;
        if (!socket.writeInt(CmdNestedFiles) || !socket.writeLine(directory) || !socket.writeInt(int(filters)))
            return false;
        const int count = socket.readInt(&countOk);
        // The length is capped before anything is read, so a bad count cannot make a huge
        // allocation.
        if (!countOk || count < 0 || count > MaxListReplyBytes)
            return false;
        reply = socket.readBytes(count);
        return reply.size() == count;
    });
    // A reply that does not decode also gives an empty list.
    return ok ? toQStringList(reply) : QStringList();
}

qint64 FileClient::read(const QString &fileName, char *data, qint64 offset, qint64 maxlen, qint64 &remainingBytes)
{
    remainingBytes = 0;
    // A null buffer is allowed only when nothing is asked for.
    if (!isSafeField(fileName) || !fitsInt(offset) || !fitsInt(maxlen) || maxlen < 0 || (!data && maxlen > 0))
        return 0;
    int remaining = 0;
    int count = 0;
    const bool ok = request([&](MyQTcpSocket &socket) {
        bool remainingOk = false;
        bool countOk = false;
        if (!socket.writeInt(CmdRead) || !socket.writeLine(fileName) || !socket.writeInt(int(offset)) ||
            !socket.writeInt(int(maxlen)))
            return false;
        // The request must be sent before the thread blocks on the reply.
        if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(MyQTcpSocket::WaitMs))
            return false;
        remaining = socket.readInt(&remainingOk);
        count = remainingOk ? socket.readInt(&countOk) : 0;
        // The server may not send more than was asked for: the buffer holds no more.
        if (!countOk || remaining < 0 || count < 0 || count > maxlen)
            return false;
        return socket.readBytes(data, count) == count;
    });
    if (!ok)
        return 0;
    // remainingBytes stays 0 unless the whole reply arrived.
    remainingBytes = remaining;
    return count;
}

qint64 FileClient::write(const QString &fileName, const char *data, qint64 offset, qint64 maxlen)
{
    if (!isSafeField(fileName) || !fitsInt(offset) || !fitsInt(maxlen) || maxlen < 0 || (!data && maxlen > 0))
        return -1;
    int written = -1;
    const bool ok = request([&](MyQTcpSocket &socket) {
        bool writtenOk = false;
        if (!socket.writeInt(CmdWrite) || !socket.writeLine(fileName) || !socket.writeInt(int(offset)) ||
            !socket.writeInt(int(maxlen)) || socket.write(data, maxlen) != maxlen)
            return false;
        if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(MyQTcpSocket::WaitMs))
            return false;
        written = socket.readInt(&writtenOk);
        // A count outside 0..maxlen is taken as a failed write.
        return writtenOk && written >= 0 && written <= maxlen;
    });
    return ok ? written : -1;
}

qint64 FileClient::size(const QString &fileName)
{
    if (!isSafeField(fileName))
        return -1;
    int size = -1;
    const bool ok = request([&](MyQTcpSocket &socket) {
        bool sizeOk = false;
        if (!socket.writeInt(CmdSize) || !socket.writeLine(fileName))
            return false;
        size = socket.readInt(&sizeOk);
        return sizeOk && size >= 0;
    });
    return ok ? size : -1;
}

bool FileClient::writeData(const QByteArray &data)
{
    return request([&](MyQTcpSocket &socket) {
        uchar length[4];
        // A 4-byte big-endian length comes first; 5 bytes of data are preceded by 00 00 00 05.
        qToBigEndian<quint32>(quint32(data.size()), length);
        if (socket.write(reinterpret_cast<const char *>(length), 4) != 4 || socket.write(data) != data.size())
            return false;
        // One deadline covers all the waits together, not each wait on its own.
        QDeadlineTimer deadline(MyQTcpSocket::WaitMs);
        while (socket.bytesToWrite() > 0) {
            if (deadline.hasExpired() || !socket.waitForBytesWritten(int(deadline.remainingTime())))
                return false;
        }
        return true;
    });
}

// --- shared clients of the file streams

FileClient *ReadFileClient::m_pFileClient = nullptr;
QRecursiveMutex ReadFileClient::m_mutex;
FileClient *WriteFileClient::m_pFileClient = nullptr;
QRecursiveMutex WriteFileClient::m_mutex;

namespace {

FileClient *makeSharedClient()
{
    auto *client = new FileClient;
    // The first caller may be a job thread that ends long before the client does.
    if (QCoreApplication::instance())
        client->moveToThread(QCoreApplication::instance()->thread());
    return client;
}

} // namespace

FileClient *ReadFileClient::client()
{
    // Made on first use; callers here hold m_mutex, so only one is made.
    if (!m_pFileClient)
        m_pFileClient = makeSharedClient();
    return m_pFileClient;
}

qint64 ReadFileClient::size(const QString &fileName)
{
    QMutexLocker lock(&m_mutex);
    return client()->size(fileName);
}

qint64 ReadFileClient::read(const QString &fileName, char *data, qint64 offset, qint64 maxlen,
                            qint64 &remainingBytes)
{
    QMutexLocker lock(&m_mutex);
    return client()->read(fileName, data, offset, maxlen, remainingBytes);
}

void ReadFileClient::close()
{
    QMutexLocker lock(&m_mutex);
    // Deleting disconnects from the server; the next call makes a fresh client.
    delete m_pFileClient;
    m_pFileClient = nullptr;
}

FileClient *WriteFileClient::client()
{
    if (!m_pFileClient)
        m_pFileClient = makeSharedClient();
    return m_pFileClient;
}

qint64 WriteFileClient::write(const QString &fileName, const char *data, qint64 offset, qint64 maxlen)
{
    QMutexLocker lock(&m_mutex);
    return client()->write(fileName, data, offset, maxlen);
}

void WriteFileClient::close()
{
    QMutexLocker lock(&m_mutex);
    delete m_pFileClient;
    m_pFileClient = nullptr;
}
