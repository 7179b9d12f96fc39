// The Windows-style string, property-value and file-time services.

#include "archive/MyWindows.h"

#include <QtTest>

#include <cstring>

// The string services take their blocks from the C heap. Outside sanitizer builds, malloc is
// wrapped here to note the size a string asks for; sanitizers bring their own allocator, and
// there the reads up to each block's end below are bounds-checked instead.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define MEASURE_BLOCK_SIZES 1
// glibc's own allocator entry point; forwarding to it lets the replacement malloc below serve
// every request without calling itself.
extern "C" void *__libc_malloc(size_t size);
namespace {
// Per-thread, so allocations made by other threads while one thread measures are neither recorded
// nor able to switch measuring off.
thread_local bool t_measuring = false;
thread_local size_t t_requested = 0;
} // namespace
// Replaces malloc for the whole test process; it records a size only while the calling thread has
// measuring switched on, and always forwards the request unchanged.
extern "C" void *malloc(size_t size)
{
    if (t_measuring)
        t_requested = size;
    return __libc_malloc(size);
}
#endif

namespace {

// One string handle together with the size its allocation asked of the heap, so a test can check
// both the contents and the block layout.
struct Allocated
{
    BSTR text = nullptr;
    size_t blockSize = 0; // as asked of the heap; 0 where it cannot be seen
};

// Runs the allocation with measuring on; t_requested is reset first so a call that never reaches
// malloc leaves 0, and when several requests are made only the last one is kept.
template <typename Allocate>
Allocated allocateMeasured(Allocate allocate)
{
    Allocated result;
#ifdef MEASURE_BLOCK_SIZES
    t_requested = 0;
    t_measuring = true;
    result.text = allocate();
    t_measuring = false;
    result.blockSize = t_requested;
#else
    result.text = allocate();
#endif
    return result;
}

} // namespace

#ifdef MEASURE_BLOCK_SIZES
// Under sanitizers the size is never recorded, so the check expands to nothing and the
// bounds-checked reads carry the test instead.
#define COMPARE_BLOCK_SIZE(allocated, expected) QCOMPARE((allocated).blockSize, size_t(expected))
#else
#define COMPARE_BLOCK_SIZE(allocated, expected)
#endif

class TestMyWindows : public QObject
{
    Q_OBJECT

private slots:
    void byteLengthStrings_data();
    void byteLengthStrings();
    void wideStrings_data();
    void wideStrings();
    void lengthLimits();
    void nullHandles();
    void variantCopyIsIndependent();
    void variantCopyOfPlainValues();
    void variantCopyOntoItself();
    void compareFileTime_data();
    void compareFileTime();
};

void TestMyWindows::byteLengthStrings_data()
{
    QTest::addColumn<quint32>("byteLength");
    QTest::addColumn<int>("blockSize");
    // Block sizes follow from 4 length bytes, the data and 4 to 7 zeros rounded up to 4: for 5
    // bytes, 4 + 5 + 4 = 13 rounds to 16 (7 zeros); for 4 bytes, 4 + 4 + 4 is already 12 (4
    // zeros).
    QTest::newRow("0") << 0u << 8;
    QTest::newRow("1") << 1u << 12;
    QTest::newRow("3") << 3u << 12;
    QTest::newRow("4") << 4u << 12;
    QTest::newRow("5") << 5u << 16;
    QTest::newRow("8") << 8u << 16;
}

// The block: 32-bit length, the bytes, then zeros up to the block's end (4 to 7 of them),
// the whole rounded to 4 bytes.
void TestMyWindows::byteLengthStrings()
{
    QFETCH(quint32, byteLength);
    QFETCH(int, blockSize);
    const char source[] = "ABCDEFGHIJ";
    Allocated allocated = allocateMeasured([&] { return SysAllocStringByteLen(source, byteLength); });
    BSTR text = allocated.text;
    QVERIFY(text);
    COMPARE_BLOCK_SIZE(allocated, blockSize);
    // The handle points just past the 32-bit length, so the block starts 4 bytes before it.
    const char *block = reinterpret_cast<const char *>(text) - 4;
    quint32 storedLength;
    std::memcpy(&storedLength, block, 4);
    QCOMPARE(storedLength, byteLength);
    QCOMPARE(SysStringByteLen(text), byteLength);
    // The character count is the byte length divided by the 4-byte wide character and truncated,
    // so 5 bytes count as 1 character and 3 bytes as 0.
    QCOMPARE(SysStringLen(text), byteLength / 4);
    QCOMPARE(QByteArray(block + 4, int(byteLength)), QByteArray(source, int(byteLength)));
    // Zeros left after the length and the data: 16 - 4 - 5 = 7 for the 5-byte row.
    const int zeros = blockSize - 4 - int(byteLength);
    QVERIFY(zeros >= 4 && zeros <= 7);
    QCOMPARE(QByteArray(block + 4 + byteLength, zeros), QByteArray(zeros, '\0'));
    // The wide characters that fit are followed by a terminating zero wide character.
    QCOMPARE(text[byteLength / 4 + (byteLength % 4 ? 1 : 0)], L'\0');
    SysFreeString(text);

    // Without a source the bytes are left alone, but the padding is still zero.
    allocated = allocateMeasured([&] { return SysAllocStringByteLen(nullptr, byteLength); });
    text = allocated.text;
    QVERIFY(text);
    COMPARE_BLOCK_SIZE(allocated, blockSize);
    QCOMPARE(SysStringByteLen(text), byteLength);
    // Measured from the handle rather than the block, the padding starts right after the
    // byteLength data bytes.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(text) + byteLength, zeros), QByteArray(zeros, '\0'));
    SysFreeString(text);
}

void TestMyWindows::wideStrings_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << QStringLiteral("archive.7z");
    QTest::newRow("cyrillic") << QStringLiteral("Архив");
    QTest::newRow("outside the basic plane") << QString::fromUcs4(U"\U0001F600 x");
}

void TestMyWindows::wideStrings()
{
    QFETCH(QString, value);
    const std::wstring wide = value.toStdWString();
    // Wide characters are 4 bytes here, so the ASCII row needs 4 * 10 + 8 = 48 bytes; the
    // character outside the basic plane is a single wide character, giving 4 * 3 + 8 = 20; the
    // empty row still gets an 8-byte block and a non-null handle.
    const size_t blockSize = 4 * wide.size() + 8; // length, characters, a zero character
    Allocated allocated = allocateMeasured([&] { return SysAllocString(wide.c_str()); });
    BSTR text = allocated.text;
    QVERIFY(text);
    COMPARE_BLOCK_SIZE(allocated, blockSize);
    QCOMPARE(SysStringLen(text), quint32(wide.size()));
    QCOMPARE(SysStringByteLen(text), quint32(wide.size() * 4));
    QCOMPARE(QString::fromWCharArray(text), value);
    // The terminator sits at index size(), inside the block but outside the counted length.
    QCOMPARE(text[wide.size()], L'\0');
    SysFreeString(text);

    // The explicit-length variant must build the same block; the read-back uses the stored length
    // instead of stopping at a zero.
    allocated = allocateMeasured([&] { return SysAllocStringLen(wide.c_str(), quint32(wide.size())); });
    text = allocated.text;
    QVERIFY(text);
    COMPARE_BLOCK_SIZE(allocated, blockSize);
    QCOMPARE(QString::fromWCharArray(text, int(SysStringLen(text))), value);
    SysFreeString(text);
}

void TestMyWindows::lengthLimits()
{
    // Lengths at the top of the 32-bit range must give a null handle rather than a block;
    // 0x3FFFFFFD wide characters alone already take 0xFFFFFFF4 bytes before the length and the
    // terminator are added. The null-source rows show that the refusal does not depend on a
    // source.
    QCOMPARE(SysAllocStringByteLen("x", 0xFFFFFFF3u), BSTR(nullptr));
    QCOMPARE(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), BSTR(nullptr));
    QCOMPARE(SysAllocStringLen(L"x", 0x3FFFFFFDu), BSTR(nullptr));
    QCOMPARE(SysAllocStringLen(nullptr, 0xFFFFFFFFu), BSTR(nullptr));
}

void TestMyWindows::nullHandles()
{
    // A null source gives a null handle, and both length queries and the free accept a null
    // handle; GetLastError must still read 0 afterwards.
    QCOMPARE(SysAllocString(nullptr), BSTR(nullptr));
    QCOMPARE(SysStringByteLen(nullptr), 0u);
    QCOMPARE(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    QCOMPARE(GetLastError(), 0u);
}

void TestMyWindows::variantCopyIsIndependent()
{
    // The destination already holds a string, which the copy must release before it takes a fresh
    // copy; clearing the source afterwards proves the two do not share a buffer.
    PROPVARIANT source{};
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(L"dir/file.txt");
    PROPVARIANT destination{};
    destination.vt = VT_BSTR;
    destination.bstrVal = SysAllocString(L"old value, freed by the copy");

    QCOMPARE(VariantCopy(&destination, &source), S_OK);
    QCOMPARE(destination.vt, VARTYPE(VT_BSTR));
    QVERIFY(destination.bstrVal != source.bstrVal);
    QCOMPARE(VariantClear(&source), S_OK);
    QCOMPARE(source.vt, VARTYPE(VT_EMPTY));
    QCOMPARE(QString::fromWCharArray(destination.bstrVal), QStringLiteral("dir/file.txt"));
    QCOMPARE(SysStringLen(destination.bstrVal), 12u);
    VariantClear(&destination);
}

void TestMyWindows::variantCopyOfPlainValues()
{
    // Every byte, padding included, starts as 0xAB, so the byte comparison fails unless copying a
    // plain value reproduces the whole structure.
    PROPVARIANT source;
    std::memset(&source, 0xAB, sizeof(source));
    source.vt = VT_FILETIME;
    source.filetime = FILETIME{0x12345678u, 0x01D9ABCDu};
    PROPVARIANT destination{};
    QCOMPARE(VariantCopy(&destination, &source), S_OK);
    QCOMPARE(std::memcmp(&destination, &source, sizeof(PROPVARIANT)), 0);
}

void TestMyWindows::variantCopyOntoItself()
{
    // Copying a value onto itself must leave its string readable, so the copy cannot release the
    // destination's string before reading the source's when the two are the same.
    PROPVARIANT value{};
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(L"same");
    QCOMPARE(VariantCopy(&value, &value), S_OK);
    QCOMPARE(QString::fromWCharArray(value.bstrVal), QStringLiteral("same"));
    VariantClear(&value);
}

void TestMyWindows::compareFileTime_data()
{
    QTest::addColumn<quint32>("aLow");
    QTest::addColumn<quint32>("aHigh");
    QTest::addColumn<quint32>("bLow");
    QTest::addColumn<quint32>("bHigh");
    QTest::addColumn<int>("expected");
    // The rows check that the high half decides first and that both halves compare unsigned:
    // 0x80000000 read as a signed 32-bit low half would be negative, yet it must rank above 1.
    QTest::newRow("low half full against next high") << 0xFFFFFFFFu << 0u << 0u << 1u << -1;
    QTest::newRow("later high half wins over low") << 0u << 2u << 0xFFFFFFFFu << 1u << 1;
    QTest::newRow("equal") << 7u << 9u << 7u << 9u << 0;
    QTest::newRow("low halves unsigned") << 0x80000000u << 5u << 1u << 5u << 1;
    QTest::newRow("high halves unsigned") << 0u << 1u << 0u << 0x80000000u << -1;
}

void TestMyWindows::compareFileTime()
{
    QFETCH(quint32, aLow);
    QFETCH(quint32, aHigh);
    QFETCH(quint32, bLow);
    QFETCH(quint32, bHigh);
    QFETCH(int, expected);
    const FILETIME a{aLow, aHigh};
    const FILETIME b{bLow, bHigh};
    QCOMPARE(int(CompareFileTime(&a, &b)), expected);
    // Swapping the operands must negate the result, and both are compared as exact -1, 0 or 1
    // rather than by sign alone.
    QCOMPARE(int(CompareFileTime(&b, &a)), -expected);
}

QTEST_GUILESS_MAIN(TestMyWindows)
#include "tst_mywindows.moc"
