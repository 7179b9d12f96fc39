// The file streams through the privileged file server: archives listed and volumes written
// through it, and positions the channel cannot carry refused instead of wrapped. A small server
// on real files stands in for the privileged one, in a network of the test's own.

#include "archive/filearchive.h"
#include "archive/streams.h"
#include "core/settings.h"

#include "listingref.h"
#include "privatenetwork.h"
#include "testhelpers.h"

#include <QtTest>

#include <unistd.h>

namespace {

const QString serverScript = testhelpers::testsSourceDir() + QStringLiteral("/listing/stream_file_server.py");

bool runShell(const QString &command, const QString &folder)
{
    const auto result = testhelpers::runTool(QStringLiteral("sh"), {"-c", command}, folder);
    return result.finished && result.exitCode == 0;
}

} // namespace

class TestElevatedStreams : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void listsThroughTheServer_data();
    void listsThroughTheServer();
    void readsAVolumeSetThroughTheServer();
    void writesVolumesThroughTheServer();
    void outputSizeThroughTheServer();
    void positionsBeyondTheChannel();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The data requests the server has logged since the last call.
    QStringList serverRequests();

    QTemporaryDir m_dir;
    QProcess m_server;
};

void TestElevatedStreams::initTestCase()
{
    if (!privatenetwork::inPrivateNetwork())
        QSKIP("no network of the test's own for the file server");
    if (::geteuid() != 0)
        QSKIP("the program trusts only a file server run by root");
    QVERIFY(m_dir.isValid());
    m_server.start(QStringLiteral("python3"), {serverScript});
    QVERIFY(m_server.waitForReadyRead(20000));
    QCOMPARE(m_server.readLine().trimmed(), QByteArray("ready"));

    const QString src = path(QStringLiteral("src"));
    QVERIFY(QDir().mkpath(src + QStringLiteral("/dir")));
    QVERIFY(runShell(QStringLiteral("head -c 150000 /dev/urandom > dir/r.bin && echo text > a.txt"), src));
    QVERIFY(runShell(QStringLiteral("zip -qr ../a.zip . && 7z a -bd -v50k ../v.7z . >/dev/null"), src));
}

void TestElevatedStreams::cleanup()
{
    CSettings::setElevated(false);
}

void TestElevatedStreams::cleanupTestCase()
{
    m_server.kill();
    m_server.waitForFinished(5000);
}

QStringList TestElevatedStreams::serverRequests()
{
    m_server.waitForReadyRead(200);
    return QString::fromUtf8(m_server.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestElevatedStreams::listsThroughTheServer_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<bool>("elevatedMode"); // else the archive is named as listed through the server
    QTest::addColumn<QString>("readFile");  // a file the server must have been asked to read
    QTest::newRow("elevated mode") << "a.zip" << true << "a.zip";
    QTest::newRow("a path listed through the server") << "a.zip" << false << "a.zip";
    QTest::newRow("volumes through the first") << "v.7z.001" << true << "v.7z.003";
}

void TestElevatedStreams::listsThroughTheServer()
{
    QFETCH(QString, archive);
    QFETCH(bool, elevatedMode);
    QFETCH(QString, readFile);
    serverRequests();
    FileArchive lister(nullptr);
    CSettings::setElevated(elevatedMode);
    if (!elevatedMode)
        lister.m_fileServerPaths.insert(path(archive));
    QVERIFY(lister.openArchive(path(archive)));
    QCOMPARE(listingref::workerListing(lister), listingref::toolListing(path(archive)));
    const QStringList requests = serverRequests();
    QVERIFY2(requests.filter(QStringLiteral("read ") + path(readFile) + QLatin1Char(' ')).size() > 0,
             qPrintable(requests.join(QLatin1Char('\n'))));
}

// One read runs on from the end of one volume into the next, although the server tells that
// nothing is left in the volume just read.
void TestElevatedStreams::readsAVolumeSetThroughTheServer()
{
    QByteArray expected;
    for (const char *suffix : {".001", ".002", ".003"}) {
        QFile volume(path(QStringLiteral("v.7z")) + QLatin1String(suffix));
        QVERIFY(volume.open(QIODevice::ReadOnly));
        expected += volume.readAll();
    }
    CSettings::setElevated(true);
    CMyComPtr<InStream> stream(new InStream(nullptr, path(QStringLiteral("v.7z.001")), true));
    quint64 size = 0;
    QCOMPARE(stream->GetSize(&size), S_OK);
    QCOMPARE(size, quint64(expected.size()));
    QByteArray data(expected.size() + 100, '\0');
    quint32 got = 0;
    QCOMPARE(stream->Read(data.data(), quint32(data.size()), &got), S_OK);
    QCOMPARE(got, quint32(expected.size()));
    data.truncate(int(got));
    QCOMPARE(data, expected);
}

void TestElevatedStreams::writesVolumesThroughTheServer()
{
    CSettings::setElevated(true);
    serverRequests();
    QByteArray data(2500, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + (i >> 8));
    const QString base = path(QStringLiteral("out"));
    {
        CMyComPtr<OutStream> stream(new OutStream(nullptr, base, true, 1000));
        QVERIFY(stream->canBeOpened());
        quint32 written = 0;
        QCOMPARE(stream->Write(data.constData(), quint32(data.size()), &written), S_OK);
        QCOMPARE(written, 2500u);
        // Back into the first volume: it keeps what it holds.
        QCOMPARE(stream->Seek(10, SO_Begin, nullptr), S_OK);
        QCOMPARE(stream->Write("0123456789", 10, &written), S_OK);
        data.replace(10, 10, "0123456789");
    }
    QByteArray joined;
    for (const char *suffix : {".001", ".002", ".003"}) {
        QFile volume(base + QLatin1String(suffix));
        QVERIFY(volume.open(QIODevice::ReadOnly));
        joined += volume.readAll();
    }
    QCOMPARE(joined, data);
    QCOMPARE(serverRequests().filter(QStringLiteral("write ")).size(), 4);
}

// A file written through the server starts empty, as a local one does, so that nothing of what
// was there stays behind the new end; the server can make a file longer but cannot cut it, so
// a writer that asks for that learns that it failed.
void TestElevatedStreams::outputSizeThroughTheServer()
{
    const QString file = path(QStringLiteral("over.bin"));
    {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QCOMPARE(old.write(QByteArray(5000, 'o')), qint64(5000));
    }
    CSettings::setElevated(true);
    {
        CMyComPtr<OutStream> stream(new OutStream(nullptr, file, false, -1));
        QVERIFY(stream->canBeOpened());
        quint32 written = 0;
        QCOMPARE(stream->Write("new", 3, &written), S_OK);
        QCOMPARE(stream->SetSize(10), S_OK);
        QCOMPARE(stream->SetSize(10), S_OK);
        QCOMPARE(stream->SetSize(5), E_FAIL);
    }
    QFile result(file);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(result.readAll(), QByteArray("new") + QByteArray(7, '\0'));
    QCOMPARE(serverRequests().filter(QStringLiteral("write ")).size(), 2);
}

// The channel carries positions and sizes as 32-bit numbers: past 2 GiB a request would name
// another place in the file, so the stream fails instead.
void TestElevatedStreams::positionsBeyondTheChannel()
{
    const QString big = path(QStringLiteral("big.bin"));
    const qint64 twoGiB = qint64(1) << 31;
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(3 * (qint64(1) << 30)));
        QVERIFY(file.seek(twoGiB - 10));
        QCOMPARE(file.write(QByteArray(100, 'x')), qint64(100));
    }
    CSettings::setElevated(true);
    CMyComPtr<InStream> stream(new InStream(nullptr, big, false));
    QVERIFY(stream->canBeOpened());
    QByteArray buffer(100, '\0');
    quint32 got = 0;
    QCOMPARE(stream->Seek(twoGiB - 10, SO_Begin, nullptr), S_OK);
    QCOMPARE(stream->Read(buffer.data(), 100, &got), S_OK);
    QCOMPARE(got, 100u);
    QCOMPARE(buffer, QByteArray(100, 'x'));
    QCOMPARE(stream->Read(buffer.data(), 100, &got), E_FAIL);
    QCOMPARE(got, 0u);
    // The server tells the true size, which the channel cannot carry.
    quint64 size = 0;
    QCOMPARE(stream->GetSize(&size), E_FAIL);

    CMyComPtr<OutStream> output(new OutStream(nullptr, big, false, -1));
    QCOMPARE(output->Seek(3 * (qint64(1) << 30), SO_Begin, nullptr), S_OK);
    QCOMPARE(output->Write("y", 1, &got), E_FAIL);
    QVERIFY(serverRequests().filter(QStringLiteral("write ")).isEmpty());
}

int main(int argc, char **argv)
{
    const int inner = privatenetwork::runInPrivateNetwork(argc, argv);
    if (inner >= 0)
        return inner;
    QCoreApplication application(argc, argv);
    TestElevatedStreams test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_elevatedstreams.moc"
