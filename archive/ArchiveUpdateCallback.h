#pragma once
// The object handed to the plug-in's writer (IOutArchive::UpdateItems). The writer asks it, item
// by item, whether the item is new, what its properties are and where its data comes from.
//
// Items are numbered in one sequence: first the entries of the worker's marked-up list, in list
// order, then the files to add (CompressOptions::filesToAdd), in their order. Existing entries
// are addressed in the existing archive by ArchiveItemInfo::index, never by list position.

#include "archive/CCompressOptions.h"
#include "archive/FolderLookup.h"
#include "archive/IArchive.h"
#include "archive/filearchive.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <vector>

// The path inside the archive that a disk file gets in a compress job: below the base folder (or
// the path prefix when adding into a folder of an existing archive), behind the folder inside the
// archive when one is given. Never absolute, never climbing out with "..". In the form the
// archive stores it: the part that comes from the disk as archiveNameOfDiskName gives it.
QString inArchivePathOfFile(const CompressOptions &options, const QString &file);

class ArchiveUpdateCallback final : public IArchiveUpdateCallback2,
                                    public ICompressProgressInfo,
                                    public ICryptoGetTextPassword2,
                                    public ICryptoGetTextPassword,
                                    public CMyUnknownImp
{
public:
    ArchiveUpdateCallback() = default;

    HRESULT QueryInterface(REFIID iid, void **outObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IProgress
    HRESULT SetTotal(quint64 total) override;
    HRESULT SetCompleted(const quint64 *completeValue) override;

    // IArchiveUpdateCallback
    HRESULT GetUpdateItemInfo(quint32 index, qint32 *newData, qint32 *newProperties,
                              quint32 *indexInArchive) override;
    HRESULT GetProperty(quint32 index, PROPID propID, PROPVARIANT *value) override;
    HRESULT GetStream(quint32 index, ISequentialInStream **inStream) override;
    HRESULT SetOperationResult(qint32 operationResult) override;

    // IArchiveUpdateCallback2: volumes are made by the output stream, not here.
    HRESULT GetVolumeSize(quint32 index, quint64 *size) override;
    HRESULT GetVolumeStream(quint32 index, ISequentialOutStream **volumeStream) override;

    // ICompressProgressInfo
    HRESULT SetRatioInfo(const quint64 *inSize, const quint64 *outSize) override;

    // ICryptoGetTextPassword2: the password new data is written with.
    HRESULT CryptoGetTextPassword2(qint32 *passwordIsDefined, BSTR *password) override;
    // ICryptoGetTextPassword: the password of existing data that must be decoded to be written
    // again (a solid block of an encrypted archive that loses an entry).
    HRESULT CryptoGetTextPassword(BSTR *password) override;

    // Keeps the worker, copies the record and the list, takes a reference on the existing
    // archive (dropping a previous one).
    void Init(const CompressOptions &options, const QList<ArchiveItemInfo> &items,
              const CMyComPtr<IInArchive> &archive, FileArchive *handler);

    void reportError(LangStringID id, const QStringList &args);

    // The disk file behind item i: a replacing file or a file to add; empty for an entry that
    // keeps its data.
    QString getFullFilePathByIndex(quint32 index) const;

    FileArchive *m_handler = nullptr;
    CMyComPtr<IInArchive> m_archive;
    QList<ArchiveItemInfo> m_items;
    CompressOptions m_options;

private:
    ~ArchiveUpdateCallback() = default;

    // What the file system says about the disk file of one item, read once for all its
    // properties.
    struct DiskFile
    {
        bool exists = false;
        bool isDir = false;
        // A symbolic link stored as a link: its target is the item's data.
        bool isLink = false;
        bool isRegular = false;
        QByteArray linkTarget;
        quint64 size = 0;
        quint32 mode = 0;
        FILETIME created{};
        FILETIME accessed{};
        FILETIME modified{};
    };
    DiskFile describe(quint32 index, const QString &diskPath);

    quint32 itemCount() const;
    bool isRenamedEntry(quint32 index) const;
    HRESULT diskFileProperty(quint32 index, PROPID propID, PROPVARIANT *value);
    HRESULT reportScanning(quint32 index, const QString &diskPath);

    // Each disk file is looked at once: the writer asks its properties in one pass and its data
    // in another.
    QMutex m_describedLock;
    std::vector<DiskFile> m_described;
    std::vector<bool> m_isDescribed;
    // The folders the files of one pass are looked up from.
    FolderLookup m_describedFolder;
    QMutex m_openedFolderLock;
    FolderLookup m_openedFolder;
};
