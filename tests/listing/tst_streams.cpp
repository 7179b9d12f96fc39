// The file streams: volume sets written and read, seeks, errors that must reach the caller,
// background closes, and archives written by the real plug-in through the streams.

#include "archive/MyWindows.h"
#include "archive/filearchive.h"
#include "archive/streams.h"
#include "archive/zipapi.h"
#include "core/timeutils.h"

#include "listingref.h"
#include "procsource.h"
#include "testhelpers.h"
#include "writerproperties.h"

#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes that do not compress, the same for the same seed.
QByteArray pattern(int size, int seed)
{
    // Leaving the bytes uninitialized is harmless because the loop below sets every one of them.
    QByteArray data(size, Qt::Uninitialized);
    // The state starts from the seed, so equal seeds give equal bytes and the tests can rebuild
    // expected data from the seed alone.
    quint32 state = 2654435761u * quint32(seed + 1);
    for (int i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        // Only the top eight bits of the state become the byte after each step of the recurrence.
        data[i] = char(state >> 24);
    }
    return data;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // QFile truncates on WriteOnly, so whatever the file held before is gone; a short write counts
    // as failure.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, so a comparison against expected data fails
    // instead of stopping the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString volumeName(const QString &base, int volume)
{
    // The volume number is padded to three digits: base "x.7z" and volume 2 give "x.7z.002".
    return base + QStringLiteral(".%1").arg(volume, 3, 10, QLatin1Char('0'));
}

template <class Stream>
quint64 positionOf(Stream *stream)
{
    quint64 position = 0;
    // A zero move from the current place reports the position without changing it; if the seek
    // fails, 0 is returned.
    stream->Seek(0, SO_Current, &position);
    return position;
}

// Reads the stream to its end in pieces of the given size; false on a failed read.
bool readToEnd(IInStream *stream, QByteArray &data, quint32 piece)
{
    QByteArray buffer(int(piece), Qt::Uninitialized);
    for (;;) {
        quint32 got = 0;
        // On a failed read the function returns at once, keeping in data what earlier reads
        // appended.
        if (stream->Read(buffer.data(), piece, &got) != S_OK)
            return false;
        data.append(buffer.constData(), int(got));
        // A read shorter than the piece ends the loop, so the stream itself must fill each piece
        // until its real end; shortReadsAreNotTheEnd depends on this.
        if (got < piece)
            return true;
    }
}

// Hands files from disk to the plug-in's writer through the program's own input streams.
class StreamUpdateCallback final : public IArchiveUpdateCallback2, public CMyUnknownImp
{
public:
    struct Source
    {
        QString nameInArchive;
        QString diskPath;
    };
    explicit StreamUpdateCallback(const QList<Source> &sources) : m_sources(sources) {}

    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        *out = nullptr;
        // The out pointer is cleared first, so a refused interface leaves no stale pointer behind;
        // all three accepted ids get the same object.
        if (iid != IID_IUnknown && iid != IID_IArchiveUpdateCallback && iid != IID_IArchiveUpdateCallback2)
            return E_NOINTERFACE;
        *out = static_cast<IArchiveUpdateCallback2 *>(this);
        // The reference added here belongs to the caller that asked for the interface.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override
    {
        // The object deletes itself when the last reference is dropped; the private destructor
        // leaves no other way to destroy it.
        const ULONG count = dropReference();
        if (count == 0)
            delete this;
        return count;
    }
    // Progress reports are accepted and ignored.
    HRESULT SetTotal(quint64) override { return S_OK; }
    HRESULT SetCompleted(const quint64 *) override { return S_OK; }
    // Every item is reported as new in both data and properties; the null checks let the caller
    // pass only the outputs it wants.
    HRESULT GetUpdateItemInfo(quint32, qint32 *newData, qint32 *newProps, quint32 *indexInArchive) override
    {
        if (newData)
            *newData = 1;
        if (newProps)
            *newProps = 1;
        if (indexInArchive)
            *indexInArchive = 0xFFFFFFFFu;
        return S_OK;
    }
    // Only the name and the kind come from here: size, times and attributes are left to the
    // streams.
    HRESULT GetProperty(quint32 index, PROPID propId, PROPVARIANT *value) override
    {
        // Zeroing first means any property not handled below comes back as VT_EMPTY.
        std::memset(value, 0, sizeof(PROPVARIANT));
        if (propId == kpidPath) {
            value->vt = VT_BSTR;
            // index must be below the number of sources given to the constructor; the BSTR passes
            // to the caller with the PROPVARIANT.
            value->bstrVal = SysAllocString(m_sources.at(int(index)).nameInArchive.toStdWString().c_str());
        } else if (propId == kpidIsDir || propId == kpidIsAnti) {
            value->vt = VT_BOOL;
            value->boolVal = VARIANT_FALSE;
        } else if (propId == kpidSize) {
            value->vt = VT_UI8;
            // The size is read from the file on disk at the moment the writer asks.
            value->uhVal = quint64(QFileInfo(m_sources.at(int(index)).diskPath).size());
        }
        return S_OK;
    }
    HRESULT GetStream(quint32 index, ISequentialInStream **stream) override
    {
        // Each stream opens its source by path with volume detection off, so a source named like
        // ".001" is still read as one file.
        auto *input = new InStream(nullptr, m_sources.at(int(index)).diskPath, false);
        // This single reference is the one handed to the caller through *stream.
        input->AddRef();
        *stream = input;
        return S_OK;
    }
    HRESULT SetOperationResult(qint32) override { return S_OK; }
    // No volume size or volume stream comes from the callback; in the volume row the OutStream
    // splits the archive itself.
    HRESULT GetVolumeSize(quint32, quint64 *) override { return S_FALSE; }
    HRESULT GetVolumeStream(quint32, ISequentialOutStream **) override { return S_FALSE; }

private:
    ~StreamUpdateCallback() = default;
    QList<Source> m_sources;
};

} // namespace

class TestStreams : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void volumeWrites_data();
    void volumeWrites();
    void gatheredWrites_data();
    void gatheredWrites();
    void volumeReads_data();
    void volumeReads();
    void seeks_data();
    void seeks();
    void failuresReachTheCaller_data();
    void failuresReachTheCaller();
    void backgroundClose();
    void shortReadsAreNotTheEnd_data();
    void shortReadsAreNotTheEnd();
    void pluginWritesThroughStreams_data();
    void pluginWritesThroughStreams();
    void storedAfterALargerAttempt();

private:
    // Every file the tests write lives below this directory, which is removed with the test
    // object.
    QTemporaryDir m_dir;
    // The folder of volume sets that volumeReads and seeks open.
    QString m_volumes;
};

void TestStreams::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A set of three volumes of 1000, 1000 and 300 bytes, and volumes of sets with a gap or
    // upper-case names.
    m_volumes = m_dir.filePath(QStringLiteral("set"));
    QVERIFY(QDir().mkpath(m_volumes));
    // The 2300 bytes split as volume 1 = bytes 0..999, volume 2 = 1000..1999, volume 3 =
    // 2000..2299, the last mid() giving only 300 bytes.
    const QByteArray data = pattern(2300, 1);
    for (int volume = 1; volume <= 3; ++volume)
        QVERIFY(writeFile(volumeName(m_volumes + QStringLiteral("/a.7z"), volume), data.mid((volume - 1) * 1000, 1000)));
    // The gap set has volumes 1 and 3 but no 2, so reading it must stop after volume 1.
    QVERIFY(writeFile(m_volumes + QStringLiteral("/gap.7z.001"), data.left(1000)));
    QVERIFY(writeFile(m_volumes + QStringLiteral("/gap.7z.003"), data.mid(2000)));
    // The upper-case set has only two volumes, 2000 bytes in all.
    QVERIFY(writeFile(m_volumes + QStringLiteral("/A.7Z.001"), data.left(1000)));
    QVERIFY(writeFile(m_volumes + QStringLiteral("/A.7Z.002"), data.mid(1000, 1000)));
}

// Each step is "w<count>" (write that many bytes at the position), "s<position>" or "t<size>"
// (SetSize: what was written is cut there, or filled with zeros up to there).
void TestStreams::volumeWrites_data()
{
    QTest::addColumn<qint64>("volumeSize"); // -1: one plain file
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<qint64>>("volumeSizes");
    // 2500 bytes into 1000-byte volumes fill two volumes and leave 500 in a third.
    QTest::newRow("three volumes") << qint64(1000) << QStringList{"w2500"} << QList<qint64>{1000, 1000, 500};
    // The second write puts 100 bytes at the end of volume 1 and 200 into volume 2.
    QTest::newRow("a write across the boundary") << qint64(1000) << QStringList{"w900", "w300"}
                                                 << QList<qint64>{1000, 200};
    // Writing 5 bytes at 10 overwrites inside volume 1 and changes no size.
    QTest::newRow("a seek back keeps the volume") << qint64(1000) << QStringList{"w2500", "s10", "w5"}
                                                   << QList<qint64>{1000, 1000, 500};
    // The 20 bytes at 1990 span the boundary: 10 at the end of volume 2 and 10 at the start of
    // volume 3.
    QTest::newRow("a seek into an earlier volume") << qint64(1000) << QStringList{"w2500", "s1990", "w20"}
                                                    << QList<qint64>{1000, 1000, 500};
    // The cut at 150 falls at the end of the last write, so the file is 150 bytes even though 2500
    // were once there.
    QTest::newRow("plain file cut after a seek back") << qint64(-1) << QStringList{"w2500", "s100", "w50", "t150"}
                                                      << QList<qint64>{150};
    // The cut at 900 keeps the position at 900, and the next 100 bytes bring the file to 1000.
    QTest::newRow("plain file cut, then written on") << qint64(-1) << QStringList{"w2500", "s900", "t900", "w100"}
                                                     << QList<qint64>{1000};
    // Growing from 300 to 1000 adds 700 zero bytes.
    QTest::newRow("plain file grown") << qint64(-1) << QStringList{"w300", "t1000"} << QList<qint64>{1000};
    // The file held 5000 bytes from the setup in volumeWrites, so a size of 0 shows the old
    // content was dropped.
    QTest::newRow("plain file cut before any write") << qint64(-1) << QStringList{"t0"} << QList<qint64>{0};
    // The cut at 1500 removes volume 3 and halves volume 2, while the position stays at 150.
    QTest::newRow("cut into an earlier volume") << qint64(1000) << QStringList{"w2500", "s100", "w50", "t1500"}
                                                << QList<qint64>{1000, 500};
    QTest::newRow("cut at a volume's end") << qint64(1000) << QStringList{"w2500", "t2000"}
                                           << QList<qint64>{1000, 1000};
    // Nothing is left but an empty first volume; the check after the loop proves volume 2 is gone.
    QTest::newRow("cut to nothing") << qint64(1000) << QStringList{"w2500", "t0"} << QList<qint64>{0};
    // After the cut at 700, 1600 bytes end at 2300, refilling volume 2 and making a new 300-byte
    // volume 3.
    QTest::newRow("cut, then written on into new volumes") << qint64(1000) << QStringList{"w2500", "s700", "t700", "w1600"}
                                                           << QList<qint64>{1000, 1000, 300};
    // Growing from 500 to 2100 fills volumes with zeros: 1000, 1000 and 100.
    QTest::newRow("grown over volumes") << qint64(1000) << QStringList{"w500", "t2100"}
                                        << QList<qint64>{1000, 1000, 100};
    QTest::newRow("asked for the size it has") << qint64(1000) << QStringList{"w2500", "t2500"}
                                               << QList<qint64>{1000, 1000, 500};
}

void TestStreams::volumeWrites()
{
    QFETCH(qint64, volumeSize);
    QFETCH(QStringList, steps);
    QFETCH(QList<qint64>, volumeSizes);
    // The data tag is in the name, so each row writes files of its own.
    const QString base = m_dir.filePath(QStringLiteral("out-%1").arg(QTest::currentDataTag()));
    const bool split = volumeSize > 0;
    // What lay there before is no part of the new file.
    if (!split)
        QVERIFY(writeFile(base, pattern(5000, 99)));
    QByteArray expected;
    {
        // The stream lives in an inner scope so its release starts the close before
        // waitForFlushFinished.
        CMyComPtr<OutStream> stream(new OutStream(nullptr, base, split, volumeSize));
        QVERIFY(stream->canBeOpened());
        int seed = 0;
        for (const QString &step : steps) {
            const qint64 value = step.mid(1).toLongLong();
            // at is the position before the step: where a write starts, or where a cut must leave
            // the position.
            const qint64 at = qint64(positionOf(stream.operator->()));
            if (step.startsWith(QLatin1Char('s'))) {
                quint64 position = 0;
                QCOMPARE(stream->Seek(value, SO_Begin, &position), S_OK);
                QCOMPARE(position, quint64(value));
                continue;
            }
            if (step.startsWith(QLatin1Char('t'))) {
                QCOMPARE(stream->SetSize(quint64(value)), S_OK);
                // SetSize leaves the position where it was, even past the new end.
                QCOMPARE(positionOf(stream.operator->()), quint64(at));
                // With truncate true, leftJustified both cuts and pads: 300 expected bytes and
                // "t1000" add 700 zeros.
                expected = expected.leftJustified(int(value), '\0', true);
                continue;
            }
            // Each write gets a fresh seed, so an overwrite differs from the bytes it covers.
            const QByteArray data = pattern(int(value), ++seed);
            quint32 written = 0;
            QCOMPARE(stream->Write(data.constData(), quint32(data.size()), &written), S_OK);
            QCOMPARE(written, quint32(value));
            QCOMPARE(positionOf(stream.operator->()), quint64(at + value));
            // expected only grows when the write passes its end; replace then covers exactly the
            // bytes from at.
            if (expected.size() < at + value)
                expected.resize(int(at + value));
            expected.replace(int(at), int(value), data);
        }
    }
    // Waits for the background close started by releasing the stream, so the sizes below are
    // final.
    StreamBase::waitForFlushFinished();
    QByteArray joined;
    if (!split) {
        QCOMPARE(QFileInfo(base).size(), volumeSizes.constFirst());
        joined = readFile(base);
    }
    for (int volume = 1; split && volume <= volumeSizes.size(); ++volume) {
        QCOMPARE(QFileInfo(volumeName(base, volume)).size(), volumeSizes.at(volume - 1));
        joined += readFile(volumeName(base, volume));
    }
    // The volume after the last expected one must not exist, so a cut removes whole volumes and
    // not only their bytes.
    QVERIFY(!QFileInfo::exists(volumeName(base, volumeSizes.size() + 1)));
    QCOMPARE(joined, expected);
}

// An output that gathers its writes ends up as one that writes each at once; what cannot be
// written shows no later than in its close. Steps as for volumeWrites.
void TestStreams::gatheredWrites_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("volumeSize");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("written");
    QStringList small;
    // Thirty writes of 100 to 129 bytes make 3435 bytes in all, spread over four volumes.
    for (int i = 0; i < 30; ++i)
        small << QStringLiteral("w%1").arg(100 + i);
    QTest::newRow("small writes over volumes") << "gathered-v" << qint64(1000) << small << true;
    // The first 20 writes end at 2190; seeking to 990 and writing 20 crosses volume 1's end, and
    // the rest go on from 1010.
    QTest::newRow("a seek back among small writes") << "gathered-s" << qint64(1000)
                                                     << (small.mid(0, 20) + QStringList{"s990", "w20"} + small.mid(20))
                                                     << true;
    // The cut at 1010 drops everything after the 20-byte write; the three writes after it (120,
    // 121 and 122 bytes) end at 1373.
    QTest::newRow("a cut among small writes") << "gathered-t" << qint64(1000)
                                               << (small.mid(0, 20) + QStringList{"s990", "w20", "t1010"} + small.mid(20, 3))
                                               << true;
    // Writes of millions of bytes between small ones pass the gathering in both directions.
    QTest::newRow("writes larger than the gathering") << "gathered-l" << qint64(-1)
                                                       << QStringList{"w512", "w3000000", "w7", "w1500000", "w1"} << true;
    // Every write to /dev/full fails for lack of space, so the failure must show in a write or in
    // the close.
    QTest::newRow("a full device") << "/dev/full" << qint64(-1) << QStringList{"w512", "w100"} << false;
}

void TestStreams::gatheredWrites()
{
    QFETCH(QString, path);
    QFETCH(qint64, volumeSize);
    QFETCH(QStringList, steps);
    QFETCH(bool, written);
    const QString base = path.startsWith(QLatin1Char('/')) ? path : m_dir.filePath(path);
    const bool split = volumeSize > 0;
    QByteArray expected;
    CMyComPtr<OutStream> stream(new OutStream(nullptr, base, split, volumeSize));
    stream->gatherWrites();
    qint64 at = 0;
    int seed = 0;
    bool accepted = true;
    for (const QString &step : steps) {
        const qint64 value = step.mid(1).toLongLong();
        if (step.startsWith(QLatin1Char('s'))) {
            // The call comes first in the expression, so each step still runs after an earlier
            // failure.
            accepted = stream->Seek(value, SO_Begin, nullptr) == S_OK && accepted;
            at = value;
            continue;
        }
        if (step.startsWith(QLatin1Char('t'))) {
            accepted = stream->SetSize(quint64(value)) == S_OK && accepted;
            expected = expected.leftJustified(int(value), '\0', true);
            continue;
        }
        const QByteArray data = pattern(int(value), ++seed);
        quint32 processed = 0;
        accepted = stream->Write(data.constData(), quint32(data.size()), &processed) == S_OK && accepted;
        if (expected.size() < at + value)
            expected.resize(int(at + value));
        expected.replace(int(at), int(value), data);
        at += value;
    }
    // The close result and every earlier result together must match the row's outcome.
    QCOMPARE(stream->Close(true) && accepted, written);
    if (!written)
        return;
    QByteArray joined;
    if (!split)
        joined = readFile(base);
    // Volumes are read until the first missing name, and none may exceed the volume size.
    for (int volume = 1; split && QFileInfo::exists(volumeName(base, volume)); ++volume) {
        QVERIFY(QFileInfo(volumeName(base, volume)).size() <= volumeSize);
        joined += readFile(volumeName(base, volume));
    }
    QCOMPARE(joined, expected);
}

void TestStreams::volumeReads_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("multiVolume");
    QTest::addColumn<int>("from");   // first byte of the whole set that the stream holds
    QTest::addColumn<int>("length"); // its size
    // Opening the first volume with detection on reads all 2300 bytes of the set.
    QTest::newRow("the first volume names the set") << "a.7z.001" << true << 0 << 2300;
    // A later volume opens as a plain file holding bytes 1000..1999 of the set.
    QTest::newRow("a later volume is one file") << "a.7z.002" << true << 1000 << 1000;
    QTest::newRow("a volume without volume detection") << "a.7z.001" << false << 0 << 1000;
    QTest::newRow("upper-case names") << "A.7Z.001" << true << 0 << 2000;
    // The set ends at volume 1 because .002 is missing, so volume 3 is never joined.
    QTest::newRow("the set ends at a missing volume") << "gap.7z.001" << true << 0 << 1000;
}

void TestStreams::volumeReads()
{
    QFETCH(QString, name);
    QFETCH(bool, multiVolume);
    QFETCH(int, from);
    QFETCH(int, length);
    const QByteArray expected = pattern(2300, 1).mid(from, length);
    CMyComPtr<InStream> stream(new InStream(nullptr, m_volumes + QLatin1Char('/') + name, multiVolume));
    QVERIFY(stream->canBeOpened());
    quint64 size = 0;
    QCOMPARE(stream->GetSize(&size), S_OK);
    QCOMPARE(size, quint64(length));
    quint64 end = 0;
    // A seek to the end reports the stream's length as the position.
    QCOMPARE(stream->Seek(0, SO_End, &end), S_OK);
    QCOMPARE(end, quint64(length));
    // In one read across the volume boundaries, and in small pieces.
    for (const quint32 piece : {4096u, 333u}) {
        QCOMPARE(stream->Seek(0, SO_Begin, nullptr), S_OK);
        QByteArray data;
        QVERIFY(readToEnd(stream, data, piece));
        QCOMPARE(data, expected);
    }
    // A read that starts near the end of a volume goes on into the next one.
    if (length > 1000) {
        QByteArray buffer(300, '\0');
        quint32 got = 0;
        // The 300 bytes from 900 take 100 from the end of volume 1 and 200 from volume 2.
        QCOMPARE(stream->Seek(900, SO_Begin, nullptr), S_OK);
        QCOMPARE(stream->Read(buffer.data(), 300, &got), S_OK);
        QCOMPARE(got, 300u);
        QCOMPARE(buffer, expected.mid(900, 300));
    }
}

void TestStreams::seeks_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<quint32>("origin");
    QTest::addColumn<HRESULT>("result");
    QTest::addColumn<qint64>("position"); // where the stream stands afterwards, from 500
    QTest::newRow("from the start") << qint64(10) << quint32(SO_Begin) << S_OK << qint64(10);
    QTest::newRow("from the position") << qint64(-20) << quint32(SO_Current) << S_OK << qint64(480);
    // The set is 2300 bytes, so -300 from the end lands at 2000.
    QTest::newRow("from the end") << qint64(-300) << quint32(SO_End) << S_OK << qint64(2000);
    // A position past the end is accepted and reported as it is.
    QTest::newRow("beyond the end") << qint64(5000) << quint32(SO_Begin) << S_OK << qint64(5000);
    // Origin 3 is none of the three known origins; the position stays at 500.
    QTest::newRow("unknown origin") << qint64(10) << quint32(3) << STG_E_INVALIDFUNCTION << qint64(500);
    // From 500, -501 would give -1, so the seek is refused and the position kept.
    QTest::newRow("before the start") << qint64(-501) << quint32(SO_Current) << HRESULT(0x80070083u) << qint64(500);
    // The offset added to the 2300-byte end overflows a signed 64-bit value.
    QTest::newRow("overflowing") << qint64(INT64_MAX) << quint32(SO_End) << E_INVALIDARG << qint64(500);
}

void TestStreams::seeks()
{
    QFETCH(qint64, offset);
    QFETCH(quint32, origin);
    QFETCH(HRESULT, result);
    QFETCH(qint64, position);
    CMyComPtr<InStream> stream(new InStream(nullptr, m_volumes + QStringLiteral("/a.7z.001"), true));
    QCOMPARE(stream->Seek(500, SO_Begin, nullptr), S_OK);
    // The sentinel shows whether a failed seek left the reported position untouched.
    quint64 reported = 12345;
    QCOMPARE(stream->Seek(offset, origin, &reported), result);
    QCOMPARE(reported, result == S_OK ? quint64(position) : quint64(12345));
    QCOMPARE(positionOf(stream.operator->()), quint64(position));
}

// Failed reads and writes give a failure code, never a short count that looks like the end.
void TestStreams::failuresReachTheCaller_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("write");
    QTest::newRow("writing to a full device") << "/dev/full" << true;
    // The path is relative, so it lies inside the temporary directory, where these folders do not
    // exist.
    QTest::newRow("writing into a missing folder") << "missing/folder/file" << true;
    // "." becomes the temporary directory itself, which is a folder and cannot be read as a file.
    QTest::newRow("reading a folder") << "." << false;
    QTest::newRow("reading a missing file") << "missing-file" << false;
}

void TestStreams::failuresReachTheCaller()
{
    QFETCH(QString, path);
    QFETCH(bool, write);
    const QString fullPath = path.startsWith(QLatin1Char('/')) ? path : m_dir.filePath(path);
    QByteArray data = pattern(4096, 3);
    // The sentinel shows that a failed call sets the count to 0 and does not leave it as it was.
    quint32 processed = 77;
    if (write) {
        CMyComPtr<OutStream> stream(new OutStream(nullptr, fullPath, false, -1));
        QCOMPARE(stream->Write(data.constData(), quint32(data.size()), &processed), E_FAIL);
    } else {
        CMyComPtr<InStream> stream(new InStream(nullptr, fullPath, false));
        QCOMPARE(stream->Read(data.data(), quint32(data.size()), &processed), E_FAIL);
    }
    QCOMPARE(processed, 0u);
    // Waits for any close started by releasing the failed stream before the next row.
    StreamBase::waitForFlushFinished();
}

// The writer's release comes back before the file is closed; the wait sees every close done.
void TestStreams::backgroundClose()
{
    // Twenty files of 8 MiB each, 160 MiB in all, give the background closes real work.
    const QByteArray data = pattern(8 << 20, 4);
    const int files = 20;
    for (int i = 0; i < files; ++i) {
        auto *stream = new OutStream(nullptr, m_dir.filePath(QStringLiteral("closed-%1").arg(i)), false, -1);
        stream->AddRef();
        quint32 written = 0;
        QCOMPARE(stream->Write(data.constData(), quint32(data.size()), &written), S_OK);
        // Dropping the only reference ends the stream and starts its close, which may still run
        // when Release returns.
        stream->Release();
    }
    StreamBase::waitForFlushFinished();
    // Once the wait is over, no started flush is still counted.
    QCOMPARE(StreamBase::m_startedFileFlushing.load(), 0);
    QVERIFY(StreamBase::takeFailedCloses(nullptr).isEmpty());
    // Every file must hold all 8 MiB, so no close lost data.
    for (int i = 0; i < files; ++i)
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("closed-%1").arg(i))), data);
}

// A file system may hand out less than asked long before the end (here /proc, one page a
// read, with a status size of 0); only a read of nothing ends the stream. A plain file given
// with its status ends at that size.
void TestStreams::shortReadsAreNotTheEnd_data()
{
    QTest::addColumn<bool>("procFile");
    QTest::addColumn<bool>("openDescriptor"); // handed over open with its status, as the update does
    QTest::newRow("proc file by its path") << true << false;
    QTest::newRow("proc file as an open descriptor") << true << true;
    QTest::newRow("plain file as an open descriptor") << false << true;
}

void TestStreams::shortReadsAreNotTheEnd()
{
    QFETCH(bool, procFile);
    QFETCH(bool, openDescriptor);
    // The child holding the /proc file starts in every row, even when the row reads a plain file.
    testhelpers::ProcSource proc;
    QString path = m_dir.filePath(QStringLiteral("plain-source"));
    QByteArray expected = pattern(300000, 6);
    if (procFile) {
        path = proc.path();
        QVERIFY2(!path.isEmpty(), "the child holding the /proc file did not start");
        expected = proc.content();
        // More than four pages means the stream meets several short reads before the end.
        QVERIFY(expected.size() > 4 * 4096);
    } else {
        QVERIFY(writeFile(path, expected));
    }
    // The stream is built with the path in every row; useOpenFile then supplies the descriptor and
    // its status.
    CMyComPtr<InStream> stream(new InStream(nullptr, path, false));
    if (openDescriptor) {
        // O_CLOEXEC keeps the descriptor out of any child process started later.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        struct statx status;
        // An empty path with AT_EMPTY_PATH reports on the descriptor itself; for the /proc file
        // the size it gives is 0.
        QCOMPARE(::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &status), 0);
        stream->useOpenFile(fd, status);
    }
    QByteArray data;
    // A 1 MiB piece is larger than either file, so readToEnd stops after one short read, and the
    // stream's Read must keep reading past short reads on its own.
    QVERIFY(readToEnd(stream, data, 1u << 20));
    QCOMPARE(data.size(), expected.size());
    QCOMPARE(data, expected);
}

// The plug-in writes archives through the streams: it reads the sources and asks their size,
// times and attributes from the input streams (the update callback here gives only names),
// and writes the archive through an output stream, in volumes where asked.
void TestStreams::pluginWritesThroughStreams_data()
{
    QTest::addColumn<quint8>("formatByte");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("files");
    QTest::addColumn<qint64>("volumeSize");
    QTest::addColumn<bool>("keepsMode");
    // The sources are 7, 50007 and 100007 bytes of data that does not compress, more than one
    // 60000-byte volume holds.
    QTest::newRow("7z in volumes") << quint8(0x07) << "p.7z" << 3 << qint64(60000) << true;
    QTest::newRow("wim") << quint8(0xE6) << "p.wim" << 3 << qint64(-1) << true;
    QTest::newRow("zip") << quint8(0x01) << "p.zip" << 3 << qint64(-1) << true;
    QTest::newRow("tar") << quint8(0xEE) << "p.tar" << 3 << qint64(-1) << false;
    // The xz format holds a single stream, so this row has one file.
    QTest::newRow("xz") << quint8(0x0C) << "p.xz" << 1 << qint64(-1) << false;
}

void TestStreams::pluginWritesThroughStreams()
{
    QFETCH(quint8, formatByte);
    QFETCH(QString, name);
    QFETCH(int, files);
    QFETCH(qint64, volumeSize);
    QFETCH(bool, keepsMode);
    QVERIFY(InitGetProc());
    const QString sources = m_dir.filePath(QStringLiteral("src-") + name);
    QVERIFY(QDir().mkpath(sources));
    const QDateTime modified(QDate(2011, 3, 4), QTime(5, 6, 8), Qt::UTC);
    QList<StreamUpdateCallback::Source> inputs;
    QMap<QString, QByteArray> contents;
    for (int i = 0; i < files; ++i) {
        const QString path = sources + QStringLiteral("/f%1.bin").arg(i);
        // File i gets 50000 * i + 7 bytes, so the sizes differ and the first file is tiny.
        contents.insert(QStringLiteral("f%1.bin").arg(i), pattern(50000 * i + 7, i));
        QVERIFY(writeFile(path, contents.last()));
        // Mode 0640 shows in the tool's listing as -rw-r-----.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        // The callback gives no times, so the times in the archive can only come from the input
        // streams.
        setFileTimes(path, modified.toSecsSinceEpoch(), modified.toSecsSinceEpoch(), modified.toSecsSinceEpoch());
        inputs.append({QStringLiteral("f%1.bin").arg(i), path});
    }
    const QString archivePath = m_dir.filePath(name);
    CMyComPtr<IOutArchive> writer;
    QCOMPARE(GetIOutArchive(pluginHandlerClassId(formatByte), writer), 0);
    {
        CMyComPtr<IArchiveUpdateCallback2> callback(new StreamUpdateCallback(inputs));
        CMyComPtr<OutStream> output(new OutStream(nullptr, archivePath, true, volumeSize));
        QCOMPARE(writer->UpdateItems(output, quint32(inputs.size()), callback), S_OK);
        QVERIFY(output->Close(true));
    }
    const QString opened = volumeSize > 0 ? volumeName(archivePath, 1) : archivePath;
    if (volumeSize > 0) {
        // The first volume is filled to exactly the volume size, and a second one must follow.
        QCOMPARE(QFileInfo(opened).size(), volumeSize);
        QVERIFY(QFileInfo::exists(volumeName(archivePath, 2)));
    }

    const auto test = testhelpers::runTool(QStringLiteral("7z"), {"t", opened});
    QVERIFY2(test.exitCode == 0, test.out.constData());
    const auto listing = testhelpers::runTool(QStringLiteral("7z"), {"l", "-slt", opened});
    const QString text = QString::fromUtf8(listing.out);
    for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
        // A single stream holds one unnamed item.
        const QStringList item = files > 1 ? QStringList{it.key()} : QStringList();
        // "x -so" writes the extracted data to standard output, so it compares directly with the
        // source bytes.
        const auto extracted = testhelpers::runTool(QStringLiteral("7z"), QStringList{"x", "-so", opened} + item);
        QCOMPARE(extracted.out, it.value());
    }
    if (files > 1) {
        // Every item's Modified line must show the set time in local seconds.
        QCOMPARE(text.count(QStringLiteral("Modified = ") + listingref::localSeconds(modified)), files);
        // Formats with keepsMode false must show no such mode string at all.
        QCOMPARE(text.count(QLatin1String("-rw-r-----")), keepsMode ? files : 0);
    }
    // And the worker lists it as the tool does, the volumes read through one stream.
    FileArchive lister(nullptr);
    QVERIFY(lister.openArchive(opened));
    // The worker opens the first volume and must read the whole set through one stream to match
    // the tool.
    QCOMPARE(listingref::workerListing(lister), listingref::toolListing(opened, {}, QStringLiteral("p")));
}

// A zip writer whose compressed attempt at an entry comes out larger than the data stores the
// entry instead, over the attempt, and asks the stream to end where the stored entry ends. The
// plug-in keeps the last 4 MiB it writes in a cache of its own, so only a larger attempt
// reaches the stream before that request. (Bytes of the attempt are left behind the archive's
// end, where a SetSize that changes nothing would leave them, only once the attempt is some
// 4 MiB larger than the data: a file of some hundreds of megabytes. The stream's own cut is
// shown by volumeWrites.)
void TestStreams::storedAfterALargerAttempt()
{
    QVERIFY(InitGetProc());
    const QString source = m_dir.filePath(QStringLiteral("noise.bin"));
    // 4400000 bytes is more than 4 MiB (4194304), so the writer's cache cannot hold the whole
    // attempt.
    QVERIFY(writeFile(source, pattern(4400000, 9)));
    const QString archivePath = m_dir.filePath(QStringLiteral("stored.zip"));
    CMyComPtr<IOutArchive> writer;
    QCOMPARE(GetIOutArchive(pluginHandlerClassId(0x01), writer), 0);
    QCOMPARE(setWriterProperties(writer, 1, L"LZMA", 1), S_OK);
    {
        CMyComPtr<IArchiveUpdateCallback2> callback(new StreamUpdateCallback({{QStringLiteral("noise.bin"), source}}));
        CMyComPtr<OutStream> output(new OutStream(nullptr, archivePath, true, -1));
        // With gathered writes, the cut request must also pass through the gathering.
        output->gatherWrites();
        QCOMPARE(writer->UpdateItems(output, 1, callback), S_OK);
        QVERIFY(output->Close(true));
    }
    const auto unzip = testhelpers::runTool(QStringLiteral("unzip"), {"-t", archivePath});
    // unzip -t checks every entry of the archive.
    QVERIFY2(unzip.exitCode == 0, unzip.out.constData());
    // The script exits with a nonzero status when an entry fails its check or noise.bin is not
    // stored.
    const auto python = testhelpers::runTool(
            QStringLiteral("python3"),
            {"-c", "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); sys.exit(z.testzip() is not None or "
                   "z.getinfo('noise.bin').compress_type != zipfile.ZIP_STORED)",
             archivePath});
    QVERIFY2(python.exitCode == 0, python.err.constData());
}

QTEST_MAIN(TestStreams)
#include "tst_streams.moc"
