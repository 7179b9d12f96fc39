// Two archive entries that extract to one name (":" is written as "_"), dragged from one panel
// of the real window onto the other: the changed name comes out numbered, as an extraction of
// both writes them, the drag's extraction says so, and nothing is asked. Results are read back
// with the peers (7z and the .qz reference reader).

#include "app/archivedatamodel.h"
#include "app/mainwindow.h"

#include "../mainwindow/mainwindowfixture.h"
#include "../qz/qzfixture.h"
#include "dialogscript.h"
#include "diskstate.h"
#include "testhelpers.h"

#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

using namespace mainwindowfixture;
using testhelpers::DialogScript;

namespace {

// Builds a source archive holding a:b.txt and a_b.txt with a Python script, prepares the target (a
// plain folder, an archive made by 7z holding keep.txt, or a .qz made by the reference writer),
// and shows both in one window. The dragged rows' MIME data from panel 0 is dropped straight onto
// panel 1's model while a script answers the single Error box. The target is then compared as a
// tree, and archive targets are first unpacked into "out" by their peer reader. rowOf finds a row
// by its edit-role name.
QModelIndex rowOf(FileTreeView *tree, const QString &name)
{
    // Only the direct children of the shown root are searched; a name inside a subfolder is not
    // found.
    for (int row = 0; row < tree->model()->rowCount(tree->rootIndex()); ++row) {
        const QModelIndex index = tree->model()->index(row, 0, tree->rootIndex());
        if (index.data(Qt::EditRole).toString() == name)
            return index;
    }
    // No row has that name: an invalid index is returned.
    return QModelIndex();
}

} // namespace

class TestOneName : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_folder.isValid()); }
    void cleanupTestCase() { MainWindow::destroyInstance(); }
    void betweenPanels_data();
    void betweenPanels();

private:
    QTemporaryDir m_folder;
};

void TestOneName::betweenPanels_data()
{
    QTest::addColumn<QString>("source"); // the archive in the left panel
    QTest::addColumn<QString>("folder"); // the folder row dragged; empty: both files at the root
    QTest::addColumn<QString>("target"); // what the right panel shows: "dest", or an archive
    QTest::addColumn<QString>("after");  // the target's files afterwards

    // Example: dir/a_b.txt keeps "underscore", so dir/a:b.txt, whose colon becomes "_", would
    // collide and is written as dir/a_b_1.txt with "colon".
    QTest::newRow("zip folder onto a folder panel") << "n.zip" << "dir" << "dest"
                                                    << "dir/ dir/a_b.txt=underscore dir/a_b_1.txt=colon";
    QTest::newRow("zip root onto a folder panel") << "n.zip" << "" << "dest" << "a_b.txt=underscore a_b_1.txt=colon";
    QTest::newRow("zip root onto a tar panel") << "n.zip" << "" << "t.tar"
                                               << "a_b.txt=underscore a_b_1.txt=colon keep.txt=k";
    QTest::newRow("tar folder onto a 7z panel") << "n.tar" << "dir" << "t.7z"
                                                << "dir/ dir/a_b.txt=underscore dir/a_b_1.txt=colon keep.txt=k";
    QTest::newRow("tar folder onto a zip panel") << "n.tar" << "dir" << "t.zip"
                                                 << "dir/ dir/a_b.txt=underscore dir/a_b_1.txt=colon keep.txt=k";
    QTest::newRow("zip folder onto an own-format panel") << "n.zip" << "dir" << "t.qz"
                                                         << "dir/ dir/a_b.txt=underscore dir/a_b_1.txt=colon keep.txt=k";
}

void TestOneName::betweenPanels()
{
    QFETCH(QString, source);
    QFETCH(QString, folder);
    QFETCH(QString, target);
    QFETCH(QString, after);

    // The XXXXXX template gives each data row its own directory under m_folder, so rows never see
    // each other's files.
    QTemporaryDir work(m_folder.path() + "/XXXXXX");
    const QString archive = work.filePath(source);
    // The script puts this prefix before both entry names, so "dir" yields dir/a:b.txt and
    // dir/a_b.txt, and an empty prefix puts them at the root.
    const QString prefix = folder.isEmpty() ? QString() : folder + '/';
    // argv[1] is the archive path, and its .zip ending picks zipfile over tarfile; argv[2] is the
    // prefix.
    static const char *const script = R"(
import io, sys, tarfile, zipfile
entries = [(sys.argv[2] + 'a:b.txt', b'colon'), (sys.argv[2] + 'a_b.txt', b'underscore')]
if sys.argv[1].endswith('.zip'):
    with zipfile.ZipFile(sys.argv[1], 'w') as z:
        for name, data in entries: z.writestr(name, data)
else:
    with tarfile.open(sys.argv[1], 'w') as t:
        for name, data in entries:
            info = tarfile.TarInfo(name); info.size = len(data); t.addfile(info, io.BytesIO(data))
)";
    QVERIFY(testhelpers::runTool("python3", {"-c", script, archive, prefix}).exitCode == 0);
    const QString into = work.filePath(target);
    // Archive targets start with keep.txt, so the expected listing shows that the drop adds
    // entries and keeps existing ones.
    if (target == "dest")
        QVERIFY(QDir().mkpath(into));
    else if (target.endsWith(".qz"))
        QVERIFY(qzfixture::writeReference(R"({"entries": [{"name": "keep.txt", "data": "k"}]})", into));
    else
        QVERIFY(testhelpers::runTool("sh", {"-c", "printf k >keep.txt && 7z a -t" + QFileInfo(target).suffix()
                                                      + " \"$0\" keep.txt >/dev/null && rm keep.txt", into},
                                     work.path()).exitCode == 0);

    MainWindow *window = showWindow(work.path());
    window->setPanelPath(into, 1, true);
    window->setPanelPath(archive, 0, true);
    // Waits until panel 0 is an archive panel that shows rows before any row is looked up.
    QTRY_VERIFY(window->isArchivePanel(0) && shownRows(window, 0) > 0);
    FileTreeView *from = view(window, 0);
    QModelIndexList rows;
    // A root drag takes both file rows; otherwise only the folder row is dragged.
    for (const QString &name : folder.isEmpty() ? QStringList{"a:b.txt", "a_b.txt"} : QStringList{folder})
        rows << rowOf(from, name);
    std::unique_ptr<QMimeData> data(from->model()->mimeData(rows));
    QVERIFY(data);

    DialogScript answers;
    QStringList told;
    answers.handle("Error", "OK", [&told](QWidget *dialog) {
        told << qobject_cast<QMessageBox *>(dialog)->text();
        DialogScript::pressButton(dialog, "OK");
    });
    FileTreeView *onto = view(window, 1);
    MainWindow::setDropEventStarted();
    // Row and column -1 with the root index drop onto the folder the panel shows, not onto a row.
    const bool dropped = onto->model()->dropMimeData(data.get(), Qt::CopyAction, -1, -1, onto->rootIndex());
    MainWindow::setDropEventEnded();
    QVERIFY(dropped);
    // pending() being empty means the Error box was shown, and unexpected being empty means no
    // other box appeared.
    QVERIFY2(answers.pending().isEmpty() && answers.unexpected.isEmpty(),
             qPrintable(answers.pending().join(",") + " / " + answers.unexpected.join(",")));
    // With the prefix "dir", the message names dir/a:b.txt, dir/a_b_1.txt and dir/a_b.txt.
    QCOMPARE(told, QStringList{QStringLiteral("%1a:b.txt was extracted as %1a_b_1.txt: the name %1a_b.txt is taken "
                                              "by another item of the archive").arg(prefix)});
    if (target == "dest") {
        QCOMPARE(testhelpers::describeTree(into), after);
        return;
    }
    const QString out = work.filePath("out");
    if (target.endsWith(".qz")) {
        const QJsonObject listing = qzfixture::readReference(into);
        QVERIFY(listing.value("ok").toBool());
        for (const QJsonValue &value : listing.value("entries").toArray()) {
            const QJsonObject entry = value.toObject();
            const QString name = entry.value("name").toString();
            // A name ending in "/" is a folder entry; any other entry's data is base64 text.
            if (name.endsWith('/'))
                QVERIFY(QDir().mkpath(out + '/' + name));
            else
                QVERIFY(testhelpers::writeFileWithFolders(
                    out + '/' + name, QByteArray::fromBase64(entry.value("data").toString().toLatin1())));
        }
    } else {
        // 7z t checks the archive before it is extracted over the out folder.
        QVERIFY(testhelpers::runTool("7z", {"t", into}).exitCode == 0);
        QVERIFY(testhelpers::runTool("7z", {"x", "-y", "-o" + out, into}).exitCode == 0);
    }
    QCOMPARE(testhelpers::describeTree(out), after);
}

QTEST_MAIN(TestOneName)
#include "tst_onename.moc"
