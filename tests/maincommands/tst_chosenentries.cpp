// Commands on archive entries act on the entries the user chose, by their paths, also when the
// archive changed since the panel listed it: through the other panel, or through another program
// (the peers 7z and the .qz reference writer). Results are read back with the peers.

#include "app/archivedatamodel.h"
#include "app/mainwindow.h"
#include "archive/filearchive.h"

#include "../mainwindow/mainwindowfixture.h"
#include "../qz/qzfixture.h"
#include "archivepanelcases.h"
#include "dialogscript.h"
#include "peerarchive.h"
#include "testhelpers.h"

#include <QComboBox>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace mainwindowfixture;
using namespace peerarchive;
using testhelpers::DialogScript;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files below a folder, by their paths relative to it.
Contents filesBelow(const QString &folder)
{
    Contents files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return files;
}


// What the peer reads out of the archive.
Contents peerContents(const QString &archive)
{
    if (archive.endsWith(".qz")) {
        Contents contents;
        for (const QJsonValue &value : qzfixture::readReference(archive).value("entries").toArray()) {
            const QJsonObject entry = value.toObject();
            contents.insert(entry.value("name").toString(),
                            QByteArray::fromBase64(entry.value("data").toString().toLatin1()));
        }
        return contents;
    }
    QTemporaryDir out;
    testhelpers::runTool("7z", {"x", "-bd", "-y", "-o" + out.path(), archive});
    return filesBelow(out.path());
}

// Another program takes an entry out of the archive.
bool removeFromOutside(const QString &archive, const QString &name)
{
    if (archive.endsWith(".qz")) {
        Contents rest = peerContents(archive);
        rest.remove(name);
        return writeArchive(archive, rest);
    }
    const auto result = testhelpers::runTool("7z", {"d", "-bd", archive, name});
    return result.finished && result.exitCode == 0;
}

// A tar holding one folder stored both as /x and as x, beside keep.txt; a zip holding two
// folders apart by letter case.
bool writeFolderFixture(const QString &archive)
{
    static const char *const zipScript = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('Dir/a.txt', 'a'); z.writestr('dir/b.txt', 'b')
)";
    const auto result = archive.endsWith(".zip")
                                ? testhelpers::runTool("python3", {"-c", zipScript, archive})
                                : testhelpers::runTool("sh", {"-c", "mkdir -p m/x && echo f >m/x/f.txt && echo g >m/x/g.txt "
                                                                    "&& echo k >m/keep.txt && tar -P -C m -cf \"$0\" "
                                                                    "--transform 's,^x/f.txt,/x/f.txt,' x/f.txt x/g.txt keep.txt",
                                                              archive},
                                                       QFileInfo(archive).path());
    return result.finished && result.exitCode == 0;
}

// The stored paths as `tar tf` or `unzip -Z1` lists them, sorted.
QStringList storedPaths(const QString &archive)
{
    const auto result = archive.endsWith(".zip") ? testhelpers::runTool("unzip", {"-Z1", archive})
                                                 : testhelpers::runTool("tar", {"tf", archive});
    QStringList paths = QString::fromUtf8(result.out).split('\n', Qt::SkipEmptyParts);
    paths.sort();
    return paths;
}

void formatRows()
{
    QTest::addColumn<QString>("format");
    for (const char *format : {"7z", "zip", "tar", "qz"})
        QTest::newRow(format) << format;
}

// The texts of the boxes the script answered with OK, in order.
void readBoxes(DialogScript &script, QStringList &texts, int count)
{
    for (int i = 0; i < count; ++i)
        script.handle(QString(), "box", [&texts](QWidget *box) {
            if (auto *messageBox = qobject_cast<QMessageBox *>(box))
                texts << messageBox->text();
            DialogScript::pressButton(box, "OK");
        });
}

void formatAndCommandRows(const QStringList &commands)
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("command");
    for (const char *format : {"7z", "zip", "tar", "qz"})
        for (const QString &command : commands)
            QTest::addRow("%s %s", format, qPrintable(command)) << format << command;
}

} // namespace

class TestChosenEntries : public QObject, public ArchivePanelCases
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase() { MainWindow::destroyInstance(); }

    void changedThroughOtherPanel_data() { formatRows(); }
    void changedThroughOtherPanel();
    void changedFromOutside_data();
    void changedFromOutside();
    void chosenEntryGone_data();
    void chosenEntryGone();
    void jobFindsEntriesByPath_data() { formatRows(); }
    void jobFindsEntriesByPath();
    void folderRowActsOnWhatItShows_data();
    void folderRowActsOnWhatItShows();
    void replacedByNoArchive_data();
    void replacedByNoArchive();
    void goneWhileAsked_data();
    void goneWhileAsked();
    void changedWhileAsked_data();
    void changedWhileAsked();
    void shownFolderGone_data() { formatRows(); }
    void shownFolderGone();
    void readOnlyRefusedAtOnce_data();
    void readOnlyRefusedAtOnce();

private:
    // The archive of the row's format shown in the left panel, then changed by another program;
    // empty when that failed.
    QString shownThenChanged(const QString &removed)
    {
        QFETCH(QString, format);
        const QString archive = makeArchive(format);
        if (archive.isEmpty())
            return QString();
        show(archive, 0);
        return m_window->isArchivePanel(0) && removeFromOutside(archive, removed) ? archive : QString();
    }
    void deleteRow(int panel, const QString &name, DialogScript &script)
    {
        QTest::keyClick(chooseRow(panel, name), Qt::Key_Delete);
        QVERIFY(script.pending().isEmpty() && script.unexpected.isEmpty());
    }
    void renameRow(int panel, const QString &name, const QString &newName)
    {
        FileTreeView *tree = chooseRow(panel, name);
        tree->setCurrentIndex(tree->selectionModel()->selectedRows(0).value(0));
        QTest::keyClick(tree, Qt::Key_F2);
        QLineEdit *editor = nullptr;
        for (QLineEdit *edit : tree->viewport()->findChildren<QLineEdit *>())
            if (edit->isVisible())
                editor = edit;
        QVERIFY(editor);
        editor->setText(newName);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // Runs a command on the row c.txt of the left panel: Delete, F2 with a new name, Return, or
    // a new folder where the row is shown.
    void runCommand(const QString &command)
    {
        FileTreeView *tree = chooseRow(0, "c.txt");
        if (command == "delete")
            QTest::keyClick(tree, Qt::Key_Delete);
        else if (command == "rename")
            renameRow(0, "c.txt", "cc.txt");
        else if (command == "open")
            QTest::keyClick(tree, Qt::Key_Return);
        else
            QTest::keyClick(tree, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    }
    void extractRow(int panel, const QString &name, DialogScript &script)
    {
        chooseRow(panel, name);
        action(m_window, "actExtract")->trigger();
        QVERIFY2(script.pending().isEmpty() && script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));
    }
    // The folder inside the archive that the panel shows.
    QString shownFolder(int panel)
    {
        auto *model = qobject_cast<CArchiveDataModel *>(view(m_window, panel)->model());
        return model ? model->getCurrentDir() : QStringLiteral("<no archive>");
    }
    static void pickTarget(DialogScript &script, const QString &target)
    {
        script.handle("Unpacking Options", "OK", [target](QWidget *dialog) {
            dialog->findChild<QComboBox *>("cbDstDirName")->setCurrentText(target);
            DialogScript::pressButton(dialog, "OK");
        });
    }

};

void TestChosenEntries::init()
{
    clearSettings();
    CSettings::setBoolValue("DualPanel", true, false);
    m_window = nullptr;
}

// Both panels show one archive; a delete in one, then a delete and a rename in the other.
void TestChosenEntries::changedThroughOtherPanel()
{
    QFETCH(QString, format);
    const QString archive = makeArchive(format);
    QVERIFY(!archive.isEmpty());
    show(archive, 0);
    show(archive, 1);
    {
        DialogScript script;
        script.press("Yes", "Delete");
        deleteRow(0, "a.txt", script);
    }
    Contents expected = Original;
    expected.remove("a.txt");
    QCOMPARE(peerContents(archive), expected);
    // Every panel that shows the archive shows it as it is now.
    QTRY_COMPARE(shownNames(m_window, 1).size(), 3);
    QVERIFY(!shownNames(m_window, 1).contains("a.txt"));

    {
        DialogScript script;
        script.press("Yes", "Delete");
        deleteRow(1, "c.txt", script);
    }
    expected.remove("c.txt");
    QCOMPARE(peerContents(archive), expected);

    renameRow(1, "b.txt", "bb.txt");
    expected.insert("bb.txt", expected.take("b.txt"));
    QTRY_COMPARE(peerContents(archive), expected);
    QTRY_VERIFY(shownNames(m_window, 0).contains("bb.txt"));
    QVERIFY(!shownNames(m_window, 0).contains("c.txt"));
}

void TestChosenEntries::changedFromOutside_data()
{
    formatAndCommandRows({"delete", "rename", "extract"});
}

// Another program takes a.txt out between the listing and the command on c.txt.
void TestChosenEntries::changedFromOutside()
{
    QFETCH(QString, command);
    const QString archive = shownThenChanged("a.txt");
    QVERIFY(!archive.isEmpty());
    Contents expected = Original;
    expected.remove("a.txt");

    if (command == "delete") {
        DialogScript script;
        script.press("Yes", "Delete");
        deleteRow(0, "c.txt", script);
        expected.remove("c.txt");
    } else if (command == "rename") {
        renameRow(0, "c.txt", "cc.txt");
        expected.insert("cc.txt", expected.take("c.txt"));
    } else {
        const QString target = archive + ".out";
        DialogScript script;
        pickTarget(script, target);
        extractRow(0, "c.txt", script);
        QCOMPARE(filesBelow(target), (Contents{{"c.txt", Original.value("c.txt")}}));
    }
    QTRY_COMPARE(peerContents(archive), expected);
    QTRY_VERIFY(!shownNames(m_window, 0).contains("a.txt"));
}

void TestChosenEntries::chosenEntryGone_data()
{
    formatAndCommandRows({"delete", "rename", "extract", "open"});
}

// Another program takes c.txt out; the command on c.txt stops with a word on it and changes
// nothing.
void TestChosenEntries::chosenEntryGone()
{
    QFETCH(QString, command);
    const QString archive = shownThenChanged("c.txt");
    QVERIFY(!archive.isEmpty());
    const QByteArray before = readFile(archive);
    const QString target = archive + ".out";

    QString message;
    DialogScript script;
    script.handle(QString(), "gone", [&message](QWidget *box) {
        if (auto *messageBox = qobject_cast<QMessageBox *>(box))
            message = messageBox->text();
        DialogScript::pressButton(box, "OK");
    });
    UrlRecorder opened;
    if (command == "delete") {
        deleteRow(0, "c.txt", script);
    } else if (command == "rename") {
        renameRow(0, "c.txt", "cc.txt");
        QTRY_VERIFY(script.pending().isEmpty());
    } else if (command == "extract") {
        extractRow(0, "c.txt", script);
    } else {
        QTest::keyClick(chooseRow(0, "c.txt"), Qt::Key_Return);
        QTRY_VERIFY(script.pending().isEmpty());
    }
    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));
    QCOMPARE(message, QStringLiteral("c.txt is no longer in the archive"));
    QCOMPARE(readFile(archive), before);
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(opened.urls.isEmpty());
    QTRY_VERIFY(!shownNames(m_window, 0).contains("c.txt"));
}

// The job itself finds the entries by path in the archive as it is when it runs: indexes of an
// older listing are followed, and a path that is gone stops the job before anything is written.
void TestChosenEntries::jobFindsEntriesByPath()
{
    QFETCH(QString, format);
    const QString archive = makeArchive(format);
    QVERIFY(!archive.isEmpty());
    QList<int32_t> indexes;
    QStringList paths;
    {
        FileArchive lister(nullptr);
        QVERIFY(lister.openArchive(archive));
        for (const ArchiveItemInfo &item : qAsConst(lister.m_archiveItems)) {
            if (item.path == "c.txt" || item.path == "d.txt") {
                indexes << int32_t(item.index);
                paths << item.path;
            }
        }
    }
    QCOMPARE(paths.size(), 2);
    QVERIFY(removeFromOutside(archive, "a.txt"));

    const auto run = [](FileArchive &worker) {
        testhelpers::runOffGuiThread([&worker] { worker.process(); });
        return worker.reportedErrors();
    };
    ArchiveProgress progress;
    {
        ExtractOptions options;
        options.archivePath = archive;
        options.targetDirectory = archive + ".out";
        options.itemIndexes = indexes;
        options.itemPaths = paths;
        FileArchive worker(&progress);
        worker.setExtractOptions(options);
        QCOMPARE(run(worker), QStringList());
        QCOMPARE(filesBelow(options.targetDirectory),
                 (Contents{{"c.txt", Original.value("c.txt")}, {"d.txt", Original.value("d.txt")}}));
    }
    const QByteArray before = readFile(archive);
    {
        CompressOptions options;
        options.archivePath = archive;
        options.format = format == "qz" ? 7 : 0;
        options.pathsToDelete = QStringList{"b.txt", "a.txt"};
        FileArchive worker(&progress);
        worker.setCompressOptions(options);
        QCOMPARE(run(worker), QStringList{"a.txt is no longer in the archive"});
        QVERIFY(worker.failed());
    }
    QCOMPARE(readFile(archive), before);
}

void TestChosenEntries::folderRowActsOnWhatItShows_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("folder");   // entered first; empty for the root
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("rows");
    // enter: the names shown inside; delete, rename: the stored paths afterwards; extract: the
    // files written
    QTest::addColumn<QStringList>("expected");

    const QString tar = QStringLiteral("merged.tar");
    const QString zip = QStringLiteral("case.zip");
    QTest::newRow("tar enter") << tar << "" << "enter" << QStringList{"x"} << QStringList{"f.txt", "g.txt"};
    QTest::newRow("tar delete") << tar << "" << "delete" << QStringList{"x"} << QStringList{"keep.txt"};
    // Each entry keeps its own leading "/".
    QTest::newRow("tar rename") << tar << "" << "rename" << QStringList{"x"}
                                << QStringList{"/y/f.txt", "keep.txt", "y/g.txt"};
    QTest::newRow("tar extract") << tar << "" << "extract" << QStringList{"x"} << QStringList{"x/f.txt", "x/g.txt"};
    QTest::newRow("tar extract inside") << tar << "x" << "extract" << QStringList{"f.txt", "g.txt"}
                                        << QStringList{"f.txt", "g.txt"};
    QTest::newRow("zip enter Dir") << zip << "" << "enter" << QStringList{"Dir"} << QStringList{"a.txt"};
    QTest::newRow("zip enter dir") << zip << "" << "enter" << QStringList{"dir"} << QStringList{"b.txt"};
    QTest::newRow("zip delete") << zip << "" << "delete" << QStringList{"Dir"} << QStringList{"dir/b.txt"};
    QTest::newRow("zip rename") << zip << "" << "rename" << QStringList{"Dir"} << QStringList{"Dur/a.txt", "dir/b.txt"};
    QTest::newRow("zip extract") << zip << "" << "extract" << QStringList{"dir"} << QStringList{"dir/b.txt"};
}

// A row, the listing inside it and every command on it stand for the same entries: those whose
// path, without a leading "/", lies at or below the row's; letter case counts.
void TestChosenEntries::folderRowActsOnWhatItShows()
{
    QFETCH(QString, archive);
    QFETCH(QString, folder);
    QFETCH(QString, command);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, expected);
    const QString path = m_folder.filePath(QString(QTest::currentDataTag()).replace(' ', '-') + '-' + archive);
    QVERIFY(writeFolderFixture(path));
    show(path, 0);
    if (!folder.isEmpty()) {
        QTest::keyClick(chooseRow(0, folder), Qt::Key_Return);
        QTRY_COMPARE(shownFolder(0), folder);
    }
    QTRY_VERIFY(shownNames(m_window, 0).contains(rows.first()));

    if (command == "enter") {
        QTest::keyClick(chooseRow(0, rows.first()), Qt::Key_Return);
        QTRY_COMPARE(shownFolder(0), rows.first());
        QStringList names = shownNames(m_window, 0);
        names.sort();
        QCOMPARE(names, expected);
    } else if (command == "delete") {
        DialogScript script;
        script.press("Yes", "Delete");
        deleteRow(0, rows.first(), script);
        QCOMPARE(storedPaths(path), expected);
        QTRY_VERIFY(!shownNames(m_window, 0).contains(rows.first()));
    } else if (command == "rename") {
        const QString newName = archive.endsWith(".zip") ? "Dur" : "y";
        renameRow(0, rows.first(), newName);
        QTRY_COMPARE(storedPaths(path), expected);
        QTRY_VERIFY(shownNames(m_window, 0).contains(newName));
        QVERIFY(!shownNames(m_window, 0).contains(rows.first()));
    } else {
        const QString target = path + ".out";
        DialogScript script;
        pickTarget(script, target);
        chooseRow(0, rows.first());
        selectNames(m_window, 0, rows);
        action(m_window, "actExtract")->trigger();
        QVERIFY2(script.pending().isEmpty() && script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));
        QCOMPARE(filesBelow(target).keys(), expected);
    }
}

void TestChosenEntries::replacedByNoArchive_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("replacement"); // "bytes", or the format of another archive
    for (const char *command : {"delete", "rename", "open", "new folder"}) {
        QTest::addRow("7z, bytes, %s", command) << "7z" << command << "bytes";
        QTest::addRow("qz, zip, %s", command) << "qz" << command << "zip";
    }
}

// Another program puts what is no archive of the format over the archive shown: every command
// says so in the worker's words, and the panel shows the folder that holds the file.
void TestChosenEntries::replacedByNoArchive()
{
    QFETCH(QString, format);
    QFETCH(QString, command);
    QFETCH(QString, replacement);
    const QString archive = makeArchive(format);
    QVERIFY(!archive.isEmpty());
    show(archive, 0);
    if (replacement == "bytes") {
        QByteArray noise(4096, '\0');
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        QFile file(archive);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(noise) == noise.size());
    } else {
        const QString other = archive + '.' + replacement;
        QVERIFY(writeArchive(other, Original));
        QVERIFY(QFile::remove(archive) && QFile::rename(other, archive));
    }
    QString reason;
    {
        FileArchive lister(nullptr);
        QVERIFY(!lister.openArchive(archive));
        reason = lister.reportedErrors().join('\n');
    }
    // Not an archive at all, or one whose beginning does not go on as the format does.
    QVERIFY2(reason.startsWith(QStringLiteral("Cannot open %1: ").arg(QFileInfo(archive).fileName())), qPrintable(reason));
    if (replacement == "bytes")
        QVERIFY2(reason.endsWith(QStringLiteral("it is not a %1 archive").arg(format)), qPrintable(reason));
    const QByteArray before = readFile(archive);

    QStringList texts;
    DialogScript script;
    readBoxes(script, texts, 1);
    UrlRecorder opened;
    runCommand(command);
    QTRY_VERIFY(script.pending().isEmpty());
    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));
    QCOMPARE(texts, QStringList{reason});
    QTRY_VERIFY(!m_window->isArchivePanel(0));
    QCOMPARE(address(m_window, 0), m_folder.path());
    QCOMPARE(readFile(archive), before);
    QVERIFY(opened.urls.isEmpty());
}

void TestChosenEntries::goneWhileAsked_data()
{
    formatAndCommandRows({"delete", "extract"});
}

// Another program takes c.txt and a.txt out while the command's question is up: the job says
// c.txt is gone, and the panel lists the archive as it is now.
void TestChosenEntries::goneWhileAsked()
{
    QFETCH(QString, format);
    QFETCH(QString, command);
    const QString archive = makeArchive(format);
    QVERIFY(!archive.isEmpty());
    show(archive, 0);
    const QString target = archive + ".out";
    const auto removeBoth = [archive] {
        QVERIFY(removeFromOutside(archive, "c.txt") && removeFromOutside(archive, "a.txt"));
    };
    QStringList texts;
    DialogScript script;
    if (command == "delete") {
        script.handle("Delete", "Yes", [removeBoth](QWidget *box) {
            removeBoth();
            DialogScript::pressButton(box, "Yes");
        });
    } else {
        script.handle("Unpacking Options", "OK", [removeBoth, target](QWidget *dialog) {
            removeBoth();
            dialog->findChild<QComboBox *>("cbDstDirName")->setCurrentText(target);
            DialogScript::pressButton(dialog, "OK");
        });
    }
    readBoxes(script, texts, 1);
    if (command == "delete")
        deleteRow(0, "c.txt", script);
    else
        extractRow(0, "c.txt", script);
    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));
    QCOMPARE(texts, QStringList{"c.txt is no longer in the archive"});
    QCOMPARE(peerContents(archive), (Contents{{"b.txt", Original.value("b.txt")}, {"d.txt", Original.value("d.txt")}}));
    QVERIFY(filesBelow(target).isEmpty());
    QTRY_COMPARE(shownNames(m_window, 0), (QStringList{"b.txt", "d.txt"}));
}

void TestChosenEntries::changedWhileAsked_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("command");
    // What another program does while the question is up: takes out the chosen entry (for a
    // new folder, the folder shown), or writes bytes that are no archive over it.
    QTest::addColumn<QString>("change");
    for (const char *format : {"7z", "qz"})
        for (const char *command : {"delete", "extract", "new folder"})
            for (const char *change : {"gone", "bytes"})
                QTest::addRow("%s %s, %s", format, command, change) << format << command << change;
}

// The archive changes while the Delete question, the extract dialog or the new-folder dialog
// is up: once answered, the command stops with one box titled with the archive's name, as it
// would have before the question, and nothing is written.
void TestChosenEntries::changedWhileAsked()
{
    QFETCH(QString, format);
    QFETCH(QString, command);
    QFETCH(QString, change);
    const bool newFolder = command == "new folder";
    const QString archive = makeArchive(format);
    QVERIFY(!archive.isEmpty());
    const QString name = QFileInfo(archive).fileName();
    if (newFolder) {
        QVERIFY(writeArchive(archive, {{"sub/inner/x.txt", "x\n"}, {"sub/y.txt", "y\n"}, {"top.txt", "t\n"}}));
        show(archive + "/sub/inner", 0);
    } else {
        show(archive, 0);
    }
    const QString target = archive + ".out";
    QByteArray changed;
    const auto changeArchive = [&] {
        if (change == "bytes") {
            QByteArray noise(4096, '\0');
            QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
            QFile file(archive);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(noise) == noise.size());
        } else if (newFolder) {
            QVERIFY(writeArchive(archive, {{"sub/y.txt", "y\n"}, {"top.txt", "t\n"}}));
        } else {
            QVERIFY(removeFromOutside(archive, "c.txt"));
        }
        changed = readFile(archive);
    };
    DialogScript script;
    if (command == "delete") {
        script.handle("Delete", "Yes", [&](QWidget *box) {
            changeArchive();
            DialogScript::pressButton(box, "Yes");
        });
    } else if (command == "extract") {
        script.handle("Unpacking Options", "OK", [&](QWidget *dialog) {
            changeArchive();
            dialog->findChild<QComboBox *>("cbDstDirName")->setCurrentText(target);
            DialogScript::pressButton(dialog, "OK");
        });
    } else {
        script.handle("New Folder", "OK", [&](QWidget *dialog) {
            changeArchive();
            DialogScript::pressButton(dialog, "OK");
        });
    }
    QStringList texts;
    script.handle(name, "box", [&texts](QWidget *box) {
        texts << qobject_cast<QMessageBox *>(box)->text();
        DialogScript::pressButton(box, "OK");
    });
    FileTreeView *tree = newFolder ? view(m_window, 0) : chooseRow(0, "c.txt");
    m_window->setCurrentPanel(0);
    if (command == "delete")
        QTest::keyClick(tree, Qt::Key_Delete);
    else if (command == "extract")
        action(m_window, "actExtract")->trigger();
    else
        QTest::keyClick(tree, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(script.pending().isEmpty());
    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));

    QString said;
    if (change == "bytes") {
        FileArchive lister(nullptr);
        QVERIFY(!lister.openArchive(archive));
        said = lister.reportedErrors().join('\n');
        QVERIFY2(said.startsWith(QStringLiteral("Cannot open %1: ").arg(name)), qPrintable(said));
        QTRY_VERIFY(!m_window->isArchivePanel(0));
        QCOMPARE(address(m_window, 0), m_folder.path());
    } else {
        said = newFolder ? "sub/inner is no longer in the archive" : "c.txt is no longer in the archive";
    }
    QCOMPARE(texts, QStringList{said});
    QCOMPARE(readFile(archive), changed);
    QVERIFY(!QFileInfo::exists(target));
}

// Another program takes the folder shown out of the archive: the next command on it says so,
// and the panel shows the nearest folder the archive still holds, as a folder panel does.
void TestChosenEntries::shownFolderGone()
{
    QFETCH(QString, format);
    const QString archive = m_folder.path() + QStringLiteral("/folder-%1.%2").arg(QTest::currentDataTag(), format);
    QVERIFY(writeArchive(archive, {{"sub/inner/x.txt", "x\n"}, {"sub/y.txt", "y\n"}, {"top.txt", "t\n"}}));
    show(archive + "/sub/inner", 0);
    QCOMPARE(address(m_window, 0), archive + "/sub/inner");
    QVERIFY(writeArchive(archive, {{"sub/y.txt", "y\n"}, {"top.txt", "t\n"}}));

    QStringList texts;
    DialogScript script;
    readBoxes(script, texts, 1);
    m_window->setCurrentPanel(0);
    QTest::keyClick(view(m_window, 0), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(script.pending().isEmpty());
    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));
    QCOMPARE(texts, QStringList{"sub/inner is no longer in the archive"});
    QCOMPARE(address(m_window, 0), archive + "/sub");
    QCOMPARE(shownNames(m_window, 0), QStringList{"y.txt"});
    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("The folder %1/sub/inner no longer exists; %1/sub is shown instead.").arg(archive));
    QCOMPARE(peerContents(archive), (Contents{{"sub/y.txt", "y\n"}, {"top.txt", "t\n"}}));
}

void TestChosenEntries::readOnlyRefusedAtOnce_data()
{
    formatAndCommandRows({"delete", "rename", "new folder", "drop"});
}

// An archive the user may not write is refused before any question, name dialog or editor.
void TestChosenEntries::readOnlyRefusedAtOnce()
{
    QFETCH(QString, format);
    QFETCH(QString, command);
    const QString archive = makeArchive(format);
    QVERIFY(!archive.isEmpty());
    show(archive, 0);
    QVERIFY(QFile::setPermissions(archive, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = readFile(archive);

    QStringList texts;
    bool progressShown = false;
    DialogScript script;
    script.handle(QString(), "box", [&texts, &progressShown](QWidget *box) {
        texts << qobject_cast<QMessageBox *>(box)->text();
        for (QWidget *window : QApplication::topLevelWidgets())
            progressShown = progressShown || (window->isVisible() && window->inherits("ArchiveProgressDlg"));
        DialogScript::pressButton(box, "OK");
    });
    FileTreeView *tree = chooseRow(0, "c.txt");
    QTemporaryDir dropped;
    if (command == "delete") {
        QTest::keyClick(tree, Qt::Key_Delete);
    } else if (command == "rename") {
        QTest::keyClick(tree, Qt::Key_F2);
    } else if (command == "new folder") {
        QTest::keyClick(tree, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    } else {
        QFile file(dropped.filePath("new.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("new\n") == 4);
        file.close();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file.fileName())});
        QVERIFY(!tree->model()->dropMimeData(&data, Qt::CopyAction, -1, -1, QModelIndex()));
    }
    QVERIFY(script.pending().isEmpty());
    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));
    QCOMPARE(texts, QStringList{QStringLiteral("The archive %1 is read-only: it was not changed").arg(archive)});
    QVERIFY(!progressShown);
    for (QLineEdit *edit : tree->viewport()->findChildren<QLineEdit *>())
        QVERIFY(!edit->isVisible());
    QCOMPARE(readFile(archive), before);
    QCOMPARE(shownNames(m_window, 0).size(), Original.size());
}

QTEST_MAIN(TestChosenEntries)
#include "tst_chosenentries.moc"
