/*
 * Presents one folder of an archive as a three-column table. A FileArchive reads every entry,
 * listFolder turns the entries of the current folder into rows, and the rows are sorted in place
 * by the stored column and order. Each listing and folder change runs inside a model reset while
 * the m_busy and m_listing flags are raised; because listing and selection pump events, most calls
 * that arrive meanwhile see the flags and return without acting. Warnings and entries to open are
 * handled only after the flags are down. Before acting on chosen entries, the archive file's
 * identity is compared with the one taken at listing, and a changed archive is listed again.
 */
#include "app/archivedatamodel.h"

#include "app/FileSystemModel.h"
#include "app/mainwindow.h"
#include "archive/EntrySelection.h"
#include "core/bytenames.h"
#include "core/settings.h"
#include "core/timeutils.h"
#include "core/utils.h"
#include "jobs/ArchiveProgressDlg.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QVector>
#include <limits>
#include <vector>

namespace {

// Day-first and independent of the locale; the panel list measures the date column with this same
// pattern.
const char *const DateFormat = "dd.MM.yyyy hh:mm";

// A folder as shown: no leading "./" or "/", no trailing "/".
QString shownFolder(const QString &dir)
{
    QString folder = CArchiveDataModel::shownPath(dir);
    // Every trailing slash goes, so "a/b//" becomes "a/b".
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString sizeText(quint64 size)
{
    // Sizes past the largest signed 64-bit value are clamped to it, since the locale formatter
    // takes a signed count.
    const qint64 bytes = size > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                           : qint64(size);
    QString text = QLocale().formattedDataSize(bytes, 2, QLocale::DataSizeIecFormat);
    normalizeDataSize(text);
    return text;
}

// Moves the rows where positions puts them (positions[i] is the old place of the row that goes to
// i), by following each cycle of the permutation: no row is copied.
void putInOrder(QList<ArchiveItemInfo> &rows, const QList<int> &positions)
{
    std::vector<bool> placed(size_t(rows.size()), false);
    // With positions [2,0,1], start 0 swaps rows 0 and 2, then rows 2 and 1, and stops when
    // positions[1] is 0; the old rows a,b,c end as c,a,b.
    for (int start = 0; start < rows.size(); ++start) {
        for (int at = start; !placed[size_t(at)];) {
            placed[size_t(at)] = true;
            const int from = positions.at(at);
            // Once the cycle leads back to start, the row at this place is already the one it
            // should hold.
            if (from == start)
                break;
            rows.swapItemsAt(at, from);
            at = from;
        }
    }
}

} // namespace

// Raises a flag for the life of a scope.
class CArchiveDataModel::FlagScope
{
public:
    // The destructor sets the flag to false rather than to its earlier value; callers check the
    // flag and return before raising it.
    explicit FlagScope(bool &flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    bool &m_flag;
};

// The archive object has no Qt parent: the model owns it, deleting it here on destruction and
// replacing it on each listing.
CArchiveDataModel::CArchiveDataModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_archive(new FileArchive(nullptr))
{
}

CArchiveDataModel::~CArchiveDataModel()
{
    clearTemporaryData();
    m_items.clear();
    delete m_archive;
}

// ---------------------------------------------------------------------------------------------
// Model interface

int CArchiveDataModel::rowCount(const QModelIndex &parent) const
{
    // A table: rows have no children.
    return parent.isValid() ? 0 : m_items.size();
}

int CArchiveDataModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const ArchiveItemInfo *CArchiveDataModel::rowAt(const QModelIndex &index) const
{
    // Indexes of another model, or rows past the current list (kept across a reset), give null
    // instead of a stale row.
    if (!index.isValid() || index.model() != this || !isCurrentArchiveIndexValid(index.row()))
        return nullptr;
    return &m_items.at(index.row());
}

QVariant CArchiveDataModel::data(const QModelIndex &index, int role) const
{
    const ArchiveItemInfo *row = rowAt(index);
    if (!row)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        // A name kept as bytes of an unknown encoding is shown with a mark for each such byte;
        // editing starts from the name as it is.
        case NameColumn: return role == Qt::DisplayRole ? shownName(row->path) : row->path;
        // Folders show no size, and files with no valid time show no date.
        case SizeColumn: return row->isDir ? QString() : sizeText(row->size);
        case DateColumn:
            // Both engines' times are shown in local time.
            if (row->isDir || !row->modified.isValid())
                return QString();
            // The time is converted to local time before formatting, whatever zone the engine
            // gave.
            return row->modified.toLocalTime().toString(QLatin1String(DateFormat));
        default: return QVariant();
        }
    }
    if (role == Qt::DecorationRole && index.column() == NameColumn) {
        // The icon is looked up from the entry's path; when no icon is found there, the generic
        // file icon is used.
        QFileIconProvider provider;
        if (row->isDir)
            return provider.icon(QFileIconProvider::Folder);
        const QIcon icon = provider.icon(QFileInfo(row->path));
        return icon.isNull() ? provider.icon(QFileIconProvider::File) : icon;
    }
    return QVariant();
}

QVariant CArchiveDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DecorationRole) {
        if (section != NameColumn)
            return QAbstractTableModel::headerData(section, orientation, role);
        // The name header gets a transparent 16 by 1 pixel decoration, so its text starts after
        // that gap.
        QImage spacer(16, 1, QImage::Format_ARGB32);
        spacer.fill(Qt::transparent);
        return spacer;
    }
    // Every section's header text is left-aligned, whatever the orientation.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft);
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
        case NameColumn: return tr("Name");
        case SizeColumn: return tr("Size");
        case DateColumn: return tr("Date modified");
        default: return QVariant();
        }
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

QStringList CArchiveDataModel::mimeTypes() const
{
    // Drops are accepted only as a list of URIs.
    return {QStringLiteral("text/uri-list")};
}

Qt::DropActions CArchiveDataModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::ItemFlags CArchiveDataModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result;
    // Only archives that can be updated accept drops and renames; rows of read-only archives can
    // still be dragged.
    if (m_updateSupported)
        result |= Qt::ItemIsDropEnabled;
    // The place between rows takes drops only; rows are dragged.
    if (index.isValid()) {
        result |= QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
        if (m_updateSupported && index.column() == NameColumn)
            result |= Qt::ItemIsEditable;
    }
    return result;
}

void CArchiveDataModel::sort(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    // A listing under way sorts its rows with these when it is done; rows in that order already
    // (a view that is handed the model asks for the order they were listed in) stay as they are.
    if (m_listing || (m_sortedColumn == column && m_sortedOrder == order))
        return;
    emit layoutAboutToBeChanged(QList<QPersistentModelIndex>(), QAbstractItemModel::VerticalSortHint);
    const QList<int> positions = sortedOrder(m_items, column, order);
    // positions maps each new row to its old one, and newRow is the inverse; for example,
    // positions [2,0,1] gives newRow [1,2,0].
    QVector<int> newRow(m_items.size());
    for (int i = 0; i < positions.size(); ++i)
        newRow[positions.at(i)] = i;
    putInOrder(m_items, positions);
    m_sortedColumn = column;
    m_sortedOrder = order;
    // Persistent indexes follow their rows to the new places; those on rows out of range become
    // invalid.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from)
        to.append(isCurrentArchiveIndexValid(index.row()) ? createIndex(newRow.at(index.row()), index.column())
                                                          : QModelIndex());
    changePersistentIndexList(from, to);
    emit layoutChanged(QList<QPersistentModelIndex>(), QAbstractItemModel::VerticalSortHint);
}

void CArchiveDataModel::sortRows()
{
    // Runs inside a reset, so no layout signals are sent; the recorded sorted column and order let
    // a later sort with the same values skip.
    putInOrder(m_items, sortedOrder(m_items, m_sortColumn, Qt::SortOrder(m_sortOrder)));
    m_sortedColumn = m_sortColumn;
    m_sortedOrder = m_sortOrder;
}

// ---------------------------------------------------------------------------------------------
// Opening and navigation

bool CArchiveDataModel::listArchive(const QString &archivePath)
{
    // A fresh archive object per listing drops the previous entries and reported errors.
    delete m_archive;
    m_archive = new FileArchive(nullptr);
    // Taken before the listing: a change while it is read shows as a change afterwards.
    m_listedIdentity = FileIdentity::of(archivePath);
    m_listingFailed = !m_archive->openArchive(archivePath);
    // All reported errors are joined, one per line, as the failure text.
    m_openFailure = m_listingFailed ? m_archive->reportedErrors().join(QLatin1Char('\n')) : QString();
    // Only an archive listed before can turn into a folder: a folder path is never opened as one.
    if (m_listingFailed && QFileInfo(archivePath).isDir())
        m_openFailure = tr("Cannot open %1: it is now a folder").arg(QFileInfo(archivePath).fileName());
    return !m_listingFailed;
}

// Rebuilds the rows for a folder; the caller holds the reset open.
void CArchiveDataModel::showFolder(const QString &dir)
{
    LongOperationScope longOperation;
    // Events run while the folder is listed, which is why callers hold m_busy and m_listing
    // raised.
    m_items = listFolder(m_archive->m_archiveItems, dir, [] { QCoreApplication::processEvents(); });
    m_sortedColumn = -1;
    m_currentDir = dir;
    sortRows();
}

// The folder to show for a path inside the archive and, when the path names a file below a
// folder, that file's name. Letter case counts, as in the folder listing.
QString CArchiveDataModel::folderOfPath(const QString &path, QString &file) const
{
    // Examples: with entries "a/" and "a/f.txt", the path "a/f.txt" gives folder "a" and file
    // "f.txt"; with only "x/y", the path "x" gives "x" as an implied folder; an unknown path gives
    // the root.
    file.clear();
    const QString wanted = shownFolder(path);
    if (wanted.isEmpty())
        return QString();
    bool impliedFolder = false;
    for (const ArchiveItemInfo &entry : m_archive->m_archiveItems) {
        const QString shown = shownFolder(entry.path);
        if (shown == wanted) {
            if (entry.isDir)
                return wanted;
            const int slash = wanted.lastIndexOf(QLatin1Char('/'));
            // A file at the top level gives the root and leaves the file name empty, so no entry
            // is opened for it.
            if (slash <= 0)
                return QString();
            file = wanted.mid(slash + 1);
            return wanted.left(slash);
        }
        // A folder without an entry of its own exists through the paths below it.
        if (!impliedFolder && shown.startsWith(wanted + QLatin1Char('/')))
            impliedFolder = true;
    }
    return impliedFolder ? wanted : QString();
}

bool CArchiveDataModel::openArchive(const QString &archivePath, const QString &inArchivePath)
{
    m_openFailure.clear();
    // A request during another listing is refused without touching the rows or the path.
    if (m_busy)
        return false;
    bool opened = false;
    QString entryToOpen;
    {
        FlagScope busy(m_busy);
        FlagScope listing(m_listing);
        beginResetModel();
        m_items.clear();
        m_rowNames.clear();
        m_currentDir.clear();
        m_archivePath = archivePath;
        opened = listArchive(archivePath);
        QString file;
        // An in-archive path that names a file shows its folder; that file's row is then looked up
        // to be opened.
        showFolder(folderOfPath(inArchivePath, file));
        if (!file.isEmpty()) {
            const QString wanted = shownFolder(inArchivePath);
            for (const ArchiveItemInfo &row : qAsConst(m_items)) {
                if (rowPath(row) == wanted) {
                    entryToOpen = row.inArchivePath;
                    break;
                }
            }
        }
        m_updateSupported = isArchiveUpdateSupported();
        endResetModel();
    }
    // The reset is drawn before any warning box opens.
    QCoreApplication::processEvents();
    if (opened && !m_archive->archiveErrors().isEmpty())
        warnAboutArchiveErrors(m_archive->archiveErrors());
    // Opened only after the flags are down, so that calls back into this model are not refused as
    // busy.
    if (!entryToOpen.isEmpty())
        openEntry(entryToOpen);
    return opened;
}

QString CArchiveDataModel::openFailure() const
{
    return m_openFailure;
}

void CArchiveDataModel::warnAboutArchiveErrors(const QString &problems)
{
    // No warning appears when the main dialog is not in use or the program runs silent.
    if (!MainWindow::isMainDialogUsed() || CSettings::isSilent())
        return;
    QMessageBox::warning(MainWindow::getInstance(), QFileInfo(m_archivePath).fileName(),
                         FileArchive::getErrorString(LS_ArchiveHasErrors).arg(problems), QMessageBox::Ok);
}

void CArchiveDataModel::openEntry(const QString &inArchivePath)
{
    if (!MainWindow::isMainDialogUsed())
        return;
    // The slot is called by name, at once; the call fails when the main window has no such
    // invokable method.
    if (!QMetaObject::invokeMethod(MainWindow::getInstance(), "doOpen", Qt::DirectConnection,
                                   Q_ARG(QString, inArchivePath)))
        qDebug() << "The main window cannot open archive items";
}

void CArchiveDataModel::refresh()
{
    if (m_archivePath.isEmpty() || m_busy)
        return;
    // The folder shown is remembered before the reset clears it, so the listing can return to it
    // or to its nearest surviving parent.
    const QString folder = m_currentDir;
    QString shown;
    {
        FlagScope busy(m_busy);
        FlagScope listing(m_listing);
        beginResetModel();
        m_items.clear();
        m_rowNames.clear();
        listArchive(m_archivePath);
        shown = nearestFolder(folder);
        showFolder(shown);
        m_updateSupported = isArchiveUpdateSupported();
        endResetModel();
    }
    // The signals are sent after the reset has ended, so receivers see the new rows.
    if (m_listingFailed)
        emit archiveUnreadable(m_archivePath, QString());
    else if (shown != folder)
        emit shownFolderGone(folder, shown);
}

// The folder itself when the archive still holds it, else its nearest parent that it holds.
QString CArchiveDataModel::nearestFolder(const QString &folder) const
{
    QString shown = folder;
    QString file;
    // For example, when "a/b/c" is gone but "a" remains, the loop tries "a/b/c" and then "a/b"
    // before stopping at "a"; a path that now names a file also climbs.
    while (!shown.isEmpty() && (folderOfPath(shown, file).isEmpty() || !file.isEmpty())) {
        const int slash = shown.lastIndexOf(QLatin1Char('/'));
        shown = slash < 0 ? QString() : shown.left(slash);
    }
    return shown;
}

void CArchiveDataModel::setCurrentDir(const QString &dir)
{
    // The raw dir is passed too, so a file's row can be matched by its in-archive path.
    enterFolder(shownFolder(dir), dir);
}

// The folder is taken as it stands: the path of a nameless folder (stored as "a//b") ends in
// the "/" that a path given from outside would lose.
void CArchiveDataModel::enterFolder(const QString &folder, const QString &dir)
{
    if (m_busy)
        return;
    if (!folder.isEmpty()) {
        // Only the rows of the current folder are checked.
        for (const ArchiveItemInfo &row : qAsConst(m_items))
            if (!row.isDir && (rowPath(row) == folder || row.inArchivePath == dir))
                return; // a file is no folder to enter
    }
    FlagScope busy(m_busy);
    FlagScope listing(m_listing);
    beginResetModel();
    m_items.clear();
    m_rowNames.clear();
    showFolder(folder);
    endResetModel();
}

void CArchiveDataModel::setCurrentDir(const QModelIndex &index)
{
    if (const ArchiveItemInfo *row = rowAt(index)) {
        const QString folder = rowPath(*row);
        enterFolder(folder, folder);
    }
}

// Up is always the shown path less its last component: a folder named ".." is left like any
// other.
void CArchiveDataModel::goLevelUp()
{
    // For example, "a/b" goes up to "a", and "a" goes up to the root; the root stays at the root.
    const int slash = m_currentDir.lastIndexOf(QLatin1Char('/'));
    const QString up = slash < 0 ? QString() : m_currentDir.left(slash);
    enterFolder(up, up);
}

QString CArchiveDataModel::getCurrentDir() const
{
    return m_currentDir;
}

QString CArchiveDataModel::getArchiveName() const
{
    return m_archive ? m_archive->getArchiveFileName() : QString();
}

QString CArchiveDataModel::rowPath(const ArchiveItemInfo &row) const
{
    // Row paths are relative to the current folder: in "a", the row "b" is at "a/b".
    return m_currentDir.isEmpty() ? row.path : m_currentDir + QLatin1Char('/') + row.path;
}

// ---------------------------------------------------------------------------------------------
// Rows

bool CArchiveDataModel::isCurrentArchiveIndexValid(int row) const
{
    return row >= 0 && row < m_items.size();
}

bool CArchiveDataModel::isDir(const QModelIndex &index) const
{
    const ArchiveItemInfo *row = rowAt(index);
    return row && row->isDir;
}

quint32 CArchiveDataModel::getInArchiveIndex(int row) const
{
    return isCurrentArchiveIndexValid(row) ? m_items.at(row).index : 0;
}

quint32 CArchiveDataModel::getInArchiveIndex(const QModelIndex &index) const
{
    const ArchiveItemInfo *row = rowAt(index);
    return row ? row->index : 0;
}

QString CArchiveDataModel::getInArchiveName(const QModelIndex &index) const
{
    const ArchiveItemInfo *row = rowAt(index);
    return row ? row->path : QString();
}

int CArchiveDataModel::getIndexHavingFileName(const QString &name) const
{
    // A name that no row has also gives 0, the first row.
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).path == name)
            return i;
    return 0;
}

QModelIndex CArchiveDataModel::getIndexHavingPath(const QString &path) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        const ArchiveItemInfo &row = m_items.at(i);
        // Both the stored in-archive path and the path as shown are accepted.
        if (row.inArchivePath == path || rowPath(row) == path)
            return index(i, NameColumn);
    }
    return QModelIndex();
}

bool CArchiveDataModel::holdsPath(const QString &path, bool &isFolder) const
{
    const QString wanted = shownFolder(path);
    // The empty path is the root, which counts as a held folder.
    isFolder = wanted.isEmpty();
    if (isFolder || !m_archive)
        return isFolder;
    const QString below = wanted + QLatin1Char('/');
    bool found = false;
    for (const ArchiveItemInfo &entry : qAsConst(m_archive->m_archiveItems)) {
        const QString shown = shownFolder(entry.path);
        // A file match is noted but the search goes on, since a later folder entry or path below
        // settles the path as a folder.
        if (shown == wanted)
            found = true;
        if ((shown == wanted && entry.isDir) || shown.startsWith(below)) {
            isFolder = true;
            return true;
        }
    }
    return found;
}

bool CArchiveDataModel::itemExists(const QString &name) const
{
    // Made on first use: a listing keeps no more than its rows.
    if (m_rowNames.isEmpty() && !m_items.isEmpty()) {
        m_rowNames.reserve(m_items.size());
        for (const ArchiveItemInfo &row : m_items)
            m_rowNames.insert(row.path);
    }
    return m_rowNames.contains(name);
}

QList<int> CArchiveDataModel::getInArchiveIndexesWithSubdir(const QList<QModelIndex> &indexes)
{
    if (m_busy)
        return QList<int>();
    // The rows are read before any event runs: a sort meanwhile may move them.
    return getInArchiveIndexesOfPaths(chosenPaths(indexes));
}

QStringList CArchiveDataModel::chosenPaths(const QList<QModelIndex> &indexes) const
{
    QStringList chosen;
    for (const QModelIndex &index : indexes)
        if (index.column() == NameColumn)
            if (const ArchiveItemInfo *row = rowAt(index))
                chosen << row->inArchivePath;
    return chosen;
}

QList<int> CArchiveDataModel::getInArchiveIndexesOfPaths(const QStringList &paths)
{
    QList<int> result;
    if (m_busy)
        return result;
    FlagScope busy(m_busy);
    // Events run with m_busy raised, so calls they make into this model are refused.
    if (!paths.isEmpty())
        QCoreApplication::processEvents();
    // Row by row in the order chosen, each entry once.
    for (const quint32 index : entryselection::entriesAtOrBelow(m_archive->m_archiveItems, paths))
        result.append(int(index));
    return result;
}

QStringList CArchiveDataModel::entryPaths(const QList<int> &indexes) const
{
    QHash<int, QString> pathOfIndex;
    for (const ArchiveItemInfo &entry : qAsConst(m_archive->m_archiveItems))
        if (!pathOfIndex.contains(int(entry.index)))
            pathOfIndex.insert(int(entry.index), entry.path);
    QStringList paths;
    paths.reserve(indexes.size());
    for (const int index : indexes)
        paths << pathOfIndex.value(index);
    return paths;
}

bool CArchiveDataModel::isListingCurrent() const
{
    // The listing counts as current only when an archive was listed, its file existed then, and
    // the file is untouched since.
    return !m_archivePath.isEmpty() && m_listedIdentity.exists
           && FileIdentity::of(m_archivePath).isUntouchedSince(m_listedIdentity);
}

void CArchiveDataModel::refreshIfChanged()
{
    if (!m_archivePath.isEmpty() && !isListingCurrent())
        refresh();
}

bool CArchiveDataModel::confirmReadable()
{
    if (m_busy)
        return false;
    // The archive is listed again only when its file changed since the last listing.
    refreshIfChanged();
    if (!m_listingFailed)
        return true;
    emit archiveUnreadable(m_archivePath, m_openFailure);
    return false;
}

bool CArchiveDataModel::confirmChosenEntries(const QStringList &paths)
{
    // Taken before confirmReadable, which may itself list the archive again.
    const bool listedBefore = isListingCurrent();
    if (!confirmReadable())
        return false;
    QStringList gone;
    // The chosen paths that no longer exist in the archive are collected in gone.
    entryselection::entriesAtOrBelow(m_archive->m_archiveItems, paths, &gone);
    if (gone.isEmpty())
        return true;
    // The rows shown are those of the archive as it is now, listed again unless that was just
    // done.
    if (listedBefore)
        refresh();
    warnEntryGone(shownPath(gone.first()));
    return false;
}

bool CArchiveDataModel::confirmFolder(const QString &folder)
{
    if (!confirmReadable())
        return false;
    // A folder named with the "/" of a nameless folder is found by its shown form.
    QString file;
    // The root is always accepted; another folder must be found as a folder, not as a file.
    if (shownFolder(folder).isEmpty() || (!folderOfPath(folder, file).isEmpty() && file.isEmpty()))
        return true;
    warnEntryGone(folder);
    return false;
}

void CArchiveDataModel::warnEntryGone(const QString &entry)
{
    if (CSettings::isSilent())
        return;
    QMessageBox::warning(MainWindow::isMainDialogUsed() ? MainWindow::getInstance() : nullptr,
                         QFileInfo(m_archivePath).fileName(),
                         FileArchive::getErrorString(LS_EntryGone).arg(entry), QMessageBox::Ok);
}

bool CArchiveDataModel::isArchiveUpdateSupported() const
{
    // Matched case-insensitively; the ".001" endings are first volumes of split archives.
    static const char *const readOnlyEndings[] = {".xz", ".gz", ".bz2", ".xz.001", ".gz.001", ".bz2.001", ".rar"};
    for (const char *ending : readOnlyEndings)
        if (m_archivePath.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return false;
    return true;
}

int CArchiveDataModel::getSortColumn() const
{
    return m_sortColumn;
}

int CArchiveDataModel::getSortOrder() const
{
    return m_sortOrder;
}

qint64 CArchiveDataModel::getLastDragExtractionTime() const
{
    return m_lastDragExtractionTime;
}

qint64 CArchiveDataModel::getLastDragCancelationTime() const
{
    return m_lastDragCancelationTime;
}

void CArchiveDataModel::clearArchiveItems()
{
    // A listing holds its own reset open, so nothing is cleared during it.
    if (m_listing)
        return;
    beginResetModel();
    m_items.clear();
    m_rowNames.clear();
    endResetModel();
}

// ---------------------------------------------------------------------------------------------
// Rename

// Not an item's name in any folder, or a character other systems cannot extract.
bool CArchiveDataModel::isNameRefused(const QString &name)
{
    // Refused characters are the backslash, slash, asterisk, colon, question mark, double quote,
    // angle brackets and pipe.
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/*:?\"<>|]"));
    return !FileSystemModel::isValidItemName(name) || name.contains(forbidden);
}

void CArchiveDataModel::showInvalidName(const QString &newName) const
{
    // The name is HTML-escaped because the message is shown as rich text.
    const QString text = QLatin1String("<b>") + tr("The name \"%1\" can not be used.").arg(newName.toHtmlEscaped())
                         + QLatin1String("</b><p>")
                         + tr("Try using another name, with fewer characters or no punctuation marks.");
    QMessageBox::information(nullptr, tr("Invalid filename"), text, QMessageBox::Ok);
}

bool CArchiveDataModel::setData(const QModelIndex &index, const QVariant &value, int)
{
    if (!isArchiveUpdateSupported())
        return false;
    const ArchiveItemInfo *row = rowAt(index);
    const QString newName = value.toString();
    // An unchanged name is no edit, and nothing is renamed while the model is busy.
    if (!row || index.column() != NameColumn || newName == row->path || m_busy)
        return false;
    if (isNameRefused(newName)) {
        showInvalidName(newName);
        return false;
    }
    CompressOptions options;
    options.archivePath = m_archivePath;
    // Marked rows are renamed by their tag; others pass -1, and the path names the entry.
    options.itemToRename = row->marked ? qint64(row->tag) : -1;
    options.pathToRename = row->inArchivePath;
    options.newName = newName;
    options.format = getExtensionOfFile(m_archivePath) == QLatin1String("qz") ? 7 : 0;
    // The rows are listed again when the archive changed since: row is not used after this.
    if (!confirmChosenEntries({options.pathToRename}))
        return false;
    if (isNameUsedInFolder(newName)) {
        MainWindow::showNameInUse(newName);
        return false;
    }
    bool renamed = false;
    {
        FlagScope busy(m_busy);
        // The model stays busy while the job runs, so calls made during the progress dialog are
        // refused.
        renamed = runArchiveJob(options);
    }
    // The archive is listed again and announced whether or not the rename succeeded.
    refresh();
    emit archiveChanged(m_archivePath);
    return renamed;
}

bool CArchiveDataModel::runArchiveJob(const CompressOptions &options)
{
    ArchiveProgressDlg dialog(nullptr);
    dialog.doCompress(options);
    // Success is read from the dialog once doCompress has returned.
    return !dialog.failed();
}
