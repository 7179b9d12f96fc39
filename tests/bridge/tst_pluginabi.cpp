// Proof that the declared object layout matches the installed codec plug-in: archives made by
// the reference tools are listed and extracted through the plug-in with small test streams and
// callbacks, archives written through the plug-in are read back by the tools, and the handler's
// tables hold the expected operation in every slot the program calls.

#include "archive/MyWindows.h"
#include "archive/zipapi.h"
#include "core/formats.h"

#include "testhelpers.h"
#include "writerproperties.h"

#include <QtTest>

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Linear search of the accepted identifiers; an empty list accepts nothing.
bool sameIid(REFIID iid, std::initializer_list<GUID> accepted)
{
    for (const GUID &candidate : accepted) {
        if (iid == candidate)
            return true;
    }
    return false;
}

// The reference counting of the test's objects, which are deleted by their last Release.
template <class Derived, class... Interfaces>
class TestObject : public Interfaces..., public CMyUnknownImp
{
public:
    // The count is shared by all of the object's interfaces, and the last Release deletes through
    // the derived type so that its members' destructors run.
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override
    {
        const ULONG count = dropReference();
        if (count == 0)
            delete static_cast<Derived *>(this);
        return count;
    }

protected:
    // Hands out one of the object's interfaces with a new reference, or none.
    HRESULT answer(void *interface, void **out)
    {
        *out = interface;
        // *out is written before the check, so a refused interface leaves the caller a null
        // pointer; a granted one adds a reference to the whole object.
        if (!interface)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
};

// Reads a file for the plug-in.
class FileInStream final : public TestObject<FileInStream, IInStream>
{
public:
    explicit FileInStream(const QString &path) : m_file(path) { m_file.open(QIODevice::ReadOnly); }

    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        const bool known = sameIid(iid, {IID_IUnknown, IID_ISequentialInStream, IID_IInStream});
        return answer(known ? static_cast<IInStream *>(this) : nullptr, out);
    }
    // A read at end of file returns S_OK with 0 processed bytes, which ends the stream; only a
    // read error maps to E_FAIL, and processed is then 0 as well.
    HRESULT Read(void *data, quint32 size, quint32 *processed) override
    {
        const qint64 count = m_file.read(static_cast<char *>(data), size);
        if (processed)
            *processed = count > 0 ? quint32(count) : 0;
        return count < 0 ? E_FAIL : S_OK;
    }
    // Offsets count from the start, the current position or the end; an origin past SO_End is
    // refused before any move, as is a negative target, so seeking -4 from the end of a 100-byte
    // file lands on 96 while -101 fails.
    HRESULT Seek(qint64 offset, quint32 origin, quint64 *newPosition) override
    {
        const qint64 base = origin == SO_Begin ? 0 : origin == SO_Current ? m_file.pos() : m_file.size();
        if (origin > SO_End)
            return STG_E_INVALIDFUNCTION;
        if (base + offset < 0 || !m_file.seek(base + offset))
            return E_FAIL;
        if (newPosition)
            *newPosition = quint64(m_file.pos());
        return S_OK;
    }

private:
    QFile m_file;
};

// Collects what the plug-in writes, in memory or into a file.
class CollectingOutStream final : public TestObject<CollectingOutStream, IOutStream>
{
public:
    // An empty path keeps the output in a memory buffer readable through data(); otherwise the
    // file is created or truncated and written directly.
    explicit CollectingOutStream(const QString &path = QString())
    {
        if (!path.isEmpty()) {
            m_file.setFileName(path);
            m_file.open(QIODevice::ReadWrite | QIODevice::Truncate);
        } else {
            m_buffer.open(QIODevice::ReadWrite);
        }
    }
    // Returns the buffer's contents, which stay empty when the stream writes to a file.
    QByteArray data() const { return m_buffer.data(); }

    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        const bool known = sameIid(iid, {IID_IUnknown, IID_ISequentialOutStream, IID_IOutStream});
        return answer(known ? static_cast<IOutStream *>(this) : nullptr, out);
    }
    // A short write is reported as E_FAIL even though processed holds the bytes actually written.
    HRESULT Write(const void *data, quint32 size, quint32 *processed) override
    {
        const qint64 count = device()->write(static_cast<const char *>(data), size);
        if (processed)
            *processed = count > 0 ? quint32(count) : 0;
        return count == qint64(size) ? S_OK : E_FAIL;
    }
    HRESULT Seek(qint64 offset, quint32 origin, quint64 *newPosition) override
    {
        const qint64 base = origin == SO_Begin ? 0 : origin == SO_Current ? device()->pos() : device()->size();
        if (origin > SO_End)
            return STG_E_INVALIDFUNCTION;
        if (base + offset < 0 || !device()->seek(base + offset))
            return E_FAIL;
        if (newPosition)
            *newPosition = quint64(device()->pos());
        return S_OK;
    }
    // Only a file is resized; in memory the request is accepted and the buffer is left as it is.
    HRESULT SetSize(quint64 size) override
    {
        return m_file.isOpen() && !m_file.resize(qint64(size)) ? E_FAIL : S_OK;
    }

private:
    // The file wins whenever it is open, so every stream operation goes to exactly one device.
    QIODevice *device() { return m_file.isOpen() ? static_cast<QIODevice *>(&m_file) : &m_buffer; }
    QFile m_file;
    QBuffer m_buffer;
};

// Three interfaces on one object with one count, as the program's callbacks are built.
class CollectingExtractCallback final
    : public TestObject<CollectingExtractCallback, IArchiveExtractCallback, ICompressProgressInfo,
                        ICryptoGetTextPassword>
{
public:
    // One output stream for each item index the plug-in asked to extract; the map's reference
    // keeps each stream's data readable after the plug-in releases its own.
    QMap<quint32, CMyComPtr<CollectingOutStream>> streams;
    // Operation results in the order the plug-in reports them.
    QList<qint32> results;
    quint64 total = 0;
    quint64 lastCompleted = 0;

    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        if (sameIid(iid, {IID_IUnknown, IID_IArchiveExtractCallback}))
            return answer(static_cast<IArchiveExtractCallback *>(this), out);
        if (iid == IID_ICompressProgressInfo)
            return answer(static_cast<ICompressProgressInfo *>(this), out);
        if (iid == IID_ICryptoGetTextPassword)
            return answer(static_cast<ICryptoGetTextPassword *>(this), out);
        return answer(nullptr, out);
    }
    HRESULT SetTotal(quint64 value) override
    {
        total = value;
        return S_OK;
    }
    HRESULT SetCompleted(const quint64 *value) override
    {
        if (value)
            lastCompleted = *value;
        return S_OK;
    }
    HRESULT SetRatioInfo(const quint64 *, const quint64 *) override { return S_OK; }
    // Answers any password request with a newly allocated empty string, which is not freed here.
    HRESULT CryptoGetTextPassword(BSTR *password) override
    {
        *password = SysAllocString(L"");
        return S_OK;
    }
    // Only real extraction gets a stream; for any other mode the null out leaves the data with
    // nowhere to go. The extra AddRef is the reference handed to the plug-in, separate from the
    // one the map keeps.
    HRESULT GetStream(quint32 index, ISequentialOutStream **out, qint32 askExtractMode) override
    {
        *out = nullptr;
        if (askExtractMode != kAskExtract)
            return S_OK;
        auto *stream = new CollectingOutStream;
        streams.insert(index, CMyComPtr<CollectingOutStream>(stream));
        stream->AddRef();
        *out = stream;
        return S_OK;
    }
    HRESULT PrepareOperation(qint32) override { return S_OK; }
    HRESULT SetOperationResult(qint32 result) override
    {
        results.append(result);
        return S_OK;
    }
};

// archivePath is the name stored in the archive, diskPath is where its contents are read from.
struct SourceFile
{
    QString archivePath;
    QString diskPath;
};

// Hands files from disk to the plug-in's writer.
class FileUpdateCallback final
    : public TestObject<FileUpdateCallback, IArchiveUpdateCallback2, ICompressProgressInfo, ICryptoGetTextPassword2>
{
public:
    FileUpdateCallback(const QList<SourceFile> &files, const QString &password)
        : m_files(files), m_password(password)
    {
    }

    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        if (sameIid(iid, {IID_IUnknown, IID_IArchiveUpdateCallback, IID_IArchiveUpdateCallback2}))
            return answer(static_cast<IArchiveUpdateCallback2 *>(this), out);
        if (iid == IID_ICompressProgressInfo)
            return answer(static_cast<ICompressProgressInfo *>(this), out);
        if (iid == IID_ICryptoGetTextPassword2)
            return answer(static_cast<ICryptoGetTextPassword2 *>(this), out);
        return answer(nullptr, out);
    }
    HRESULT SetTotal(quint64) override { return S_OK; }
    HRESULT SetCompleted(const quint64 *) override { return S_OK; }
    HRESULT SetRatioInfo(const quint64 *, const quint64 *) override { return S_OK; }
    // passwordIsDefined is 0 for an empty password, but a string is still allocated in both cases
    // and left to the caller.
    HRESULT CryptoGetTextPassword2(qint32 *passwordIsDefined, BSTR *password) override
    {
        *passwordIsDefined = m_password.isEmpty() ? 0 : 1;
        *password = SysAllocString(m_password.toStdWString().c_str());
        return S_OK;
    }
    // Every item counts as new data with new properties; 0xFFFFFFFF as the archive index means it
    // comes from no existing archive.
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
    // The value is zeroed first, so unknown properties come back as VT_EMPTY with nothing to free;
    // index selects from m_files directly and must stay below the number of sources passed to
    // UpdateItems.
    HRESULT GetProperty(quint32 index, PROPID propId, PROPVARIANT *value) override
    {
        const QFileInfo info(m_files.at(int(index)).diskPath);
        std::memset(value, 0, sizeof(PROPVARIANT));
        switch (propId) {
        case kpidPath:
            value->vt = VT_BSTR;
            value->bstrVal = SysAllocString(m_files.at(int(index)).archivePath.toStdWString().c_str());
            break;
        case kpidIsDir:
        case kpidIsAnti:
            value->vt = VT_BOOL;
            value->boolVal = VARIANT_FALSE;
            break;
        case kpidSize:
            value->vt = VT_UI8;
            value->uhVal = quint64(info.size());
            break;
        case kpidAttrib:
            value->vt = VT_UI4;
            value->ulVal = 0;
            break;
        case kpidMTime: {
            // Unix seconds become FILETIME ticks: add the 11644473600 seconds between 1601 and
            // 1970, then multiply by 10^7 ticks of 100 ns per second, so second 0 becomes
            // 116444736000000000 ticks, which is then split into its low and high 32 bits.
            const quint64 ticks = quint64(info.lastModified().toSecsSinceEpoch() + 11644473600LL) * 10000000ULL;
            value->vt = VT_FILETIME;
            value->filetime = FILETIME{quint32(ticks), quint32(ticks >> 32)};
            break;
        }
        default:
            break;
        }
        return S_OK;
    }
    // Each call opens a new stream with one reference, which passes to the plug-in.
    HRESULT GetStream(quint32 index, ISequentialInStream **stream) override
    {
        auto *file = new FileInStream(m_files.at(int(index)).diskPath);
        file->AddRef();
        *stream = file;
        return S_OK;
    }
    HRESULT SetOperationResult(qint32) override { return S_OK; }
    // S_FALSE from both volume calls, with a null stream, so the writer is offered no volume size
    // and no further volume.
    HRESULT GetVolumeSize(quint32, quint64 *) override { return S_FALSE; }
    HRESULT GetVolumeStream(quint32, ISequentialOutStream **stream) override
    {
        *stream = nullptr;
        return S_FALSE;
    }

private:
    QList<SourceFile> m_files;
    QString m_password;
};

// Answers the plug-in while it opens: the archive's name, further volumes and the password.
class VolumeOpenCallback final
    : public TestObject<VolumeOpenCallback, IArchiveOpenCallback, IArchiveOpenVolumeCallback, ICryptoGetTextPassword>
{
public:
    VolumeOpenCallback(const QString &firstVolume, const QString &password)
        : m_firstVolume(firstVolume), m_password(password)
    {
    }
    // Every name the plug-in asked for, in order, including names with no file behind them.
    QStringList volumesAsked;
    int passwordRequests = 0;

    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        if (sameIid(iid, {IID_IUnknown, IID_IArchiveOpenCallback}))
            return answer(static_cast<IArchiveOpenCallback *>(this), out);
        if (iid == IID_IArchiveOpenVolumeCallback)
            return answer(static_cast<IArchiveOpenVolumeCallback *>(this), out);
        if (iid == IID_ICryptoGetTextPassword)
            return answer(static_cast<ICryptoGetTextPassword *>(this), out);
        return answer(nullptr, out);
    }
    HRESULT SetTotal(const quint64 *, const quint64 *) override { return S_OK; }
    HRESULT SetCompleted(const quint64 *, const quint64 *) override { return S_OK; }
    // Every property is answered with the first volume's bare file name, without its directory.
    HRESULT GetProperty(PROPID, PROPVARIANT *value) override
    {
        std::memset(value, 0, sizeof(PROPVARIANT));
        value->vt = VT_BSTR;
        value->bstrVal = SysAllocString(QFileInfo(m_firstVolume).fileName().toStdWString().c_str());
        return S_OK;
    }
    // The name is recorded before the existence check and resolved against the first volume's
    // directory; a missing file gives S_FALSE and a null stream, which ends the volume sequence
    // the test compares.
    HRESULT GetStream(const wchar_t *name, IInStream **stream) override
    {
        *stream = nullptr;
        const QString fileName = QString::fromWCharArray(name);
        volumesAsked.append(fileName);
        const QString path = QFileInfo(m_firstVolume).dir().filePath(fileName);
        if (!QFileInfo::exists(path))
            return S_FALSE;
        *stream = new FileInStream(path);
        (*stream)->AddRef();
        return S_OK;
    }
    // The plug-in frees the string it receives.
    HRESULT CryptoGetTextPassword(BSTR *password) override
    {
        // Counted so the test can tell whether opening asked for a password at all; E_OUTOFMEMORY
        // is returned only when the allocation yields no string.
        ++passwordRequests;
        *password = SysAllocString(m_password.toStdWString().c_str());
        return *password ? S_OK : E_OUTOFMEMORY;
    }

private:
    QString m_firstVolume;
    QString m_password;
};

// Returns an empty string when the property cannot be read or is not a string; the stored length
// is used rather than the first zero, and the variant is cleared so its string is freed.
QString readString(IInArchive *archive, quint32 index, PROPID propId)
{
    PROPVARIANT value{};
    if (archive->GetProperty(index, propId, &value) != S_OK || value.vt != VT_BSTR)
        return QString();
    const QString text = QString::fromWCharArray(value.bstrVal, int(SysStringLen(value.bstrVal)));
    VariantClear(&value);
    return text;
}

// Slot index of a virtual member function (Itanium C++ ABI: the pointer holds 1 + byte offset).
template <class Method>
int slotOf(Method method)
{
    // Itanium layout of a member function pointer: the first word holds the function address, or
    // for a virtual function 1 plus the slot's byte offset in the table; the second word adjusts
    // this and is ignored here.
    struct Representation
    {
        quintptr pointer;
        qptrdiff adjustment;
    };
    static_assert(sizeof(Method) == sizeof(Representation), "member function pointer layout");
    Representation representation;
    std::memcpy(&representation, &method, sizeof(representation));
    // An even first word is a plain function address, not a slot, so -1 is returned; on a 64-bit
    // build a stored 25 gives (25 - 1) / 8 = slot 3.
    if ((representation.pointer & 1) == 0)
        return -1;
    return int((representation.pointer - 1) / sizeof(void *));
}

// The demangled name of the function in a slot of an object's table of operations.
QString slotFunctionName(void *object, int slot)
{
    // The object's first word points to its table of operations; dladdr maps the entry in the slot
    // to the symbol containing that address.
    void **table = *static_cast<void ***>(object);
    Dl_info info{};
    if (!dladdr(table[slot], &info) || !info.dli_sname)
        return QString();
    int status = 0;
    // The demangler's buffer comes from malloc, hence free as the deleter; if demangling fails the
    // raw symbol name is returned, and if no symbol is found an empty string.
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status),
                                                 std::free);
    return status == 0 ? QString::fromLatin1(name.get()) : QString::fromLatin1(info.dli_sname);
}

const QString kPlugin = QStringLiteral("/usr/lib/p7zip/7z.so");

} // namespace

// Lets GUID serve as a QTest data column.
Q_DECLARE_METATYPE(GUID)

class TestPluginAbi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void handlerForEveryFormat_data();
    void handlerForEveryFormat();
    void handlerSlots_data();
    void handlerSlots();
    void toolArchiveThroughPlugin_data();
    void toolArchiveThroughPlugin();
    void pluginArchiveThroughTool_data();
    void pluginArchiveThroughTool();
    void openCallbackAnswers_data();
    void openCallbackAnswers();

private:
    QTemporaryDir m_dir;
    // Relative path under m_sources mapped to the exact contents written there, the reference for
    // every size and content check.
    QMap<QString, QByteArray> m_files;
    QString m_sources;
};

void TestPluginAbi::initTestCase()
{
    // Without the plug-in file the whole class is skipped rather than failed.
    if (!QFileInfo::exists(kPlugin))
        QSKIP("the codec plug-in is not installed");
    QVERIFY(m_dir.isValid());
    m_sources = m_dir.filePath(QStringLiteral("src"));
    QByteArray binary;
    // 200000 bytes of a fixed pattern, identical on every run, so listed sizes and extracted bytes
    // can be compared exactly.
    for (int i = 0; i < 200000; ++i)
        binary.append(char((i * 7919) ^ (i >> 5)));
    // Two nested directories, a repeated text, a short text, the binary data and an empty file,
    // keyed by path relative to m_sources.
    m_files = {{QStringLiteral("a.txt"), QByteArray("hello from the first file\n").repeated(50)},
               {QStringLiteral("dir/b.txt"), QByteArray("second")},
               {QStringLiteral("dir/sub/c.bin"), binary},
               {QStringLiteral("dir/sub/empty"), QByteArray()}};
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        const QString path = m_sources + QLatin1Char('/') + it.key();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(it.value()), qint64(it.value().size()));
    }
    // A failed QVERIFY in initTestCase ends the run before any test function.
    QVERIFY(InitGetProc());
}

void TestPluginAbi::handlerForEveryFormat_data()
{
    QTest::addColumn<GUID>("classId");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("writable");
    for (const ZipFormatInfo &row : SupportedFormats) {
        // Formats 11 and 12 must open for reading but refuse a writer; every other table row must
        // give both.
        const bool readOnly = row.format == 11 || row.format == 12;
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(row.format).arg(row.extension)))
            << row.clsid << true << !readOnly;
    }
    // A class id built from 0x7F must yield neither interface.
    QTest::newRow("unknown handler") << pluginHandlerClassId(0x7F) << false << false;
}

void TestPluginAbi::handlerForEveryFormat()
{
    QFETCH(GUID, classId);
    QFETCH(bool, readable);
    QFETCH(bool, writable);
    CMyComPtr<IInArchive> reader;
    // GetIInArchive and GetIOutArchive return 0 on success and 1 on refusal, and the pointer must
    // agree with that result.
    QCOMPARE(GetIInArchive(classId, reader), readable ? 0 : 1);
    QCOMPARE(bool(reader), readable);
    CMyComPtr<IOutArchive> writer;
    QCOMPARE(GetIOutArchive(classId, writer), writable ? 0 : 1);
    QCOMPARE(bool(writer), writable);
    if (reader) {
        CMyComPtr<IOutArchive> asked;
        // The reader's own QueryInterface must agree with whether a writer could be made for the
        // same class id.
        QCOMPARE(reader.QueryInterface(IID_IOutArchive, &asked) == S_OK, writable);
    }
}

void TestPluginAbi::handlerSlots_data()
{
    QTest::addColumn<bool>("outArchive");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("method");
    QTest::newRow("QueryInterface") << false << slotOf(&IInArchive::QueryInterface) << "QueryInterface";
    QTest::newRow("AddRef") << false << slotOf(&IInArchive::AddRef) << "AddRef";
    QTest::newRow("Release") << false << slotOf(&IInArchive::Release) << "Release";
    QTest::newRow("Open") << false << slotOf(&IInArchive::Open) << "Open";
    QTest::newRow("Close") << false << slotOf(&IInArchive::Close) << "Close";
    QTest::newRow("GetNumberOfItems") << false << slotOf(&IInArchive::GetNumberOfItems) << "GetNumberOfItems";
    QTest::newRow("GetProperty") << false << slotOf(&IInArchive::GetProperty) << "GetProperty";
    QTest::newRow("Extract") << false << slotOf(&IInArchive::Extract) << "Extract";
    QTest::newRow("GetArchiveProperty") << false << slotOf(&IInArchive::GetArchiveProperty) << "GetArchiveProperty";
    QTest::newRow("GetNumberOfProperties")
        << false << slotOf(&IInArchive::GetNumberOfProperties) << "GetNumberOfProperties";
    QTest::newRow("GetPropertyInfo") << false << slotOf(&IInArchive::GetPropertyInfo) << "GetPropertyInfo";
    QTest::newRow("GetNumberOfArchiveProperties")
        << false << slotOf(&IInArchive::GetNumberOfArchiveProperties) << "GetNumberOfArchiveProperties";
    QTest::newRow("GetArchivePropertyInfo")
        << false << slotOf(&IInArchive::GetArchivePropertyInfo) << "GetArchivePropertyInfo";
    QTest::newRow("UpdateItems") << true << slotOf(&IOutArchive::UpdateItems) << "UpdateItems";
    QTest::newRow("GetFileTimeType") << true << slotOf(&IOutArchive::GetFileTimeType) << "GetFileTimeType";
    // SetProperties lives in another interface's table, so -1 marks it to be looked up through
    // ISetProperties in the test.
    QTest::newRow("SetProperties") << true << -1 << "SetProperties";
}

// Reads the names of the functions in the plug-in's own tables, slot by slot.
void TestPluginAbi::handlerSlots()
{
    QFETCH(bool, outArchive);
    QFETCH(int, slot);
    QFETCH(QString, method);
    CMyComPtr<IInArchive> reader;
    QCOMPARE(GetIInArchive(pluginHandlerClassId(0x07), reader), 0);
    // An interface pointer is an address whose first word points at that interface's table, so
    // object changes with each interface asked for.
    void *object = reader;
    CMyComPtr<IOutArchive> writer;
    CMyComPtr<ISetProperties> properties;
    if (outArchive) {
        QCOMPARE(reader.QueryInterface(IID_IOutArchive, &writer), S_OK);
        object = writer;
        if (slot < 0) {
            QCOMPARE(writer.QueryInterface(IID_ISetProperties, &properties), S_OK);
            object = properties;
            slot = slotOf(&ISetProperties::SetProperties);
        }
    }
    QVERIFY(slot >= 0);
    // Passes only if the function the plug-in placed in the slot is a member with the expected
    // name, e.g. a demangled name containing "::Open(" for the Open row.
    const QString name = slotFunctionName(object, slot);
    QVERIFY2(name.contains(QStringLiteral("::%1(").arg(method)), qPrintable(name));
}

void TestPluginAbi::toolArchiveThroughPlugin_data()
{
    QTest::addColumn<quint8>("formatByte");
    QTest::addColumn<QString>("archiveName");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    const QStringList inputs = {QStringLiteral("a.txt"), QStringLiteral("dir")};
    // The archive is named relative to the source directory as ../, so it lands where archivePath
    // points; only a.txt and dir are named, and dir brings in the nested files.
    QTest::newRow("7z") << quint8(0x07) << "t.7z" << "7z" << (QStringList{"a", "-bd", "../t.7z"} + inputs);
    QTest::newRow("zip") << quint8(0x01) << "t.zip" << "zip" << (QStringList{"-qr", "../t.zip"} + inputs);
    QTest::newRow("tar") << quint8(0xEE) << "t.tar" << "tar" << (QStringList{"cf", "../t.tar"} + inputs);
}

void TestPluginAbi::toolArchiveThroughPlugin()
{
    QFETCH(quint8, formatByte);
    QFETCH(QString, archiveName);
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    const QString archivePath = m_dir.filePath(archiveName);
    const auto made = testhelpers::runTool(tool, arguments, m_sources);
    QVERIFY2(made.finished && made.exitCode == 0, made.err.constData());

    CMyComPtr<IInArchive> archive;
    QCOMPARE(GetIInArchive(pluginHandlerClassId(formatByte), archive), 0);
    CMyComPtr<IInStream> stream(new FileInStream(archivePath));
    const quint64 maxCheckStart = 8388608;
    QCOMPARE(archive->Open(stream, &maxCheckStart, nullptr), S_OK);

    quint32 count = 0;
    QCOMPARE(archive->GetNumberOfItems(&count), S_OK);
    const QStringList expectedDirs = {QStringLiteral("dir"), QStringLiteral("dir/sub")};
    // 4 files plus the directories dir and dir/sub give 6 items.
    QCOMPARE(int(count), m_files.size() + expectedDirs.size());

    QMap<QString, quint32> fileIndexes;
    QStringList dirs;
    for (quint32 i = 0; i < count; ++i) {
        const QString path = readString(archive, i, kpidPath);
        PROPVARIANT isDir{};
        QCOMPARE(archive->GetProperty(i, kpidIsDir, &isDir), S_OK);
        QCOMPARE(isDir.vt, VARTYPE(VT_BOOL));
        // Directories are only collected by name; every other item must be one of the source files
        // with the same size and modification time.
        if (isDir.boolVal == VARIANT_TRUE) {
            dirs.append(path);
            continue;
        }
        QVERIFY2(m_files.contains(path), qPrintable(path));
        fileIndexes.insert(path, i);
        PROPVARIANT size{};
        QCOMPARE(archive->GetProperty(i, kpidSize, &size), S_OK);
        QCOMPARE(size.vt, VARTYPE(VT_UI8));
        QCOMPARE(size.uhVal, quint64(m_files.value(path).size()));
        PROPVARIANT modified{};
        QCOMPARE(archive->GetProperty(i, kpidMTime, &modified), S_OK);
        QCOMPARE(modified.vt, VARTYPE(VT_FILETIME));
        // The writer's conversion in reverse: ticks / 10^7 gives seconds since 1601, minus
        // 11644473600 gives Unix seconds; the 2-second slack covers formats whose stored times are
        // rounded to 2 seconds.
        const qint64 seconds = qint64((quint64(modified.filetime.dwHighDateTime) << 32
                                       | modified.filetime.dwLowDateTime) / 10000000ULL) - 11644473600LL;
        const qint64 onDisk = QFileInfo(m_sources + QLatin1Char('/') + path).lastModified().toSecsSinceEpoch();
        QVERIFY(qAbs(seconds - onDisk) <= 2);
    }
    dirs.sort();
    QCOMPARE(dirs, expectedDirs);
    QCOMPARE(fileIndexes.keys(), m_files.keys());

    auto *callback = new CollectingExtractCallback;
    CMyComPtr<IArchiveExtractCallback> callbackRef(callback);
    // A null index list with count 0xFFFFFFFF selects every item, so results must hold one entry
    // per item.
    QCOMPARE(archive->Extract(nullptr, 0xFFFFFFFFu, 0, callback), S_OK);
    // One kOpResOK per item, directories included.
    QCOMPARE(callback->results, QList<qint32>(QVector<qint32>(int(count), kOpResOK).toList()));
    for (auto it = fileIndexes.cbegin(); it != fileIndexes.cend(); ++it) {
        QVERIFY(callback->streams.contains(it.value()));
        QCOMPARE(callback->streams.value(it.value())->data(), m_files.value(it.key()));
    }
    QVERIFY(callback->total > 0);
    QCOMPARE(archive->Close(), S_OK);
    // After Close, AddRef must return 2, meaning the plug-in no longer holds any reference and
    // only callbackRef does; Release brings the count back to 1.
    QCOMPARE(callbackRef->AddRef(), 2u);
    QCOMPARE(callbackRef->Release(), 1u);
}

void TestPluginAbi::pluginArchiveThroughTool_data()
{
    QTest::addColumn<quint8>("formatByte");
    QTest::addColumn<QString>("archiveName");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("password");
    QTest::newRow("7z") << quint8(0x07) << "w.7z" << "7z" << QStringList{"x", "-bd", "-y", "../w.7z"} << QString();
    QTest::newRow("zip") << quint8(0x01) << "w.zip" << "unzip" << QStringList{"-q", "../w.zip"} << QString();
    QTest::newRow("tar") << quint8(0xEE) << "w.tar" << "tar" << QStringList{"xf", "../w.tar"} << QString();
    // The passwords contain a space and, in the 7z row, non-ASCII letters, so the wide-string
    // conversion in CryptoGetTextPassword2 is exercised.
    QTest::newRow("7z encrypted") << quint8(0x07) << "e.7z" << "7z"
                                  << QStringList{"x", "-bd", "-y", "-pПароль 1", "../e.7z"} << "Пароль 1";
    QTest::newRow("zip encrypted") << quint8(0x01) << "e.zip" << "unzip"
                                   << QStringList{"-q", "-P", "pass word", "../e.zip"} << "pass word";
}

void TestPluginAbi::pluginArchiveThroughTool()
{
    QFETCH(quint8, formatByte);
    QFETCH(QString, archiveName);
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(QString, password);
    QList<SourceFile> sources;
    // Each file is stored under stored/ so the tools unpack into a subdirectory; mid(7) below
    // strips those 7 characters to find the expected contents.
    for (const QString &path : m_files.keys())
        sources.append({QStringLiteral("stored/") + path, m_sources + QLatin1Char('/') + path});

    CMyComPtr<IOutArchive> writer;
    QCOMPARE(GetIOutArchive(pluginHandlerClassId(formatByte), writer), 0);
    CMyComPtr<ISetProperties> properties;
    QCOMPARE(writer.QueryInterface(IID_ISetProperties, &properties), S_OK);
    // Only the 7z writer gets explicit properties, through the program's own helper, before
    // UpdateItems.
    if (formatByte == 0x07)
        QCOMPARE(setWriterProperties(writer, 9, L"LZMA2", 2), S_OK);

    const QString archivePath = m_dir.filePath(archiveName);
    auto *callback = new FileUpdateCallback(sources, password);
    CMyComPtr<IArchiveUpdateCallback2> callbackRef(callback);
    CMyComPtr<IOutStream> output(new CollectingOutStream(archivePath));
    QCOMPARE(writer->UpdateItems(output, quint32(sources.size()), callback), S_OK);
    // Drops the test's reference to the output stream before any tool reads the archive, so the
    // file can be closed once no reference remains.
    output.Release();

    if (!password.isEmpty()) {
        // For the encrypted rows the tool's technical listing must report encrypted entries,
        // showing that the password reached the writer.
        const auto listing = testhelpers::runTool(QStringLiteral("7z"), {"l", "-slt", archivePath});
        QVERIFY(listing.out.contains("Encrypted = +"));
    }

    // Each row unpacks into its own directory, so rows never see each other's files.
    const QString unpacked = m_dir.filePath(QStringLiteral("out-") + archiveName);
    QVERIFY(QDir().mkpath(unpacked));
    const auto result = testhelpers::runTool(tool, arguments, unpacked);
    QVERIFY2(result.finished && result.exitCode == 0, result.err.constData());
    for (const SourceFile &source : sources) {
        QFile file(unpacked + QLatin1Char('/') + source.archivePath);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QCOMPARE(file.readAll(), m_files.value(source.archivePath.mid(7)));
    }
}

void TestPluginAbi::openCallbackAnswers_data()
{
    QTest::addColumn<quint8>("formatByte");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("openedFile");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("itemCount");
    QTest::addColumn<bool>("volumes");
    QTest::addColumn<bool>("asksPassword");
    const QStringList inputs = {QStringLiteral("a.txt"), QStringLiteral("dir")};
    // -mhe=on also encrypts the headers, so even listing needs the password; the 6 items are the 4
    // files and 2 directories.
    QTest::newRow("encrypted names")
        << quint8(0x07) << (QStringList{"a", "-bd", "-pSecret word", "-mhe=on", "../enc.7z"} + inputs)
        << "enc.7z" << "Secret word" << 6 << false << true;
    // Same settings with the wrong password: itemCount -1 means Open must fail, yet the password
    // must still have been asked for.
    QTest::newRow("wrong password")
        << quint8(0x07) << (QStringList{"a", "-bd", "-pSecret word", "-mhe=on", "../enc2.7z"} + inputs)
        << "enc2.7z" << "not it" << -1 << false << true;
    // -v1k splits the archive into 1 KiB volumes, and the first one is opened; the 0xEA handler
    // presents them as one item whose size is checked below against the sum of all volumes.
    QTest::newRow("volumes") << quint8(0xEA) << (QStringList{"a", "-bd", "-v1k", "../vol.7z"} + inputs)
                             << "vol.7z.001" << QString() << 1 << true << false;
}

// Proves the open callback's three interfaces: the plug-in asks for volumes by name,
// reads the archive name and takes (and frees) the password string.
void TestPluginAbi::openCallbackAnswers()
{
    QFETCH(quint8, formatByte);
    QFETCH(QStringList, arguments);
    QFETCH(QString, openedFile);
    QFETCH(QString, password);
    QFETCH(int, itemCount);
    QFETCH(bool, volumes);
    QFETCH(bool, asksPassword);
    const auto made = testhelpers::runTool(QStringLiteral("7z"), arguments, m_sources);
    QVERIFY2(made.finished && made.exitCode == 0, made.err.constData());

    const QString path = m_dir.filePath(openedFile);
    CMyComPtr<IInArchive> archive;
    QCOMPARE(GetIInArchive(pluginHandlerClassId(formatByte), archive), 0);
    auto *callback = new VolumeOpenCallback(path, password);
    CMyComPtr<IArchiveOpenCallback> callbackRef(callback);
    CMyComPtr<IInStream> stream(new FileInStream(path));
    const quint64 maxCheckStart = 8388608;
    const HRESULT opened = archive->Open(stream, &maxCheckStart, callback);
    // Both callback counters are checked before the outcome, so the wrong-password row still
    // proves the request was made.
    QCOMPARE(callback->passwordRequests > 0, asksPassword);
    QCOMPARE(!callback->volumesAsked.isEmpty(), volumes);
    if (itemCount < 0) {
        QVERIFY(opened != S_OK);
        return;
    }
    QCOMPARE(opened, S_OK);
    quint32 count = 0;
    QCOMPARE(archive->GetNumberOfItems(&count), S_OK);
    QCOMPARE(int(count), itemCount);
    if (volumes) {
        // The plug-in asks for vol.7z.002 and onwards until a volume is missing.
        const auto volumeName = [](int volume) {
            return QStringLiteral("vol.7z.%1").arg(volume, 3, 10, QLatin1Char('0'));
        };
        QStringList present;
        quint64 total = quint64(QFileInfo(path).size());
        // Volumes are numbered with three digits from 002 upwards and collected until the first
        // name with no file, with each file's size added to the first volume's.
        for (int volume = 2; QFileInfo::exists(m_dir.filePath(volumeName(volume))); ++volume) {
            present.append(volumeName(volume));
            total += quint64(QFileInfo(m_dir.filePath(present.last())).size());
        }
        // At least 002 and 003 must exist, three volumes in all, so the sequence of requests is
        // really exercised.
        QVERIFY(present.size() >= 2);
        // Only the leading names must match: requests past the existing volumes, such as the
        // missing name that ended the sequence, are allowed.
        QCOMPARE(callback->volumesAsked.mid(0, present.size()), present);
        PROPVARIANT size{};
        QCOMPARE(archive->GetProperty(0, kpidSize, &size), S_OK);
        QCOMPARE(size.vt, VARTYPE(VT_UI8));
        // The single item's size equals the summed sizes of all volumes.
        QCOMPARE(size.uhVal, total);
    }
    archive->Close();
}

QTEST_GUILESS_MAIN(TestPluginAbi)
#include "tst_pluginabi.moc"
