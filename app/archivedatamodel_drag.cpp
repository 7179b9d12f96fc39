// Dragging entries out of an archive panel and dropping files into one.
//
// A drag hands out the URLs of files that do not exist yet, in a private folder made for that
// drag; the entries are extracted there only when a drop reads the data. Each drag has its own
// folder, and the model removes every folder it made (and nothing else) when it is cleared or
// destroyed.

#include "app/archivedatamodel.h"

#include "app/draglayers.h"

#include "core/safepath.h"
#include "core/treeremoval.h"
#include "fileops/SourceNames.h"
#include "jobs/jobrunners.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// After a drop or a failed extraction, data requests within this time are its echoes.
constexpr qint64 kEchoMs = 499;

const char *const UriListType = "text/uri-list";

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The drag folders of every model, for the folder panels' question whether a file came out of
// an archive by a drag. GUI thread only.
QSet<QString> &liveDragFolders()
{
    static QSet<QString> folders;
    return folders;
}

// The entry each file of a live drag stands for, by the file's path. GUI thread only.
QHash<QString, QString> &dragFileNames()
{
    static QHash<QString, QString> names;
    return names;
}

QString cleanAbsolute(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool existsOrIsLink(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString CArchiveDataModel::m_archivePathDataDroppedIn;
QString CArchiveDataModel::m_archiveFolderDataDroppedIn;
qint64 CArchiveDataModel::m_timeDataDroppedIn = 0;

QMimeData *CArchiveDataModel::mimeData(const QModelIndexList &indexes) const
{
    // Starting a drag changes the model's drag state; the view asks through a const function.
    return const_cast<CArchiveDataModel *>(this)->startDrag(indexes);
}

// Where an extraction of the entry with its full path below the archive's root puts it: the
// plug-in's extraction makes ":" a "_" (a changed name that meets another dragged entry's takes
// a numbered one), the own format keeps names as stored; both take only "/" for a separator.
// Empty for an entry that would not lie inside the folder.
QString CArchiveDataModel::dragTargetPath(const QString &folder, const QString &entryPath) const
{
    const QString below = isQzExtension(m_archivePath) ? entryPath : m_dragNames.below(entryPath);
    return safeJoinPath(folder, below, EntrySeparators::Slash);
}

MimeData *CArchiveDataModel::startDrag(const QModelIndexList &indexes)
{
    if (m_busy || m_archivePath.isEmpty())
        return nullptr;
    m_dragNames = ExtractNames();
    auto folder = std::make_unique<QTemporaryDir>(
        QDir::tempPath() + QStringLiteral("/Ambrelix_%1_XXXXXX").arg(now() / 1000));
    if (!folder->isValid()) {
        qDebug() << "No folder for a drag:" << folder->errorString();
        return nullptr;
    }
    // A row that extraction could not put where its URL points (".", "..", a name that leaves
    // the folder) is left out with everything below it.
    QStringList rowPaths;
    for (const QModelIndex &index : indexes) {
        const ArchiveItemInfo *row = index.column() == NameColumn ? rowAt(index) : nullptr;
        if (!row || row->path == QLatin1String(".") || row->path == QLatin1String(".."))
            continue;
        if (!dragTargetPath(folder->path(), row->inArchivePath).isEmpty())
            rowPaths << row->inArchivePath;
    }
    if (rowPaths.isEmpty())
        return nullptr;
    QList<DragLayer> layers;
    QList<QUrl> urls;
    const QList<int> entries = planDragLayers(folder->path(), rowPaths, layers, urls);

    if (m_mimeData)
        endDrag(m_dragNumber);
    const quint64 drag = ++m_dragNumber;
    m_dragStartedHere = true;
    m_draggedIndexes = entries;
    m_dragLayers = layers;
    m_draggedRowPaths = rowPaths;
    m_dragArchivePath = getArchiveName();
    m_dragExtracted = false;
    m_dragFailed = false;
    m_dragUrls = urls;
    m_dragTempDir = folder->path();
    liveDragFolders().insert(cleanAbsolute(m_dragTempDir));
    m_dragFolders.push_back(std::move(folder));

    // A copy of these files names them by the entries they stand for.
    sourcenames::setNamer(&CArchiveDataModel::dragEntryName);
    auto *data = new MimeData;
    data->setUrls(urls);
    connect(data, &MimeData::dataRequested, this, &CArchiveDataModel::createData, Qt::DirectConnection);
    // The drag owns its data and deletes it when the drag is over.
    connect(data, &QObject::destroyed, this, [this, drag] { endDrag(drag); });
    m_mimeData = data;
    return data;
}

// Spreads the entries of the rows over the drag's folder and folders below it (DragLayers),
// row by row in the order chosen, and gives the URLs of the rows, one for each folder that
// holds something of the row. Returns the entries, each once; each is named in the place it
// takes, for the questions that meet it there.
QList<int> CArchiveDataModel::planDragLayers(const QString &root, const QStringList &rowPaths,
                                             QList<DragLayer> &layers, QList<QUrl> &urls)
{
    QList<QList<int>> indexesOfRow;
    for (const QString &path : rowPaths)
        indexesOfRow << getInArchiveIndexesOfPaths({path});
    QHash<int, QPair<QString, bool>> entryOfIndex;
    for (const ArchiveItemInfo &entry : qAsConst(m_archive->m_archiveItems))
        if (!entryOfIndex.contains(int(entry.index)))
            entryOfIndex.insert(int(entry.index), qMakePair(entry.path, entry.isDir));
    // Named as one extraction of all of them names them: in archive order.
    QList<int> dragged;
    for (const QList<int> &indexes : qAsConst(indexesOfRow))
        dragged += indexes;
    std::sort(dragged.begin(), dragged.end());
    dragged.erase(std::unique(dragged.begin(), dragged.end()), dragged.end());
    QStringList draggedPaths;
    for (const int index : qAsConst(dragged))
        draggedPaths << entryOfIndex.value(index).first;
    m_dragNames = ExtractNames(draggedPaths);

    // Entries below a row that would land outside the folder are not extracted at all.
    DragLayers plan;
    QList<QList<QPair<int, int>>> placedOfRow; // (entry, folder) of each row
    for (const QList<int> &indexes : qAsConst(indexesOfRow)) {
        QList<QPair<int, int>> placed;
        for (const int index : indexes) {
            const QPair<QString, bool> entry = entryOfIndex.value(index);
            const QString place = dragTargetPath(root, entry.first);
            if (place.isEmpty())
                continue;
            const int layer = plan.place(place.mid(root.size() + 1), entry.first, entry.second);
            if (layer >= 0)
                placed << qMakePair(index, layer);
        }
        placedOfRow << placed;
    }
    layers = {DragLayer{root, {}, {}}};
    const QSet<QString> topNames = plan.topNames();
    for (int number = 2; layers.size() < plan.count(); ++number)
        if (!topNames.contains(QString::number(number)))
            layers << DragLayer{root + QLatin1Char('/') + QString::number(number), {}, {}};

    QList<int> entries;
    for (int row = 0; row < rowPaths.size(); ++row) {
        QList<int> folders;
        for (const QPair<int, int> &placed : qAsConst(placedOfRow.at(row))) {
            DragLayer &into = layers[placed.second];
            const QString path = entryOfIndex.value(placed.first).first;
            into.indexes << placed.first;
            into.entryPaths << path;
            entries << placed.first;
            nameDragFile(dragTargetPath(into.folder, path), path);
            if (!folders.contains(placed.second))
                folders << placed.second;
        }
        if (folders.isEmpty())
            folders << 0;
        std::sort(folders.begin(), folders.end());
        // Folders of two rows ("x:y" and "x_y") may merge into one: it is handed out once.
        for (const int layer : qAsConst(folders)) {
            const QUrl url = QUrl::fromLocalFile(dragTargetPath(layers.at(layer).folder, rowPaths.at(row)));
            if (urls.contains(url))
                continue;
            urls << url;
            nameDragFile(url.toLocalFile(), rowPaths.at(row));
        }
    }
    return entries;
}

// What a question shows for a file of a drag: the entry it was extracted from, as the address
// of a place inside an archive reads.
void CArchiveDataModel::nameDragFile(const QString &path, const QString &entryPath)
{
    dragFileNames().insert(cleanAbsolute(path), getArchiveName() + QLatin1Char('/') + shownPath(entryPath));
}

// A file below a named one (in a folder that holds more than its entries name) is named from
// the nearest named folder above it.
QString CArchiveDataModel::dragEntryName(const QString &path)
{
    if (!isInDragFolder(path))
        return QString();
    QString below;
    for (QString at = cleanAbsolute(path); !liveDragFolders().contains(at);) {
        const QString name = dragFileNames().value(at);
        if (!name.isEmpty())
            return below.isEmpty() ? name : name + QLatin1Char('/') + below;
        const int slash = at.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            break;
        below = below.isEmpty() ? at.mid(slash + 1) : at.mid(slash + 1) + QLatin1Char('/') + below;
        at.truncate(slash);
    }
    return QString();
}

// The drag is over: it no longer counts as started here, and a folder it never used goes.
void CArchiveDataModel::endDrag(quint64 drag)
{
    if (drag != m_dragNumber)
        return;
    m_dragStartedHere = false;
    if (!m_dragExtracted && !m_dragTempDir.isEmpty()) {
        removeDragFolder(m_dragTempDir);
        m_dragTempDir.clear();
    }
}

void CArchiveDataModel::createData(QString mimeType)
{
    // Only the data of the last drag started here is made.
    if (!m_mimeData || sender() != m_mimeData)
        return;
    m_dragStartedHere = false;
    if (mimeType != QLatin1String(UriListType))
        return;
    if (m_dragTempDir.isEmpty() || m_dragExtracted || m_dragFailed)
        return;
    if (now() - m_lastDragCancelationTime <= kEchoMs)
        return;
    if (isDropInPlace())
        return;
    // As a command on the rows does, a drag from an archive that changed on disk lists it again
    // first, and one whose entries are gone is refused with the rows shown as they are now.
    const bool fromShownArchive = m_dragArchivePath == getArchiveName();
    if ((!fromShownArchive || confirmChosenEntries(m_draggedRowPaths)) && extractDraggedEntries()) {
        m_dragExtracted = true;
    } else {
        if (fromShownArchive)
            refreshIfChanged();
        m_lastDragCancelationTime = now();
        m_dragFailed = true;
        removeDragFolder(m_dragTempDir);
        m_dragTempDir.clear();
    }
    m_lastDragExtractionTime = now();
}

// Dropped back into its own archive where it already lies: onto the folder that holds a
// dragged row, onto the row itself or into a folder below it. Paths are compared by whole
// components, so docs dropped on its sibling docs2 is no such drop; letter case counts, as in
// the folders of a panel.
bool CArchiveDataModel::isDropInPlace() const
{
    if (m_archivePathDataDroppedIn.isEmpty() || now() - m_timeDataDroppedIn > kEchoMs)
        return false;
    if (cleanAbsolute(m_dragArchivePath) != cleanAbsolute(m_archivePathDataDroppedIn))
        return false;
    const auto startsWith = [](const QStringList &path, const QStringList &start) {
        if (start.size() > path.size())
            return false;
        for (int i = 0; i < start.size(); ++i)
            if (path.at(i) != start.at(i))
                return false;
        return true;
    };
    const QStringList target = entryPathComponents(m_archiveFolderDataDroppedIn);
    for (const QString &path : m_draggedRowPaths) {
        const QStringList row = entryPathComponents(path);
        if (row.isEmpty())
            continue;
        const QStringList parent = row.mid(0, row.size() - 1);
        if ((target.size() == parent.size() && startsWith(target, parent)) || startsWith(target, row))
            return true;
    }
    return false;
}

// Extracts the dragged entries with their full paths into the drag's folder, one job for each
// folder of rows of one name. True only when the jobs succeeded and every URL handed out is
// there.
bool CArchiveDataModel::extractDraggedEntries()
{
    if (m_draggedIndexes.isEmpty())
        return false;
    for (const DragLayer &layer : qAsConst(m_dragLayers)) {
        if (layer.indexes.isEmpty())
            continue;
        ExtractOptions options;
        options.archivePath = m_dragArchivePath;
        options.targetDirectory = layer.folder;
        options.itemIndexes = layer.indexes;
        // The archive may have changed since the drag began: the job finds the entries by path.
        options.itemPaths = layer.entryPaths;
        options.pathMode = 0;
        options.removeDuplicatesRoot = false;
        options.inArchiveDirectory.clear();
        JobOutcome outcome = JobOutcome::Failed;
        guiExtract(options, false, &outcome);
        if (outcome != JobOutcome::Succeeded) {
            qDebug() << "Drag extraction did not succeed";
            return false;
        }
    }
    for (const QUrl &url : qAsConst(m_dragUrls)) {
        if (!existsOrIsLink(url.toLocalFile())) {
            qDebug() << "Drag extraction left out" << url.toLocalFile();
            return false;
        }
    }
    return true;
}

bool CArchiveDataModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int, int,
                                     const QModelIndex &parent)
{
    const ArchiveItemInfo *target = rowAt(parent);
    const bool ontoFolder = target && target->isDir;
    // A drag from this panel let go on the panel itself, not on a folder: nothing to do.
    if (m_dragStartedHere && !ontoFolder) {
        m_dragStartedHere = false;
        return false;
    }
    if (!data || m_busy || m_archivePath.isEmpty() || !isArchiveUpdateSupported())
        return false;
    // A link cannot be put into an archive; anything but copy and move adds nothing.
    if (action != Qt::CopyAction && action != Qt::MoveAction)
        return false;
    const QString folder = ontoFolder ? rowPath(*target) : m_currentDir;
    const QString archivePath = getArchiveName();
    m_archivePathDataDroppedIn = archivePath;
    m_archiveFolderDataDroppedIn = folder;
    m_timeDataDroppedIn = now();

    // Reading the URLs is what makes a drag out of an archive panel extract its entries.
    QStringList files;
    for (const QUrl &url : data->urls()) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        if (!path.isEmpty() && existsOrIsLink(path))
            files << path;
    }
    if (files.isEmpty())
        return false;
    return addToArchive(archivePath, folder, withDistinctDraggedNames(files, folder), action == Qt::MoveAction);
}

void CArchiveDataModel::removeDragFolder(const QString &path)
{
    for (auto it = m_dragFolders.begin(); it != m_dragFolders.end(); ++it) {
        if ((*it)->path() != path)
            continue;
        const QString folder = cleanAbsolute(path);
        liveDragFolders().remove(folder);
        for (auto name = dragFileNames().begin(); name != dragFileNames().end();) {
            if (name.key().startsWith(folder + QLatin1Char('/')))
                name = dragFileNames().erase(name);
            else
                ++name;
        }
        // Extracted folders may deny writing, and trees may lie deeper than any path can name.
        removeTree(path, FolderModes::MakeUsable);
        m_dragFolders.erase(it);
        return;
    }
}

void CArchiveDataModel::clearTemporaryData()
{
    while (!m_dragFolders.empty())
        removeDragFolder(m_dragFolders.front()->path());
    m_dragTempDir.clear();
}

bool CArchiveDataModel::isInDragFolder(const QString &path)
{
    const QString cleaned = cleanAbsolute(path);
    for (const QString &folder : qAsConst(liveDragFolders()))
        if (cleaned.startsWith(folder + QLatin1Char('/')))
            return true;
    return false;
}
