// The engine's Deflate codec: what it compresses, Python's zlib inflates, and the other way round.

#include "qzfixture.h"

#include "BuiltInZipApi/zcodec.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

class TestQzCodec : public QObject
{
    Q_OBJECT

private slots:
    void deflatesWhatZlibInflates_data();
    void deflatesWhatZlibInflates();

private:
    QTemporaryDir m_dir;
};

namespace {
// Sink handed to ZDeflater: it appends each compressed piece to the QByteArray behind opaque, in
// the order given. It always returns true, so the deflater never sees a failing sink here.
bool append(const void *data, size_t count, void *opaque)
{
    static_cast<QByteArray *>(opaque)->append(static_cast<const char *>(data), int(count));
    return true;
}

// Inflates the whole input in one setInput call and drains the output in 32 KiB blocks. complete
// is set only when the inflater reports End, so a stream that stops early still returns its
// partial output, but with complete false.
QByteArray inflateAll(const QByteArray &compressed, bool &complete)
{
    ZInflater inflater;
    complete = false;
    QByteArray out;
    if (!inflater.begin())
        return out;
    inflater.setInput(reinterpret_cast<const uint8_t *>(compressed.constData()), size_t(compressed.size()));
    uint8_t block[32768];
    for (;;) {
        size_t produced = 0;
        const ZInflater::Status status = inflater.run(block, sizeof block, produced);
        out.append(reinterpret_cast<const char *>(block), int(produced));
        // Stop on any status but More. Also stop when a call yields nothing and no input is left,
        // so a stream cut short cannot loop forever.
        if (status != ZInflater::More || (produced == 0 && inflater.inputLeft() == 0)) {
            complete = status == ZInflater::End;
            return out;
        }
    }
}
}

void TestQzCodec::deflatesWhatZlibInflates_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("pieces");
    QByteArray random(300000, Qt::Uninitialized);
    QRandomGenerator generator(7);
    // 300000 bytes are filled as 75000 32-bit words. The size divides by four exactly, so every
    // byte gets a random value.
    generator.fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    const QByteArray text = QByteArray("a line of ordinary text, again and again\n").repeated(20000);
    QTest::newRow("empty") << QByteArray() << 6 << 1;
    QTest::newRow("one byte") << QByteArray("x") << 6 << 1;
    QTest::newRow("text, level 1, in pieces") << text << 1 << 7;
    QTest::newRow("text, level 6") << text << 6 << 1;
    QTest::newRow("text, level 10 taken as 9") << text << 10 << 3;
    QTest::newRow("random, level 6, in pieces") << random << 6 << 5;
}

void TestQzCodec::deflatesWhatZlibInflates()
{
    QFETCH(QByteArray, data);
    QFETCH(int, level);
    QFETCH(int, pieces);
    QByteArray compressed;
    ZDeflater deflater;
    QVERIFY(deflater.begin(level, append, &compressed));
    // The step is one more than an even share, so the pieces cover all the data. For the
    // 820000-byte text in 7 pieces: step 117143, and the last piece starts at 702858 and takes the
    // remaining 117142. Pieces past the end get a pointer clamped to the end and length 0. Only
    // the last piece finishes the stream, which also covers the empty row.
    const int step = data.size() / pieces + 1;
    for (int pos = 0, n = 0; n < pieces; ++n, pos += step)
        QVERIFY(deflater.compress(data.constData() + qMin(pos, data.size()),
                                  size_t(qBound(0, data.size() - pos, step)), n == pieces - 1));

    // an ended stream takes nothing more, and says so
    QVERIFY(!deflater.compress("more", 4, false));
    QVERIFY(!deflater.compress("more", 4, true));

    bool complete = false;
    QCOMPARE(inflateAll(compressed, complete), data);
    QVERIFY(complete);

    const QString file = m_dir.filePath("stream.deflate");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(compressed) == compressed.size());
    out.close();
    // Python inflates the file as raw Deflate (wbits -15, no zlib header) and prints the length
    // and zlib's CRC-32. Comparing these with zCrc32 checks both the stream and the engine's CRC.
    const auto result = testhelpers::runTool(qzfixture::python(), {"-c",
        "import sys, zlib; d = zlib.decompress(open(sys.argv[1], 'rb').read(), -15);"
        " print(len(d), zlib.crc32(d))", file});
    const uint32_t crc = zCrc32(0, data.constData(), size_t(data.size()));
    QCOMPARE(result.out.trimmed(), QByteArray::number(data.size()) + ' ' + QByteArray::number(crc));
}

QTEST_GUILESS_MAIN(TestQzCodec)
#include "tst_qzcodec.moc"
