// Files dropped into an archive panel that came out of an archive by a drag: entries that
// extract to one name ("a:b.txt" and "a_b.txt") come in drag folders of their own. Added into
// one folder of an archive side by side they would be stored under one name, the later one in
// place of the earlier, so each later one takes a free name first, in its drag folder, as the
// copy's "Rename" gives one ("a_b_1.txt"). The user's own files are never renamed.

#include "app/archivedatamodel.h"

#include "core/utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

// The names a drop adds, below the archive folder it goes into.
struct AddedNames
{
    QSet<QString> files;
    QSet<QString> folders;
    QSet<QString> inArchive;

    bool taken(const QString &name) const
    {
        return files.contains(name) || folders.contains(name) || inArchive.contains(name);
    }
};

QString freeName(const QString &path, const QString &name, const AddedNames &added)
{
    const QString stem = getFileNameWithoutExtension(name, true);
    const QString extension = getExtensionOfFile(name);
    const QString folder = QFileInfo(path).path() + QLatin1Char('/');
    for (int n = 1;; ++n) {
        QString candidate = stem + QLatin1Char('_') + QString::number(n);
        if (!extension.isEmpty())
            candidate += QLatin1Char('.') + extension;
        const QString leaf = candidate.section(QLatin1Char('/'), -1);
        if (!added.taken(candidate) && !QFileInfo(folder + leaf).exists() && !QFileInfo(folder + leaf).isSymLink())
            return candidate;
    }
}

// Records the item at path, added as name, and everything below it; renames an item of a drag
// that would meet one added before. Returns the item's path, new or not.
QString claim(QString path, QString name, bool fromDrag, AddedNames &added)
{
    const QFileInfo info(path);
    const bool isDir = info.isDir() && !info.isSymLink();
    const bool clash = added.files.contains(name) || (!isDir && added.folders.contains(name));
    if (clash && fromDrag) {
        const QString renamed = freeName(path, name, added);
        const QString renamedPath = info.path() + QLatin1Char('/') + renamed.section(QLatin1Char('/'), -1);
        if (QFile::rename(path, renamedPath)) {
            path = renamedPath;
            name = renamed;
        }
    }
    (isDir ? added.folders : added.files).insert(name);
    if (!isDir)
        return path;
    const QStringList children = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                          | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &child : children)
        claim(path + QLatin1Char('/') + child, name + QLatin1Char('/') + child, fromDrag, added);
    return path;
}

} // namespace

QStringList CArchiveDataModel::withDistinctDraggedNames(const QStringList &files, const QString &folder) const
{
    if (std::none_of(files.cbegin(), files.cend(), &CArchiveDataModel::isInDragFolder))
        return files;
    AddedNames added;
    const QString prefix = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
    if (m_archive)
        for (const ArchiveItemInfo &entry : qAsConst(m_archive->m_archiveItems)) {
            const QString shown = shownPath(entry.path);
            if (shown.startsWith(prefix))
                added.inArchive.insert(shown.mid(prefix.size()));
        }
    QStringList result;
    for (const QString &file : files)
        result << claim(file, QFileInfo(file).fileName(), isInDragFolder(file), added);
    return result;
}
