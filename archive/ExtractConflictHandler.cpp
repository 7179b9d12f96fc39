#include "archive/ExtractConflictHandler.h"

#include <sys/stat.h>

#include "archive/filearchive.h"
#include "core/FileUtils.h"
#include "core/bytenames.h"
#include "core/settings.h"
#include "core/utils.h"
#include "fileops/FileGenericUtils.h"
#include "fileops/UserActions.h"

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

QString freeName(const QString &path)
{
    return getRenameFileName(path, QStringLiteral("_%1"), false);
}

// What is at the path itself, a link not followed; the path's name may hold bytes kept from
// an archive. 0 when nothing is there.
mode_t typeAt(const QString &path)
{
    struct stat status;
    return ::lstat(fileSystemName(path).constData(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

bool somethingAt(const QString &path)
{
    return typeAt(path) != 0;
}

// A folder itself, not a link to one.
bool isRealFolder(const QString &path)
{
    return typeAt(path) == S_IFDIR;
}

bool isPlainFile(const QString &path)
{
    return typeAt(path) == S_IFREG;
}

// Repeats a file action that may need raised rights until it succeeds or the user gives up,
// going by the remembered answers and, when they do not settle it, the access question.
template<typename Action>
HRESULT retryUntilDone(FileArchive *worker, const QString &path, Action action)
{
    bool elevatedRetryDone = false;
    for (;;) {
        if (action())
            return GoOn;
        if (chosenForAll(UA_Skip))
            return SkipItem;
        // Raised rights chosen for all are tried once without asking; failing that, ask.
        if (chosenForAll(UA_AsAdministrator) && !elevatedRetryDone) {
            CSettings::setElevated(true);
            elevatedRetryDone = true;
            continue;
        }
        elevatedRetryDone = false;
        if (!worker)
            return Cancelled;
        worker->accessHandler(path);
        if (chosen(UA_Cancel))
            return Cancelled;
        if (chosen(UA_Skip))
            return SkipItem;
        if (chosen(UA_AsAdministrator))
            CSettings::setElevated(true);
    }
}

// Makes room for a replacement: a link is removed itself, so the file it points to is never
// written through; a file is left for the caller to overwrite.
HRESULT prepareReplace(FileArchive *worker, const QString &path)
{
    if (typeAt(path) != S_IFLNK)
        return GoOn;
    return retryUntilDone(worker, path, [&] { return deleteFileGeneric(path, false) && !somethingAt(path); });
}

HRESULT renameNew(QString &path)
{
    path = freeName(path);
    return GoOn;
}

} // namespace

HRESULT ExtractConflictHandler::handleFileExists(FileArchive *worker, QString &path, QDateTime itemTime)
{
    if (!somethingAt(path))
        return GoOn;
    if (worker && worker->isFileExtracted(path) && isPlainFile(path))
        return GoOn;
    const HRESULT renamed = renameExistingFileIfNeeded(worker, path);
    if (renamed != GoOn)
        return renamed;
    if (!somethingAt(path))
        return GoOn; // the existing file was moved out of the way

    if (chosenForAll(UA_RenameNew))
        return renameNew(path);
    if (chosenForAll(UA_Replace))
        return prepareReplace(worker, path);
    if (chosenForAll(UA_Skip))
        return SkipItem;

    if (!worker)
        return Cancelled;
    worker->handleFileExists(path, itemTime);
    if (chosen(UA_RenameNew))
        return renameNew(path);
    if (chosen(UA_Cancel))
        return Cancelled;
    if (chosen(UA_Skip))
        return SkipItem;
    return prepareReplace(worker, path);
}

HRESULT ExtractConflictHandler::renameExistingFileIfNeeded(FileArchive *worker, QString path)
{
    if (!chosen(UA_RenameExisting) || !somethingAt(path) || isRealFolder(path))
        return GoOn;
    return retryUntilDone(worker, path, [&] {
        const QString newName = freeName(path);
        // Only a file that has really left its name makes room: a rename reported as done
        // without effect must not let the new file be written over the old one.
        return renameFileGeneric(path, newName) && !somethingAt(path) && somethingAt(newName);
    });
}

bool ExtractConflictHandler::folderBlocksFile(const QString &path)
{
    return isRealFolder(path) && !chosenForAll(UA_RenameNew);
}

QString ExtractConflictHandler::nonFolderBelow(const QString &targetFolder, const QString &folder)
{
    const QString base = targetFolder.endsWith(QLatin1Char('/')) ? targetFolder : targetFolder + QLatin1Char('/');
    if (!folder.startsWith(base))
        return QString();
    QString reached = base;
    for (const QString &part : folder.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        reached += part;
        const mode_t type = typeAt(reached);
        if (type == 0 || type == S_IFLNK)
            return QString();
        if (type != S_IFDIR)
            return reached;
        reached += QLatin1Char('/');
    }
    return QString();
}
