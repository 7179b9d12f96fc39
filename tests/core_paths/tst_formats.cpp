/*
 * Checks the static format table from core/formats.h. It verifies that row i describes format i,
 * that all handler identifiers share a common prefix, and that stored signatures are padded to a
 * fixed size. It also checks which rows are single-stream and what the name tables hold. The last
 * test loads the codec plug-in at run time, asks its CreateObject export for an archive reader for
 * each row's handler, and releases each object through its function table. TestGuid mirrors GUID
 * so the plug-in call needs no other header.
 */
#include "core/formats.h"

#include <QtTest>
#include <cstring>
#include <dlfcn.h>

namespace {

// Identifier layout as the plug-in expects it; declared here so the test needs nothing else.
struct TestGuid
{
    // Same field order and widths as GUID, which the static_assert below checks by size so a
    // memcpy between them is valid.
    uint32_t a;
    uint16_t b, c;
    uint8_t d[8];
};

// Interface identifier passed as the second argument of CreateObject.
const TestGuid InArchiveInterface = {0x23170F69, 0x40C1, 0x278A, {0, 0, 0, 6, 0, 0x60, 0, 0}};

// Takes the handler identifier, the interface identifier and an out pointer; the test treats a 0
// result as success.
typedef int32_t (*CreateObjectFunc)(const TestGuid *, const TestGuid *, void **);
typedef uint32_t (*ReleaseFunc)(void *);

} // namespace

class TestFormats : public QObject
{
    Q_OBJECT
private slots:
    void rowsAreIndexedByFormat();
    void signaturesAreWellFormed_data();
    void signaturesAreWellFormed();
    void onlyCompressorsAreSingleStream();
    void vocabularyTables();
    void pluginCreatesEveryHandler_data();
    void pluginCreatesEveryHandler();
};

// Every row's clsid must share Data1 to Data3 and the first five Data4 bytes. The loop runs to
// ZipFormatCount, so a missing or shifted row shows up as an index mismatch.
void TestFormats::rowsAreIndexedByFormat()
{
    for (int i = 0; i < ZipFormatCount; ++i) {
        QCOMPARE(SupportedFormats[i].format, i);
        const GUID &id = SupportedFormats[i].clsid;
        QCOMPARE(id.Data1, 0x23170F69u);
        QCOMPARE(id.Data2, uint16_t(0x40C1));
        QCOMPARE(id.Data3, uint16_t(0x278A));
        const uint8_t prefix[] = {0x10, 0x00, 0x00, 0x01, 0x10};
        QVERIFY(std::memcmp(id.Data4, prefix, sizeof prefix) == 0);
    }
    // The rows that share the zip handler.
    for (int i = 7; i <= 10; ++i)
        QCOMPARE(SupportedFormats[i].clsid.Data4[5], uint8_t(0x01));
}

// Rows 8 and 9 are not listed. The expected bytes are given without padding, and tar has none.
void TestFormats::signaturesAreWellFormed_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("signature");
    const auto bytes = [](std::initializer_list<uint8_t> list) {
        return QByteArray(reinterpret_cast<const char *>(list.begin()), int(list.size()));
    };
    QTest::newRow("7z") << 0 << bytes({0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C});
    QTest::newRow("bzip2") << 1 << QByteArray("BZh");
    QTest::newRow("gzip") << 2 << bytes({0x1F, 0x8B});
    QTest::newRow("tar") << 3 << QByteArray();
    QTest::newRow("wim") << 4 << QByteArray("MSWIM");
    QTest::newRow("xz") << 5 << bytes({0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00, 0x00});
    QTest::newRow("zip") << 6 << QByteArray("PK");
    QTest::newRow("qz") << 7 << QByteArray("PK");
    QTest::newRow("tar.gz") << 10 << QByteArray("PK");
    QTest::newRow("rar5") << 11 << bytes({0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00});
    QTest::newRow("rar4") << 12 << bytes({0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00});
}

void TestFormats::signaturesAreWellFormed()
{
    QFETCH(int, format);
    QFETCH(QByteArray, signature);
    const uint8_t *stored = SupportedFormats[format].signature;
    // A signature shorter than ZipSignatureSize is followed by one ZipSignatureEnd byte, then
    // zeros up to ZipSignatureSize. "PK" becomes "PK", the end byte, and ZipSignatureSize − 3
    // zeros. A full-length signature gets no end byte.
    QByteArray expected = signature;
    if (expected.size() < ZipSignatureSize)
        expected.append(char(ZipSignatureEnd));
    expected.append(QByteArray(ZipSignatureSize - expected.size(), '\0'));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(stored), ZipSignatureSize), expected);
}

void TestFormats::onlyCompressorsAreSingleStream()
{
    // Only rows 1, 2 and 5 may be single-stream.
    for (int i = 0; i < ZipFormatCount; ++i)
        QCOMPARE(SupportedFormats[i].singleStream != 0, i == 1 || i == 2 || i == 5);
}

void TestFormats::vocabularyTables()
{
    QCOMPARE(ZipFormatNames[8], QStringLiteral("tar.xz"));
    QVERIFY(ZipFormatNames[11].isEmpty() && ZipFormatNames[12].isEmpty());
    QCOMPARE(ZipMethodPropValues[0], QStringLiteral("LZMA2"));
    QCOMPARE(ZipMethodPropValues[5], QStringLiteral("DEFLATE64"));
    QCOMPARE(SupportedFormats[10].extension, QStringLiteral("tar.gz"));
    QCOMPARE(SupportedFormats[11].extension, SupportedFormats[12].extension);
}

// The index is added to the row name so rows that share an extension, such as 11 and 12, stay
// distinct.
void TestFormats::pluginCreatesEveryHandler_data()
{
    QTest::addColumn<int>("format");
    for (int i = 0; i < ZipFormatCount; ++i)
        QTest::newRow(qPrintable(SupportedFormats[i].extension + QString::number(i))) << i;
}

void TestFormats::pluginCreatesEveryHandler()
{
    QFETCH(int, format);
    // RTLD_NOW resolves every symbol at load time; when the library is absent the row is skipped
    // rather than failed.
    void *library = dlopen("/usr/lib/p7zip/7z.so", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        QSKIP("the codec plug-in is not installed");
    auto createObject = reinterpret_cast<CreateObjectFunc>(dlsym(library, "CreateObject"));
    QVERIFY(createObject);

    static_assert(sizeof(TestGuid) == sizeof(GUID), "same layout");
    TestGuid handler;
    // The bytes are copied because the two identifier types are distinct though laid out alike.
    std::memcpy(&handler, &SupportedFormats[format].clsid, sizeof handler);
    void *object = nullptr;
    // A 0 result and a non-null object mean the plug-in knows this handler and that the handler
    // offers the requested interface.
    QCOMPARE(createObject(&handler, &InArchiveInterface, &object), 0);
    QVERIFY(object);
    // Slot 2 of the first table is Release.
    void **table = *static_cast<void ***>(object);
    reinterpret_cast<ReleaseFunc>(table[2])(object);
}

QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
