#pragma once

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QList>
#include <QMetaMethod>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QTextStream>
#include <QStringList>
#include <QElapsedTimer>
#include <atomic>
#include <functional>

#include "archive/ArchiveClaim.h"
#include "archive/CCompressOptions.h"
#include "archive/IArchive.h"
#include "core/formats.h"
#include "core/lockedtext.h"
#include "core/wintypes.h"

class ArchiveUpdateCallback;
class OutStream;
struct zip_t;

// What an archive job is doing right now, as the progress window shows it.
enum E_ArchiveOperation : qint32
{
    AO_Compressing = 2,
    AO_Scanning = 3,
    AO_ScanningArchive = 4,
    AO_Extracting = 5,
    AO_Idle = 6
};

// The archive worker's messages (texts in getErrorString).
enum LangStringID : qint32
{
    LS_Empty = 0,
    LS_NoFilesToPack = 1,
    LS_NoArchiveName = 2,
    LS_CannotCreateDirectory = 3,
    LS_CannotCreateArchivingObject = 4,
    LS_FormatNotSupported = 5,
    LS_CannotCreateFile = 6,
    LS_CannotRenameFile = 7,
    LS_CannotRemoveFile = 8,
    LS_CannotOpenFile = 9,
    LS_InternalError = 10,
    LS_CannotCreateFolder = 11,
    LS_CannotDetermineParameters = 12,
    LS_ArchiveIsSource = 13,
    LS_CannotAddToMultiVolume = 14,
    LS_AddingItselfOrParent = 15,
    // the built-in .qz writer's refusals
    LS_CannotReadFile = 16,
    LS_TooManyEntries = 17,
    LS_EntryBeyond4GiB = 18,
    LS_NameTooLong = 19,
    LS_OutsideBaseFolder = 20,
    LS_WrongPassword = 21,
    LS_CannotWriteFile = 22,
    LS_TooManyVolumes = 23,
    // extraction
    LS_ItemOutsideTarget = 24,
    LS_DataError = 25,
    LS_UnsupportedMethod = 26,
    LS_CrcError = 27,
    LS_CannotExtractItem = 28,
    LS_MoreItemsFailed = 29,
    LS_WrongPasswordGivenUp = 30,
    // a rename whose item the archive does not hold
    LS_NoItemToRename = 31,
    // a password asked of a format that keeps no encryption
    LS_FormatCannotEncrypt = 32,
    // a compressed tar is written whole from the sources and cannot take more
    LS_CannotAddToCompressedTar = 33,
    // hard links of an extraction
    LS_LinkOutsideTarget = 34,
    LS_LinkTargetNotExtracted = 35,
    // what the plug-in flagged as wrong with an archive it opened or extracted
    LS_ArchiveHasErrors = 36,
    // a symbolic link that the archive's format cannot keep
    LS_LinkLeftOut = 37,
    LS_MoreLinksLeftOut = 38,
    // a file where the extraction's target folder, or a folder above it, should be
    LS_TargetNotFolder = 39,
    // why an item or an archive could not be read, in the plug-in's words
    LS_CannotExtractItemBecause = 40,
    LS_CannotOpenAsFormat = 41,
    LS_ItemWithoutName = 42,
    // an item whose place cannot be written, where nobody can be asked about it
    LS_CannotExtractItemTo = 43,
    // the password a job was given proved wrong, and nobody can type another
    LS_GivenPasswordWrong = 44,
    // why a file could not be opened as an archive
    LS_ArchiveFileEmpty = 45,
    LS_NotArchiveOfFormat = 46,
    LS_ArchiveDamaged = 47,
    LS_NotAnArchive = 48,
    // an archive that must not or cannot be changed
    LS_ArchiveReadOnly = 49,
    LS_ArchiveFolderNotWritable = 50,
    LS_ArchiveChangedByOther = 51,
    // an entry the user chose that another job or program has removed since it was listed
    LS_EntryGone = 52,
    // a source whose name the file-name encoding cannot read back, so no entry can name it
    LS_NameNotStorable = 53,
    // a special file inside a source folder, which no archive of this program keeps
    LS_FifoLeftOut = 54,
    LS_SocketLeftOut = 55,
    LS_DeviceLeftOut = 56,
    LS_MoreSpecialFilesLeftOut = 57,
    // the same failures with the system's reason
    LS_CannotCreateFolderBecause = 58,
    LS_CannotOpenFileBecause = 59,
    // a new archive in a folder that takes no new files, where nobody can be asked about it
    LS_NewArchiveFolderNotWritable = 60,
    // Paths that are a file in one place and a folder in another.
    LS_EntryBelowFile = 61,
    LS_FolderAtFileEntry = 62,
    LS_FolderInPlaceOfFile = 63,
    LS_NotFolderInPath = 64,
    // the swap of a new archive into its place, and a write that failed, with the system's reason
    LS_CannotRenameFileBecause = 65,
    LS_NewArchiveNotWrittenOver = 66,
    LS_CannotWriteFileBecause = 67,
    LS_UpdatedTemporaryKept = 68,
    // an item whose changed name would have been another item's
    LS_ExtractedUnderNumberedName = 69,
    LS_Count = 70
};

// Progress of one archive job, owned by its progress window and written by the worker (also
// from the codec plug-in's own threads), polled by the window without waiting.
struct ArchiveProgress
{
    QElapsedTimer timer;
    qint32 elapsedMs = 0;
    std::atomic<quint64> completed{0};
    std::atomic<quint64> total{0};
    std::atomic<quint64> packed{0};
    LockedText currentFile;
    std::atomic_bool cancelRequest{false};
    std::atomic_bool pauseRequest{false};
    std::atomic<E_ArchiveOperation> operation{AO_Idle};
    std::atomic_bool finished{false};
    std::atomic_bool closeAllowed{false};
    std::atomic_bool paused{false};
    qint32 scanEndMs = 0;
};

// One entry of an archive listing.
struct ArchiveItemInfo
{
    QString path;
    QString inArchivePath;
    QString diskPath;
    quint64 size = 0;
    QDateTime modified;
    QDateTime created;
    quint32 index = 0;
    bool isDir = false;
    bool hidden = false;
    bool marked = false;
    QString newName;
    quint32 tag = 0;
    bool replace = false;

    // A four-line text form: path, folder flag, size and tag, each ended by a line break.
    void toStream(QTextStream &stream) const;
    void fromStream(QTextStream &stream);
};

// What the engines (plug-in callbacks, streams, the conflict policy, the .qz engine) need from
// the job they work for.
class IFileArchiveCallbacksHandler
{
public:
    virtual HRESULT CryptoGetTextPassword2(int *passwordIsDefined, wchar_t **password) = 0;
    virtual HRESULT CryptoGetTextPassword(wchar_t **password) = 0;
    virtual HRESULT SetRatioInfo(const quint64 *size) = 0;
    virtual HRESULT SetTotal(quint64 total) = 0;
    virtual HRESULT SetCompleted(const quint64 *completed) = 0;
    virtual void ReportError(LangStringID id, QStringList args) = 0;
    virtual void SetFileIndex(quint32 index) = 0;
    virtual void accessHandler(QString path) = 0;
};

// True when the path names a .qz archive or its first volume (letter case counts).
bool isQzExtension(const QString &path);
// The own format's row of SupportedFormats.
constexpr ZipFormat QzFormatRow = 7;
// Tar archives made of "." name their entries "./name": the path without that prefix. The
// entry "." itself is the archive's root and gives an empty text.
QString withoutCurrentFolderPrefix(QString path);

// The archive worker: runs one archive job (or lists one archive) and keeps the entry list of
// the archive it last opened.
class FileArchive : public QObject, public IFileArchiveCallbacksHandler
{
    Q_OBJECT

public:
    // After this many restarts for a wrong password a job gives up.
    static constexpr int MaxPasswordRestarts = 10;

    explicit FileArchive(ArchiveProgress *progress = nullptr);
    ~FileArchive() override;

    void setExtractOptions(const ExtractOptions &options);
    void setCompressOptions(const CompressOptions &options);

    // True when the job failed: an error was reported, a step failed, the plug-in's extraction
    // ended with an error, or the user refused a password.
    bool failed() const;
    // The one call for every failed step of a job.
    void setJobFailed();
    // The compress job's archive is in place on disk: nothing after that (a late cancel
    // included) undoes the job.
    bool jobCompleted() const { return m_jobCompleted; }
    // Tells the user something as ReportError does, without failing the job.
    void ReportNotice(LangStringID id, QStringList args);
    // A source file that could not be opened for reading (error: the open's errno): a refusal for
    // want of rights is named as such, since the name alone does not tell it.
    void ReportSourceNotOpened(const QString &path, int error);
    // An archive that could not be read, named as above where this user may not read it.
    void ReportArchiveNotOpened(const QString &path);

    QString getArchiveFileName() const;
    int getArchiveItemsCount() const;
    void clearArchiveItems();

    bool isCanceled() const;
    bool pauseIfNeeded();

    static QString getErrorString(LangStringID id);
    // The message of id with its arguments filled in, as a job reports it.
    static QString errorText(LangStringID id, const QStringList &args);
    // Why the archive may not be changed now, in the words a job reports it; empty when it may
    // be (or when there is no file yet).
    static QString archiveWriteRefusal(const QString &archivePath);

    // Opening and listing.
    bool openArchive(const QString &path);
    // Opens the archive through the plug-in and reads its entry list; the plug-in's archive
    // object, or none.
    // Without listItems the archive is opened but its entry list is not read.
    CMyComPtr<IInArchive> openArchive_Internal(const QString &path, bool listItems = true);
    // What the plug-in found wrong with the archive last opened through it; empty for nothing.
    QString archiveErrors() const { return m_archiveErrors; }
    // The messages reported since the last open began, also where nobody was there to show
    // them: why a listing failed.
    QStringList reportedErrors() const { return m_reportedErrors; }
    // Splits an in-archive path into folder and file, by the listed entry it names.
    void getDirectoryAndFile(const QString &path, QString &dir, QString &file) const;

    // Reports why the file did not open as an archive of the format: empty, damaged (it begins
    // like one; damage is the handler's account of it, if any) or not one at all.
    void reportNotOpened(const QString &path, const ZipFormatInfo &format, const QString &damage = QString());

    // Passwords.
    void getPass(QString &password, bool &doCancel);
    bool isPasswordUsed() const;
    void setWrongPassword(bool wrong);
    // Instead of a prompt nobody could answer (no display) after a password proved wrong: says
    // that the password given is wrong and refuses the prompt. False when the prompt is to come.
    bool refusePromptAfterWrongPassword();
    // After a wrong password: whether the open or extraction should run again from the start.
    // A restart clears the job's failure state: only the last attempt counts.
    bool retryAfterWrongPassword();

    // Questions to the user; the answer comes back through UserActions::m_actions. A question
    // nobody can answer reads as cancel for all, like a question closed without an answer.
    void handleFileExists(const QString &path, const QDateTime &itemTime);

    // The whole compress job: create, add to, update, delete from or rename in an archive.
    void updateArchive(CompressOptions options);
    // Changing an archive: the entry list is marked up for the writer (kept, replaced, dropped,
    // renamed entries; files to add), and the temporary archive's name is chosen. False, with
    // the job failed and reported, when a rename names no entry of the archive.
    bool prepareArchiveForUpdate(CompressOptions &options, quint32 &count);
    // The path inside the archive that a disk file gets in the worker's compress job.
    QString getInArchiveFilePath(const QString &path, const QString &inArchiveDirectory) const;
    // The output stream over m_archiveFileName, after the access question if it cannot be
    // opened; none when the user skipped or cancelled.
    CMyComPtr<OutStream> createOutputFileStream(qint64 volumeSize);
    // Puts the archive written under m_archiveFileName in the place of CompressOptions::archivePath
    // by one rename over it. Call it only once the writer reported success. Nothing to do (true)
    // when the archive was written under its own name. A failed move keeps the old archive,
    // removes the new one and is reported.
    bool renameTempFileToTheOriginalName(CompressOptions &options);
    bool writeTempFileOverTheOriginal(const QString &temporary, const QString &archive);
    // Rename with the access question; false when the user skipped or cancelled.
    bool renameFile(const QString &from, const QString &to);
    // Deletes what a failed write of this job created: the temporary or new archive, its volumes.
    void removeFailedOutput();
    // The own format's extraction, entry by entry.
    // Sum of the sizes of the entries at the indexes; also kept in m_totalSizeToExtract.
    quint64 getTotalSizeToExtract(zip_t *zip, QList<int> &indexes);
    // Makes sure the current entry can be read: asks for the password when the entry is
    // protected and none is known. False when the user refused.
    bool handlePassword_custom(zip_t *zip);
    // Where the current entry goes; empty when it would lie outside the target folder.
    QString currentTargetPath_custom(ExtractOptions options, zip_t *zip);

    // A link found inside a source folder of the compress job, to be stored as a link.
    bool isStoredLink(const QString &path) const;
    // A source the compress job was given by name, not one found inside a source folder: a
    // link given so stands for what it points to, one in place of a listed file does not.
    bool isNamedSource(const QString &path) const;

    // Files this extraction created empty itself, each made by the item in hand then; a later
    // item of the same stored path (another attempt, a second copy) overwrites one without a
    // question, another item that lands on the same name is asked about.
    void addEmptyFileExtracted(const QString &path);
    bool isFileExtracted(const QString &path) const;
    // The stored path ("a/b", its spellings joined) of the item being extracted.
    void setItemInHand(const QString &itemKey) { m_itemInHand = itemKey; }
    // Folders this extraction made itself, over all its attempts; only they take the times of
    // their archive items.
    void addFolderCreated(const QString &path);
    bool isFolderCreated(const QString &path) const;

    // IFileArchiveCallbacksHandler
    HRESULT CryptoGetTextPassword2(int *passwordIsDefined, wchar_t **password) override;
    HRESULT CryptoGetTextPassword(wchar_t **password) override;
    HRESULT SetRatioInfo(const quint64 *size) override;
    HRESULT SetTotal(quint64 total) override;
    HRESULT SetCompleted(const quint64 *completed) override;
    void ReportError(LangStringID id, QStringList args) override;
    void SetFileIndex(quint32 index) override;
    void accessHandler(QString path) override;

signals:
    void finished();
    void fileExists(QString filePath, QDateTime modifiedTime);
    void progressError(QString errorMessage);
    void getPassword(QString &password, bool &doCancel);
    void cannotAccessFile(QString filePath);

public slots:
    virtual void process();
    void forceTerminate();
    QString currentArchiveFileName();
    ArchiveItemInfo archiveItemInfo(int itemIndex);

private:
    enum class Asking { Nobody, Allowed, Refused };
    Asking askingState(const QMetaMethod &signal) const;
    HRESULT storeProgress(std::atomic<quint64> &field, quint64 value, HRESULT cancelResult);
    QString passwordText() const;

    // Job steps, by engine.
    void extractArchive(ExtractOptions options);
    // Removes the empty folders this extraction made: those made for its items, and the target
    // folder with its parents up to the first that was missing when the job started.
    void removeEmptyFoldersMade(const QString &target, const QString &firstMissing);
    bool extractArchive_7zip(ExtractOptions &options, bool unused);
    void extract_Xz_Bzip2_GZip(ExtractOptions options);
    // The size of the archive in bytes, every volume of a set counted.
    quint64 getArchiveSize(ExtractOptions &options);
    void extractArchive_custom(ExtractOptions options);
    struct QzFolders;
    bool extractEntry_custom(zip_t *zip, const ExtractOptions &options, const QString &target, QzFolders &folders);
    bool isInputValid(CompressOptions &options);
    bool checkArchiveIsNotTarget(CompressOptions &options);
    void makeAllPathInTheSameFormat(CompressOptions &options);
    bool handleNestedFiles(CompressOptions &options);
    void removeHiddenItemsIfNeeded(CompressOptions &options);
    QDir::Filters getFiltersForNestedFiles();
    bool getNestedFiles(const QString &folder, QDir::Filters filters, QStringList &files);
    bool takeNestedLink(const QString &path);
    void leaveOutSpecialFile(const QString &path, LangStringID notice);
    void leaveOutSpecialSources(CompressOptions &options);
    // Each write step answers true when the archive under m_archiveFileName holds the result.
    bool updateArchive_7zip(CompressOptions &options);
    bool createNewArchive(CompressOptions &options, CMyComPtr<IOutArchive> &outArchive, quint32 &count,
                          ArchiveUpdateCallback *callback);
    bool prepareArchiveForUpdate_7zip(ArchiveUpdateCallback *callback, CompressOptions &options,
                                      CMyComPtr<IOutArchive> &outArchive, quint32 &count);
    bool setArchiveOptionsBeforeOperationStart(CMyComPtr<IOutArchive> outArchive, CompressOptions &options);
    bool compress_Xz_Bzip2_GZip(CompressOptions &options);
    bool updateArchive_custom(CompressOptions &options);
    bool choosePathsToDelete(CompressOptions &options);
    // Follows ExtractOptions::itemPaths into the listing in m_archiveItems; false, reported, when
    // a chosen entry is no longer there.
    bool followChosenEntries(ExtractOptions &options);
    // Leaves out, and names, the entries of the extraction that a file entry of it keeps from being
    // written (entryselection::entriesBlockedByFiles); their archive indexes.
    QSet<quint32> leaveOutEntriesBlockedByFiles(const ExtractOptions &options,
                                                const std::function<bool(quint32)> &isLink = {});
    void markEntriesMetBySources(CompressOptions &options);
    bool markRenamedItems(const CompressOptions &options);
    void keepUnlistedEntries(const CompressOptions &options);
    bool writeThroughPlugin(CompressOptions &options, CMyComPtr<IOutArchive> &outArchive, quint32 count,
                            ArchiveUpdateCallback *callback);
    bool reserveOutputFile(const CompressOptions &options);
    bool isArchiveWritable(const QString &archivePath);
    static bool checkArchiveWritable(const QString &archivePath, LangStringID &id, QStringList &args);
    bool canCreateNewArchive(const QString &archivePath);
    bool makeArchiveFolder(const QString &archivePath);
    bool takeArchiveClaim(const QString &archivePath);
    // A new archive other than a volume set is written under a temporary name, like an update.
    bool writesNewArchiveAside(const CompressOptions &options) const;
    bool attemptWithAccessQuestion(const std::function<bool()> &attempt, const QString &asked);
    bool ensureUpdatePassword(IInArchive *archive, quint32 probeIndex, const QString &archivePath);
    bool openArchive_7z(const QString &path);
    bool openArchive_qz(const QString &path);
    void readArchiveItems(IInArchive *archive);
    // The entry list of an open .qz archive.
    void readQzItems(zip_t *zip);

public:
    QString m_archiveFileName;
    std::atomic<quint32> m_currentFileIndex{0};
    quint64 m_totalSizeToExtract = 0;
    qint64 m_archiveBirthTime = 0;
    QHash<QString, QString> m_emptyFilesCreated;
    QString m_itemInHand;
    QSet<QString> m_fileServerPaths;
    std::atomic_bool m_forceTerminate{false};
    std::atomic<qint32> m_lastResult{0};
    ExtractOptions m_extractOptions;
    CompressOptions m_compressOptions;
    ZipFormatInfo m_formatInfo{};
    QList<ArchiveItemInfo> m_archiveItems;
    ArchiveProgress *m_progress = nullptr;
    std::atomic_bool m_wrongPassword{false};
    QString m_password;
    std::atomic_bool m_promptCancelled{false};

private:
    std::atomic_bool m_jobFailed{false};
    std::atomic_bool m_jobCompleted{false};
    // The compress job's hold on its archive, from before the archive is read until the swap.
    ArchiveClaim m_claim;
    // The archive whose entry list m_archiveItems holds; empty after a failed open.
    QString m_listedArchive;
    // Archive indexes of the entries the listing leaves out (the entry "." of a tar, a nameless
    // entry): not shown, but kept by every rewrite of the archive.
    QList<quint32> m_unlistedIndexes;
    int m_passwordRestarts = 0;
    // A password in use proved wrong since the last open began.
    bool m_passwordProvedWrong = false;
    // The files the current write created (temporary or new archive, volumes); deleted when
    // the write fails.
    QStringList m_writtenFiles;
    // What the plug-in found wrong with the archive last opened through it; empty for nothing.
    QString m_archiveErrors;
    QStringList m_reportedErrors;
    // While the first stage of a compressed tar runs: the file its single item goes to.
    QString m_innerArchivePath;
    QSet<QString> m_foldersCreated;
    // The compress job's format keeps symbolic links; the links it stores as links.
    bool m_formatKeepsLinks = false;
    QString m_formatName;
    QSet<QString> m_storedLinks;
    QSet<QString> m_namedSources;
    int m_linksLeftOut = 0;
    int m_specialFilesLeftOut = 0;
    // The plug-in may ask for the password from several of its threads at once.
    mutable QRecursiveMutex m_passwordLock;
};
