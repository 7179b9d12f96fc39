#pragma once
// The object handed to the plug-in's Open: it names the archive, hands out further volumes of a
// multi-volume archive and passes password requests on to the worker. One per open.

#include "archive/IArchive.h"

#include <QString>
#include <QStringList>

class FileArchive;
enum LangStringID : qint32;

// Makes prop a string variant holding a copy of text; on allocation failure an error variant
// and E_OUTOFMEMORY.
HRESULT PropVarEm_Set_Str(PROPVARIANT *prop, const wchar_t *text);

class CArchiveOpenCallback final : public IArchiveOpenCallback,
                                   public IArchiveOpenVolumeCallback,
                                   public ICryptoGetTextPassword,
                                   public CMyUnknownImp
{
public:
    CArchiveOpenCallback(FileArchive *handler, const QString &archivePath);

    HRESULT QueryInterface(REFIID iid, void **outObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IArchiveOpenCallback: the open is not shown as progress.
    HRESULT SetTotal(const quint64 *files, const quint64 *bytes) override;
    HRESULT SetCompleted(const quint64 *files, const quint64 *bytes) override;

    // IArchiveOpenVolumeCallback: every property asked for is the archive's full path.
    HRESULT GetProperty(PROPID propID, PROPVARIANT *value) override;
    HRESULT GetStream(const wchar_t *name, IInStream **inStream) override;

    // ICryptoGetTextPassword
    HRESULT CryptoGetTextPassword(BSTR *password) override;

    void reportError(LangStringID id, const QStringList &args);

    // Whether the plug-in was handed a password during this open, so that a failed open can be
    // told apart from one that failed on a wrong password.
    bool passwordGiven() const { return m_passwordGiven; }

    FileArchive *m_handler;
    QString m_archivePath;

private:
    ~CArchiveOpenCallback() = default;

    bool m_passwordGiven = false;
    bool m_missingVolumeReported = false;
};
