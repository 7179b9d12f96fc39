// Compress jobs: creating an archive, adding to it, updating it, deleting or renaming entries in
// it. The request is checked, the source folders are expanded, and the whole archive is written
// anew through the codec plug-in, through the built-in engine, or in two stages for the
// compressed tar formats. Only a finished write replaces an existing archive.

#include "archive/filearchive.h"

#include "archive/ArchiveErrors.h"
#include "archive/ArchiveUpdateCallback.h"
#include "archive/ItemProperty.h"
#include "archive/MyWindows.h"
#include "archive/UpdatePasswordProbe.h"
#include "archive/streams.h"
#include "archive/zipapi.h"
#include "core/FileUtils.h"
#include "core/accessrights.h"
#include "core/displaycheck.h"
#include "core/passwordcache.h"
#include "core/settings.h"
#include "core/unfinishedfiles.h"
#include "core/utils.h"
#include "fileops/UserActions.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool formatCanEncrypt(int format)
{
    return format >= 0 && format < ZipFormatCount && SupportedFormats[format].encryption;
}

bool isWritableFormat(ZipFormat format)
{
    return format >= 0 && format <= 6;
}

bool isSingleStream(ZipFormat format)
{
    return isWritableFormat(format) && SupportedFormats[format].singleStream != 0;
}

// The format an outer single stream of a compressed tar is written in.
ZipFormat outerFormatOfTar(ZipFormat format)
{
    switch (format) {
    case 8: return 5;
    case 9: return 1;
    default: return 2;
    }
}

// The method a format is written with when the job did not choose one for it: zip keeps
// Deflate, which every unzip tool reads.
int32_t ownMethodOf(ZipFormat format, int32_t jobMethod)
{
    if (format == 6)
        return 4;
    if (!isWritableFormat(format))
        return jobMethod;
    const ZipFormatInfo &row = SupportedFormats[format];
    if (jobMethod >= 0 && jobMethod < ZipMethodCount && row.methods[jobMethod])
        return jobMethod;
    for (int method = 0; method < ZipMethodCount; ++method)
        if (row.methods[method])
            return method;
    return -1;
}

bool formatHasMethods(ZipFormat format)
{
    if (!isWritableFormat(format))
        return false;
    for (bool allowed : SupportedFormats[format].methods)
        if (allowed)
            return true;
    return false;
}

QString samePathForm(const QString &path)
{
    return QFileInfo(path).filePath();
}

bool statFollowing(const QString &path, struct stat &status)
{
    return ::stat(QFile::encodeName(path).constData(), &status) == 0;
}

bool sameNode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The same file by its path, its real path, or its device and inode (another name of it).
bool isSameFile(const QString &a, const QString &b)
{
    if (QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath()))
        return true;
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    if (!canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath())
        return true;
    struct stat statusA, statusB;
    return statFollowing(a, statusA) && statFollowing(b, statusB) && sameNode(statusA, statusB);
}

// True when the folder at source is one of the folders the archive lies in, however either is
// named: each folder above the archive, by its path as given and by its real path, is compared
// with the source by device and inode.
bool folderHoldsArchive(const QString &source, const QString &archivePath)
{
    if (isDirectoryAncestorOfFile(source, archivePath))
        return true;
    struct stat folder;
    if (!statFollowing(source, folder) || !S_ISDIR(folder.st_mode))
        return false;
    QStringList starts{QFileInfo(archivePath).absolutePath()};
    const QString real = QFileInfo(QFileInfo(archivePath).absolutePath()).canonicalFilePath();
    if (!real.isEmpty())
        starts << real;
    for (QString above : qAsConst(starts)) {
        for (;;) {
            struct stat status;
            if (statFollowing(above, status) && sameNode(status, folder))
                return true;
            const QString parent = QFileInfo(above).absolutePath();
            if (parent == above || above.isEmpty())
                break;
            above = parent;
        }
    }
    return false;
}

// An archive named through a link is the file the link leads to: that file is updated and the
// link stays a link. A link that leads nowhere gives the path it names.
QString withoutLinks(const QString &path)
{
    constexpr int kMaxLinks = 40;
    QString current = path;
    for (int step = 0; step < kMaxLinks; ++step) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            break;
        const QString real = info.canonicalFilePath();
        if (!real.isEmpty())
            return real;
        current = info.symLinkTarget();
    }
    return current;
}

bool itemFlag(IInArchive *archive, quint32 index, PROPID id)
{
    const ItemProperty flag(archive, index, id);
    return flag.ok() && flag.type() == VT_BOOL && flag.value().boolVal != VARIANT_FALSE;
}

// The first encrypted file entry, by archive index.
bool firstEncryptedFile(IInArchive *archive, quint32 &index)
{
    quint32 count = 0;
    if (archive->GetNumberOfItems(&count) != S_OK)
        return false;
    for (index = 0; index < count; ++index)
        if (itemFlag(archive, index, kpidEncrypted) && !itemFlag(archive, index, kpidIsDir))
            return true;
    return false;
}

// Paths relative to the current folder, as a job file or the command line may give them, are
// made absolute: the checks, the entry names and the file actions of the swap work on absolute
// paths only.
void makePathsAbsolute(CompressOptions &options)
{
    const auto absolute = [](QString &path) {
        if (!path.isEmpty())
            path = QFileInfo(path).absoluteFilePath();
    };
    absolute(options.archivePath);
    absolute(options.baseDirectory);
    for (QString &file : options.files)
        absolute(file);
}

bool addsData(const CompressOptions &options, const QList<ArchiveItemInfo> &items)
{
    if (!options.filesToAdd.isEmpty())
        return true;
    return std::any_of(items.cbegin(), items.cend(), [](const ArchiveItemInfo &item) { return item.replace; });
}

} // namespace

void FileArchive::updateArchive(CompressOptions options)
{
    clearArchiveItems();
    options.makeForwardSlashes();
    makePathsAbsolute(options);
    if (!options.archivePath.isEmpty())
        options.archivePath = withoutLinks(options.archivePath);
    m_archiveFileName = options.archivePath;
    m_writtenFiles.clear();
    {
        QMutexLocker locker(&m_passwordLock);
        m_password = options.password;
    }
    m_jobCompleted = false;
    bool written = false;
    if (isInputValid(options) && takeArchiveClaim(options.archivePath)) {
        makeAllPathInTheSameFormat(options);
        if (checkArchiveIsNotTarget(options) && handleNestedFiles(options)) {
            if (options.format == 7)
                written = updateArchive_custom(options);
            else if (options.format >= 8 && options.format <= 10)
                written = compress_Xz_Bzip2_GZip(options);
            else
                written = updateArchive_7zip(options);
        }
    }
    if (written && renameTempFileToTheOriginalName(options)) {
        m_jobCompleted = true;
        // The archive holds everything else; what was left out, and said so, still fails the job.
        if (m_linksLeftOut > 0 || m_specialFilesLeftOut > 0)
            setJobFailed();
    } else {
        setJobFailed();
    }
    m_claim.release();
    m_writtenFiles.clear();
    unfinishedfiles::forget(this);
}

// ---------------------------------------------------------------------------------------------
// Checks

bool FileArchive::isInputValid(CompressOptions &options)
{
    if (options.archivePath.isEmpty()) {
        ReportError(LS_NoArchiveName, QStringList());
        return false;
    }
    if (!QFileInfo::exists(options.archivePath) && isUncPath(options.archivePath))
        tryToConnectToNetworkDrive(options.archivePath);
    if (!makeArchiveFolder(options.archivePath))
        return false;
    for (const QString &entry : qAsConst(options.files)) {
        if (folderHoldsArchive(entry, options.archivePath)) {
            ReportError(LS_AddingItselfOrParent, QStringList());
            return false;
        }
    }
    // A password the format cannot keep would leave the user believing an archive is
    // protected when it is not.
    if (!options.password.isEmpty() && !formatCanEncrypt(options.format)) {
        ReportError(LS_FormatCannotEncrypt, {ZipFormatNames[options.format]});
        return false;
    }
    // An archive path that names a folder would have the folder swapped out and removed; only a
    // regular file is ever written over (never a device, a FIFO or a socket, nor a link that
    // leads round in a loop and so to no file at all).
    struct stat status;
    const bool reached = statFollowing(options.archivePath, status);
    if (!reached && errno == ELOOP) {
        ReportError(LS_CannotOpenFile, {options.archivePath});
        return false;
    }
    if (reached && !S_ISREG(status.st_mode)) {
        ReportError(S_ISDIR(status.st_mode) ? LS_CannotCreateFile : LS_CannotOpenFile, {options.archivePath});
        return false;
    }
    return isArchiveWritable(options.archivePath) && canCreateNewArchive(options.archivePath);
}

// Every missing folder on the way to the archive is made, as for an extraction's target.
bool FileArchive::makeArchiveFolder(const QString &archivePath)
{
    QString unmade;
    int error = 0;
    if (makeFolderWithParents(getDirectoryPathFromFilePath(archivePath), &unmade, &error))
        return true;
    ReportError(LS_CannotCreateFolderBecause, {unmade, failureReasonText(error)});
    return false;
}

// A new archive in a folder that takes no new files would fail at the access question, which
// offers raised rights; where nobody can answer it, the reason is given at once.
bool FileArchive::canCreateNewArchive(const QString &archivePath)
{
    if (CSettings::isElevated() || !nobodyCanAnswer() || itemExists(archivePath))
        return true;
    const QString folder = QFileInfo(archivePath).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
        return true;
    ReportError(LS_NewArchiveFolderNotWritable, {archivePath, folder});
    return false;
}

// An existing archive is changed only when the user may write it and its own rights say so:
// the owner's write permission, or the mode or an ACL entry that grants this user write. Root
// may write anything, so a read-only archive stays read-only for root too. The new archive is
// written beside it, so its folder must take new files too. False, with the message and its
// arguments, when it may not.
bool FileArchive::checkArchiveWritable(const QString &archivePath, LangStringID &id, QStringList &args)
{
    struct stat status;
    if (!statFollowing(archivePath, status))
        return true;
    if (::access(QFile::encodeName(archivePath).constData(), W_OK) != 0
        || (!(status.st_mode & S_IWUSR) && !rightsGrantWrite(archivePath))) {
        id = LS_ArchiveReadOnly;
        args = QStringList{archivePath};
        return false;
    }
    const QString folder = QFileInfo(archivePath).absolutePath();
    if (!CSettings::isElevated() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) {
        id = LS_ArchiveFolderNotWritable;
        args = QStringList{archivePath, folder};
        return false;
    }
    return true;
}

bool FileArchive::isArchiveWritable(const QString &archivePath)
{
    LangStringID id = LS_Empty;
    QStringList args;
    if (checkArchiveWritable(archivePath, id, args))
        return true;
    ReportError(id, args);
    return false;
}

QString FileArchive::archiveWriteRefusal(const QString &archivePath)
{
    LangStringID id = LS_Empty;
    QStringList args;
    return checkArchiveWritable(archivePath, id, args) ? QString() : errorText(id, args);
}

// Waits while another job of this program changes the same archive; a cancel ends the wait.
bool FileArchive::takeArchiveClaim(const QString &archivePath)
{
    if (m_claim.take(archivePath, [this] { return !isCanceled() && pauseIfNeeded(); }))
        return true;
    setJobFailed();
    return false;
}

// In a folder that takes no new files the archive's own name is tried, so that the question
// and the message name the file the user chose.
bool FileArchive::writesNewArchiveAside(const CompressOptions &options) const
{
    if (options.volumeSize > 0 || options.archivePath != m_claim.path())
        return false;
    const QString folder = QFileInfo(options.archivePath).absolutePath();
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

void FileArchive::makeAllPathInTheSameFormat(CompressOptions &options)
{
    for (QString &file : options.files)
        file = samePathForm(file);
}

bool FileArchive::checkArchiveIsNotTarget(CompressOptions &options)
{
    for (const QString &entry : qAsConst(options.files)) {
        if (isSameFile(entry, options.archivePath)) {
            ReportError(LS_ArchiveIsSource, {entry});
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing through the plug-in

bool FileArchive::updateArchive_7zip(CompressOptions &options)
{
    m_archiveFileName = options.archivePath;
    m_writtenFiles.clear();
    CMyComPtr<ArchiveUpdateCallback> callback(new ArchiveUpdateCallback);
    CMyComPtr<IOutArchive> outArchive;
    quint32 count = 0;

    const QFileInfo existing(options.archivePath);
    const bool exists = existing.exists() || existing.isSymLink();
    // A single stream holds one item and cannot be updated: it is written anew, as is an empty
    // file in the archive's place; both then replace the old file like an update.
    const bool writeAnew = exists && (isSingleStream(options.format) || existing.size() < 1);
    bool prepared = false;
    if (exists && !writeAnew) {
        prepared = prepareArchiveForUpdate_7zip(callback, options, outArchive, count);
    } else if (writeAnew && options.volumeSize > 0) {
        ReportError(LS_CannotAddToMultiVolume, {options.archivePath});
    } else {
        if (writeAnew || writesNewArchiveAside(options))
            m_archiveFileName = getTemporaryFileName(options.archivePath, QStringLiteral("_tmp%1"));
        prepared = createNewArchive(options, outArchive, count, callback);
    }
    bool written = prepared && writeThroughPlugin(options, outArchive, count, callback);

    // The existing archive is closed before anything takes its name.
    outArchive.Release();
    CMyComPtr<IInArchive> opened = callback->m_archive;
    callback->m_archive.Release();
    if (opened)
        opened->Close();
    if (!written)
        removeFailedOutput();
    return written;
}

bool FileArchive::writeThroughPlugin(CompressOptions &options, CMyComPtr<IOutArchive> &outArchive, quint32 count,
                                     ArchiveUpdateCallback *callback)
{
    if (!reserveOutputFile(options))
        return false;
    CMyComPtr<OutStream> stream = createOutputFileStream(options.volumeSize);
    if (!stream) {
        ReportError(LS_CannotCreateFile, {m_archiveFileName});
        return false;
    }
    if (!setArchiveOptionsBeforeOperationStart(outArchive, options))
        return false;

    const HRESULT result = outArchive->UpdateItems(stream, count, callback);
    // The close sends the last gathered bytes, which may open one more volume.
    bool closed = stream->Close(true);
    for (const QString &file : stream->openedFiles())
        if (!m_writtenFiles.contains(file))
            m_writtenFiles << file;
    StreamBase::waitForFlushFinished();
    closed = StreamBase::takeFailedCloses(this).isEmpty() && closed;
    if (result == S_OK && closed)
        return true;
    // The first volume was free when the job began: another job or program has made it since.
    const QString refused = stream->refusedVolume();
    if (refused == m_archiveFileName + QStringLiteral(".001"))
        ReportError(LS_ArchiveChangedByOther, {options.archivePath});
    else if (!refused.isEmpty())
        ReportError(LS_CannotAddToMultiVolume, {refused});
    // A cancel is the user's own doing, and a step that failed has said why already. The
    // archive is named as the user chose it, whatever name it was being written under (the tar
    // inside a compressed tar included).
    if (!isCanceled() && !failed()) {
        const QString archive = m_claim.path().isEmpty() ? options.archivePath : m_claim.path();
        if (stream->writeError() != 0)
            ReportError(LS_CannotWriteFileBecause, {archive, failureReasonText(stream->writeError())});
        else
            ReportError(LS_CannotWriteFile, {archive});
    }
    setJobFailed();
    return false;
}

bool FileArchive::createNewArchive(CompressOptions &options, CMyComPtr<IOutArchive> &outArchive, quint32 &count,
                                   ArchiveUpdateCallback *callback)
{
    options.filesToAdd += options.files;
    const QString firstVolume = m_archiveFileName + QStringLiteral(".001");
    if (options.volumeSize > 0 && itemExists(firstVolume)) {
        ReportError(LS_CannotAddToMultiVolume, {firstVolume});
        return false;
    }
    if (!isWritableFormat(options.format) || GetIOutArchive(SupportedFormats[options.format].clsid, outArchive) != 0) {
        ReportError(LS_FormatNotSupported, QStringList());
        return false;
    }
    count = quint32(options.filesToAdd.size());
    callback->Init(options, QList<ArchiveItemInfo>(), CMyComPtr<IInArchive>(), this);
    return true;
}

bool FileArchive::prepareArchiveForUpdate_7zip(ArchiveUpdateCallback *callback, CompressOptions &options,
                                               CMyComPtr<IOutArchive> &outArchive, quint32 &count)
{
    // Volumes are written only for a new archive.
    if (isMultiVolumeArchive(options.archivePath) || options.volumeSize > 0) {
        ReportError(LS_CannotAddToMultiVolume, {options.archivePath});
        return false;
    }
    CMyComPtr<IInArchive> archive;
    for (;;) {
        archive = openArchive_Internal(options.archivePath);
        if (archive || !retryAfterWrongPassword())
            break;
    }
    if (!archive)
        return false;
    // A rewrite keeps only what can be read: a damaged archive would lose the rest.
    if (!m_archiveErrors.isEmpty()) {
        ReportError(LS_ArchiveHasErrors, {m_archiveErrors});
        return false;
    }
    // Callers that do not know the archive's format (the main window) name 7z: the archive keeps
    // its own format, and its own method when the job's is not the format's choice.
    if (m_formatInfo.format != options.format) {
        options.method = ownMethodOf(m_formatInfo.format, options.method);
        options.format = m_formatInfo.format;
    }
    quint32 probeIndex = 0;
    const bool encrypted = firstEncryptedFile(archive, probeIndex);
    if (encrypted && !isPasswordUsed()) {
        // The password the listing of this archive was given, while the archive still has its name.
        QMutexLocker locker(&m_passwordLock);
        m_password = getPasswordFromCache(options.archivePath);
    }
    if (!prepareArchiveForUpdate(options, count))
        return false;
    if (encrypted && (isPasswordUsed() || addsData(options, m_archiveItems))
        && !ensureUpdatePassword(archive, probeIndex, options.archivePath))
        return false;
    callback->Init(options, m_archiveItems, archive, this);
    if (archive.QueryInterface(IID_IOutArchive, &outArchive) != S_OK || !outArchive) {
        ReportError(LS_CannotCreateArchivingObject, QStringList());
        return false;
    }
    return true;
}

bool FileArchive::setArchiveOptionsBeforeOperationStart(CMyComPtr<IOutArchive> outArchive, CompressOptions &options)
{
    CMyComPtr<ISetProperties> setProperties;
    if (outArchive.QueryInterface(IID_ISetProperties, &setProperties) != S_OK || !setProperties) {
        ReportError(LS_CannotCreateArchivingObject, QStringList());
        return false;
    }
    // Level, method (none for a format without methods; an empty one stores), threads.
    const QString method = options.level == 0 || options.method < 0 || options.method >= ZipMethodCount
                               ? QString()
                               : ZipMethodPropValues[options.method];
    const std::wstring methodText = method.toStdWString();
    QVector<const wchar_t *> names{L"x"};
    QVector<PROPVARIANT> values(1);
    values[0].vt = VT_UI4;
    values[0].ulVal = quint32(qMax(0, options.level));
    if (formatHasMethods(options.format)) {
        PROPVARIANT value{};
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocString(methodText.c_str());
        names << L"m";
        values << value;
    }
    PROPVARIANT threads{};
    threads.vt = VT_UI4;
    threads.ulVal = quint32(qMax(1, QThread::idealThreadCount()));
    names << L"mt";
    values << threads;
    setProperties->SetProperties(names.constData(), values.constData(), quint32(values.size()));
    for (PROPVARIANT &value : values)
        VariantClear(&value);
    if (options.largePages)
        SetUseLargePages();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Compressed tar: a tar in a private folder beside the target, then the one stream around it

bool FileArchive::compress_Xz_Bzip2_GZip(CompressOptions &options)
{
    const QFileInfo target(options.archivePath);
    // The tar inside is made from the sources alone: what the archive holds now would be lost.
    if (target.exists() && target.size() > 0) {
        ReportError(LS_CannotAddToCompressedTar, {options.archivePath});
        return false;
    }
    QTemporaryDir work(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral("-XXXXXX"));
    if (!work.isValid()) {
        ReportError(LS_CannotCreateFile, {options.archivePath});
        return false;
    }
    // The folder may come to hold the whole inner tar: a second signal, which ends the process
    // before this job can clean up, removes it too.
    unfinishedfiles::addFolder(this, work.path());
    const auto forgetWork = qScopeGuard([this, &work] { unfinishedfiles::forget(this, work.path()); });
    CompressOptions tar;
    tar.archivePath = work.filePath(QFileInfo(getFileNameWithoutExtension(options.archivePath, true)).fileName());
    tar.baseDirectory = options.baseDirectory;
    tar.files = options.files;
    tar.format = 3;
    tar.level = 0;
    tar.method = 0;
    tar.updateMethod = UM_AddAndReplace;
    tar.largePages = false;
    tar.volumeSize = -1;
    if (!updateArchive_7zip(tar))
        return false;

    CompressOptions outer = options;
    outer.files = QStringList{tar.archivePath};
    outer.filesToAdd.clear();
    outer.baseDirectory = work.path();
    outer.addToExistingArchive = false;
    outer.inArchiveDirectory.clear();
    outer.pathPrefix.clear();
    outer.format = outerFormatOfTar(options.format);
    outer.method = ownMethodOf(outer.format, options.method);
    clearArchiveItems();
    return updateArchive_7zip(outer);
}

// ---------------------------------------------------------------------------------------------
// Passwords of an existing archive

// New data for an archive whose entries are encrypted is written with the archive's password:
// never in the clear, and never with a mistyped one. The password is asked when it is not known
// and proven on an existing entry (the probe); a wrong one is asked again.
bool FileArchive::ensureUpdatePassword(IInArchive *archive, quint32 probeIndex, const QString &archivePath)
{
    for (;;) {
        switch (UpdatePasswordProbe::probe(archive, probeIndex, this)) {
        case UpdatePasswordProbe::Result::Right:
            return true;
        case UpdatePasswordProbe::Result::Wrong:
            setWrongPassword(true);
            if (retryAfterWrongPassword())
                continue;
            if (!isCanceled())
                ReportError(LS_WrongPassword, {archivePath});
            setJobFailed();
            return false;
        case UpdatePasswordProbe::Result::Refused:
            setJobFailed();
            return false;
        case UpdatePasswordProbe::Result::Failed:
            // The entry cannot be tested here; the writer proves the password on what it repacks.
            return !isCanceled();
        }
    }
}
