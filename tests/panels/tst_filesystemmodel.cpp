/*
 * Tests FileSystemModel against a temporary tree that makeTree builds once. It covers the values
 * and headers the model reports, hidden-item filtering driven by the ListHiddenItems setting,
 * renames through setData and drops through dropMimeData. setData and dropMimeData are judged only
 * by the signals they emit (renameItem, moveFiles, copyFiles, transferError), while diskState
 * compares the tree before and after each call to show the model itself changes nothing on disk.
 * Further tests cover a network root and a run under a Russian locale, where
 * RussianFileSystemModelTest checks the shown name of a well-known folder.
 */
#include "app/FileSystemModel.h"
#include "app/mainwindow.h"
#include "core/knownfolders.h"
#include "core/settings.h"
#include "panelfixture.h"

#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

using namespace panelfixture;

namespace {

// The rows of the test folder: a file of 1536 bytes, a folder, a link to the file, a hidden
// file, and two folders for drops.
void makeTree(const QString &root)
{
    // 1536 bytes is 1.5 × 1024, which data_data expects to be shown as "1.50 KB".
    writeFile(root + "/file1536", 1536);
    QDir(root).mkpath("sub");
    // A link to file1536; data_data expects its own name "link" to be shown and edited.
    QFile::link(root + "/file1536", root + "/link");
    // Listed only while ListHiddenItems is on; see hiddenItemsFollowTheSetting.
    writeFile(root + "/.hidden", 1);
    // The two files in src are the ones dropMimeData drags; dst is the drop target.
    writeFile(root + "/src/a.txt", 3);
    writeFile(root + "/src/b.txt", 4);
    QDir(root).mkpath("dst");
}

// Every name under root with its size, to see that nothing on disk changed.
QStringList diskState(const QString &root)
{
    QStringList state;
    // Hidden and system entries are included and subfolders are walked, so a rename or move
    // anywhere in the tree changes the list; sizes also reveal changed contents.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        state << it.filePath() + ":" + QString::number(it.fileInfo().size());
    }
    // Sorting makes the comparison independent of the order the iterator visits entries.
    state.sort();
    return state;
}

} // namespace

class FileSystemModelTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_root;
    FileSystemModel *m_model = nullptr;
    QModelIndex m_rootIndex;

    QModelIndex indexOf(const QString &name, int column = 0) const
    {
        // Looks the item up by its absolute path; column picks the cell, e.g. 1 for the size.
        const QModelIndex index = m_model->index(m_root + "/" + name, column);
        return index;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_root = m_dir.path();
        makeTree(m_root);
        // Hidden items are switched off before the model is built, so the first listing matches
        // entryNames(m_root, false).
        CSettings::setBoolValue("ListHiddenItems", false, false);
        m_model = new FileSystemModel(this);
        // rootIsNotEditable and setData both need file1536 to be editable.
        m_model->setReadOnly(false);
        m_rootIndex = listFolder(*m_model, m_root, entryNames(m_root, false).size());
        QCOMPARE(m_model->rowCount(m_rootIndex), entryNames(m_root, false).size());
    }

    void data_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        // Column 1 shows the size as text for files only: a folder, and any role other than
        // display, give an empty string.
        QTest::newRow("size of 1536 bytes") << "file1536" << 1 << int(Qt::DisplayRole) << QVariant("1.50 KB");
        QTest::newRow("size of a folder") << "sub" << 1 << int(Qt::DisplayRole) << QVariant("");
        QTest::newRow("size column, other role") << "file1536" << 1 << int(Qt::ToolTipRole) << QVariant("");
        QTest::newRow("link shown by its name") << "link" << 0 << int(Qt::DisplayRole) << QVariant("link");
        QTest::newRow("link edited by its name") << "link" << 0 << int(Qt::EditRole) << QVariant("link");
        QTest::newRow("plain name") << "sub" << 0 << int(Qt::DisplayRole) << QVariant("sub");
        // Column 3 must report left and vertically centred alignment.
        QTest::newRow("alignment") << "file1536" << 3 << int(Qt::TextAlignmentRole)
                                   << QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    }
    void data()
    {
        QFETCH(QString, name);
        QFETCH(int, column);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        const QVariant value = indexOf(name, column).data(role);
        // String expectations are compared as text, the alignment row as an integer.
        if (expected.type() == QVariant::String)
            QCOMPARE(value.toString(), expected.toString());
        else
            QCOMPARE(value.toInt(), expected.toInt());
    }

    void headerData()
    {
        // Section 2 has an empty header text.
        const QStringList texts{"Name", "Size", "", "Date modified"};
        for (int section = 0; section < texts.size(); ++section)
            QCOMPARE(m_model->headerData(section, Qt::Horizontal).toString(), texts.at(section));
        QCOMPARE(m_model->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
        // The name header's decoration is a 16 by 1 image whose first pixel is fully transparent.
        const QImage spacer = m_model->headerData(0, Qt::Horizontal, Qt::DecorationRole).value<QImage>();
        QCOMPARE(spacer.size(), QSize(16, 1));
        QCOMPARE(qAlpha(spacer.pixel(0, 0)), 0);
    }

    void hiddenItemsFollowTheSetting()
    {
        QVERIFY(!rowNames(*m_model, m_rootIndex).contains(".hidden"));
        CSettings::setBoolValue("ListHiddenItems", true, false);
        // The setting is changed first and the filters reloaded after it; the rows are polled
        // because they may update later.
        m_model->reloadFilters();
        QTRY_VERIFY(rowNames(*m_model, m_rootIndex).contains(".hidden"));
        CSettings::setBoolValue("ListHiddenItems", false, false);
        m_model->reloadFilters();
        QTRY_VERIFY(!rowNames(*m_model, m_rootIndex).contains(".hidden"));
    }

    void rootIsNotEditable()
    {
        // The root "/" is not editable, while an ordinary file in the test folder is.
        QVERIFY(!(m_model->flags(m_model->index("/")) & Qt::ItemIsEditable));
        QVERIFY(m_model->flags(indexOf("file1536")) & Qt::ItemIsEditable);
    }

    void setData_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("newPath"); // as announced, after the folder and a "/"
        // Every row is accepted, and the new name is appended to the folder as typed: "/abs" is
        // announced as m_root + "//abs", and an empty name as m_root + "/".
        QTest::newRow("plain name") << "file1536" << "renamed" << true << "renamed";
        QTest::newRow("folder") << "sub" << "sub 2" << true << "sub 2";
        // Names that cannot be the item's own go to the window as typed, which refuses them.
        QTest::newRow("a slash would move it") << "file1536" << "a/b" << true << "a/b";
        QTest::newRow("absolute") << "file1536" << "/abs" << true << "/abs";
        QTest::newRow("parent") << "file1536" << ".." << true << "..";
        QTest::newRow("itself") << "file1536" << "." << true << ".";
        QTest::newRow("empty") << "file1536" << "" << true << "";
        QTest::newRow("NUL") << "file1536" << QString("a") + QChar(0) + "b" << true << QString("a") + QChar(0) + "b";
    }
    void setData()
    {
        QFETCH(QString, name);
        QFETCH(QString, newName);
        QFETCH(bool, accepted);
        QFETCH(QString, newPath);
        // The tree before and after must match, since setData only announces the rename.
        const QStringList before = diskState(m_root);
        QSignalSpy renames(m_model, &FileSystemModel::renameItem);
        // indexOf gives column 0, the name cell.
        QCOMPARE(m_model->setData(indexOf(name), newName, Qt::EditRole), accepted);
        if (!accepted) {
            QCOMPARE(renames.count(), 0);
        } else {
            QCOMPARE(renames.count(), 1);
            QCOMPARE(renames.at(0).at(0).toString(), m_root + "/" + name);
            QCOMPARE(renames.at(0).at(1).toString(), m_root + "/" + newPath);
        }
        QCOMPARE(diskState(m_root), before);
    }

    void dropMimeData_data()
    {
        QTest::addColumn<QStringList>("urls"); // "~" stands for the test folder
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("target"); // empty: an invalid parent
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("signal"); // move, copy, error or none
        QTest::addColumn<QStringList>("files");
        const QStringList two{"~/src/a.txt", "~/src/b.txt"};
        // Dropping files onto the folder they are in is refused with one transferError, which
        // names the first file.
        QTest::newRow("onto their own folder") << two << int(Qt::MoveAction) << "src" << false << "error"
                                               << QStringList{"~/src/a.txt"};
        QTest::newRow("move") << two << int(Qt::MoveAction) << "dst" << true << "move" << two;
        QTest::newRow("copy") << two << int(Qt::CopyAction) << "dst" << true << "copy" << two;
        // A link drop is accepted but emits no signal.
        QTest::newRow("link does nothing") << two << int(Qt::LinkAction) << "dst" << true << "none" << QStringList();
        QTest::newRow("no action") << two << int(Qt::IgnoreAction) << "dst" << false << "none" << QStringList();
        QTest::newRow("no URLs") << QStringList() << int(Qt::MoveAction) << "dst" << false << "none" << QStringList();
        // Non-local URLs are dropped from the list; if none are left the drop is refused, and if
        // some local ones remain only those are passed on.
        QTest::newRow("web address") << QStringList{"http://example.com/a.txt"} << int(Qt::MoveAction) << "dst"
                                     << false << "none" << QStringList();
        QTest::newRow("web address kept out") << QStringList{"http://example.com/a.txt", "~/src/b.txt"}
                                              << int(Qt::MoveAction) << "dst" << true << "move"
                                              << QStringList{"~/src/b.txt"};
        // A missing source file makes the whole drop refused with no signal.
        QTest::newRow("missing file") << QStringList{"~/src/none.txt"} << int(Qt::CopyAction) << "dst" << false
                                      << "none" << QStringList();
        QTest::newRow("invalid parent") << two << int(Qt::MoveAction) << "" << false << "none" << QStringList();
    }
    void dropMimeData()
    {
        QFETCH(QStringList, urls);
        QFETCH(int, action);
        QFETCH(QString, target);
        QFETCH(bool, accepted);
        QFETCH(QString, signal);
        QFETCH(QStringList, files);
        QMimeData data;
        QList<QUrl> urlList;
        for (QString url : urls)
            urlList << (url.startsWith("~") ? QUrl::fromLocalFile(url.replace("~", m_root)) : QUrl(url));
        // With no URLs the mime data carries only plain text, for the "no URLs" row.
        if (urlList.isEmpty())
            data.setText("plain text");
        else
            data.setUrls(urlList);
        // The expected file list gets the same "~" expansion, so it can be compared with the
        // signal's list.
        files.replaceInStrings("~", m_root);

        QSignalSpy moves(m_model, &FileSystemModel::moveFiles);
        QSignalSpy copies(m_model, &FileSystemModel::copyFiles);
        QSignalSpy errors(m_model, &FileSystemModel::transferError);
        const QStringList before = diskState(m_root);
        const QModelIndex parent = target.isEmpty() ? QModelIndex() : indexOf(target);
        // Row and column -1 drop onto the parent itself rather than onto a row inside it.
        QCOMPARE(m_model->dropMimeData(&data, Qt::DropAction(action), -1, -1, parent), accepted);

        QCOMPARE(moves.count(), signal == "move" ? 1 : 0);
        QCOMPARE(copies.count(), signal == "copy" ? 1 : 0);
        QCOMPARE(errors.count(), signal == "error" ? 1 : 0);
        if (signal == "move" || signal == "copy") {
            const QList<QVariant> arguments = signal == "move" ? moves.at(0) : copies.at(0);
            QCOMPARE(arguments.at(0).toStringList(), files);
            // The target is announced as a full path, e.g. m_root + "/dst".
            QCOMPARE(arguments.at(1).toString(), m_root + "/" + target);
        } else if (signal == "error") {
            QCOMPARE(errors.at(0).at(0).toString(), files.first());
        }
        QCOMPARE(diskState(m_root), before);
        // A drop never brings the main window into being.
        QVERIFY(!MainWindow::isMainDialogUsed());
    }

    // Network folders cannot be shown on this platform: the model keeps their root and lists
    // them, but offers no rows for them, and a local root ends that mode.
    void networkRootOffersNoRows()
    {
        // A fresh model, so the network mode does not disturb the shared m_model.
        FileSystemModel model;
        const QString share = "\\\\server\\share";
        // setRootPath returns an invalid index for the share, yet the model enters network mode
        // and keeps the path as its custom root.
        QVERIFY(!model.setRootPath(share).isValid());
        QVERIFY(model.isUnc());
        QCOMPARE(model.rootPathCustom(), share);
        QCOMPARE(model.rowCount(), 0);
        // sort and checkIfDirectoryWasUpdated are called while in network mode; the test only
        // requires that they return.
        model.sort(1, Qt::DescendingOrder);
        model.checkIfDirectoryWasUpdated();
        // A local root leaves network mode, and the folder's rows are listed again.
        model.setRootPath(m_root);
        const QModelIndex root = listFolder(model, m_root, entryNames(m_root, false).size());
        QVERIFY(!model.isUnc());
        QCOMPARE(model.rootPathCustom(), m_root);
        QCOMPARE(model.rowCount(root), entryNames(m_root, false).size());
    }

    void localisedFoldersInRussian()
    {
        // The test passes only if the child finishes with exit code 0; otherwise its output is
        // shown.
        const testhelpers::ProcessResult child = runLocaleChild("ru_RU.UTF-8");
        QVERIFY2(child.finished && child.exitCode == 0, child.out + child.err);
    }
};

// Runs with a Russian system locale: the user's Documents folder is a well-known one.
class RussianFileSystemModelTest : public QObject
{
    Q_OBJECT

private slots:
    void wellKnownFolderKeepsItsName()
    {
        const QString home = QDir::homePath();
        QVERIFY(QDir(home).mkpath("Documents"));
        QVERIFY(QDir(home).mkpath("Plain"));
        // The name the model is expected to show, taken from getSpecialFolderName for the
        // well-known Documents folder.
        const QString expectedName = getSpecialFolderName(home + "/Documents");
        QVERIFY(!expectedName.isEmpty());

        FileSystemModel model;
        model.setReadOnly(false);
        const QModelIndex root = listFolder(model, home, entryNames(home, false).size());
        QCOMPARE(model.rowCount(root), entryNames(home, false).size());
        const QModelIndex documents = model.index(home + "/Documents");
        QCOMPARE(documents.data(Qt::DisplayRole).toString(), expectedName);
        // A folder that is not well known keeps its own name.
        QCOMPARE(model.index(home + "/Plain").data(Qt::DisplayRole).toString(), QString("Plain"));

        QSignalSpy renames(&model, &FileSystemModel::renameItem);
        // Renaming the well-known folder is accepted but announced to nobody, and the folder stays
        // on disk; the plain folder is announced once.
        QVERIFY(model.setData(documents, "Elsewhere", Qt::EditRole));
        QCOMPARE(renames.count(), 0);
        QVERIFY(QFileInfo(home + "/Documents").isDir());
        QVERIFY(model.setData(model.index(home + "/Plain"), "Other", Qt::EditRole));
        QCOMPARE(renames.count(), 1);
    }
};

PANEL_TEST_MAIN(FileSystemModelTest, RussianFileSystemModelTest)
#include "tst_filesystemmodel.moc"
