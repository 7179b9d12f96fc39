// The helpers of the tests that change existing archives: trees of files, folders and links made
// and read back, what the peer and the program extract, and what an archive stores.

#pragma once

#include "archive/filearchive.h"
#include "core/settings.h"
#include "core/timeutils.h"

#include "scriptedextract.h"
#include "updatejob.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace modifytest {

using namespace updatetest;

const qint64 Epoch2020 = 1577836800; // 2020-01-01 00:00:00 UTC, an even second

inline void setModified(const QString &path, qint64 seconds)
{
    setFileTimes(path, 0, seconds, seconds);
}

// The time of the item itself: of a link, the link's own.
inline bool setOwnModified(const QString &path, qint64 seconds)
{
    const struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

inline bool runIn(const QString &folder, const QString &command)
{
    const auto result = tool("sh", {"-c", command}, folder);
    return result.finished && result.exitCode == 0;
}

inline QString linkTarget(const QString &path)
{
    char target[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return QFile::decodeName(QByteArray(target, length < 0 ? 0 : int(length)));
}

// What a folder holds: every file as "path=content", every folder as "path/" and every
// symbolic link as "path->target", sorted.
inline QStringList treeOf(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString name = QDir(folder).relativeFilePath(file);
        if (it.fileInfo().isSymLink())
            entries << name + "->" + linkTarget(file);
        else if (it.fileInfo().isDir())
            entries << name + '/';
        else
            entries << name + '=' + QString::fromUtf8(readFile(file));
    }
    entries.sort();
    return entries;
}

// What the peer extracts (see treeOf).
inline QStringList extracted(const QString &archive, const QString &password = QString(), bool *succeeded = nullptr)
{
    QTemporaryDir out;
    const auto result = tool("7z", {"x", "-bd", "-y", "-p" + password, "-o" + out.path(), archive});
    if (succeeded)
        *succeeded = result.finished && result.exitCode == 0;
    return treeOf(out.path());
}

// The paths an archive stores, sorted, each as often as it is stored: as `7z l -slt` lists them,
// and as the program's own listing does for its own format.
inline QStringList storedPaths(const QString &archive)
{
    QStringList paths;
    if (archive.endsWith(".qz")) {
        FileArchive lister;
        if (lister.openArchive(archive))
            for (const ArchiveItemInfo &item : lister.m_archiveItems)
                paths << item.path;
    } else {
        const QString text = QString::fromUtf8(tool("7z", {"l", "-slt", "-sccUTF-8", archive}).out);
        const int start = text.indexOf("\n----------\n");
        for (const QString &line : text.mid(start < 0 ? text.size() : start).split('\n'))
            if (line.startsWith("Path = "))
                paths << line.mid(7);
    }
    paths.sort();
    return paths;
}

// What the program's own extraction writes of the whole archive, or of the entries named, as
// "path=content" sorted; with the questions it asked and the messages it gave.
inline QStringList extractedByProgram(const ExtractOptions &options, QStringList *conflicts, QStringList *messages,
                               const QStringList &answers = QStringList())
{
    extracttest::ScriptedJob job;
    job.conflictAnswers = answers;
    job.run(options);
    *conflicts = job.conflicts;
    *messages = job.messages;
    QStringList files;
    QDirIterator it(options.targetDirectory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files << QDir(options.targetDirectory).relativeFilePath(file) + '=' + QString::fromUtf8(readFile(file));
    }
    files.sort();
    return files;
}

// The archive indexes the worker lists for the given paths.
inline QList<qint32> indexesOf(const QString &archive, const QStringList &paths, bool *differFromPositions = nullptr)
{
    FileArchive lister;
    QList<qint32> indexes;
    if (!lister.openArchive(archive))
        return indexes;
    for (const QString &path : paths)
        for (const ArchiveItemInfo &item : lister.m_archiveItems)
            if (item.path == path)
                indexes << qint32(item.index);
    if (differFromPositions)
        *differFromPositions = lister.getArchiveItemsCount() > 0 && lister.archiveItemInfo(0).index != 0;
    return indexes;
}

// Replaces the folder's contents by a tree of "path=content" files, "path/" folders and
// "path->target" symbolic links, all modified (links themselves) at the given time.
inline bool makeTree(const QString &folder, const QStringList &tree, qint64 seconds)
{
    if (!QDir(folder).removeRecursively() || !QDir().mkpath(folder))
        return false;
    QStringList made;
    for (const QString &entry : tree) {
        const int equals = entry.indexOf('=');
        int arrow = entry.indexOf("->");
        if (equals >= 0 && arrow > equals)
            arrow = -1;
        const int end = arrow >= 0 ? arrow : equals;
        const QString path = folder + '/' + (end < 0 ? entry : entry.left(end));
        bool done = false;
        if (arrow >= 0) {
            const QByteArray target = QFile::encodeName(entry.mid(arrow + 2));
            done = QDir().mkpath(QFileInfo(path).path())
                   && ::symlink(target.constData(), QFile::encodeName(path).constData()) == 0;
        } else {
            done = equals < 0 ? QDir().mkpath(path) : writeFile(path, entry.mid(equals + 1).toUtf8());
        }
        if (!done)
            return false;
        for (QString at = QDir::cleanPath(path); at != folder; at = QFileInfo(at).path())
            made << at;
    }
    for (const QString &path : qAsConst(made))
        if (!setOwnModified(path, seconds))
            return false;
    return true;
}

// The folders of a test program's cases: one each, below a folder of the program's own, empty
// when the case begins.
class CaseFolders
{
protected:
    bool caseFoldersMade() const { return m_dir.isValid(); }
    QString caseFolder(const QString &name)
    {
        const QString folder = m_dir.filePath("case-" + QString(name).replace(' ', '-'));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return folder;
    }

private:
    QTemporaryDir m_dir;
};

// What every case begins from: questions may be asked, hidden items are packed, and no answer
// is remembered.
inline void beginCase()
{
    CSettings::setSilent(false);
    CSettings::setBoolValue("ArchiveHiddenItems", true, false);
    UserActions::reset();
}

} // namespace modifytest
