/*
 * Wraps the toolkit's file-system model for a panel's view and runs it in one of two modes, chosen
 * by setRootPath. For a local root, calls go to QFileSystemModel. For a path that isUncPath
 * accepts, the root is kept in m_customRootPath and listed with QDir into m_uncEntries, then
 * relisted by a timer using the last sort column and order, while rowCount reports no rows. data
 * adds size text and cached names of special folders. Renames and drops do no file work here: they
 * end as renameItem, moveFiles, copyFiles or transferError signals for the receiver to carry out.
 */
#include "app/FileSystemModel.h"

#include "app/archivedatamodel.h"
#include "app/mainwindow.h"
#include "core/FileUtils.h"
#include "core/knownfolders.h"
#include "core/settings.h"
#include "core/timeutils.h"
#include "core/utils.h"

#include <QDir>
#include <QFileIconProvider>
#include <QImage>
#include <QLocale>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// Milliseconds between relistings of a network folder.
constexpr int kNetworkListingInterval = 500;
// The longest name a file system takes, in bytes of its UTF-8 form.
constexpr int kMaxNameBytes = 255;
// A drop this soon after a drag out of an archive belongs to that drag.
constexpr qint64 kArchiveDragWindow = 499;

bool happenedWithin(qint64 time, qint64 window)
{
    // A time of 0 or less means the event never happened. Example with a window of 499: a time 300
    // units old counts, and one 600 units old does not.
    return time > 0 && unixTimeStamp() - time <= window;
}

} // namespace

FileSystemModel::FileSystemModel(QObject *parent)
    : QFileSystemModel(parent)
{
    // Applies the hidden-items setting from the start.
    reloadFilters();
}

void FileSystemModel::reloadFilters()
{
    QDir::Filters filters = filter();
    // Hidden items stay filtered out unless the ListHiddenItems setting turns them on.
    enableFileSystemHideFilters(filters, CSettings::getBoolValue(QStringLiteral("ListHiddenItems"), false));
    setFilter(filters);
    // A refresh is the moment a renamed or new user folder can have appeared.
    m_specialNames.clear();
}

QModelIndex FileSystemModel::setRootPath(const QString &path)
{
    m_customRootPath = path;
    // Checked on every call, so leaving a network path returns the model to the toolkit's listing;
    // the timer may keep firing, but its slot relists only in network mode.
    m_isUnc = isUncPath(path);
    if (!m_isUnc)
        return QFileSystemModel::setRootPath(path);

    // Listed at once, by name, ignoring case, in ascending order; the timer is created once and
    // restarted for each network root.
    listNetworkFolder(QDir::Name | QDir::IgnoreCase, false);
    if (!m_uncTimer) {
        m_uncTimer = new QTimer(this);
        connect(m_uncTimer, &QTimer::timeout, this, &FileSystemModel::checkIfDirectoryWasUpdated);
    }
    m_uncTimer->start(kNetworkListingInterval);
    // No index is returned, because network rows are never offered to views.
    return QModelIndex();
}

QString FileSystemModel::rootPathCustom() const
{
    // The toolkit's rootPath never holds a network root, so in that mode the answer comes from
    // m_customRootPath.
    return isUnc() ? m_customRootPath : rootPath();
}

bool FileSystemModel::isUnc() const
{
    return m_isUnc;
}

QFileInfo FileSystemModel::fileInfo(const QModelIndex &index) const
{
    if (!isUnc())
        return QFileSystemModel::fileInfo(index);
    // In network mode the index's row points into m_uncEntries; outside its range an empty
    // QFileInfo comes back.
    const QFileInfo *entry = networkEntry(index);
    return entry ? *entry : QFileInfo();
}

QString FileSystemModel::filePath1(const QModelIndex &index) const
{
    // Goes through this class's fileInfo, so unlike filePath it also answers in network mode.
    return fileInfo(index).filePath();
}

// The network listing is kept and refreshed, but its entries are not offered as rows: the
// toolkit model cannot hand out indexes for rows it does not know, and no network path can
// reach this model on this platform.
const QFileInfo *FileSystemModel::networkEntry(const QModelIndex &index) const
{
    // Invalid indexes and rows outside the listing yield null.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_uncEntries.size())
        return nullptr;
    return &m_uncEntries.at(index.row());
}

void FileSystemModel::listNetworkFolder(QDir::SortFlags sort, bool reversed)
{
    // The layout signals around the listing make attached views read it again; a descending order
    // comes from reversing QDir's ascending result.
    emit layoutAboutToBeChanged();
    m_uncEntries = QDir(m_customRootPath).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, sort);
    if (reversed)
        std::reverse(m_uncEntries.begin(), m_uncEntries.end());
    emit layoutChanged();
}

void FileSystemModel::sortProperly()
{
    QDir::SortFlags sort;
    // Column 0 sorts by name, 1 by size and 3 by time, each with folders first; any other column,
    // such as 2, sorts by name only.
    switch (m_sortColumn) {
    case 0: sort = QDir::Name | QDir::DirsFirst; break;
    case 1: sort = QDir::Size | QDir::DirsFirst; break;
    case 3: sort = QDir::Time | QDir::DirsFirst; break;
    default: sort = QDir::Name; break;
    }
    listNetworkFolder(sort, m_sortOrder == Qt::DescendingOrder);
}

void FileSystemModel::checkIfDirectoryWasUpdated()
{
    // Timer slot: it relists only while the root is a network path.
    if (isUnc())
        sortProperly();
}

int FileSystemModel::rowCount(const QModelIndex &parent) const
{
    // No rows in network mode, however many entries the listing holds.
    return isUnc() ? 0 : QFileSystemModel::rowCount(parent);
}

int FileSystemModel::columnCount(const QModelIndex &parent) const
{
    return QFileSystemModel::columnCount(parent);
}

void FileSystemModel::sort(int column, Qt::SortOrder order)
{
    if (!isUnc()) {
        QFileSystemModel::sort(column, order);
        return;
    }
    // Kept so that each timer relisting uses the chosen order.
    m_sortColumn = column;
    m_sortOrder = order;
    sortProperly();
}

Qt::ItemFlags FileSystemModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags itemFlags = QFileSystemModel::flags(index);
    // The toolkit model's top-level rows are the file-system roots, which have no name to change.
    if (index.isValid() && !index.parent().isValid())
        itemFlags &= ~Qt::ItemIsEditable;
    return itemFlags;
}

// ---------------------------------------------------------------------------------------------
// Data

QString FileSystemModel::sizeText(qint64 bytes)
{
    // Binary units with two decimals: 1536 bytes gives "1.50 KiB" before normalizeDataSize adjusts
    // the text.
    QString text = QLocale().formattedDataSize(bytes, 2, QLocale::DataSizeIecFormat);
    normalizeDataSize(text);
    return text;
}

QString FileSystemModel::specialFolderName(const QString &path) const
{
    // Empty answers are cached too, so a plain folder is looked up only once; reloadFilters
    // empties the cache.
    auto cached = m_specialNames.constFind(path);
    if (cached != m_specialNames.constEnd())
        return *cached;
    const QString name = getSpecialFolderName(path);
    m_specialNames.insert(path, name);
    return name;
}

QVariant FileSystemModel::data(const QModelIndex &index, int role) const
{
    // Left-aligned and vertically centred for every column, in both modes.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return isUnc() ? dataUnc(index, role) : dataNonUnc(index, role);
}

QVariant FileSystemModel::dataUnc(const QModelIndex &index, int role) const
{
    const QFileInfo *entry = networkEntry(index);
    if (!entry)
        return QVariant();
    // Column 2 gets nothing; the size column answers an empty string for folders and for roles
    // other than display.
    switch (index.column()) {
    case 0:
        if (role == Qt::DecorationRole)
            return QFileIconProvider().icon(*entry);
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return entry->fileName();
        break;
    case 1:
        if (role == Qt::DisplayRole && !entry->isDir())
            return sizeText(entry->size());
        return QString();
    case 3:
        if (role == Qt::DisplayRole)
            return QLocale().toString(entry->lastModified(), QLocale::ShortFormat);
        break;
    default: break;
    }
    return QVariant();
}

QVariant FileSystemModel::dataNonUnc(const QModelIndex &index, int role) const
{
    // The size column replaces the toolkit's text with sizeText; folders get an empty string.
    if (index.column() == 1) {
        if (role == Qt::DisplayRole && !isDir(index))
            return sizeText(size(index));
        return QString();
    }
    if (index.column() != 0 || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QFileSystemModel::data(index, role);

    const QFileInfo info = QFileSystemModel::fileInfo(index);
    // Only a folder's displayed name is swapped for its special name; the edit role keeps the real
    // name, so an edit starts from it.
    if (role == Qt::DisplayRole && isDir(index)) {
        const QString name = specialFolderName(filePath(index));
        if (!name.isEmpty())
            return name;
    }
    // A symbolic link shows its own file name.
    if (info.isSymLink())
        return info.fileName();
    return QFileSystemModel::data(index, role);
}

QVariant FileSystemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DecorationRole) {
        if (section != 0)
            return QAbstractItemModel::headerData(section, orientation, role);
        // Reserves the room of the row icons above the names.
        QImage spacer(16, 1, QImage::Format_ARGB32);
        spacer.fill(Qt::transparent);
        return spacer;
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft);
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal) {
        switch (section) {
        case 0: return tr("Name");
        case 1: return tr("Size");
        case 3: return tr("Date modified");
        // Column 2 has no title.
        default: return QString();
        }
    }
    return QAbstractItemModel::headerData(section, orientation, role);
}

// ---------------------------------------------------------------------------------------------
// Renames and drops

bool FileSystemModel::isValidItemName(const QString &name)
{
    // Example: "a/b", "." and a name of 128 "é" characters (256 UTF-8 bytes) are refused, while
    // 255 ASCII characters pass.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && name.toUtf8().size() <= kMaxNameBytes;
}

bool FileSystemModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only a name edit in column 0 is handled here.
    if (index.column() != 0 || role != Qt::EditRole)
        return QFileSystemModel::setData(index, value, role);

    const QString newName = value.toString();
    QString oldPath = isUnc() ? fileInfo(index).absoluteFilePath() : filePath(index);
    // Special folders and rows without a path keep their names; answering true still ends the edit
    // as accepted.
    if (oldPath.isEmpty() || !specialFolderName(oldPath).isEmpty())
        return true;
    normalizeFilePath(oldPath);
    // A name that cannot be the item's own goes to the window too, which tells the user so:
    // it is joined as typed, so that "/x" or "../x" are not taken for paths.
    const QString folder = QFileInfo(oldPath).path();
    // Example: "/home/me/a.txt" renamed to "b.txt" gives "/home/me/b.txt"; a file directly under
    // "/" gives "/b.txt", without a doubled slash.
    QString newPath = (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + newName;
    if (isValidItemName(newName))
        normalizeFilePath(newPath);
    // The rename itself is left to the receiver of renameItem; true is answered whatever the
    // receiver does.
    emit renameItem(oldPath, newPath);
    return true;
}

QStringList FileSystemModel::droppedFiles(const QMimeData *data) const
{
    QStringList files;
    for (const QUrl &url : data->urls()) {
        // Non-local URLs, and paths that itemExists denies, are left out.
        if (!url.isLocalFile())
            continue;
        const QString file = url.toLocalFile();
        if (!file.isEmpty() && itemExists(file))
            files << file;
    }
    return files;
}

bool FileSystemModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                   const QModelIndex &parent)
{
    Q_UNUSED(row)
    Q_UNUSED(column)
    if (!data || !parent.isValid() || isReadOnly() || !data->hasUrls())
        return false;
    const QStringList files = droppedFiles(data);
    if (files.isEmpty())
        return false;

    const QString destination = isUnc() ? m_customRootPath : filePath(parent);
    // Only the first file's folder is compared: a drop onto the folder the files came from is
    // reported through transferError and refused.
    if (QFileInfo(files.first()).absolutePath() == QDir(destination).absolutePath()) {
        emit transferError(files.first());
        return false;
    }

    // Without a main window no drag out of an archive can have happened.
    MainWindow *window = MainWindow::isMainDialogUsed() ? MainWindow::getInstance() : nullptr;
    // A drop is refused when it comes within the window after the time that
    // getLastDragCancelationTime reports.
    if (window && happenedWithin(window->getLastDragCancelationTime(), kArchiveDragWindow))
        return false;

    switch (action) {
    case Qt::MoveAction: emit moveFiles(files, destination); return true;
    // A link drop is accepted but does nothing.
    case Qt::LinkAction: return true;
    case Qt::CopyAction:
        // Items dragged out of an archive wait in a temporary folder: they are moved out of it.
        // Only they are: a copy of the user's own files right after such a drag stays a copy.
        if (window && happenedWithin(window->getLastDragExtractionTime(), kArchiveDragWindow)
            && std::all_of(files.cbegin(), files.cend(), CArchiveDataModel::isInDragFolder))
            emit moveFiles(files, destination);
        else
            emit copyFiles(files, destination);
        return true;
    default: return false;
    }
}

QMimeData *FileSystemModel::mimeData(const QModelIndexList &indexes) const
{
    if (!isUnc())
        return QFileSystemModel::mimeData(indexes);
    QList<QUrl> urls;
    // Only column-0 indexes give URLs, so a row selected across several columns yields one URL.
    for (const QModelIndex &index : indexes) {
        const QFileInfo *entry = index.column() == 0 ? networkEntry(index) : nullptr;
        if (entry)
            urls << QUrl::fromLocalFile(entry->absoluteFilePath());
    }
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
}
