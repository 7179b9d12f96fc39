/*
 * Routes each create, delete and rename either to the in-process file functions or, while
 * fileActionsThroughServer holds, to a fresh FileClient built for that one call. Every entry point
 * first refuses an empty or relative path. Renames also resolve a relative new name against the
 * old item's folder and treat a rename onto the same item as already done, before either route is
 * taken.
 */
#include "fileops/FileGenericUtils.h"

#include "core/FileUtils.h"
#include "core/settings.h"
#include "fileops/FileClient.h"
#include "fileops/UserActions.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

bool isUsablePath(const QString &path)
{
    if (!path.isEmpty() && QDir::isAbsolutePath(path))
        return true;
    qDebug() << "Refusing a file action on a path that is not absolute:" << path;
    return false;
}

// One connection per action: the client connects, sends the command and quits when destroyed.
// Without a server every call answers false.
template<typename Action>
bool askFileServer(Action action)
{
    // Built and destroyed inside this call, so the client's connection lasts exactly one action.
    FileClient client;
    return action(client);
}

bool sameInode(const QString &first, const QString &second)
{
    // lstat, so a link is compared as the link itself, not as its target.
    struct stat a;
    struct stat b;
    return ::lstat(QFile::encodeName(first).constData(), &a) == 0
           && ::lstat(QFile::encodeName(second).constData(), &b) == 0 && a.st_dev == b.st_dev
           && a.st_ino == b.st_ino;
}

// Both paths name one existing directory entry: the same name in the same folder, or, on a volume
// that ignores letter case, a name that differs only in case and finds the same item without
// being an entry of its own.
bool isSameItem(const QString &oldPath, const QString &newPath)
{
    if (!itemExists(oldPath) || !itemExists(newPath))
        return false;
    const QFileInfo oldInfo(oldPath);
    const QFileInfo newInfo(newPath);
    const QString folder = QFileInfo(oldInfo.absolutePath()).canonicalFilePath();
    if (folder.isEmpty() || folder != QFileInfo(newInfo.absolutePath()).canonicalFilePath())
        return false;
    const QString oldName = oldInfo.fileName();
    const QString newName = newInfo.fileName();
    if (oldName == newName)
        return true;
    // Example: /d/Foo and /d/foo on a volume that ignores case both exist, share the folder and
    // the inode, and the listing holds only Foo, so this is one item; if foo is also listed, it is
    // an entry of its own (a hard link, say) and the answer is false.
    if (oldName.compare(newName, Qt::CaseInsensitive) != 0 || !sameInode(oldPath, newPath))
        return false;
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    return !entries.contains(newName);
}

} // namespace

bool fileActionsThroughServer()
{
    // A single "as administrator" answer, not given for all, is already enough to route the next
    // action.
    return CSettings::isElevated() || UserActions::m_actions[UA_AsAdministrator].selected;
}

bool createFileGeneric(QString path)
{
    if (!isUsablePath(path))
        return false;
    if (fileActionsThroughServer())
        return askFileServer([&](FileClient &client) { return client.createFile(path); });
    return createFile(path);
}

bool deleteFileGeneric(QString path, bool toRecycleBin)
{
    if (!isUsablePath(path))
        return false;
    if (fileActionsThroughServer()) {
        if (isFileSystemRoot(path))
            return false;
        return askFileServer([&](FileClient &client) { return client.remove(path, toRecycleBin); });
    }
    return deleteFile(path, toRecycleBin);
}

bool createFolderGeneric(QString path)
{
    if (!isUsablePath(path))
        return false;
    if (fileActionsThroughServer())
        return askFileServer([&](FileClient &client) { return client.createFolder(path); });
    return QDir().mkpath(path);
}

bool renameFileGeneric(QString oldPath, QString newPath)
{
    if (!isUsablePath(oldPath) || newPath.isEmpty() || isFileSystemRoot(oldPath))
        return false;
    // Example: /home/u/a.txt with new name b.txt becomes /home/u/b.txt.
    if (QDir::isRelativePath(newPath))
        newPath = QDir(QFileInfo(oldPath).absolutePath()).filePath(newPath);
    if (isSameItem(oldPath, newPath))
        return true;
    if (fileActionsThroughServer())
        return askFileServer([&](FileClient &client) { return client.rename(oldPath, newPath); });
    return renameWithoutReplacing(oldPath, newPath);
}
