/*
 * Drives FileClient against a fake file server that plays back canned replies and reports every
 * byte it received. This checks the exact request each call sends, how each reply is parsed, and
 * that bad input is either refused before sending or drops the connection. Further tests cover a
 * missing listener, a listener the client refuses, two threads sharing one server, the shutdown of
 * a child process that used the client, and decoding of a QDataStream string list. main either
 * starts the child mode or runs the tests, possibly through privatenetwork::runInPrivateNetwork.
 * Every test except stringListDecoding skips outside that private network.
 */
#include "fileops/FileClient.h"
#include "fileops/MyQTcpSocket.h"
#include "fakefileserver.h"
#include "testhelpers.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <atomic>
#include <memory>

namespace {

using FakeServer = testhelpers::FakeFileServer;

// Frames a list the way the server replies: the QDataStream bytes of the list, preceded by their
// byte count in decimal and a newline. An empty list still gives a non-empty block, because
// QDataStream writes a zero count.
QByteArray listReply(const QStringList &list)
{
    QByteArray block;
    QDataStream stream(&block, QIODevice::WriteOnly);
    stream << list;
    return QByteArray::number(block.size()) + '\n' + block;
}

// Runs one named client call with fixed arguments and describes its results as text.
QString runOperation(FileClient &client, const QString &operation)
{
    // Booleans become "1" or "0" so every result compares as text.
    const auto yesNo = [](bool value) { return QString::number(value ? 1 : 0); };
    if (operation == "open")
        return yesNo(client.open("/o", QIODevice::ReadOnly));
    if (operation == "close") {
        client.close();
        return QString();
    }
    if (operation == "remove")
        return yesNo(client.remove("/a b/\u00fc.txt", true));
    if (operation == "remove-lf")
        return yesNo(client.remove("/a\n4", false));
    if (operation == "setPermissions")
        return yesNo(client.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    if (operation == "copyFile") {
        client.copyFile("/s", "/d", true);
        return QString();
    }
    if (operation == "copyFile-lf") {
        client.copyFile("/s\n7", "/d", false);
        // Recurses into copyStatus, because a refused copy has no result of its own.
        return runOperation(client, "copyStatus");
    }
    if (operation == "copyStatus") {
        int error = -1;
        qint64 bytes = -1;
        bool finished = true;
        client.getCopyFileStatus(error, bytes, finished);
        return QString("%1 %2 %3").arg(error).arg(bytes).arg(yesNo(finished));
    }
    if (operation == "rename")
        return yesNo(client.rename("/o", "/n"));
    if (operation == "rename-cr")
        return yesNo(client.rename("/o", "/n\r"));
    if (operation == "createFolder")
        return yesNo(client.createFolder("/f"));
    if (operation == "createFolder-nul")
        return yesNo(client.createFolder(QString("/f") + QChar(0) + "x"));
    if (operation == "nested")
        return client.getNestedFiles("/d", QDir::Files | QDir::Hidden).join('|');
    if (operation.startsWith("read")) {
        // Covers both "read" and "read-offset-2g". The latter reads at 2^31 = 2147483648, one past
        // the largest int. The buffer holds 16 '#', so untouched bytes show in the result.
        const qint64 offset = operation == "read-offset-2g" ? qint64(1) << 31 : 100;
        QByteArray buffer(16, '#');
        qint64 remaining = -1;
        const qint64 count = client.read("/r", buffer.data(), offset, 8, remaining);
        return QString("%1 %2 %3").arg(count).arg(remaining).arg(QString::fromLatin1(buffer));
    }
    if (operation == "write")
        return QString::number(client.write("/w", "hello", 5, 5));
    // 2^31 bytes is more than an int holds, and only five bytes exist; the row expects -1 with
    // nothing sent.
    if (operation == "write-len-2g")
        return QString::number(client.write("/w", "hello", 0, qint64(1) << 31));
    if (operation == "size")
        return QString::number(client.size("/s"));
    if (operation == "size-after-read") {
        // Reads first and then asks for the size on the same connection, to expose bytes left over
        // from the read.
        const QString read = runOperation(client, "read");
        return read + '|' + runOperation(client, "size");
    }
    if (operation == "canFileBeOpened")
        return yesNo(client.canFileBeOpened("/c", true));
    if (operation == "createFile")
        return yesNo(client.createFile("/n"));
    if (operation == "writeData")
        return yesNo(client.writeData("ab"));
    return "unknown operation";
}

// Child process for exitStopsRequestThread. argv[2] picks whether the application is deleted
// before return; main calls this only when argc > 2.
int runChild(int argc, char **argv)
{
    // A program that uses the client and ends, with its application object destroyed or not.
    const bool leakApplication = qstrcmp(argv[2], "leak-application") == 0;
    auto *application = new QCoreApplication(argc, argv);
    FileClient client;
    // Also calls the static ReadFileClient::size, so both kinds of client have been used when the
    // process ends.
    ReadFileClient::size("/x");
    if (!leakApplication)
        delete application;
    return 0;
}

} // namespace

class TstFileClient : public QObject
{
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void noListenerFailsQuickly();
    void listenerNotOwnedByRootIsRefused();
    void twoThreadsGetTheirOwnReplies_data();
    void twoThreadsGetTheirOwnReplies();
    void exitStopsRequestThread_data();
    void exitStopsRequestThread();
    void stringListDecoding_data();
    void stringListDecoding();
};

void TstFileClient::commands_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QString>("result");

    // Bytes the server receives after the request on a connection that stays up, when the client
    // is destroyed. Rows that drop the connection expect none.
    const QByteArray quit = "19\n";
    // The read request for "/r" at offset 100 for 8 bytes, as runOperation issues it.
    const QByteArray read = "14\n/r\n100\n8\n";
    // Each row gives the operation, the bytes the client must send, the canned reply, what must
    // follow the request, and runOperation's text.
    QTest::newRow("open") << "open" << QByteArray("0\n/o\n1\n") << QByteArray("1\n55\n") << quit << "1";
    QTest::newRow("close") << "close" << QByteArray("4\n") << QByteArray("1\n") << quit << "";
    QTest::newRow("remove") << "remove" << QByteArray("5\n/a b/\xc3\xbc.txt\n1\n") << QByteArray("1\n") << quit << "1";
    QTest::newRow("remove refused by server") << "remove" << QByteArray("5\n/a b/\xc3\xbc.txt\n1\n")
                                              << QByteArray("0\n") << quit << "0";
    // 24576 is 0x6000, the value of ReadOwner (0x4000) combined with WriteOwner (0x2000).
    QTest::newRow("setPermissions") << "setPermissions" << QByteArray("6\n24576\n") << QByteArray("1\n") << quit
                                    << "1";
    QTest::newRow("copyFile") << "copyFile" << QByteArray("7\n/s\n/d\n1\n") << QByteArray() << quit << "";
    QTest::newRow("copyStatus") << "copyStatus" << QByteArray("8\n") << QByteArray("3\n4096\n1\n") << quit
                                << "3 4096 1";
    QTest::newRow("rename") << "rename" << QByteArray("9\n/o\n/n\n") << QByteArray("1\n") << quit << "1";
    QTest::newRow("createFolder") << "createFolder" << QByteArray("10\n/f\n") << QByteArray("1\n") << quit << "1";
    // 258 is QDir::Files (0x002) combined with QDir::Hidden (0x100). An empty string and a
    // non-ASCII letter must survive the list framing.
    QTest::newRow("nested") << "nested" << QByteArray("11\n/d\n258\n")
                            << listReply({"a", "b c", QString(), "\u00fc"}) << quit << "a|b c||\u00fc";
    QTest::newRow("nested empty") << "nested" << QByteArray("11\n/d\n258\n") << listReply({}) << quit << "";
    // The reply holds 77, then the count 3 and its bytes. The result "3 77" shows count before
    // remaining, and only three of the sixteen '#' are replaced.
    QTest::newRow("read") << "read" << read << QByteArray("77\n3\nxyz") << quit << "3 77 xyz#############";
    QTest::newRow("write") << "write" << QByteArray("15\n/w\n5\n5\nhello") << QByteArray("5\n") << quit << "5";
    QTest::newRow("size") << "size" << QByteArray("16\n/s\n") << QByteArray("123\n") << quit << "123";
    QTest::newRow("size line cut at NUL") << "size" << QByteArray("16\n/s\n") << QByteArray("42\0x9\n", 6) << quit
                                          << "42";
    QTest::newRow("size not a number") << "size" << QByteArray("16\n/s\n") << QByteArray("abc\n") << quit << "0";
    QTest::newRow("canFileBeOpened") << "canFileBeOpened" << QByteArray("17\n/c\n1\n") << QByteArray("1\n") << quit
                                     << "1";
    QTest::newRow("createFile") << "createFile" << QByteArray("18\n/n\n") << QByteArray("0\n") << quit << "0";
    // The canned reply is empty and the call still reports success. The two bytes go out with a
    // four-byte length in front instead of a text command.
    QTest::newRow("writeData") << "writeData" << QByteArray("\0\0\0\2ab", 6) << QByteArray() << quit << "1";

    // Refused before anything is sent: the connection stays usable and quits normally.
    QTest::newRow("line feed in name") << "remove-lf" << QByteArray() << QByteArray() << quit << "0";
    QTest::newRow("carriage return in name") << "rename-cr" << QByteArray() << QByteArray() << quit << "0";
    QTest::newRow("NUL in name") << "createFolder-nul" << QByteArray() << QByteArray() << quit << "0";
    // Nothing is sent and the buffer stays all '#'.
    QTest::newRow("offset beyond int") << "read-offset-2g" << QByteArray() << QByteArray() << quit
                                       << "0 0 ################";
    QTest::newRow("length beyond int") << "write-len-2g" << QByteArray() << QByteArray() << quit << "-1";
    // A refused copy gives no answer of its own; the status asked next reads as failed.
    QTest::newRow("line feed in copy source") << "copyFile-lf" << QByteArray() << QByteArray() << QByteArray()
                                              << "20 0 0";

    // Replies that break the protocol fail and drop the connection (no quit follows).
    QTest::newRow("read more than asked") << "read" << read << QByteArray("0\n10\n0123456789") << QByteArray()
                                          << "0 0 ################";
    QTest::newRow("read negative count") << "read" << read << QByteArray("0\n-1\n") << QByteArray()
                                         << "0 0 ################";
    // A declared list size of 100000000 bytes is rejected without reading that much.
    QTest::newRow("list reply too large") << "nested" << QByteArray("11\n/d\n258\n") << QByteArray("100000000\n")
                                          << QByteArray() << "";
    QTest::newRow("list reply negative") << "nested" << QByteArray("11\n/d\n258\n") << QByteArray("-4\n")
                                         << QByteArray() << "";
    QTest::newRow("negative size") << "size" << QByteArray("16\n/s\n") << QByteArray("-5\n") << QByteArray() << "-1";
    QTest::newRow("size beyond int") << "size" << QByteArray("16\n/s\n") << QByteArray("2147483648\n") << QByteArray()
                                     << "-1";
    // -4294967293 is -(2^32 - 3). Cut to 32 bits it would read as 3, yet the call must fail.
    QTest::newRow("read count beyond int") << "read" << read << QByteArray("0\n-4294967293\n") << QByteArray()
                                           << "0 0 ################";
    QTest::newRow("copy status with negative bytes") << "copyStatus" << QByteArray("8\n") << QByteArray("0\n-5\n0\n")
                                                     << QByteArray() << "20 0 0";
    // Bytes that came unasked would be read as the reply to the next request.
    QTest::newRow("bytes waiting before a request") << "size-after-read" << read << QByteArray("0\n3\nxyz99\n")
                                                    << QByteArray() << "3 0 xyz#############|-1";
    // A written count of 6, above the 5 bytes sent, breaks the protocol.
    QTest::newRow("write count above length") << "write" << QByteArray("15\n/w\n5\n5\nhello") << QByteArray("6\n")
                                              << QByteArray() << "-1";

    // The connection ends before the reply: fail closed.
    QTest::newRow("lost: remove") << "remove" << QByteArray("5\n/a b/\xc3\xbc.txt\n1\n") << QByteArray("close")
                                  << QByteArray() << "0";
    QTest::newRow("lost: copyStatus") << "copyStatus" << QByteArray("8\n") << QByteArray("close") << QByteArray()
                                      << "20 0 0";
    QTest::newRow("lost: read") << "read" << read << QByteArray("close") << QByteArray() << "0 0 ################";
    QTest::newRow("lost: write") << "write" << QByteArray("15\n/w\n5\n5\nhello") << QByteArray("close")
                                 << QByteArray() << "-1";
    QTest::newRow("lost: size") << "size" << QByteArray("16\n/s\n") << QByteArray("close") << QByteArray() << "-1";
    // A server that never answers: the wait for the reply ends and the call fails.
    QTest::newRow("silent server") << "size" << QByteArray("16\n/s\n") << QByteArray("silent") << QByteArray()
                                   << "-1";
    QTest::newRow("lost: canFileBeOpened") << "canFileBeOpened" << QByteArray("17\n/c\n1\n") << QByteArray("close")
                                           << QByteArray() << "0";
}

void TstFileClient::commands()
{
    SKIP_OUTSIDE_PRIVATE_NETWORK();
    QFETCH(QString, operation);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, received);
    QFETCH(QString, result);

    FakeServer server;
    const bool scripted = reply == "close" || reply == "silent";
    // Canned bytes travel as hex on the command line, so NULs and newlines survive. Only the words
    // "close" and "silent" go as plain text.
    const QString replyArgument = scripted ? QString::fromLatin1(reply) : QString::fromLatin1(reply.toHex());
    QVERIFY(server.start({"canned", QString::number(request.size()), replyArgument}));
    // A server that never answers is given up on after the reply wait; a short one will do here.
    MyQTcpSocket::setReplyWaitMs(reply == "silent" ? 1000 : MyQTcpSocket::WaitMs);
    {
        FileClient client;
        QVERIFY(client.isConnected());
        QCOMPARE(runOperation(client, operation), result);
        // A failed exchange leaves no connection behind: later calls fail at once.
        QCOMPARE(client.isConnected(), !received.isEmpty());
    }
    // finish() returns everything the server got, hex-encoded.
    QCOMPARE(QByteArray::fromHex(server.finish()), request + received);
}

void TstFileClient::noListenerFailsQuickly()
{
    SKIP_OUTSIDE_PRIVATE_NETWORK();
    // Connecting, four failing calls and a status query must take under five seconds in total.
    QElapsedTimer timer;
    timer.start();
    FileClient client;
    QVERIFY(!client.isConnected());
    QVERIFY(!client.remove("/x", false));
    QVERIFY(!client.createFolder("/x"));
    QCOMPARE(client.size("/x"), qint64(-1));
    QVERIFY(client.getNestedFiles("/x", QDir::AllEntries).isEmpty());
    int error = 0;
    qint64 bytes = -1;
    bool finished = true;
    client.getCopyFileStatus(error, bytes, finished);
    // Without a connection the status reports NoConnectionError and not finished.
    QCOMPARE(error, int(FileClient::NoConnectionError));
    QVERIFY(!finished);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void TstFileClient::listenerNotOwnedByRootIsRefused()
{
    SKIP_OUTSIDE_PRIVATE_NETWORK();
    FakeServer server;
    // The fake server is started with its second argument true; the client must then neither
    // connect nor send anything.
    QVERIFY(server.start({"canned", "0", ""}, true));
    {
        FileClient client;
        QVERIFY(!client.isConnected());
        QVERIFY(!client.remove("/x", false));
        QVERIFY(!client.canFileBeOpened("/x", true));
    }
    // Nothing at all was said to the impostor.
    QCOMPARE(server.finish(), QByteArray());
}

void TstFileClient::twoThreadsGetTheirOwnReplies_data()
{
    QTest::addColumn<bool>("shared");
    QTest::newRow("a client per thread") << false;
    QTest::newRow("the shared reading client") << true;
}

void TstFileClient::twoThreadsGetTheirOwnReplies()
{
    SKIP_OUTSIDE_PRIVATE_NETWORK();
    QFETCH(bool, shared);
    FakeServer server;
    // Each size reply must equal the name's length, so a reply meant for the other thread shows up
    // as a mismatch.
    QVERIFY(server.start({"size-echo"}));
    std::atomic_int mismatches{0};
    std::atomic_int answers{0};
    auto work = [&](int nameLength) {
        // Only the per-thread case owns a client. The shared case leaves the pointer null and
        // calls ReadFileClient::size.
        std::unique_ptr<FileClient> client(shared ? nullptr : new FileClient);
        const QString name(nameLength, QLatin1Char('x'));
        for (int i = 0; i < 100; ++i) {
            const qint64 size = shared ? ReadFileClient::size(name) : client->size(name);
            if (size != nameLength)
                ++mismatches;
            ++answers;
        }
    };
    // Names of 3 and 11 characters give each thread a different expected size.
    QThread *first = QThread::create(work, 3);
    QThread *second = QThread::create(work, 11);
    first->start();
    second->start();
    QVERIFY(first->wait(60000));
    QVERIFY(second->wait(60000));
    delete first;
    delete second;
    // 100 calls in each of two threads give 200 answers.
    QCOMPARE(answers.load(), 200);
    QCOMPARE(mismatches.load(), 0);
}

void TstFileClient::exitStopsRequestThread_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("application destroyed") << "destroy-application";
    QTest::newRow("application still alive at exit") << "leak-application";
}

void TstFileClient::exitStopsRequestThread()
{
    SKIP_OUTSIDE_PRIVATE_NETWORK();
    QFETCH(QString, mode);
    const testhelpers::ProcessResult child =
        testhelpers::runTool(QCoreApplication::applicationFilePath(), {"--client-child", mode});
    QVERIFY(child.finished);
    // Qt warns on standard error when a QThread is destroyed while still running. Any mention of
    // QThread fails the row.
    QVERIFY2(!child.err.contains("QThread"), child.err.constData());
    QCOMPARE(child.exitCode, 0);
}

void TstFileClient::stringListDecoding_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("list");

    // Keeps only the QDataStream block and drops the decimal size line that listReply puts in
    // front.
    const QByteArray good = listReply({"one", QString()}).mid(listReply({"one", QString()}).indexOf('\n') + 1);
    QTest::newRow("well formed") << good << true << QStringList{"one", QString()};
    // Five bytes short, the last string is cut off.
    QTest::newRow("truncated") << good.left(good.size() - 5) << false << QStringList();
    // 0x7fffffff is a count of 2147483647 strings with no bytes behind it.
    QTest::newRow("count beyond data") << QByteArray("\x7f\xff\xff\xff", 4) << false << QStringList();
    // One string whose length field says 3 bytes. QDataStream stores a QString as UTF-16 bytes,
    // which come in pairs, so 3 cannot be valid.
    QTest::newRow("odd string length") << QByteArray("\0\0\0\1\0\0\0\3abc", 11) << false << QStringList();
    QTest::newRow("empty block") << QByteArray() << false << QStringList();
}

void TstFileClient::stringListDecoding()
{
    QFETCH(QByteArray, block);
    QFETCH(bool, ok);
    QFETCH(QStringList, list);
    // decoded starts at the opposite of the expected value, so the check proves that toQStringList
    // set the flag.
    bool decoded = !ok;
    QCOMPARE(toQStringList(block, &decoded), list);
    QCOMPARE(decoded, ok);
}

int main(int argc, char **argv)
{
    // Child mode for exitStopsRequestThread, entered before any test machinery starts.
    if (argc > 2 && qstrcmp(argv[1], "--client-child") == 0)
        return runChild(argc, argv);
    // A non-negative result becomes the exit code; otherwise the tests run in this process.
    const int result = privatenetwork::runInPrivateNetwork(argc, argv);
    if (result >= 0)
        return result;
    QCoreApplication application(argc, argv);
    TstFileClient test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileclient.moc"
