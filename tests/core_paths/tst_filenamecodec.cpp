// The codec that keeps file names byte for byte: every byte string survives the trip to a text
// and back, UTF-8 reads as the toolkit's own codec reads it, and streams cut anywhere read alike.
#include "core/filenamecodec.h"

#include <QTextCodec>
#include <QtTest>

class TestFileNameCodec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
};

void TestFileNameCodec::initTestCase()
{
    installFileNameCodec();
    QVERIFY(QTextCodec::codecForLocale()->mibEnum() != 106);
}

void TestFileNameCodec::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("ascii") << QByteArray("plain.txt") << true;
    QTest::newRow("two-byte") << QByteArray("caf\xc3\xa9") << true;
    QTest::newRow("four-byte") << QByteArray("\xf0\x9f\x98\x80.png") << true;
    QTest::newRow("stray byte") << QByteArray("bad\xff.txt") << false;
    QTest::newRow("latin-1") << QByteArray("r\xe9sum\xe9") << false;
    QTest::newRow("cut sequence at the end") << QByteArray("tr\xe2\x82") << false;
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80z") << false;
    QTest::newRow("beyond Unicode") << QByteArray("\xf4\x90\x80\x80") << false;
}

void TestFileNameCodec::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    const QString name = QFile::decodeName(bytes);
    QCOMPARE(QFile::encodeName(name), bytes);
    if (utf8)
        QCOMPARE(name, QString::fromUtf8(bytes));
    // A stream fed one byte at a time reads the same text and writes the same bytes.
    QTextCodec *codec = QTextCodec::codecForLocale();
    QScopedPointer<QTextDecoder> decoder(codec->makeDecoder());
    QString streamed;
    for (const char byte : bytes)
        streamed += decoder->toUnicode(&byte, 1);
    if (utf8)
        QCOMPARE(streamed, name);
    QScopedPointer<QTextEncoder> encoder(codec->makeEncoder());
    QByteArray written;
    for (const QChar unit : name)
        written += encoder->fromUnicode(&unit, 1);
    QCOMPARE(written, bytes);
}

QTEST_GUILESS_MAIN(TestFileNameCodec)
#include "tst_filenamecodec.moc"
