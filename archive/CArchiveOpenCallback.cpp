/*
 * Answers the plug-in's open of an archive: every volume property it asks for is the archive's
 * full path, each further volume it names is handed out as a stream, looked up beside the archive
 * when the name is bare, and password requests go on to the worker. The object counts its own
 * references and deletes itself when the last one is dropped. Of the volumes that cannot be
 * opened, only the first is reported to the worker; a successful password request is remembered
 * for passwordGiven.
 */
#include "archive/CArchiveOpenCallback.h"

#include "archive/MyWindows.h"
#include "archive/filearchive.h"
#include "archive/streams.h"

#include <QDir>
#include <QFileInfo>

HRESULT PropVarEm_Set_Str(PROPVARIANT *prop, const wchar_t *text)
{
    // The text is copied into a new BSTR; on failure vt is set to VT_ERROR so the variant never
    // claims a string it does not hold.
    prop->bstrVal = SysAllocString(text);
    if (prop->bstrVal) {
        prop->vt = VT_BSTR;
        return S_OK;
    }
    prop->vt = VT_ERROR;
    prop->scode = E_OUTOFMEMORY;
    return E_OUTOFMEMORY;
}

CArchiveOpenCallback::CArchiveOpenCallback(FileArchive *handler, const QString &archivePath)
    : m_handler(handler)
    , m_archivePath(archivePath)
{
}

HRESULT CArchiveOpenCallback::QueryInterface(REFIID iid, void **outObject)
{
    *outObject = nullptr;
    // Each accepted id is answered with this same object; any other id leaves outObject null.
    if (iid == IID_IUnknown || iid == IID_IArchiveOpenCallback)
        *outObject = static_cast<IArchiveOpenCallback *>(this);
    else if (iid == IID_IArchiveOpenVolumeCallback)
        *outObject = static_cast<IArchiveOpenVolumeCallback *>(this);
    else if (iid == IID_ICryptoGetTextPassword)
        *outObject = static_cast<ICryptoGetTextPassword *>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CArchiveOpenCallback::AddRef()
{
    return addReference();
}

ULONG CArchiveOpenCallback::Release()
{
    // count is a local, so it can still be returned after the object has deleted itself.
    const ULONG count = dropReference();
    if (count == 0)
        delete this;
    return count;
}

HRESULT CArchiveOpenCallback::SetTotal(const quint64 *, const quint64 *)
{
    return S_OK;
}

HRESULT CArchiveOpenCallback::SetCompleted(const quint64 *, const quint64 *)
{
    return S_OK;
}

HRESULT CArchiveOpenCallback::GetProperty(PROPID, PROPVARIANT *value)
{
    // The propID is not looked at: whatever the plug-in asks for, it gets the path.
    const std::wstring path = m_archivePath.toStdWString();
    return PropVarEm_Set_Str(value, path.c_str());
}

HRESULT CArchiveOpenCallback::GetStream(const wchar_t *name, IInStream **inStream)
{
    *inStream = nullptr;
    const QString asked = QString::fromWCharArray(name);
    // Volume names are built from the archive's full path; a bare name belongs beside it.
    const QString path = QFileInfo(asked).isAbsolute()
                             ? asked
                             : QFileInfo(m_archivePath).dir().filePath(asked);
    // The stream is only probed here; when it cannot be opened, CMyComPtr drops it on return.
    CMyComPtr<InStream> stream(new InStream(m_handler, path, false));
    if (!stream->canBeOpened()) {
        // The plug-in goes on asking for other names once a volume is missing, as many as a
        // damaged end record claims: the first one missing is what the user needs to know.
        if (!m_missingVolumeReported)
            reportError(LS_CannotOpenFile, {asked});
        m_missingVolumeReported = true;
        // S_FALSE with a null stream tells the plug-in that this volume is not there.
        return S_FALSE;
    }
    *inStream = stream.Detach();
    return S_OK;
}

HRESULT CArchiveOpenCallback::CryptoGetTextPassword(BSTR *password)
{
    const HRESULT result = m_handler->CryptoGetTextPassword(password);
    // A cancelled or failed request leaves the flag as it was.
    if (result == S_OK)
        m_passwordGiven = true;
    return result;
}

void CArchiveOpenCallback::reportError(LangStringID id, const QStringList &args)
{
    m_handler->ReportError(id, args);
}
