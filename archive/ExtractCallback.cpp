#include "archive/ExtractCallback.h"

#include "archive/ArchiveErrors.h"
#include "archive/EntrySelection.h"
#include "archive/ExtractCallback_paths.h"
#include "archive/ExtractConflictHandler.h"
#include "archive/ItemProperty.h"
#include "archive/MyWindows.h"
#include "archive/filearchive.h"
#include "archive/streams.h"
#include "core/bytenames.h"
#include "core/settings.h"
#include "core/timeutils.h"
#include "core/utils.h"
#include "fileops/FileGenericUtils.h"
#include "fileops/UserActions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using ExtractCallbackPaths::folderOf;
using ExtractCallbackPaths::nameOf;

namespace {

constexpr HRESULT GoOn = ExtractConflictHandler::GoOn;
constexpr HRESULT SkipItem = ExtractConflictHandler::SkipItem;

// Item failures shown one by one; the rest are counted in one message at the end.
constexpr int kItemFailuresShown = 5;

QString lastComponent(const QString &path)
{
    return path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
}

QString firstComponent(const QString &path)
{
    return path.section(QLatin1Char('/'), 0, 0);
}

bool isTimeGiven(const timespec &time)
{
    return time.tv_nsec != UTIME_OMIT;
}

} // namespace

ExtractCallback::~ExtractCallback()
{
    closeItemFolder();
}

HRESULT ExtractCallback::QueryInterface(REFIID iid, void **outObject)
{
    *outObject = nullptr;
    if (iid == IID_IUnknown || iid == IID_IArchiveExtractCallback || iid == IID_IProgress)
        *outObject = static_cast<IArchiveExtractCallback *>(this);
    else if (iid == IID_ICompressProgressInfo)
        *outObject = static_cast<ICompressProgressInfo *>(this);
    else if (iid == IID_ICryptoGetTextPassword)
        *outObject = static_cast<ICryptoGetTextPassword *>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG ExtractCallback::AddRef()
{
    return addReference();
}

ULONG ExtractCallback::Release()
{
    const ULONG count = dropReference();
    if (count == 0)
        delete this;
    return count;
}

HRESULT ExtractCallback::SetTotal(quint64 total)
{
    return m_handler ? m_handler->SetTotal(total) : S_OK;
}

HRESULT ExtractCallback::SetCompleted(const quint64 *completeValue)
{
    return m_handler ? m_handler->SetCompleted(completeValue) : S_OK;
}

HRESULT ExtractCallback::SetRatioInfo(const quint64 *inSize, const quint64 *)
{
    return m_handler ? m_handler->SetRatioInfo(inSize) : S_OK;
}

HRESULT ExtractCallback::PrepareOperation(qint32)
{
    return S_OK;
}

HRESULT ExtractCallback::CryptoGetTextPassword(BSTR *password)
{
    // The attempt is over once its password proved wrong; the next one asks again.
    if (m_wrongPasswordSeen)
        return stop(E_ABORT);
    const HRESULT result = m_handler->CryptoGetTextPassword(password);
    if (result == S_FALSE && m_outFileStream) {
        m_outStream.Release();
        m_outFileStream = nullptr;
    }
    return result;
}

void ExtractCallback::reportError(LangStringID id, QStringList args)
{
    for (QString &arg : args)
        arg = shownName(arg);
    if (m_handler)
        m_handler->ReportError(id, args);
}

// ---------------------------------------------------------------------------------------------
// Set-up

void ExtractCallback::Init(IInArchive *archive, const ExtractOptions &options, FileArchive *handler)
{
    m_options = options;
    m_handler = handler;
    m_archive = archive;
    quint32 count = 0;
    if (archive->GetNumberOfItems(&count) != S_OK)
        count = 0;
    for (quint32 index = 0; index < count && m_defaultItemPath.isEmpty(); ++index)
        m_defaultItemPath = listedPath(index, count);

    QString target = QDir(options.targetDirectory).absolutePath();
    if (!options.targetSubfolder.isEmpty())
        target += QLatin1Char('/') + options.targetSubfolder;
    m_targetFolder = QDir::cleanPath(target);
    m_stripRoot = duplicateRootRemovable();
    m_umask = currentUmask();
    m_hardLinksPossible = declaresHardLinks(archive);
}

// An entry's path as the worker's listing gives it; empty for an entry the listing leaves out.
// The one entry of a gzip, bzip2 or xz stream that keeps no name is named after the archive.
QString ExtractCallback::listedPath(quint32 index, quint32 count) const
{
    const ItemProperty name(m_archive, index, kpidPath);
    if (!name.ok())
        return QString();
    if (name.type() == VT_BSTR && name.value().bstrVal)
        return withoutCurrentFolderPrefix(nameOfWideText(name.value().bstrVal));
    if (m_handler && m_handler->m_formatInfo.singleStream && count == 1)
        return fileNameForArchive(QFileInfo(m_handler->currentArchiveFileName()).fileName());
    return QString();
}

void ExtractCallback::setSingleOutputFile(const QString &path)
{
    m_singleOutputFile = QDir::cleanPath(path);
    m_targetFolder = QFileInfo(m_singleOutputFile).path();
    m_stripRoot = false;
}

void ExtractCallback::passOver(const QSet<quint32> &indexes)
{
    m_passedOver = indexes;
}

// A whole archive extracted with full paths whose every item lies in one root folder named
// like the target folder goes into the target folder itself, not into a second folder of that
// name inside it. Whole path components are compared, letter case aside.
bool ExtractCallback::duplicateRootRemovable() const
{
    if (!m_options.removeDuplicatesRoot || m_options.pathMode != 0 || !m_options.itemIndexes.isEmpty())
        return false;
    const QString root = QFileInfo(m_targetFolder).fileName();
    if (root.isEmpty())
        return false;
    quint32 count = 0;
    if (m_archive->GetNumberOfItems(&count) != S_OK)
        return false;
    int listed = 0;
    QString onlyPath;
    for (quint32 index = 0; index < count; ++index) {
        const QString path = listedPath(index, count);
        if (path.isEmpty())
            continue;
        ++listed;
        onlyPath = path;
        const ItemProperty isDir(m_archive, index, kpidIsDir);
        const bool folder = isDir.ok() && isDir.value().boolVal == VARIANT_TRUE;
        const bool isRoot = folder && path.compare(root, Qt::CaseInsensitive) == 0;
        const bool below = firstComponent(path).compare(root, Qt::CaseInsensitive) == 0 && path.size() > root.size() + 1;
        if (!isRoot && !below)
            return false;
    }
    if (listed == 1 && onlyPath.endsWith(QLatin1String(".tar"), Qt::CaseInsensitive))
        return false;
    return listed > 0;
}

// ---------------------------------------------------------------------------------------------
// One item

bool ExtractCallback::getCurrentFileInfo(quint32 index)
{
    {
        const ItemProperty path(m_archive, index, kpidPath);
        QString raw;
        if (path.ok() && path.type() == VT_BSTR && path.value().bstrVal) {
            raw = nameOfWideText(path.value().bstrVal);
        } else if (!path.ok() || (path.type() != VT_EMPTY && path.type() != VT_BSTR)) {
            reportError(LS_InternalError, {QStringLiteral("CArchiveExtractCallback::GetStream 1")});
            return false;
        }
        // Paths as the listing shows them; "." is the target folder itself. Only the one item of
        // a gzip, bzip2 or xz stream goes by the listing's name when it keeps none.
        const bool singleStream = m_handler && m_handler->m_formatInfo.singleStream;
        m_itemUnnamed = raw.isEmpty() && !singleStream;
        m_itemPath = raw.isEmpty() && singleStream ? m_defaultItemPath : withoutCurrentFolderPrefix(raw);
        m_storedItemPath = raw.isEmpty() && singleStream ? m_defaultItemPath : raw;
    }
    {
        const ItemProperty attributes(m_archive, index, kpidAttrib);
        m_hasAttributes = false;
        m_attributes = 0;
        if (attributes.ok() && attributes.type() == VT_UI4) {
            m_hasAttributes = true;
            m_attributes = attributes.value().ulVal;
        } else if (attributes.ok() && attributes.type() != VT_EMPTY) {
            reportError(LS_InternalError, {QStringLiteral("CArchiveExtractCallback::GetStream 2")});
            return false;
        }
    }
    m_unixMode = -1;
    quint32 fileType = 0;
    const qint64 mode = itemUnixMode(m_archive, index);
    if (mode >= 0) {
        m_unixMode = int(mode & 07777);
        fileType = quint32(mode) & S_IFMT;
    }
    {
        const ItemProperty symLink(m_archive, index, kpidSymLink);
        m_symLinkTarget.clear();
        if (symLink.ok() && symLink.type() == VT_BSTR && symLink.value().bstrVal)
            m_symLinkTarget = QString::fromWCharArray(symLink.value().bstrVal);
    }
    m_hardLinkTarget.clear();
    if (m_hardLinksPossible) {
        const ItemProperty hardLink(m_archive, index, kpidHardLink);
        if (hardLink.ok() && hardLink.type() == VT_BSTR && hardLink.value().bstrVal)
            m_hardLinkTarget = QString::fromWCharArray(hardLink.value().bstrVal);
    }
    {
        const ItemProperty isDir(m_archive, index, kpidIsDir);
        m_isDir = isDir.ok() && isDir.type() == VT_BOOL && isDir.value().boolVal != VARIANT_FALSE;
    }
    m_isSymLink = !m_isDir && (fileType == S_IFLNK || !m_symLinkTarget.isEmpty());
    // An item made where files have no Unix mode can still say that it is read-only: a file
    // then comes out without write bits. A folder's read-only mark says nothing of its entries.
    if (m_unixMode < 0 && !m_isDir && m_hasAttributes && (m_attributes & kReadOnlyAttribute))
        m_unixMode = 0444;
    {
        const ItemProperty encrypted(m_archive, index, kpidEncrypted);
        m_itemEncrypted = encrypted.ok() && encrypted.type() == VT_BOOL && encrypted.value().boolVal != VARIANT_FALSE;
    }
    m_hasTimes = true;
    {
        const ItemProperty modification(m_archive, index, kpidMTime);
        m_mtime = modification.time();
        m_exactMtime = modification.exactTime();
    }
    m_ctime = ItemProperty(m_archive, index, kpidCTime).time();
    {
        const ItemProperty access(m_archive, index, kpidATime);
        m_atime = access.time();
        m_exactAtime = access.exactTime();
    }
    const ItemProperty size(m_archive, index, kpidSize);
    m_size = size.ok() && size.type() == VT_UI8 ? size.value().uhVal : 0;
    return true;
}

void ExtractCallback::planNames()
{
    m_names = ExtractNames();
    m_numberedReported.clear();
    // Names alone keep their ":" and the single output file has a name of the job's.
    if (m_options.pathMode == 1 || !m_singleOutputFile.isEmpty())
        return;
    quint32 count = 0;
    if (m_archive->GetNumberOfItems(&count) != S_OK)
        return;
    QList<quint32> indexes;
    if (m_options.itemIndexes.isEmpty()) {
        for (quint32 index = 0; index < count; ++index)
            indexes << index;
    } else {
        for (const qint32 index : qAsConst(m_options.itemIndexes))
            if (index >= 0 && quint32(index) < count)
                indexes << quint32(index);
        std::sort(indexes.begin(), indexes.end());
        indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    }
    QStringList paths;
    for (const quint32 index : qAsConst(indexes)) {
        if (m_passedOver.contains(index))
            continue;
        const QString path = listedPath(index, count);
        if (!path.isEmpty())
            paths << pathBelowTarget(path);
    }
    m_names = ExtractNames(paths);
}

// The item's path as it is to lie below the target folder, by the path mode.
QString ExtractCallback::itemPathBelowTarget() const
{
    if (m_options.pathMode == 1)
        return lastComponent(m_itemPath);
    return m_names.below(pathBelowTarget(m_itemPath));
}

// The same, with the item's own names: a ":" is still there.
QString ExtractCallback::pathBelowTarget(const QString &itemPath) const
{
    QString path = itemPath;
    switch (m_options.pathMode) {
    case 1:
        return lastComponent(path);
    case 2: {
        // The folder is the one the archive panel showed: entries stored as "/x/f" lie in x too.
        const QString folder = entryselection::shownPath(m_options.inArchiveDirectory);
        const QString shown = entryselection::shownPath(path);
        if (!folder.isEmpty() && entryselection::isAtOrBelow(shown, folder))
            path = shown.mid(folder.size());
        break;
    }
    default:
        if (m_stripRoot)
            path = path.mid(firstComponent(path).size());
        break;
    }
    return path;
}

// The first item at or below a path that took a numbered name tells where that path went.
void ExtractCallback::reportNumberedName()
{
    if (m_options.pathMode == 1)
        return;
    for (const auto &numbered : m_names.numberedAbove(pathBelowTarget(m_itemPath))) {
        if (m_numberedReported.contains(numbered.first))
            continue;
        m_numberedReported.insert(numbered.first);
        QStringList parts = numbered.first.split(QLatin1Char('/'));
        parts.last().replace(QLatin1Char(':'), QLatin1Char('_'));
        if (m_handler)
            m_handler->ReportNotice(LS_ExtractedUnderNumberedName,
                                    {shownName(numbered.first), shownName(numbered.second),
                                     shownName(m_names.below(parts.join(QLatin1Char('/'))))});
    }
}

// The target path, or an empty text for an item that would not lie inside the target folder.
QString ExtractCallback::getCurrentFileFullPath() const
{
    if (!m_singleOutputFile.isEmpty())
        return m_singleOutputFile;
    // Names out of the archive, on the disk: a lone half of a surrogate pair is never taken for
    // a byte the file-name codec kept.
    const QString below = diskNameOfArchiveName(itemPathBelowTarget());
    // An item with no name left below the target (the root "." of a tar, a repeated root
    // folder) is the target folder itself.
    if (entryPathComponents(below, EntrySeparators::Slash).isEmpty())
        return m_targetFolder;
    return safeJoinPath(m_targetFolder, below, EntrySeparators::Slash);
}

HRESULT ExtractCallback::GetStream(quint32 index, ISequentialOutStream **outStream, qint32 askExtractMode)
{
    *outStream = nullptr;
    m_linkData = nullptr;
    m_outStream.Release();
    m_outFileStream = nullptr;
    discardItem();
    m_itemState = ItemState::None;
    // After a cancel, a refused password or a wrong one nothing more is written: the job ends
    // or starts over.
    m_itemEncrypted = false;
    if (m_handler->isCanceled() || m_handler->m_promptCancelled || m_wrongPasswordSeen)
        return stop(E_ABORT);
    if (askExtractMode == kAskSkip || m_passedOver.contains(index))
        return S_OK;
    if (!getCurrentFileInfo(index))
        return stop(E_ABORT);
    m_handler->setItemInHand(itemKey(m_itemPath));
    // The extraction asks for no test, so an item offered for testing is one the plug-in
    // already knows it cannot produce (its data, or the password for it, is bad): nothing is
    // written, and its result still counts.
    if (askExtractMode != kAskExtract) {
        m_itemState = ItemState::Tested;
        return S_OK;
    }

    CSettings::setElevated(false);
    UserActions::resetAfterSingleAction();
    m_itemState = ItemState::Skipped;
    m_targetPath = getCurrentFileFullPath();
    if (!itemContained() && !takeArchiveNameForItem()) {
        if (m_itemUnnamed)
            reportError(LS_ItemWithoutName, {});
        else
            reportUnsafeItem();
        return S_OK;
    }
    reportNumberedName();

    if (m_isDir) {
        const HRESULT result = createFolder(m_targetPath);
        if (result == GoOn && m_handler->isFolderCreated(m_targetPath))
            m_writtenFolders.append({m_targetPath, m_exactAtime, m_exactMtime, m_unixMode});
        return result == GoOn || result == S_OK ? S_OK : stop(result);
    }

    if (m_isSymLink && m_singleOutputFile.isEmpty()) {
        const HRESULT result = handleSymLinkItem();
        if (result != GoOn)
            return result == SkipItem ? S_OK : stop(result);
        *outStream = m_outStream;
        (*outStream)->AddRef();
        return S_OK;
    }
    if (isHardLink()) {
        const HRESULT result = handleHardLinkItem();
        return result == GoOn || result == SkipItem ? S_OK : stop(result);
    }
    const HRESULT result = handleFileItem();
    if (result != GoOn)
        return result == SkipItem ? S_OK : stop(result);
    *outStream = m_outStream;
    (*outStream)->AddRef();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Results

HRESULT ExtractCallback::SetOperationResult(qint32 opRes)
{
    const bool dataWhole = opRes == kOpResOK || opRes == kOpResDataAfterEnd;
    if (m_itemState == ItemState::SymLink && dataWhole)
        keepSymLink();
    // A file written here takes its times and mode through its descriptor before it is closed;
    // one that cannot is left to the pass at the end.
    m_itemFinished = dataWhole && m_itemState == ItemState::Writing && m_outFileStream
                     && m_outFileStream->setTimesAndMode(m_hasTimes ? m_exactAtime : timespec{0, UTIME_OMIT},
                                                         m_hasTimes ? m_exactMtime : timespec{0, UTIME_OMIT},
                                                         m_unixMode >= 0 ? int(modeToApply(m_unixMode)) : -1);
    m_linkData = nullptr;
    m_outStream.Release();
    m_outFileStream = nullptr;
    const ItemState state = m_itemState;
    m_itemState = ItemState::None;
    // Bytes after the end of an item's data (a gzip padded with zeros) are no part of it: its
    // data came out whole and checked, as the compressors' own tools accept it.
    if (opRes == kOpResOK || opRes == kOpResDataAfterEnd) {
        if (state == ItemState::Writing || state == ItemState::WritingElevated)
            commitItem();
        return S_OK;
    }
    discardItem();
    // A wrong password holds for the whole attempt: items that need no password (folders,
    // empty files) and come after it do not make it right.
    if (isWrongPassword(opRes)) {
        m_wrongPasswordSeen = true;
        m_handler->setWrongPassword(true);
        return stop(E_ABORT);
    }
    if (state == ItemState::Writing || state == ItemState::WritingElevated || state == ItemState::Tested
        || state == ItemState::SymLink)
        reportItemFailure(opRes);
    return S_OK;
}

// With a password in use, an item that fails to decrypt or whose decrypted data does not
// check out was read with the wrong password.
// The plug-in takes S_FALSE from some calls for a damaged item and goes on, so every stop is
// an abort; and the job counts as failed whatever the plug-in makes of it.
HRESULT ExtractCallback::stop(HRESULT result)
{
    m_stopped = true;
    m_handler->setJobFailed();
    return result;
}

bool ExtractCallback::isWrongPassword(qint32 result) const
{
    if (!m_handler->isPasswordUsed())
        return false;
    if (result == kOpResWrongPassword)
        return true;
    return m_itemEncrypted && (result == kOpResDataError || result == kOpResCRCError);
}

void ExtractCallback::commitItem()
{
    if (m_newFile.isOpen() && !m_newFile.commit()) {
        reportError(LS_CannotCreateFile, {m_targetPath});
        return;
    }
    if (m_size == 0)
        m_handler->addEmptyFileExtracted(m_targetPath);
    if (!m_itemFinished)
        m_writtenFiles.append({m_targetPath, m_exactAtime, m_exactMtime, m_unixMode});
    rememberExtracted();
}

void ExtractCallback::discardItem()
{
    m_newFile.discard();
}

void ExtractCallback::reportItemFailure(qint32 result)
{
    if (!countItemFailure())
        return;
    switch (result) {
    case kOpResUnsupportedMethod: reportError(LS_UnsupportedMethod, {m_itemPath}); break;
    case kOpResDataError: reportError(LS_DataError, {m_itemPath}); break;
    case kOpResCRCError: reportError(LS_CrcError, {m_itemPath}); break;
    default: reportError(LS_CannotExtractItemBecause, {m_itemPath, itemResultText(result)}); break;
    }
}

// Counts a failed item; false when it is one too many to be shown on its own.
bool ExtractCallback::countItemFailure()
{
    ++m_itemFailures;
    if (m_itemFailures <= kItemFailuresShown)
        return true;
    m_handler->setJobFailed();
    return false;
}

void ExtractCallback::reportUnsafeItem()
{
    // A file where a folder of the item's path should be is no way out of the target folder.
    if (!m_targetPath.isEmpty()) {
        const QString file = ExtractConflictHandler::nonFolderBelow(m_targetFolder,
                                                                    m_isDir ? m_targetPath : folderOf(m_targetPath));
        if (!file.isEmpty()) {
            reportError(LS_NotFolderInPath, {m_itemPath, file});
            return;
        }
    }
    // Named as stored: a name such as "." has no path of its own left to show.
    reportError(LS_ItemOutsideTarget, {m_storedItemPath});
}

// ---------------------------------------------------------------------------------------------
// End of the extraction

void ExtractCallback::finishExtraction(HRESULT extractResult)
{
    const bool unfinished = m_itemState == ItemState::Writing || m_itemState == ItemState::WritingElevated;
    // Why the file in hand could not be written (a full disk), and under which name.
    const int writeError = unfinished && m_outFileStream ? m_outFileStream->writeError() : 0;
    const QString writtenFile = writeError != 0 ? m_outFileStream->basePath() : QString();
    m_linkData = nullptr;
    m_outStream.Release();
    m_outFileStream = nullptr;
    discardItem();
    m_itemState = ItemState::None;
    // A stop this object asked for (the user's, a wrong password's, one already reported) or a
    // refused password needs no further word; any other failure of the plug-in does.
    const bool explained = m_stopped || m_handler->isCanceled() || m_handler->m_wrongPassword
                           || m_handler->m_promptCancelled;
    if (extractResult != S_OK && !explained) {
        const QString reason = extractResultText(extractResult);
        if (!unfinished)
            reportError(LS_CannotExtractItemBecause, {QFileInfo(m_options.archivePath).fileName(), reason});
        else if (countItemFailure()) {
            if (writeError != 0)
                reportError(LS_CannotExtractItemTo, {m_itemPath, writtenFile, failureReasonText(writeError)});
            else
                reportError(LS_CannotExtractItemBecause, {m_itemPath, reason});
        }
    }

    closeItemFolder();
    StreamBase::waitForFlushFinished();
    for (const QString &file : StreamBase::takeFailedCloses(m_handler))
        reportError(LS_CannotCreateFile, {file});
    if (m_itemFailures > kItemFailuresShown)
        reportError(LS_MoreItemsFailed, {QString::number(m_itemFailures - kItemFailuresShown)});
    makeSymLinks();
    applyTimesAndModes();
}

// Files first, then folders: the files' renames into their folders are all done by now, so
// nothing changes a folder's time after it is set. Files of one folder share one walk to it.
// Folders go deepest first, so that a folder whose mode shuts others out is reached last.
// An attempt that ends in a wrong password gives its folders no modes: the next attempt writes
// into them again.
void ExtractCallback::applyTimesAndModes()
{
    QString openFolder;
    int folderFd = -1;
    for (const WrittenPath &written : qAsConst(m_writtenFiles)) {
        const bool timed = m_hasTimes && (isTimeGiven(written.access) || isTimeGiven(written.modification));
        const bool moded = written.mode >= 0;
        if (!timed && !moded)
            continue;
        const QString folder = folderOf(written.path);
        if (folderFd < 0 || folder != openFolder) {
            if (folderFd >= 0)
                ::close(folderFd);
            openFolder = folder;
            folderFd = openContainedFolder(m_targetFolder, openFolder, false);
        }
        if (folderFd < 0)
            continue;
        if (timed)
            setContainedFileTimesAt(folderFd, nameOf(written.path), written.access, written.modification);
        if (moded)
            setContainedFileModeAt(folderFd, nameOf(written.path), modeToApply(written.mode));
    }
    if (folderFd >= 0)
        ::close(folderFd);
    std::stable_sort(m_writtenFolders.begin(), m_writtenFolders.end(),
                     [](const WrittenPath &a, const WrittenPath &b) { return a.path.count('/') > b.path.count('/'); });
    for (const WrittenPath &written : qAsConst(m_writtenFolders)) {
        if (m_hasTimes && (isTimeGiven(written.access) || isTimeGiven(written.modification)))
            setContainedFileTimes(m_targetFolder, written.path, written.access, written.modification);
        // The target folder is the user's choice and keeps its mode.
        if (!m_wrongPasswordSeen && written.mode >= 0 && written.path != m_targetFolder)
            setContainedFileMode(m_targetFolder, written.path, folderModeToApply(written.mode));
    }
    m_writtenFiles.clear();
    m_writtenFolders.clear();
}

// The permission bits only, never set-user-ID, set-group-ID or sticky, less the user's mask.
mode_t ExtractCallback::modeToApply(int mode) const
{
    return mode_t(mode) & 0777 & ~m_umask;
}

// A folder is never made without its search bit: the owner can always enter it, and whoever
// may read it may enter it too (a damaged header can give a folder a file's mode).
mode_t ExtractCallback::folderModeToApply(int mode) const
{
    const mode_t bits = mode_t(mode) & 0777;
    return (bits | S_IXUSR | ((bits & 0444) >> 2)) & ~m_umask;
}
