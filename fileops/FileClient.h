#pragma once

#include <QByteArray>
#include <QDir>
#include <QFileDevice>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>

class MyQTcpSocket;

// Decodes the data-stream form of a string list (the folder-listing reply). A malformed
// block gives an empty list and, when asked, ok = false.
QStringList toQStringList(const QByteArray &data, bool *ok = nullptr);

// A client of the privileged file server on 127.0.0.1:1024: one connection per object and
// one synchronous call per server command. The calls run one at a time on the process-wide
// request thread while the caller waits in a nested event loop.
//
// Every call fails closed: without a trusted connection, after a lost connection or a
// reply that breaks the protocol, yes/no answers are false, counts are 0 or -1 and the copy
// status carries NoConnectionError. Text fields holding a line break or NUL are refused, and
// offsets or lengths that do not fit the wire's 32-bit ints are refused, never narrowed.
class FileClient : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 ServerPort = 1024;
    // Copy-status error reported when the server cannot be asked.
    static constexpr int NoConnectionError = 20;
    // Largest folder-listing reply accepted.
    static constexpr int MaxListReplyBytes = 64 * 1024 * 1024;

    enum Command
    {
        CmdOpen = 0,
        CmdClose = 4,
        CmdRemove = 5,
        CmdSetPermissions = 6,
        CmdCopyFile = 7,
        CmdCopyStatus = 8,
        CmdRename = 9,
        CmdCreateFolder = 10,
        CmdNestedFiles = 11,
        CmdRead = 14,
        CmdWrite = 15,
        CmdSize = 16,
        CmdCanBeOpened = 17,
        CmdCreateFile = 18,
        CmdQuit = 19
    };

    // The one thread on which every socket lives and every request runs.
    static QThread m_thread;

    explicit FileClient(QObject *parent = nullptr);
    explicit FileClient(const QString &fileName, QObject *parent = nullptr);
    ~FileClient() override;

    // True while the connection to a server owned by root is open.
    bool isConnected() const;
    QString fileName() const;
    QFileDevice::Permissions permissions() const;

    bool rename(const QString &oldPath, const QString &newPath);
    bool createFolder(const QString &path);
    bool createFile(const QString &path);
    void getCopyFileStatus(int &error, qint64 &bytesCopied, bool &finished);

    // Ends the request thread and waits for it; runs when the program ends.
    static void stopRequestThread();

public slots:
    bool open(QIODevice::OpenMode flags);
    bool open(const QString &fileName, QIODevice::OpenMode flags);
    void close();
    bool remove(const QString &fileName, bool toRecycleBin);
    bool setPermissions(QFileDevice::Permissions permissionSpec);
    void copyFile(const QString &source, const QString &destination, bool shouldForce);
    QStringList getNestedFiles(const QString &directory, QDir::Filters filters);
    // Reads up to maxlen bytes at offset into data; returns the count, 0 on failure (then
    // remainingBytes is 0 as well).
    qint64 read(const QString &fileName, char *data, qint64 offset, qint64 maxlen, qint64 &remainingBytes);
    // Writes maxlen bytes at offset; returns the count the server wrote, -1 on failure.
    qint64 write(const QString &fileName, const char *data, qint64 offset, qint64 maxlen);
    // The file's size, -1 on failure.
    qint64 size(const QString &fileName);
    bool canFileBeOpened(const QString &fileName, bool isReadOnly);
    // Sends a 4-byte big-endian length and the bytes, without a command code.
    bool writeData(const QByteArray &data);

signals:
    void finishedSignal();

private:
    using Exchange = std::function<bool(MyQTcpSocket &socket)>;

    static void startRequestThread();
    bool runOnRequestThread(const std::function<void()> &work);
    // Runs one command exchange on the connection; a failed exchange drops the connection,
    // since the reply stream can no longer be trusted to be in step.
    bool request(const Exchange &exchange);
    void connectToServer();
    void disconnectFromServer();
    bool askYesNo(int command, const QStringList &lines, const QList<int> &ints);

    MyQTcpSocket *m_socket = nullptr; // lives on m_thread, touched only there
    QString m_fileName;
    qint64 m_openedSize = 0;
    std::atomic_bool m_connected{false};
    QRecursiveMutex m_callMutex;
};

// The shared client of the elevated reading streams, created on first use and kept.
class ReadFileClient
{
public:
    static qint64 size(const QString &fileName);
    static qint64 read(const QString &fileName, char *data, qint64 offset, qint64 maxlen, qint64 &remainingBytes);
    static void close();

    static FileClient *m_pFileClient;

private:
    static FileClient *client();
    static QRecursiveMutex m_mutex;
};

// The shared client of the elevated writing streams, created on first use and kept.
class WriteFileClient
{
public:
    static qint64 write(const QString &fileName, const char *data, qint64 offset, qint64 maxlen);
    static void close();

    static FileClient *m_pFileClient;

private:
    static FileClient *client();
    static QRecursiveMutex m_mutex;
};
