// A panel that shows an archive changed by another program (the peers 7z and the .qz reference
// writer) finds the change at a refresh or a refused drag.

#include "app/mainwindow.h"

#include "../mainwindow/mainwindowfixture.h"
#include "archivepanelcases.h"
#include "dialogscript.h"
#include "peerarchive.h"

#include <QMessageBox>
#include <QMimeData>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace mainwindowfixture;
using namespace peerarchive;
using testhelpers::DialogScript;

class TestPanelRefresh : public QObject, public ArchivePanelCases
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase() { MainWindow::destroyInstance(); }

    void panelFindsChange_data();
    void panelFindsChange();
};

void TestPanelRefresh::init()
{
    clearSettings();
    CSettings::setBoolValue("DualPanel", true, false);
    m_window = nullptr;
}

void TestPanelRefresh::panelFindsChange_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("action"); // F5, Ctrl+R, or a drag out of the row read as a drop
    // What another program did: took a.txt out and put e.txt in, took out the folder shown,
    // wrote bytes over the archive, put a folder in its place, or removed it.
    QTest::addColumn<QString>("change");
    for (const char *action : {"F5", "Ctrl+R", "drag"})
        for (const char *change : {"entry", "folder", "bytes", "directory"})
            QTest::addRow("7z, %s, %s", action, change) << "7z" << action << change;
    for (const char *action : {"F5", "drag"})
        for (const char *change : {"entry", "directory"})
            QTest::addRow("qz, %s, %s", action, change) << "qz" << action << change;
    QTest::newRow("7z, drag, removed") << "7z" << "drag" << "removed";
    // Both panels show the archive: one box, and both leave it.
    QTest::newRow("7z, F5 in both panels, bytes") << "7z" << "F5 in both panels" << "bytes";
}

// A panel shows what is on disk: a refresh or a refused drag lists the changed archive again,
// names what is gone in a box titled with the archive's name, and leaves what is no archive.
void TestPanelRefresh::panelFindsChange()
{
    QFETCH(QString, format);
    QFETCH(QString, action);
    QFETCH(QString, change);
    const QString archive = makeArchive(format);
    QVERIFY(!archive.isEmpty());
    const QString name = QFileInfo(archive).fileName();
    const Contents nested{{"sub/inner/x.txt", "x\n"}, {"sub/y.txt", "y\n"}, {"top.txt", "t\n"}};
    if (change == "folder")
        QVERIFY(writeArchive(archive, nested));
    show(change == "folder" ? archive + "/sub/inner" : archive, 0);
    const bool both = action == "F5 in both panels";
    if (both)
        show(archive, 1);
    const QString dragged = change == "folder" ? "x.txt" : "a.txt";
    chooseRow(0, dragged);

    QString box; // the one box expected, empty for none
    QString shown = m_folder.path(); // the panel's address afterwards
    QStringList rows;
    if (change == "entry") {
        Contents contents = Original;
        contents.remove("a.txt");
        contents.insert("e.txt", "echo\n");
        QVERIFY(writeArchive(archive, contents));
        box = action == "drag" ? "a.txt is no longer in the archive" : "";
        shown = archive + '/';
        rows = QStringList{"b.txt", "c.txt", "d.txt", "e.txt"};
    } else if (change == "folder") {
        QVERIFY(writeArchive(archive, {{"sub/y.txt", "y\n"}, {"top.txt", "t\n"}}));
        box = action == "drag" ? "sub/inner/x.txt is no longer in the archive" : "";
        shown = archive + "/sub";
        rows = QStringList{"y.txt"};
    } else if (change == "bytes") {
        QByteArray noise(4096, '\0');
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        QFile file(archive);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(noise) == noise.size());
        box = QStringLiteral("Cannot open %1: it is not a %2 archive").arg(name, format);
    } else if (change == "removed") {
        QVERIFY(QFile::remove(archive));
        box = "Cannot open file " + archive;
    } else {
        QVERIFY(QFile::remove(archive) && QDir().mkdir(archive));
        box = QStringLiteral("Cannot open %1: it is now a folder").arg(name);
    }

    QStringList texts;
    DialogScript script;
    if (!box.isEmpty())
        script.handle(name, "box", [&texts](QWidget *box) {
            texts << qobject_cast<QMessageBox *>(box)->text();
            DialogScript::pressButton(box, "OK");
        });
    FileTreeView *tree = view(m_window, 0);
    QString url;
    if (action.startsWith("F5")) {
        QTest::keyClick(tree, Qt::Key_F5);
    } else if (action == "Ctrl+R") {
        QTest::keyClick(tree, Qt::Key_R, Qt::ControlModifier);
    } else {
        std::unique_ptr<QMimeData> data(tree->model()->mimeData(tree->selectionModel()->selectedRows(0)));
        QVERIFY(data);
        MainWindow::setDropEventStarted();
        url = data->urls().value(0).toLocalFile();
        MainWindow::setDropEventEnded();
        QVERIFY(!url.isEmpty());
    }
    QTRY_VERIFY(script.pending().isEmpty());
    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));
    QCOMPARE(texts, box.isEmpty() ? QStringList() : QStringList{box});
    QTRY_COMPARE(address(m_window, 0), shown);
    QCOMPARE(m_window->isArchivePanel(0), !rows.isEmpty());
    if (both) {
        QTRY_COMPARE(address(m_window, 1), shown);
        QCOMPARE(script.unexpected, QStringList());
    }
    if (!rows.isEmpty())
        QCOMPARE(shownNames(m_window, 0), rows);
    if (change == "folder")
        QCOMPARE(m_window->statusBar()->currentMessage(),
                 QStringLiteral("The folder %1/sub/inner no longer exists; %1/sub is shown instead.").arg(archive));
    if (!url.isEmpty())
        QVERIFY(!QFileInfo::exists(url));
}

QTEST_MAIN(TestPanelRefresh)
#include "tst_panelrefresh.moc"
