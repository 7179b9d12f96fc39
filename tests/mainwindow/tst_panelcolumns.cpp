// The columns of the panels in the real window, offscreen: at the window's default size both
// panels show the name, the size and the date whole, and a click in any column keeps the names
// in view, also where the panel is too narrow for all columns.

#include "../archivemodel/archivemodelfixture.h"
#include "mainwindowfixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace mainwindowfixture;

namespace {

const int NameColumn = 0, SizeColumn = 1, DateColumn = 3;

QModelIndex rowNamed(FileTreeView *tree, const QString &name, int column)
{
    QAbstractItemModel *model = tree->model();
    for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, tree->rootIndex());
        if (index.data(Qt::EditRole).toString() == name)
            return index.sibling(row, column);
    }
    return QModelIndex();
}

} // namespace

class TestPanelColumns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase() { MainWindow::destroyInstance(); }

    void columnsFitAtDefaultSize_data();
    void columnsFitAtDefaultSize();
    void clickKeepsNamesInView_data();
    void clickKeepsNamesInView();
    void resizedWindowRefitsNames();

private:
    void addRows();
    // Shows the folder or the archive in the panel and waits for the row "six.txt".
    FileTreeView *showIn(int panel, bool archive);
    QTemporaryDir m_folder;
    MainWindow *m_window = nullptr;
};

void TestPanelColumns::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(archivemodelfixture::writeFile(m_folder.path() + "/six.txt", "six b\n"));
    QVERIFY(archivemodelfixture::writeZip(m_folder.path() + "/arc.zip", {"six.txt", "sub/x.txt"}));
}

void TestPanelColumns::init()
{
    clearSettings();
    CSettings::setBoolValue("DualPanel", true, false);
    m_window = showWindow(m_folder.path());
}

FileTreeView *TestPanelColumns::showIn(int panel, bool archive)
{
    m_window->setPanelPath(m_folder.path() + (archive ? "/arc.zip" : ""), panel, true);
    FileTreeView *tree = view(m_window, panel);
    if (!QTest::qWaitFor([&] { return rowNamed(tree, "six.txt", 0).isValid(); }))
        return nullptr;
    return tree;
}

void TestPanelColumns::addRows()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<bool>("archive");
    QTest::newRow("left folder") << 0 << false;
    QTest::newRow("right folder") << 1 << false;
    QTest::newRow("left archive") << 0 << true;
    QTest::newRow("right archive") << 1 << true;
}

void TestPanelColumns::columnsFitAtDefaultSize_data()
{
    addRows();
}

void TestPanelColumns::columnsFitAtDefaultSize()
{
    QFETCH(int, panel);
    QFETCH(bool, archive);
    QCOMPARE(m_window->size(), QSize(908, 624));
    FileTreeView *tree = showIn(panel, archive);
    QVERIFY(tree);
    QHeaderView *header = tree->header();
    QCOMPARE(tree->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(tree->columnViewportPosition(NameColumn), 0);
    // Every shown column lies inside the panel and is as wide as its header and its text.
    const QModelIndex six = rowNamed(tree, "six.txt", 0);
    for (int column : {NameColumn, SizeColumn, DateColumn}) {
        QVERIFY(!header->isSectionHidden(column));
        const int right = tree->columnViewportPosition(column) + tree->columnWidth(column);
        QVERIFY2(right <= tree->viewport()->width(),
                 qPrintable(QString("column %1 ends at %2 of %3").arg(column).arg(right).arg(tree->viewport()->width())));
        QVERIFY(tree->columnWidth(column) >= header->sectionSizeHint(column));
        const QString text = six.sibling(six.row(), column).data().toString();
        QVERIFY2(tree->columnWidth(column) > tree->fontMetrics().horizontalAdvance(text), qPrintable(text));
    }
    QVERIFY(header->isSectionHidden(2));
    // The name takes the rest of the panel.
    QCOMPARE(tree->columnViewportPosition(DateColumn) + tree->columnWidth(DateColumn), tree->viewport()->width());
}

void TestPanelColumns::clickKeepsNamesInView_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<bool>("archive");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("narrow");
    for (bool narrow : {false, true}) {
        for (bool archive : {false, true}) {
            for (int column : {NameColumn, SizeColumn, DateColumn}) {
                const QString name = QString("%1, %2, column %3").arg(narrow ? "narrow" : "default size",
                                                                       archive ? "archive" : "folder").arg(column);
                QTest::newRow(qPrintable(name)) << (column == SizeColumn ? 1 : 0) << archive << column << narrow;
            }
        }
    }
}

void TestPanelColumns::clickKeepsNamesInView()
{
    QFETCH(int, panel);
    QFETCH(bool, archive);
    QFETCH(int, column);
    QFETCH(bool, narrow);
    FileTreeView *tree = showIn(panel, archive);
    QVERIFY(tree);
    if (narrow) {
        // A window so narrow that the columns no longer fit: the panel scrolls sideways, and
        // the date column still begins inside the panel.
        m_window->resize(520, m_window->height());
        QTRY_VERIFY(tree->horizontalScrollBar()->maximum() > 0);
    }
    const QRect cell = tree->visualRect(rowNamed(tree, "six.txt", column));
    QVERIFY2(cell.left() + 2 < tree->viewport()->width(), "the cell is not in view");
    const QPoint point(qMin(cell.center().x(), tree->viewport()->width() - 2), cell.center().y());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    // The view scrolls to a clicked cell once no double click can follow; nothing to await
    // but that time.
    QTest::qWait(QApplication::doubleClickInterval() + 300);
    QCOMPARE(tree->currentIndex().column(), column);
    QCOMPARE(tree->selectionModel()->selectedRows(0).size(), 1);
    QCOMPARE(tree->horizontalScrollBar()->value(), 0);
    QCOMPARE(tree->columnViewportPosition(NameColumn), 0);
}

// The name column follows the panel's width, also after the panel is listed anew (a new folder
// refreshes it).
void TestPanelColumns::resizedWindowRefitsNames()
{
    FileTreeView *tree = showIn(0, false);
    QVERIFY(tree);
    const auto fillsPanel = [tree] {
        return tree->columnViewportPosition(DateColumn) + tree->columnWidth(DateColumn) == tree->viewport()->width();
    };
    const int narrowName = tree->columnWidth(NameColumn);
    m_window->resize(1200, 800);
    QTRY_VERIFY(fillsPanel());
    QVERIFY(tree->columnWidth(NameColumn) > narrowName);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(QFileInfo(m_folder.path() + "/New folder").isDir());
    QTest::keyClick(tree, Qt::Key_Escape);
    QTRY_VERIFY(fillsPanel());
    QCOMPARE(tree->horizontalScrollBar()->maximum(), 0);
    QVERIFY(QDir(m_folder.path() + "/New folder").removeRecursively());
}

QTEST_MAIN(TestPanelColumns)
#include "tst_panelcolumns.moc"
