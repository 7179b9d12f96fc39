#pragma once
// The archive, callback and property interfaces of the codec plug-in, with their identifiers
// and the property numbers and result codes that the program reads or answers.
// Same layout rules as the streams (see IStream.h): no destructor slots.

#include "archive/IStream.h"

inline constexpr GUID IID_IProgress = pluginInterfaceId(0x00, 0x05);
inline constexpr GUID IID_ICompressProgressInfo = pluginInterfaceId(0x04, 0x04);
inline constexpr GUID IID_ICryptoGetTextPassword = pluginInterfaceId(0x05, 0x10);
inline constexpr GUID IID_ICryptoGetTextPassword2 = pluginInterfaceId(0x05, 0x11);
inline constexpr GUID IID_ISetProperties = pluginInterfaceId(0x06, 0x03);
inline constexpr GUID IID_IArchiveOpenCallback = pluginInterfaceId(0x06, 0x10);
inline constexpr GUID IID_IArchiveExtractCallback = pluginInterfaceId(0x06, 0x20);
inline constexpr GUID IID_IArchiveExtractCallbackMessage = pluginInterfaceId(0x06, 0x21);
inline constexpr GUID IID_IArchiveOpenVolumeCallback = pluginInterfaceId(0x06, 0x30);
inline constexpr GUID IID_IInArchiveGetStream = pluginInterfaceId(0x06, 0x40);
inline constexpr GUID IID_IArchiveOpenSetSubArchiveName = pluginInterfaceId(0x06, 0x50);
inline constexpr GUID IID_IInArchive = pluginInterfaceId(0x06, 0x60);
inline constexpr GUID IID_IArchiveUpdateCallback = pluginInterfaceId(0x06, 0x80);
inline constexpr GUID IID_IArchiveUpdateCallback2 = pluginInterfaceId(0x06, 0x82);
inline constexpr GUID IID_IOutArchive = pluginInterfaceId(0x06, 0xA0);

// {23170F69-40C1-278A-1000-000110xx0000}: the plug-in's archive handler for format byte xx.
constexpr GUID pluginHandlerClassId(uint8_t formatByte)
{
    return GUID{0x23170F69u, 0x40C1u, 0x278Au, {0x10, 0x00, 0x00, 0x01, 0x10, formatByte, 0x00, 0x00}};
}

// Item and archive property numbers.
enum E_PropId : PROPID
{
    kpidNoProperty = 0,
    kpidPath = 3,
    kpidName = 4,
    kpidIsDir = 6,
    kpidSize = 7,
    kpidPackSize = 8,
    kpidAttrib = 9,
    kpidCTime = 10,
    kpidATime = 11,
    kpidMTime = 12,
    kpidEncrypted = 15,
    kpidIsAnti = 21,
    // the Unix mode, where a format keeps it apart from the attributes (tar, zip)
    kpidPosixAttrib = 53,
    // the target of a symbolic link, where a format keeps it apart from the item's data (tar)
    kpidSymLink = 54,
    // archive properties after Open and Extract: what the handler found wrong, as a text and
    // as flags (E_ArchiveErrorFlag)
    kpidError = 55,
    kpidErrorFlags = 71,
    kpidWarningFlags = 72,
    kpidWarning = 73,
    // the earlier item whose file this item is another name of
    kpidHardLink = 90
};

// The bits of kpidErrorFlags and kpidWarningFlags.
enum E_ArchiveErrorFlag : quint32
{
    kArcFlagIsNotArc = 1u << 0,
    kArcFlagHeadersError = 1u << 1,
    kArcFlagEncryptedHeadersError = 1u << 2,
    kArcFlagUnavailableStart = 1u << 3,
    kArcFlagUnconfirmedStart = 1u << 4,
    kArcFlagUnexpectedEnd = 1u << 5,
    kArcFlagDataAfterEnd = 1u << 6,
    kArcFlagUnsupportedMethod = 1u << 7,
    kArcFlagUnsupportedFeature = 1u << 8,
    kArcFlagDataError = 1u << 9,
    kArcFlagCrcError = 1u << 10
};

// Attributes with this bit set carry a Unix mode in their high half (7z).
constexpr quint32 kUnixModeMarker = 0x8000;
// The attribute bit of an item that must not be written to (FILE_ATTRIBUTE_READONLY).
constexpr quint32 kReadOnlyAttribute = 0x1;

// What the plug-in wants from IArchiveExtractCallback::GetStream.
enum E_AskExtractMode : qint32
{
    kAskExtract = 0,
    kAskTest = 1,
    kAskSkip = 2
};

// The result of one extracted item, passed to IArchiveExtractCallback::SetOperationResult.
enum E_ExtractOperationResult : qint32
{
    kOpResOK = 0,
    kOpResUnsupportedMethod = 1,
    kOpResDataError = 2,
    kOpResCRCError = 3,
    kOpResUnavailable = 4,
    kOpResUnexpectedEnd = 5,
    kOpResDataAfterEnd = 6,
    kOpResIsNotArc = 7,
    kOpResHeadersError = 8,
    kOpResWrongPassword = 9
};

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

class IProgress : public IUnknown
{
public:
    virtual HRESULT SetTotal(quint64 total) = 0;
    virtual HRESULT SetCompleted(const quint64 *completeValue) = 0;
};

class ICompressProgressInfo : public IUnknown
{
public:
    virtual HRESULT SetRatioInfo(const quint64 *inSize, const quint64 *outSize) = 0;
};

class ICryptoGetTextPassword : public IUnknown
{
public:
    virtual HRESULT CryptoGetTextPassword(BSTR *password) = 0;
};

class ICryptoGetTextPassword2 : public IUnknown
{
public:
    virtual HRESULT CryptoGetTextPassword2(qint32 *passwordIsDefined, BSTR *password) = 0;
};

class ISetProperties : public IUnknown
{
public:
    virtual HRESULT SetProperties(const wchar_t *const *names, const PROPVARIANT *values,
                                  quint32 numProps) = 0;
};

class IArchiveOpenCallback : public IUnknown
{
public:
    virtual HRESULT SetTotal(const quint64 *files, const quint64 *bytes) = 0;
    virtual HRESULT SetCompleted(const quint64 *files, const quint64 *bytes) = 0;
};

class IArchiveExtractCallback : public IProgress
{
public:
    virtual HRESULT GetStream(quint32 index, ISequentialOutStream **outStream, qint32 askExtractMode) = 0;
    virtual HRESULT PrepareOperation(qint32 askExtractMode) = 0;
    virtual HRESULT SetOperationResult(qint32 opRes) = 0;
};

class IArchiveOpenVolumeCallback : public IUnknown
{
public:
    virtual HRESULT GetProperty(PROPID propID, PROPVARIANT *value) = 0;
    virtual HRESULT GetStream(const wchar_t *name, IInStream **inStream) = 0;
};

class IInArchiveGetStream : public IUnknown
{
public:
    virtual HRESULT GetStream(quint32 index, ISequentialInStream **stream) = 0;
};

class IInArchive : public IUnknown
{
public:
    virtual HRESULT Open(IInStream *stream, const quint64 *maxCheckStartPosition,
                         IArchiveOpenCallback *openCallback) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetNumberOfItems(quint32 *numItems) = 0;
    virtual HRESULT GetProperty(quint32 index, PROPID propID, PROPVARIANT *value) = 0;
    // indices null with numItems 0xFFFFFFFF means every item.
    virtual HRESULT Extract(const quint32 *indices, quint32 numItems, qint32 testMode,
                            IArchiveExtractCallback *extractCallback) = 0;
    virtual HRESULT GetArchiveProperty(PROPID propID, PROPVARIANT *value) = 0;
    virtual HRESULT GetNumberOfProperties(quint32 *numProps) = 0;
    virtual HRESULT GetPropertyInfo(quint32 index, BSTR *name, PROPID *propID, VARTYPE *varType) = 0;
    virtual HRESULT GetNumberOfArchiveProperties(quint32 *numProps) = 0;
    virtual HRESULT GetArchivePropertyInfo(quint32 index, BSTR *name, PROPID *propID,
                                           VARTYPE *varType) = 0;
};

class IArchiveUpdateCallback : public IProgress
{
public:
    virtual HRESULT GetUpdateItemInfo(quint32 index, qint32 *newData, qint32 *newProps,
                                      quint32 *indexInArchive) = 0;
    virtual HRESULT GetProperty(quint32 index, PROPID propID, PROPVARIANT *value) = 0;
    virtual HRESULT GetStream(quint32 index, ISequentialInStream **inStream) = 0;
    virtual HRESULT SetOperationResult(qint32 operationResult) = 0;
};

class IArchiveUpdateCallback2 : public IArchiveUpdateCallback
{
public:
    virtual HRESULT GetVolumeSize(quint32 index, quint64 *size) = 0;
    virtual HRESULT GetVolumeStream(quint32 index, ISequentialOutStream **volumeStream) = 0;
};

class IOutArchive : public IUnknown
{
public:
    virtual HRESULT UpdateItems(ISequentialOutStream *outStream, quint32 numItems,
                                IArchiveUpdateCallback *updateCallback) = 0;
    virtual HRESULT GetFileTimeType(quint32 *type) = 0;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

static_assert(isPluginInterface<IProgress> && isPluginInterface<ICompressProgressInfo>
                  && isPluginInterface<ICryptoGetTextPassword> && isPluginInterface<ICryptoGetTextPassword2>
                  && isPluginInterface<ISetProperties> && isPluginInterface<IArchiveOpenCallback>
                  && isPluginInterface<IArchiveExtractCallback> && isPluginInterface<IArchiveOpenVolumeCallback>
                  && isPluginInterface<IInArchiveGetStream> && isPluginInterface<IInArchive>
                  && isPluginInterface<IArchiveUpdateCallback> && isPluginInterface<IArchiveUpdateCallback2>
                  && isPluginInterface<IOutArchive>,
              "archive interfaces must keep the plug-in's table layout");
