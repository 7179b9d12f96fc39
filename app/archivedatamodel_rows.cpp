// Building the rows of one archive folder from the flat entry list, and their order.

#include "app/archivedatamodel.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <limits>
#include <vector>

namespace {

// A listing lets pending events run after this many entries.
constexpr int kEntriesBetweenEvents = 10000;

// Length of the leading "./" and "/" run of a stored path.
int shownOffset(const QString &path)
{
    int offset = 0;
    for (;;) {
        if (path.midRef(offset).startsWith(QLatin1String("./")))
            offset += 2;
        else if (path.midRef(offset).startsWith(QLatin1Char('/')))
            offset += 1;
        else
            return offset;
    }
}

// Where an entry stands relative to a folder that is shown.
struct Child
{
    QString name;        // the first component below the folder
    int storedEnd = 0;   // length of the stored path up to the end of that component
    bool hasSeparator = false; // a "/" follows the name in the entry's path
    bool isEntryItself = false; // nothing but an optional "/" follows the name
};

bool childOf(const QString &storedPath, const QString &folder, Child &child)
{
    const int offset = shownOffset(storedPath);
    const QStringRef shown = storedPath.midRef(offset);
    // "." is the archive's root as some archives store it, no entry of its own.
    if (shown == QLatin1String("."))
        return false;
    // Folders match without regard to letter case, as the rows that lead to them were made.
    if (!shown.startsWith(folder, Qt::CaseInsensitive) || shown.size() == folder.size())
        return false;
    int start = folder.size();
    if (shown.at(start) == QLatin1Char('/'))
        ++start;
    else if (!folder.isEmpty())
        return false; // docs2/a only shares a prefix with the folder docs
    if (start == shown.size())
        return false;
    const int slash = shown.indexOf(QLatin1Char('/'), start);
    const int end = slash < 0 ? shown.size() : slash;
    // A name that is the whole stored path shares its text.
    child.name = offset + start == 0 && end == shown.size() ? storedPath : shown.mid(start, end - start).toString();
    child.storedEnd = offset + end;
    child.hasSeparator = slash >= 0;
    child.isEntryItself = slash < 0 || slash == shown.size() - 1;
    return true;
}

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

qint64 timeKey(const QDateTime &time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// The order of two rows by a column; byName compares the two names by collation.
template <typename ByName>
int compareRowsWith(const ArchiveItemInfo &a, const ArchiveItemInfo &b, int column, ByName byName)
{
    switch (column) {
    case CArchiveDataModel::SizeColumn:
        if (a.size != b.size)
            return a.size < b.size ? -1 : 1;
        break;
    case CArchiveDataModel::DateColumn: {
        const qint64 x = timeKey(a.modified);
        const qint64 y = timeKey(b.modified);
        if (x != y)
            return x < y ? -1 : 1;
        break;
    }
    default:
        if (a.isDir != b.isDir)
            return a.isDir ? -1 : 1;
        break;
    }
    if (const int order = sign(byName()))
        return order;
    // Names that collate alike (a01 and a1) still have one order: that of their raw text.
    if (const int order = sign(QString::compare(a.path, b.path)))
        return order;
    return sign(QString::compare(a.inArchivePath, b.inArchivePath));
}

} // namespace

QString CArchiveDataModel::shownPath(const QString &storedPath)
{
    const QString shown = storedPath.mid(shownOffset(storedPath));
    return shown == QLatin1String(".") ? QString() : shown;
}

QList<ArchiveItemInfo> CArchiveDataModel::listFolder(const QList<ArchiveItemInfo> &entries, const QString &folder,
                                                     QHash<QString, int> &rowByName,
                                                     const std::function<void()> &breathe)
{
    QList<ArchiveItemInfo> rows;
    rowByName.clear();
    for (int i = 0; i < entries.size(); ++i) {
        const ArchiveItemInfo &entry = entries.at(i);
        Child child;
        if (entry.hidden || !childOf(entry.path, folder, child))
            continue;
        if (breathe && i % kEntriesBetweenEvents == 0)
            breathe();
        const auto found = rowByName.constFind(child.name);
        if (found != rowByName.constEnd()) {
            // The first entry of a name makes the row; a folder's own entry met later is still
            // what renames it.
            ArchiveItemInfo &row = rows[found.value()];
            if (child.isEntryItself && !row.marked) {
                row.marked = true;
                row.tag = entry.index;
            }
            continue;
        }
        ArchiveItemInfo row;
        row.path = child.name;
        row.inArchivePath = child.storedEnd == entry.path.size() ? entry.path : entry.path.left(child.storedEnd);
        row.size = entry.size;
        row.modified = entry.modified;
        row.index = entry.index;
        row.isDir = entry.isDir || child.hasSeparator;
        row.marked = child.isEntryItself;
        row.tag = child.isEntryItself ? entry.index : 0;
        rowByName.insert(row.path, rows.size());
        rows.append(row);
    }
    return rows;
}

int CArchiveDataModel::compareRows(const ArchiveItemInfo &a, const ArchiveItemInfo &b, int column,
                                   const QCollator &collator)
{
    return compareRowsWith(a, b, column, [&] { return collator.compare(a.path, b.path); });
}

QList<int> CArchiveDataModel::sortedOrder(const QList<ArchiveItemInfo> &rows, int column, Qt::SortOrder order)
{
    QCollator collator{QLocale()};
    collator.setNumericMode(true);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(rows.size()));
    for (const ArchiveItemInfo &row : rows)
        keys.push_back(collator.sortKey(row.path));

    const auto compare = [&](int x, int y) {
        return compareRowsWith(rows.at(x), rows.at(y), column, [&] { return keys[size_t(x)].compare(keys[size_t(y)]); });
    };
    QList<int> positions;
    positions.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        positions.append(i);
    // Descending is the ascending order read backwards, so that the order stays strict.
    if (order == Qt::DescendingOrder)
        std::sort(positions.begin(), positions.end(), [&](int x, int y) { return compare(y, x) < 0; });
    else
        std::sort(positions.begin(), positions.end(), [&](int x, int y) { return compare(x, y) < 0; });
    return positions;
}

// Hidden entries count too: a name they use is taken even though no row shows it.
bool CArchiveDataModel::isNameUsedInFolder(const QString &name) const
{
    for (const ArchiveItemInfo &entry : qAsConst(m_archive->m_archiveItems)) {
        Child child;
        if (childOf(entry.path, m_currentDir, child) && child.name == name)
            return true;
    }
    return false;
}
