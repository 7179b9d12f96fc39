#pragma once
// Before new data goes into an archive whose entries are encrypted, the password in use is
// proven on one existing entry: the plug-in tests that entry (decodes it, writes nothing), asking
// the worker for the password as an extraction would.

#include "archive/IArchive.h"

class FileArchive;

class UpdatePasswordProbe final : public IArchiveExtractCallback, public ICryptoGetTextPassword, public CMyUnknownImp
{
public:
    enum class Result { Right, Wrong, Refused, Failed };

    // Tests the entry with the given archive index.
    static Result probe(IInArchive *archive, quint32 index, FileArchive *worker);

    HRESULT QueryInterface(REFIID iid, void **outObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT SetTotal(quint64 total) override;
    HRESULT SetCompleted(const quint64 *completeValue) override;
    HRESULT GetStream(quint32 index, ISequentialOutStream **outStream, qint32 askExtractMode) override;
    HRESULT PrepareOperation(qint32 askExtractMode) override;
    HRESULT SetOperationResult(qint32 operationResult) override;
    HRESULT CryptoGetTextPassword(BSTR *password) override;

private:
    explicit UpdatePasswordProbe(FileArchive *worker) : m_worker(worker) {}
    ~UpdatePasswordProbe() = default;

    FileArchive *m_worker;
    qint32 m_result = -1;
};
