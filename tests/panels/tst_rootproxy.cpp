#include "app/FileSystemModel.h"
#include "app/MySortFilterProxyModel.h"
#include "core/knownfolders.h"
#include "core/settings.h"
#include "panelfixture.h"

#include <QApplication>
#include <QTreeView>

using namespace panelfixture;

namespace {

using Key = MySortFilterProxyModel::NameKey;

Key key(bool read, bool folder, const QString &text, int row)
{
    Key k;
    k.read = read;
    k.folder = folder;
    k.lowerText = text;
    k.row = row;
    return k;
}

// A panel as the main window builds it for the root and well-known folders: the view shows
// the proxy, whose source is the panel's file-system model.
struct ProxyPanel
{
    FileSystemModel model;
    MySortFilterProxyModel proxy;
    QTreeView view;

    ProxyPanel()
    {
        proxy.setDynamicSortFilter(true);
        proxy.setSourceModel(&model);
        view.setModel(&proxy);
        view.setSortingEnabled(true);
        view.sortByColumn(0, Qt::AscendingOrder);
    }

    // What the window does to show a path through the proxy; false when the proxy has no
    // row for it. The view keeps its root index valid across the proxy's changes.
    bool show(const QString &path)
    {
        model.setRootPath(path);
        view.setRootIndex(proxy.mapFromSource(model.index(path)));
        return view.rootIndex().isValid();
    }
    int shownCount() const { return proxy.rowCount(view.rootIndex()); }

    QStringList shownNames() const { return rowNames(proxy, view.rootIndex()); }
};

} // namespace

class RootProxyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CSettings::setBoolValue("ListHiddenItems", false, false); }

    // Every triple of keys, so that any inconsistency of the order shows.
    void nameOrderIsStrictWeak()
    {
        const QList<Key> keys{key(true, true, "b", 0),   key(true, false, "a", 1),  key(true, false, "z", 2),
                              key(false, false, "c", 3), key(false, true, "d", 4),  key(false, false, "c", 5),
                              key(false, true, "a", 6),  key(false, false, "b", 7), key(true, true, "", 8)};
        for (const Key &a : keys) {
            QVERIFY(!MySortFilterProxyModel::nameLess(a, a));
            for (const Key &b : keys) {
                const bool ab = MySortFilterProxyModel::nameLess(a, b);
                QVERIFY(!(ab && MySortFilterProxyModel::nameLess(b, a)));
                for (const Key &c : keys) {
                    if (ab && MySortFilterProxyModel::nameLess(b, c))
                        QVERIFY(MySortFilterProxyModel::nameLess(a, c));
                }
            }
        }
        // Read entries by row, then unread folders, then unread files by text and row.
        QList<Key> sorted = keys;
        std::sort(sorted.begin(), sorted.end(), MySortFilterProxyModel::nameLess);
        QList<int> rows;
        for (const Key &k : sorted)
            rows << k.row;
        QCOMPARE(rows, (QList<int>{0, 1, 2, 8, 6, 4, 7, 3, 5}));
    }

    void descendingNameSortReversesTheSourceOrder()
    {
        const QString home = QDir::homePath();
        for (const QString name : {"b.txt", "A.txt", "c10", "c9", "Zeta"})
            QVERIFY(writeFile(home + "/" + name));
        QDir(home).mkpath("folder");
        ProxyPanel panel;
        QVERIFY(panel.show(home));
        QTRY_COMPARE_WITH_TIMEOUT(panel.shownCount(), entryNames(home, false).size(), 20000);
        const QStringList source = rowNames(panel.model, panel.model.index(home));
        panel.view.sortByColumn(0, Qt::DescendingOrder);
        QStringList reversed = source;
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(panel.shownNames(), reversed);
        panel.view.sortByColumn(0, Qt::AscendingOrder);
        QCOMPARE(panel.shownNames(), source);
    }

    void russianUsersFolders()
    {
        const testhelpers::ProcessResult child = runLocaleChild("ru_RU.UTF-8");
        QVERIFY2(child.finished && child.exitCode == 0, child.out + child.err);
    }
};

// With a Russian system locale the users' folders are shown through the proxy.
class RussianRootProxyTest : public QObject
{
    Q_OBJECT

    ProxyPanel *m_panel = nullptr;

private slots:
    void initTestCase()
    {
        CSettings::setBoolValue("ListHiddenItems", false, false);
        writeFile(QDir::homePath() + "/note.txt", 5);
        QDir::home().mkpath("Documents");
        m_panel = new ProxyPanel;
    }
    void cleanupTestCase() { delete m_panel; }

    void foldersListTheirEntries_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("special");
        const QString home = QDir::homePath();
        const QString users = QFileInfo(home).path();
        QTest::newRow("home") << home << true;
        QTest::newRow("users") << users << true;
        QTest::newRow("above the users") << QFileInfo(users).path() << true;
        QTest::newRow("root") << "/" << false;
        QTest::newRow("home again") << home << true;
    }
    void foldersListTheirEntries()
    {
        QFETCH(QString, path);
        QFETCH(bool, special);
        QCOMPARE(isIncludingSpecialFolders(path), special);
        QVERIFY(m_panel->show(path));
        // Folders shared with other programs change while they are read: the proxy must show
        // what its source holds, and the source what is on disk.
        auto sourceCount = [&]() { return m_panel->model.rowCount(m_panel->model.index(path)); };
        QTRY_VERIFY_WITH_TIMEOUT(sourceCount() > 0, 20000);
        QTRY_COMPARE(m_panel->shownCount(), sourceCount());
        if (path == QDir::homePath())
            QCOMPARE(m_panel->shownNames().size(), entryNames(path, false).size());
        QCOMPARE(m_panel->shownNames().contains("note.txt"), path == QDir::homePath());
    }

    // A panel refresh (and the pause of the refresh during a job) empties the source's root
    // for a moment and sets it back; the folder shown must stay.
    void refreshKeepsTheFolder()
    {
        const QString home = QDir::homePath();
        QVERIFY(m_panel->show(home));
        QTRY_COMPARE(m_panel->shownCount(), entryNames(home, false).size());
        m_panel->model.setRootPath(QString());
        QCoreApplication::processEvents();
        m_panel->model.setRootPath(home);
        QCoreApplication::processEvents();
        QVERIFY(m_panel->view.rootIndex().isValid());
        QCOMPARE(m_panel->model.filePath(m_panel->proxy.mapToSource(m_panel->view.rootIndex())), home);
        QTRY_COMPARE(m_panel->shownCount(), entryNames(home, false).size());
    }

    void rootViewShowsTheRoot()
    {
        QVERIFY(!m_panel->show(QString()));
        QCOMPARE(m_panel->shownCount(), 1);
        const QModelIndex top = m_panel->proxy.mapToSource(m_panel->proxy.index(0, 0));
        QCOMPARE(m_panel->model.filePath(top), QString("/"));
    }
};

PANEL_TEST_MAIN(RootProxyTest, RussianRootProxyTest)
#include "tst_rootproxy.moc"
