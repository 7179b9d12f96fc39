/*
 * Runs one test extraction of a single item, with this object as the callback. Password requests
 * go to the worker, and the item's operation result is kept. probe() maps that result to Right,
 * Wrong, Refused or Failed.
 */
#include "archive/UpdatePasswordProbe.h"

#include "archive/filearchive.h"

UpdatePasswordProbe::Result UpdatePasswordProbe::probe(IInArchive *archive, quint32 index, FileArchive *worker)
{
    // The smart pointer holds a reference for the whole call, so the plug-in's own AddRef and
    // Release pairs cannot delete the callback early.
    CMyComPtr<UpdatePasswordProbe> callback(new UpdatePasswordProbe(worker));
    // The third argument 1 asks the plug-in to test the item rather than extract it.
    const HRESULT result = archive->Extract(&index, 1, 1, callback);
    // A refused prompt is checked before the call's result, because the plug-in also fails when no
    // password is given.
    if (worker->m_promptCancelled)
        return Result::Refused;
    if (result != S_OK)
        return Result::Failed;
    // m_result stays -1 when no item result arrives, which ends as Failed. Data and CRC errors
    // count as Wrong along with an explicit wrong-password result.
    switch (callback->m_result) {
    case kOpResOK:
        return Result::Right;
    case kOpResDataError:
    case kOpResCRCError:
    case kOpResWrongPassword:
        return Result::Wrong;
    default:
        return Result::Failed;
    }
}

HRESULT UpdatePasswordProbe::QueryInterface(REFIID iid, void **outObject)
{
    *outObject = nullptr;
    if (iid == IID_IUnknown || iid == IID_IArchiveExtractCallback)
        *outObject = static_cast<IArchiveExtractCallback *>(this);
    else if (iid == IID_ICryptoGetTextPassword)
        *outObject = static_cast<ICryptoGetTextPassword *>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG UpdatePasswordProbe::AddRef()
{
    return addReference();
}

ULONG UpdatePasswordProbe::Release()
{
    const ULONG count = dropReference();
    if (count == 0)
        delete this;
    return count;
}

HRESULT UpdatePasswordProbe::SetTotal(quint64)
{
    return S_OK;
}

HRESULT UpdatePasswordProbe::SetCompleted(const quint64 *)
{
    // Cancelling the job aborts the test at the next progress report.
    return m_worker->isCanceled() ? E_ABORT : S_OK;
}

// Only tested, never written: no stream.
HRESULT UpdatePasswordProbe::GetStream(quint32, ISequentialOutStream **outStream, qint32)
{
    *outStream = nullptr;
    return S_OK;
}

HRESULT UpdatePasswordProbe::PrepareOperation(qint32)
{
    return S_OK;
}

HRESULT UpdatePasswordProbe::SetOperationResult(qint32 operationResult)
{
    m_result = operationResult;
    return S_OK;
}

HRESULT UpdatePasswordProbe::CryptoGetTextPassword(BSTR *password)
{
    return m_worker->CryptoGetTextPassword(password);
}
