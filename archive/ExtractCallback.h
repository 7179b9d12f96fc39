#pragma once
// The object handed to the plug-in's Extract: for every item it decides where the item goes,
// makes its folders, consults the conflict policy about an existing file, hands out the output
// stream, takes the item's result, and recognises a wrong password. One per Extract call.
//
// Every path it writes lies inside the target folder and is reached without following a link
// (core/safepath.h). A file that replaces another is written under a temporary name beside it
// and takes its name only when the plug-in reports the item as sound; a file with nothing in
// its place is written there and removed again unless the item is sound. So a damaged,
// cancelled or wrongly decrypted item never replaces an existing file or leaves a partial one
// behind. The times and Unix modes of what the job wrote are set once all its files are closed
// (finishExtraction). A hard link of the archive becomes another name of the file the job
// wrote for the item it names.

#include "archive/CCompressOptions.h"
#include "archive/ExtractNames.h"
#include "archive/IArchive.h"
#include "core/safepath.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

class BufferOutStream;
class FileArchive;
class OutStream;
struct ArchiveItemInfo;
enum LangStringID : qint32;

class ExtractCallback final : public IArchiveExtractCallback,
                              public ICompressProgressInfo,
                              public ICryptoGetTextPassword,
                              public CMyUnknownImp
{
public:
    ExtractCallback() = default;
    ExtractCallback(const ExtractCallback &) = delete;
    ExtractCallback &operator=(const ExtractCallback &) = delete;

    HRESULT QueryInterface(REFIID iid, void **outObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IProgress: the worker's figures.
    HRESULT SetTotal(quint64 total) override;
    HRESULT SetCompleted(const quint64 *completeValue) override;
    // ICompressProgressInfo: the packed bytes read.
    HRESULT SetRatioInfo(const quint64 *inSize, const quint64 *outSize) override;
    // ICryptoGetTextPassword: the worker's; a refusal closes the item being written.
    HRESULT CryptoGetTextPassword(BSTR *password) override;

    // IArchiveExtractCallback
    HRESULT GetStream(quint32 index, ISequentialOutStream **outStream, qint32 askExtractMode) override;
    HRESULT PrepareOperation(qint32 askExtractMode) override;
    HRESULT SetOperationResult(qint32 opRes) override;

    // The archive's entries are read from the archive itself, one at a time, and not kept.
    void Init(IInArchive *archive, const ExtractOptions &options, FileArchive *handler);
    // Every item goes to this one file, without a conflict question: the first stage of a
    // compressed tar writes its inner tar into the job's private folder this way.
    void setSingleOutputFile(const QString &path);
    // Items by archive index that are extracted as nothing: the earlier copies of a file the
    // archive holds twice, whose last copy takes the path without a question, and the items the
    // job has left out and named already.
    void passOver(const QSet<quint32> &indexes);
    // Once the items to write are known (after passOver): the names they take below the target
    // folder, so that no changed name lands on another item's.
    void planNames();
    // After Extract has returned: drops the item that was not finished, waits until every file
    // written is closed, reports the files whose close failed and sets the times and modes of
    // what the job wrote. The result of Extract tells whether an unfinished item was a failure.
    void finishExtraction(HRESULT extractResult);

    void reportError(LangStringID id, QStringList args);

    // The target folder that every item path lies in.
    QString targetFolder() const { return m_targetFolder; }

    ExtractOptions m_options;
    OutStream *m_outFileStream = nullptr;
    CMyComPtr<ISequentialOutStream> m_outStream;
    CMyComPtr<IInArchive> m_archive;
    FileArchive *m_handler = nullptr;
    QString m_targetPath;
    QDateTime m_ctime;
    QDateTime m_atime;
    QDateTime m_mtime;
    // The access and modification times to set, to the archive's own precision; a tv_nsec of
    // UTIME_OMIT where the archive keeps none.
    timespec m_exactAtime{0, UTIME_OMIT};
    timespec m_exactMtime{0, UTIME_OMIT};
    quint32 m_attributes = 0;
    quint64 m_size = 0;
    bool m_isDir = false;
    bool m_hasAttributes = false;
    bool m_hasTimes = false;
    QString m_defaultItemPath;
    QString m_itemPath;
    QString m_storedItemPath; // as the archive gives it, for the notice of an item left out
    // The earlier item this one is a hard link to, as the archive names it; empty for none.
    QString m_hardLinkTarget;
    // The item's Unix permission bits; -1 when the archive keeps none.
    int m_unixMode = -1;
    // The item is a symbolic link; its target where the archive keeps it apart from the data.
    bool m_isSymLink = false;
    QString m_symLinkTarget;

private:
    ~ExtractCallback();

    // What became of the current item. Tested: offered only for testing, as an item that
    // cannot be produced.
    enum class ItemState { None, Skipped, Writing, WritingElevated, Tested, SymLink };

    // A path that received data or was made by this job, with the item's times and mode.
    struct WrittenPath
    {
        QString path;
        timespec access;
        timespec modification;
        int mode = -1;
    };

    // How an access question was answered.
    enum class AccessAnswer { Retry, Skip, SkipAll, Cancel };

    bool getCurrentFileInfo(quint32 index);
    QString getCurrentFileFullPath() const;
    QString itemPathBelowTarget() const;
    QString pathBelowTarget(const QString &itemPath) const;
    void reportNumberedName();
    bool duplicateRootRemovable() const;
    QString listedPath(quint32 index, quint32 count) const;
    HRESULT createFolder(const QString &path);
    HRESULT handleFileItem();
    HRESULT askAboutExistingTarget();
    bool makeItemFolder();
    bool isHardLink() const;
    QString hardLinkSource();
    HRESULT handleHardLinkItem();
    HRESULT handleSymLinkItem();
    void keepSymLink();
    void makeSymLinks();
    void rememberExtracted();
    static QString itemKey(const QString &itemPath);
    static bool declaresHardLinks(IInArchive *archive);
    HRESULT openOutStream(const QString &path);
    bool itemContained();
    bool takeArchiveNameForItem();
    bool targetMayExist() const;
    int openItemFolder(const QString &folder, bool create, int &error);
    void closeItemFolder();
    bool tryOpenLocally(const QString &path, int &error);
    bool tryCreateInFreePlace();
    void useNewFile();
    bool tryOpenElevated(const QString &path);
    AccessAnswer askAboutAccess(const QString &path, int error, bool &elevatedRetryDone);
    void rememberCreatedFolders(const QStringList &folders);
    void commitItem();
    void discardItem();
    // Notes that the extraction ends by this object's own answer.
    HRESULT stop(HRESULT result);
    bool isWrongPassword(qint32 result) const;
    void reportItemFailure(qint32 result);
    bool countItemFailure();
    void reportUnsafeItem();
    void applyTimesAndModes();
    mode_t modeToApply(int mode) const;
    mode_t folderModeToApply(int mode) const;

    QString m_targetFolder;
    QString m_singleOutputFile;
    QSet<quint32> m_passedOver;
    ExtractNames m_names;
    // The paths whose numbered name the user was told of.
    QSet<QString> m_numberedReported;
    // The first component of every item path when it repeats the target folder's name.
    bool m_stripRoot = false;
    bool m_itemEncrypted = false;
    // The archive gives the current item no name at all.
    bool m_itemUnnamed = false;
    ItemState m_itemState = ItemState::None;
    // The file just written already has its times and mode.
    bool m_itemFinished = false;
    ContainedNewFile m_newFile;
    // The folder the last file went to, kept open while the next ones go there too.
    QString m_itemFolderPath;
    int m_itemFolderFd = -1;
    QList<WrittenPath> m_writtenFiles;
    QList<WrittenPath> m_writtenFolders;
    // Where each file item of this extraction went, by its cleaned path in the archive: what a
    // later hard link to it is made from.
    QHash<QString, QString> m_extractedFiles;
    // The other way round: the item whose file each of those paths holds.
    QHash<QString, QString> m_extractedItemAt;
    // Symbolic links of the archive, made once every other item is written, so that no later
    // item can be written through one.
    struct PendingLink
    {
        QString path;
        QByteArray target;
    };
    QList<PendingLink> m_pendingLinks;
    BufferOutStream *m_linkData = nullptr;
    // The format names hard links at all; others need none of their bookkeeping.
    bool m_hardLinksPossible = false;
    mode_t m_umask = 022;
    int m_itemFailures = 0;
    bool m_stopped = false;
    bool m_wrongPasswordSeen = false;
};
