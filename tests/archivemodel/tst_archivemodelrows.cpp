// The folder rows an archive panel builds from a flat entry list, and their order, as tables.

#include "app/archivedatamodel.h"

#include <QCollator>
#include <QtTest>

namespace {

// An entry written as "path", "path|d" (folder), "path|h" (hidden) or "path|dh"; its archive
// index is 100 plus its position, so that rows show which entry made them.
QList<ArchiveItemInfo> entriesFrom(const QStringList &specs)
{
    QList<ArchiveItemInfo> entries;
    for (int i = 0; i < specs.size(); ++i) {
        const QStringList parts = specs.at(i).split(QLatin1Char('|'));
        ArchiveItemInfo entry;
        entry.path = parts.at(0);
        // parts.value(1) is an empty string when the spec has no '|', so both flags stay false for
        // a plain path.
        entry.isDir = parts.value(1).contains(QLatin1Char('d'));
        entry.hidden = parts.value(1).contains(QLatin1Char('h'));
        // Sizes are i + 1, so every entry from one spec list has a different size.
        entry.size = quint64(i + 1);
        entry.index = quint32(100 + i);
        entries << entry;
    }
    return entries;
}

// A row as "name|d or f|stored path|index|index of its own entry or -".
QString describe(const ArchiveItemInfo &row)
{
    // The last field prints the tag only when the row is marked, so "-" means no entry of its own
    // was found for that row.
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(row.path, row.isDir ? "d" : "f", row.inArchivePath)
        .arg(row.index)
        .arg(row.marked ? QString::number(row.tag) : QStringLiteral("-"));
}

// A row for the sort tables: "name", "name/" for a folder, with optional ":size" and ":time"
// (minutes after 2020-01-01 00:00 UTC; "-" for an unknown time).
ArchiveItemInfo sortRow(const QString &spec)
{
    const QStringList parts = spec.split(QLatin1Char(':'));
    ArchiveItemInfo row;
    row.path = parts.at(0);
    // A trailing slash marks a folder and is chopped so that the name compares without it.
    if (row.path.endsWith(QLatin1Char('/'))) {
        row.isDir = true;
        row.path.chop(1);
    }
    row.inArchivePath = row.path;
    // Missing fields default to "0", so "x" is a file of size 0 modified at 2020-01-01 00:00 UTC.
    row.size = parts.value(1, QStringLiteral("0")).toULongLong();
    const QString minutes = parts.value(2, QStringLiteral("0"));
    // "-" leaves modified as a default QDateTime, the unknown time; "late:0:90", for example,
    // gives 01:30 that day.
    if (minutes != QLatin1String("-"))
        row.modified = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).addSecs(60 * minutes.toLongLong());
    return row;
}

// sortedOrder returns positions into rows, not rows, so each position is mapped back to its name
// in the order given.
QStringList sortedNames(const QStringList &specs, int column, Qt::SortOrder order)
{
    QList<ArchiveItemInfo> rows;
    for (const QString &spec : specs)
        rows << sortRow(spec);
    QStringList names;
    for (int position : CArchiveDataModel::sortedOrder(rows, column, order))
        names << rows.at(position).path;
    return names;
}

} // namespace

class TestArchiveModelRows : public QObject
{
    Q_OBJECT

private slots:
    // Each *_data slot fills the table that QtTest runs the following slot of the same name over,
    // once per row.
    void initTestCase();
    void rows_data();
    void rows();
    void shownPath_data();
    void shownPath();
    void sortTable_data();
    void sortTable();
    void orderIsStrictAndTotal();
    void largeFolderOrder_data();
    void largeFolderOrder();
};

void TestArchiveModelRows::initTestCase()
{
    // Fixing the default locale makes the collators built from QLocale() below, and the expected
    // name orders in the tables, come out the same on any machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Expected rows are describe() strings; the lists keep the order in which each name first appears,
// and an empty folder means the archive root.
void TestArchiveModelRows::rows_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("expected");

    // "a" has no entry of its own, so its index comes from the first entry below it, 100, and its
    // tag is "-".
    QTest::newRow("folder known only below it takes the first entry's index")
        << QStringList{"a/b/c.txt", "a/b/d.txt"} << "" << QStringList{"a|d|a|100|-"};
    QTest::newRow("inside it") << QStringList{"a/b/c.txt", "a/b/d.txt"} << "a/b"
                               << QStringList{"c.txt|f|a/b/c.txt|100|100", "d.txt|f|a/b/d.txt|101|101"};
    // The row keeps index 100 from a/x.txt but is tagged 101, the "a|d" entry found after it.
    QTest::newRow("a folder's own entry met later still names it")
        << QStringList{"a/x.txt", "a|d"} << "" << QStringList{"a|d|a|100|101"};
    // "x" appears at 100 and 101 and the row takes 101; "y|d" comes before y/z, so index and tag
    // are both 102.
    QTest::newRow("a file stored twice is its later copy, as extracted")
        << QStringList{"x", "x", "y|d", "y/z"} << "" << QStringList{"x|f|x|101|101", "y|d|y|102|102"};
    // "docs2/y" starts with "docs" but is not under "docs/", and the "docs" entry itself gives no
    // row inside its own folder.
    QTest::newRow("a sibling sharing the prefix is not inside")
        << QStringList{"docs/x", "docs2/y", "docs"} << "docs" << QStringList{"x|f|docs/x|100|100"};
    QTest::newRow("root lists both") << QStringList{"docs/x", "docs2/y"} << ""
                                     << QStringList{"docs|d|docs|100|-", "docs2|d|docs2|101|-"};
    QTest::newRow("letter case counts: a folder holds its own spelling only")
        << QStringList{"Docs/x", "docs/y", "DOCS/sub/z"} << "docs" << QStringList{"y|f|docs/y|101|101"};
    // "/x/f" and "x/g" merge into one row whose stored path "/x" comes from the first entry met.
    QTest::newRow("/x and x are one folder") << QStringList{"/x/f", "x/g"} << ""
                                             << QStringList{"x|d|/x|100|-"};
    QTest::newRow("inside it both") << QStringList{"/x/f", "x/g"} << "x"
                                    << QStringList{"f|f|/x/f|100|100", "g|f|x/g|101|101"};
    QTest::newRow("names differing in case are two rows") << QStringList{"Docs/x", "docs/y"} << ""
                                                          << QStringList{"Docs|d|Docs|100|-", "docs|d|docs|101|-"};
    // "./|d" and "." are both shown as an empty path and give no row, so the first row's index is
    // 101.
    QTest::newRow("leading ./ is shown without, stored with")
        << QStringList{"./|d", "./a/b", "./c", "."} << "" << QStringList{"a|d|./a|101|-", "c|f|./c|102|102"};
    QTest::newRow("inside a ./ folder") << QStringList{"./a/b", "./a/c|d"} << "a"
                                        << QStringList{"b|f|./a/b|100|100", "c|d|./a/c|101|101"};
    QTest::newRow("leading / is shown without, stored with")
        << QStringList{"/abs/f", "//twice"} << "" << QStringList{"abs|d|/abs|100|-", "twice|f|//twice|101|101"};
    QTest::newRow("inside a / folder") << QStringList{"/abs/f"} << "abs" << QStringList{"f|f|/abs/f|100|100"};
    // ".." and "." stay literal path components, not navigation.
    QTest::newRow(".. and . are names") << QStringList{"a/../b.txt", "a/./c.txt"} << "a"
                                        << QStringList{"..|d|a/..|100|-", ".|d|a/.|101|-"};
    QTest::newRow("inside a folder named ..") << QStringList{"a/../b.txt", "b.txt"} << "a/.."
                                              << QStringList{"b.txt|f|a/../b.txt|100|100"};
    // Only the h flag hides an entry: src/.keep is kept, so "src" gets index 101.
    QTest::newRow("hidden entries are left out") << QStringList{".git/config|h", "src/.keep"} << ""
                                                 << QStringList{"src|d|src|101|-"};
    // "a/|d" counts as the own entry of "a", so the row is tagged with its own index 100.
    QTest::newRow("a folder entry stored with its slash") << QStringList{"a/|d", "a/b"} << ""
                                                          << QStringList{"a|d|a|100|100"};
    QTest::newRow("the folder itself is no row") << QStringList{"a|d", "a/b"} << "a"
                                                  << QStringList{"b|f|a/b|101|101"};

    // Names below their folders first, then the folders' own entries, then the names in
    // capitals: each name once, found again among thousands.
    const int many = 3000;
    QStringList entries;
    QStringList rows;
    // Entries 0..many-1 are n{i}/x, so row n{i} has index 100 + i; its own "n{i}|d" entry sits at
    // position many + i, giving the tag.
    for (int i = 0; i < many; ++i) {
        entries << QStringLiteral("n%1/x").arg(i);
        rows << QStringLiteral("n%1|d|n%1|%2|%3").arg(i).arg(100 + i).arg(100 + many + i);
    }
    for (int i = 0; i < many; ++i)
        entries << QStringLiteral("n%1|d").arg(i);
    // The capitalised N{i} names sit at positions 2 * many + i and have no own entry, so they must
    // stay apart from n{i} even among thousands of names.
    for (int i = 0; i < many; ++i) {
        entries << QStringLiteral("N%1/y").arg(i);
        rows << QStringLiteral("N%1|d|N%1|%2|-").arg(i).arg(100 + 2 * many + i);
    }
    QTest::newRow("a large folder") << entries << "" << rows;
}

void TestArchiveModelRows::rows()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, folder);
    QFETCH(QStringList, expected);
    int breaths = 0;
    const QList<ArchiveItemInfo> rows = CArchiveDataModel::listFolder(entriesFrom(entries), folder, [&] { ++breaths; });
    QStringList described;
    for (const ArchiveItemInfo &row : rows)
        described << describe(row);
    QCOMPARE(described, expected);
}

void TestArchiveModelRows::shownPath_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    // Each pair maps a stored path to the one shown: leading "./" and "/" are stripped however
    // often they repeat, "." becomes empty, and ".." and dot names are kept.
    QTest::newRow("plain") << "a/b" << "a/b";
    QTest::newRow("./") << "./a/b" << "a/b";
    QTest::newRow("././") << "././a" << "a";
    QTest::newRow("/") << "/a" << "a";
    QTest::newRow("/./") << "/./a" << "a";
    QTest::newRow("dot itself") << "." << "";
    QTest::newRow("..") << "../a" << "../a";
    QTest::newRow("hidden name") << ".a" << ".a";
}

void TestArchiveModelRows::shownPath()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(CArchiveDataModel::shownPath(stored), shown);
}

void TestArchiveModelRows::sortTable_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");

    const QStringList names{"file10", "a1", "dirB/", "File1", "A1", "a01", "file2", "dirA/", "a9", "a10"};
    // With numeric collation a9 < a10 and file2 < file10; of names that collate equal, a01
    // precedes a1 and lowercase precedes capitals.
    QTest::newRow("name ascending: folders first, numbers by value, a01 before a1")
        << names << 0 << int(Qt::AscendingOrder)
        << QStringList{"dirA", "dirB", "a01", "a1", "A1", "a9", "a10", "File1", "file2", "file10"};
    QTest::newRow("name descending: the same read backwards")
        << names << 0 << int(Qt::DescendingOrder)
        << QStringList{"file10", "file2", "File1", "a10", "a9", "A1", "a1", "a01", "dirB", "dirA"};
    // Within one letter the lowercase name precedes the capital.
    QTest::newRow("mixed case") << QStringList{"B.txt", "a.txt", "b.txt", "A.txt"} << 0 << int(Qt::AscendingOrder)
                                << QStringList{"a.txt", "A.txt", "b.txt", "B.txt"};
    // "dir", "tie2" and "tie10" all have size 5, so name order breaks the tie and the folder mixes
    // in with the files.
    const QStringList sized{"big:900", "dir/:5", "tie2:5", "tie10:5", "small:1"};
    QTest::newRow("size ascending, folders not grouped, ties by name")
        << sized << 1 << int(Qt::AscendingOrder) << QStringList{"small", "dir", "tie2", "tie10", "big"};
    // Descending reverses the whole ascending order, ties included.
    QTest::newRow("size descending") << sized << 1 << int(Qt::DescendingOrder)
                                     << QStringList{"big", "tie10", "tie2", "dir", "small"};
    // Column 3 is the time; "same1" and "same2" both sit at minute 30 and fall back to their
    // names.
    const QStringList timed{"late:0:90", "unknown:0:-", "early:0:5", "same2:0:30", "same1:0:30"};
    QTest::newRow("time ascending, unknown first") << timed << 3 << int(Qt::AscendingOrder)
                                                   << QStringList{"unknown", "early", "same1", "same2", "late"};
    QTest::newRow("time descending") << timed << 3 << int(Qt::DescendingOrder)
                                     << QStringList{"late", "same2", "same1", "early", "unknown"};
}

void TestArchiveModelRows::sortTable()
{
    QFETCH(QStringList, rows);
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    QCOMPARE(sortedNames(rows, column, Qt::SortOrder(order)), expected);
}

// std::sort needs a strict weak ordering; with distinct rows it must even be total.
void TestArchiveModelRows::orderIsStrictAndTotal()
{
    // Specs pick near-ties: a01/a1/A1, x/X, é/e/E, b/ and B/, equal sizes and unknown times.
    const QStringList specs{"a01:5:1", "a1:5:1", "A1:5:-", "a.txt:0:-", "b/:5:1", "B/:7:2", "file2:1:3",
                            "file10:1:3", "_x:9:0", "x:5:1", "X:5:1", "é:2:2", "e:2:2", "E/:2:2"};
    QList<ArchiveItemInfo> rows;
    for (const QString &spec : specs)
        rows << sortRow(spec);
    // compareRows takes the collator as an argument, so one with numeric mode is built here in the
    // same way for every column.
    QCollator collator{QLocale()};
    collator.setNumericMode(true);
    for (int column : {0, 1, 2, 3}) {
        const auto compare = [&](int x, int y) { return CArchiveDataModel::compareRows(rows[x], rows[y], column, collator); };
        for (int a = 0; a < rows.size(); ++a) {
            // A row compared with itself must give 0, so the order is irreflexive.
            QCOMPARE(compare(a, a), 0);
            for (int b = 0; b < rows.size(); ++b) {
                if (a == b)
                    continue;
                // Distinct rows must never tie in any of the four columns, including column 2,
                // which the sort tables do not cover.
                QVERIFY2(compare(a, b) != 0, qPrintable(specs[a] + " ties " + specs[b]));
                // Swapping the arguments must flip the sign.
                QCOMPARE(compare(a, b) < 0, compare(b, a) > 0);
                // Transitivity is checked over every triple, 14 cubed comparisons per column.
                for (int c = 0; c < rows.size(); ++c)
                    if (compare(a, b) < 0 && compare(b, c) < 0)
                        QVERIFY2(compare(a, c) < 0, qPrintable(specs[a] + " " + specs[b] + " " + specs[c]));
            }
        }
    }
}

void TestArchiveModelRows::largeFolderOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    // Columns 0, 1 and 3 in both orders give six rows named like "column 1 descending".
    for (int column : {0, 1, 3})
        for (int order : {int(Qt::AscendingOrder), int(Qt::DescendingOrder)})
            QTest::addRow("column %d %s", column, order == Qt::AscendingOrder ? "ascending" : "descending")
                << column << order;
}

// A folder far larger than a handful of rows, with names that collate alike, sizes and times
// that tie, and folders among files: every row once, each next to a neighbour that it may
// precede.
void TestArchiveModelRows::largeFolderOrder()
{
    QFETCH(int, column);
    QFETCH(int, order);
    const QStringList stems{"a", "A", "b", "é", "E", "_x"};
    QList<ArchiveItemInfo> rows;
    for (int i = 0; i < 20000; ++i) {
        // Numbers with and without leading zeros, in an order unlike the sorted one.
        const int number = (i * 7919) % 20000;
        // Every third name is zero-padded to six digits, so "a000012" and "a12"-style names meet
        // under numeric collation.
        QString spec = stems.at(i % stems.size()) + (i % 3 ? QString::number(number)
                                                           : QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0')));
        // Every fifth spec becomes a folder.
        if (i % 5 == 0)
            spec += QLatin1Char('/');
        // Sizes i % 13 and times i % 17 minutes leave many ties for the name to break.
        rows << sortRow(spec + QStringLiteral(":%1:%2").arg(i % 13).arg(i % 17));
    }
    const QList<int> positions = CArchiveDataModel::sortedOrder(rows, column, Qt::SortOrder(order));
    // Equal size plus no duplicates makes positions a permutation of all rows.
    QCOMPARE(positions.size(), rows.size());
    QCOMPARE(QSet<int>(positions.begin(), positions.end()).size(), rows.size());
    QCollator collator{QLocale()};
    collator.setNumericMode(true);
    // Each neighbouring pair must be strictly ordered in the requested direction, since ties were
    // ruled out above.
    for (int i = 1; i < positions.size(); ++i) {
        const int result = CArchiveDataModel::compareRows(rows.at(positions.at(i - 1)), rows.at(positions.at(i)),
                                                          column, collator);
        QVERIFY2(order == Qt::AscendingOrder ? result < 0 : result > 0,
                 qPrintable(QStringLiteral("%1 before %2").arg(rows.at(positions.at(i - 1)).path,
                                                               rows.at(positions.at(i)).path)));
    }
}

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestArchiveModelRows)
#include "tst_archivemodelrows.moc"
