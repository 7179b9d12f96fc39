// Where an item goes on disk: its target is checked to lie inside the target folder, its
// folders are made, the conflict policy is asked about what is there already, and its output
// stream is opened, asking about access where the place cannot be written.

#include "archive/ExtractCallback.h"

#include "archive/ArchiveErrors.h"
#include "archive/ExtractCallback_paths.h"
#include "archive/ExtractConflictHandler.h"
#include "archive/filearchive.h"
#include "archive/streams.h"
#include "core/bytenames.h"
#include "core/displaycheck.h"
#include "core/settings.h"
#include "core/utils.h"
#include "fileops/FileGenericUtils.h"
#include "fileops/UserActions.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using ExtractCallbackPaths::folderOf;
using ExtractCallbackPaths::nameOf;

namespace {

constexpr HRESULT GoOn = ExtractConflictHandler::GoOn;
constexpr HRESULT SkipItem = ExtractConflictHandler::SkipItem;
constexpr HRESULT Cancelled = ExtractConflictHandler::Cancelled;

bool chosen(E_UserAction action)
{
    return UserActions::m_actions[action].selected;
}

bool chosenForAll(E_UserAction action)
{
    return UserActions::m_actions[action].isForAll();
}

bool isRealFolder(const QString &path)
{
    struct stat status;
    return ::lstat(fileSystemName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// An open that failed because of what lies in the path, not because of the rights to it:
// asking again would not help.
bool isStructuralFailure(int error)
{
    return error != EACCES && error != EPERM && error != EROFS;
}

} // namespace

// The item's target lies inside the target folder, and no link leads there. A folder item may
// be the target folder itself; a file's folder is opened (not made) on the way, for its file.
bool ExtractCallback::itemContained()
{
    if (m_targetPath.isEmpty())
        return false;
    if (m_targetPath == m_targetFolder)
        return m_isDir;
    if (m_isDir)
        return isContainedPath(m_targetFolder, m_targetPath);
    int error = 0;
    return openItemFolder(folderOf(m_targetPath), false, error) >= 0 || error == ENOENT;
}

// The one item of a gzip, bzip2 or xz stream whose stored name is refused goes under the
// archive's own name less its extension, as an item without a stored name does.
bool ExtractCallback::takeArchiveNameForItem()
{
    if (!m_handler->m_formatInfo.singleStream || m_isDir || !m_singleOutputFile.isEmpty())
        return false;
    m_itemPath = fileNameForArchive(QFileInfo(m_options.archivePath).fileName());
    m_targetPath = getCurrentFileFullPath();
    return !m_itemPath.isEmpty() && itemContained();
}

// False only when nothing at all is at the file's target: then there is nothing to ask about.
bool ExtractCallback::targetMayExist() const
{
    const QString folder = folderOf(m_targetPath);
    struct stat status;
    if (m_itemFolderFd < 0 || folder != m_itemFolderPath)
        return ::stat(fileSystemName(folder).constData(), &status) == 0;
    const QByteArray leaf = fileSystemName(nameOf(m_targetPath));
    return ::fstatat(m_itemFolderFd, leaf.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

int ExtractCallback::openItemFolder(const QString &folder, bool create, int &error)
{
    if (m_itemFolderFd >= 0 && folder == m_itemFolderPath)
        return m_itemFolderFd;
    QStringList created;
    const int fd = openContainedFolder(m_targetFolder, folder, create, &created);
    error = errno;
    rememberCreatedFolders(created);
    if (fd < 0)
        return -1;
    closeItemFolder();
    m_itemFolderFd = fd;
    m_itemFolderPath = folder;
    return fd;
}

void ExtractCallback::closeItemFolder()
{
    if (m_itemFolderFd >= 0)
        ::close(m_itemFolderFd);
    m_itemFolderFd = -1;
    m_itemFolderPath.clear();
}

// Asks the conflict policy about the file's place and opens its stream. GoOn with the stream
// made, SkipItem, or the result that ends the extraction.
HRESULT ExtractCallback::handleFileItem()
{
    if (tryCreateInFreePlace())
        return GoOn;
    const HRESULT decision = askAboutExistingTarget();
    if (decision != GoOn)
        return decision;
    const HRESULT opened = openOutStream(m_targetPath);
    if (opened != GoOn)
        return opened == SkipItem ? SkipItem : opened;
    if (m_size == 0 && m_itemState == ItemState::WritingElevated) {
        createFileGeneric(m_targetPath);
        m_handler->addEmptyFileExtracted(m_targetPath);
    }
    return GoOn;
}

// Most files of an extraction go where nothing is yet: making the file exclusively answers
// whether anything is there and opens it in one step. False, with nothing changed but folders
// made, when something is there or the place cannot be written: the ordinary way then asks.
bool ExtractCallback::tryCreateInFreePlace()
{
    if (!m_singleOutputFile.isEmpty() || CSettings::isElevated() || chosen(UA_AsAdministrator))
        return false;
    int error = 0;
    const int folder = openItemFolder(folderOf(m_targetPath), true, error);
    if (folder < 0 || !m_newFile.createInPlace(folder, m_targetPath))
        return false;
    useNewFile();
    return true;
}

// The conflict policy's word on what is at the file's target already: GoOn, SkipItem or E_ABORT.
HRESULT ExtractCallback::askAboutExistingTarget()
{
    if (!m_singleOutputFile.isEmpty() || !targetMayExist())
        return GoOn;
    if (ExtractConflictHandler::folderBlocksFile(m_targetPath)) {
        reportError(LS_FolderInPlaceOfFile, {m_itemPath, m_targetPath});
        return SkipItem;
    }
    const HRESULT decision = ExtractConflictHandler::handleFileExists(m_handler, m_targetPath, m_mtime);
    if (decision == Cancelled)
        return E_ABORT;
    if (decision == SkipItem)
        return SkipItem;
    // A folder is never replaced by a file.
    if (isRealFolder(m_targetPath)) {
        reportError(LS_FolderInPlaceOfFile, {m_itemPath, m_targetPath});
        return SkipItem;
    }
    return GoOn;
}

// ---------------------------------------------------------------------------------------------
// Folders and files on disk

bool ExtractCallback::makeItemFolder()
{
    int error = 0;
    return openItemFolder(folderOf(m_targetPath), true, error) >= 0;
}

HRESULT ExtractCallback::createFolder(const QString &path)
{
    if (isRealFolder(path))
        return GoOn;
    bool elevatedRetryDone = false;
    for (;;) {
        QStringList created;
        int error = 0;
        if (CSettings::isElevated() || chosen(UA_AsAdministrator)) {
            if (isContainedPath(m_targetFolder, path) && createFolderGeneric(path))
                return GoOn;
            error = EACCES;
        } else if (makeContainedFolder(m_targetFolder, path, &created)) {
            rememberCreatedFolders(created);
            return GoOn;
        } else {
            error = errno;
            rememberCreatedFolders(created);
        }
        if (isStructuralFailure(error)) {
            const QString file = error == ENOTDIR ? ExtractConflictHandler::nonFolderBelow(m_targetFolder, path)
                                                  : QString();
            if (file.isEmpty())
                reportError(LS_CannotCreateFolder, {path});
            else
                reportError(LS_NotFolderInPath, {m_itemPath, file});
            return S_OK;
        }
        switch (askAboutAccess(path, error, elevatedRetryDone)) {
        case AccessAnswer::SkipAll: reportError(LS_CannotCreateFolder, {path}); return E_ABORT;
        case AccessAnswer::Cancel: return E_ABORT;
        case AccessAnswer::Skip: return S_OK;
        case AccessAnswer::Retry: break;
        }
    }
}

HRESULT ExtractCallback::openOutStream(const QString &path)
{
    bool elevatedRetryDone = false;
    for (;;) {
        int error = EACCES;
        if (CSettings::isElevated() || chosen(UA_AsAdministrator)) {
            if (tryOpenElevated(path))
                return GoOn;
        } else if (tryOpenLocally(path, error)) {
            return GoOn;
        }
        if (isStructuralFailure(error)) {
            reportError(LS_CannotCreateFile, {path});
            return SkipItem;
        }
        switch (askAboutAccess(path, error, elevatedRetryDone)) {
        case AccessAnswer::SkipAll:
        case AccessAnswer::Skip: return SkipItem;
        case AccessAnswer::Cancel: return E_ABORT;
        case AccessAnswer::Retry: break;
        }
    }
}

bool ExtractCallback::tryOpenLocally(const QString &path, int &error)
{
    const int folder = openItemFolder(folderOf(path), true, error);
    if (folder < 0)
        return false;
    if (!m_newFile.openInPlaceIfFree(folder, path)) {
        error = errno;
        return false;
    }
    useNewFile();
    return true;
}

void ExtractCallback::useNewFile()
{
    auto *stream = new OutStream(m_handler, m_newFile.finalPath(), false, -1);
    stream->useOpenFile(m_newFile.takeDescriptor());
    m_outFileStream = stream;
    m_outStream = stream;
    m_itemState = ItemState::Writing;
}

// Through the file server the file is written in its place directly; the path has been
// checked for links below the target.
bool ExtractCallback::tryOpenElevated(const QString &path)
{
    if (!isContainedPath(m_targetFolder, path))
        return false;
    CMyComPtr<OutStream> stream(new OutStream(m_handler, path, false, -1));
    if (!stream->canBeOpened())
        return false;
    m_outFileStream = stream;
    m_outStream = static_cast<OutStream *>(stream);
    m_itemState = ItemState::WritingElevated;
    return true;
}

// Without anyone to answer (a job file's run, no display) the item is left out at once, named
// with the reason, and the extraction goes on with the rest.
ExtractCallback::AccessAnswer ExtractCallback::askAboutAccess(const QString &path, int error, bool &elevatedRetryDone)
{
    if (CSettings::isSilent() || nobodyCanAnswer()) {
        reportError(LS_CannotExtractItemTo, {m_itemPath, path, accessFailureText(error)});
        return AccessAnswer::Skip;
    }
    if (chosenForAll(UA_Skip))
        return AccessAnswer::SkipAll;
    // Raised rights chosen for all are tried once without asking; failing that, ask.
    if (chosenForAll(UA_AsAdministrator) && !elevatedRetryDone) {
        CSettings::setElevated(true);
        elevatedRetryDone = true;
        return AccessAnswer::Retry;
    }
    elevatedRetryDone = false;
    m_handler->accessHandler(path);
    if (chosen(UA_Cancel))
        return AccessAnswer::Cancel;
    if (chosen(UA_Skip))
        return AccessAnswer::Skip;
    if (chosen(UA_AsAdministrator))
        CSettings::setElevated(true);
    return AccessAnswer::Retry;
}

void ExtractCallback::rememberCreatedFolders(const QStringList &folders)
{
    for (const QString &folder : folders)
        m_handler->addFolderCreated(folder);
}
