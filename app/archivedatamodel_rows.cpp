// Building the rows of one archive folder from the flat entry list, and their order.

#include "app/archivedatamodel.h"

#include "archive/EntrySelection.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace {

// A listing lets pending events run after this many entries.
constexpr int kEntriesBetweenEvents = 10000;
// Rows are sorted in runs of at most this many (see RowSorter).
constexpr int kRowsPerSortedRun = 4096;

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
    const int offset = entryselection::shownOffset(storedPath);
    const QStringRef shown = storedPath.midRef(offset);
    // "." is the archive's root as some archives store it, no entry of its own.
    if (shown == QLatin1String("."))
        return false;
    // Letter case counts: Dir and dir are two folders, each with its own entries.
    if (!shown.startsWith(folder) || shown.size() == folder.size())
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

// The rows of a folder by name (letter case counts), as positions in one array: a hash node
// per row would add about half the memory of the rows themselves.
class RowIndex
{
public:
    explicit RowIndex(const QList<ArchiveItemInfo> &rows)
        : m_rows(rows)
    {
    }

    // The position of the row of that name; -1 when there is none.
    int find(const QString &name) const
    {
        if (m_slots.empty())
            return -1;
        for (size_t slot = firstSlot(name);; slot = nextSlot(slot)) {
            const int row = m_slots[slot];
            if (row < 0 || m_rows.at(row).path == name)
                return row;
        }
    }

    // Indexes the row at that position, whose name no indexed row has.
    void add(int row)
    {
        if (size_t(m_count + 1) * 2 > m_slots.size())
            grow();
        place(row);
        ++m_count;
    }

private:
    size_t firstSlot(const QString &name) const { return size_t(qHash(name)) & (m_slots.size() - 1); }
    size_t nextSlot(size_t slot) const { return (slot + 1) & (m_slots.size() - 1); }

    void place(int row)
    {
        size_t slot = firstSlot(m_rows.at(row).path);
        while (m_slots[slot] >= 0)
            slot = nextSlot(slot);
        m_slots[slot] = row;
    }

    // At most half the slots are taken, so that a search soon meets a free one.
    void grow()
    {
        const std::vector<int> old = std::move(m_slots);
        m_slots.assign(qMax<size_t>(16, old.size() * 2), -1);
        for (const int row : old)
            if (row >= 0)
                place(row);
    }

    const QList<ArchiveItemInfo> &m_rows;
    std::vector<int> m_slots; // row positions, -1 for a free slot; a power of two of them
    int m_count = 0;
};

// Orders rows by a column. Collation keys make comparing fast but cost several times the memory
// of the names: the rows are sorted in runs, each with the keys of its own rows only, and the
// runs are then merged holding one key per run, that of its first row not merged yet.
class RowSorter
{
public:
    RowSorter(const QList<ArchiveItemInfo> &rows, int column, Qt::SortOrder order)
        : m_rows(rows)
        , m_column(column)
        , m_order(order)
    {
        m_collator.setNumericMode(true);
    }

    // The permutation that sorts the rows: result[i] is the old position of the row that goes to i.
    QList<int> sorted()
    {
        sortRuns();
        if (m_rows.size() <= kRowsPerSortedRun) {
            QList<int> positions;
            positions.reserve(m_rows.size());
            for (const int row : m_sorted)
                positions.append(row);
            return positions;
        }
        return mergeRuns();
    }

private:
    struct RunHead
    {
        int at;  // place in m_sorted of the run's first row not merged yet
        int end; // end of the run in m_sorted
        QCollatorSortKey key;
    };

    // Descending is the ascending order read backwards, so that the order stays strict.
    bool before(int x, const QCollatorSortKey &keyX, int y, const QCollatorSortKey &keyY) const
    {
        const int result = compareRowsWith(m_rows.at(x), m_rows.at(y), m_column, [&] { return keyX.compare(keyY); });
        return m_order == Qt::DescendingOrder ? result > 0 : result < 0;
    }

    QCollatorSortKey keyAt(int place) const { return m_collator.sortKey(m_rows.at(m_sorted[size_t(place)]).path); }

    void sortRuns()
    {
        m_sorted.resize(size_t(m_rows.size()));
        std::iota(m_sorted.begin(), m_sorted.end(), 0);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(size_t(qMin(m_rows.size(), kRowsPerSortedRun)));
        for (int start = 0; start < m_rows.size(); start += kRowsPerSortedRun) {
            const int end = qMin(start + kRowsPerSortedRun, m_rows.size());
            keys.clear();
            for (int place = start; place < end; ++place)
                keys.push_back(keyAt(place));
            const auto keyOf = [&](int row) -> const QCollatorSortKey & { return keys[size_t(row - start)]; };
            std::sort(m_sorted.begin() + start, m_sorted.begin() + end,
                      [&](int x, int y) { return before(x, keyOf(x), y, keyOf(y)); });
        }
    }

    QList<int> mergeRuns() const
    {
        // A heap whose top is the run whose next row goes first; of equal rows, the earlier run's.
        const auto mergedLater = [this](const RunHead &a, const RunHead &b) {
            const int x = m_sorted[size_t(a.at)];
            const int y = m_sorted[size_t(b.at)];
            return before(y, b.key, x, a.key) || (!before(x, a.key, y, b.key) && a.at > b.at);
        };
        std::vector<RunHead> heads;
        for (int start = 0; start < m_rows.size(); start += kRowsPerSortedRun)
            heads.push_back(RunHead{start, qMin(start + kRowsPerSortedRun, m_rows.size()), keyAt(start)});
        std::make_heap(heads.begin(), heads.end(), mergedLater);
        QList<int> positions;
        positions.reserve(m_rows.size());
        while (!heads.empty()) {
            std::pop_heap(heads.begin(), heads.end(), mergedLater);
            RunHead &head = heads.back();
            positions.append(m_sorted[size_t(head.at)]);
            if (++head.at == head.end) {
                heads.pop_back();
                continue;
            }
            head.key = keyAt(head.at);
            std::push_heap(heads.begin(), heads.end(), mergedLater);
        }
        return positions;
    }

    const QList<ArchiveItemInfo> &m_rows;
    const int m_column;
    const Qt::SortOrder m_order;
    QCollator m_collator{QLocale()};
    std::vector<int> m_sorted;
};

} // namespace

QString CArchiveDataModel::shownPath(const QString &storedPath)
{
    return entryselection::shownPath(storedPath);
}

QList<ArchiveItemInfo> CArchiveDataModel::listFolder(const QList<ArchiveItemInfo> &entries, const QString &folder,
                                                     const std::function<void()> &breathe)
{
    QList<ArchiveItemInfo> rows;
    RowIndex rowByName(rows);
    for (int i = 0; i < entries.size(); ++i) {
        const ArchiveItemInfo &entry = entries.at(i);
        Child child;
        if (entry.hidden || !childOf(entry.path, folder, child))
            continue;
        if (breathe && i % kEntriesBetweenEvents == 0)
            breathe();
        const int found = rowByName.find(child.name);
        if (found >= 0) {
            // The first entry of a name makes the row; a folder's own entry met later is still
            // what renames it.
            ArchiveItemInfo &row = rows[found];
            // A file stored twice is its later copy, as extraction takes it.
            if (child.isEntryItself && !entry.isDir && !row.isDir) {
                row.inArchivePath = entry.path;
                row.size = entry.size;
                row.modified = entry.modified;
                row.index = entry.index;
                row.tag = entry.index;
                continue;
            }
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
        rows.append(row);
        rowByName.add(rows.size() - 1);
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
    return RowSorter(rows, column, order).sorted();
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
