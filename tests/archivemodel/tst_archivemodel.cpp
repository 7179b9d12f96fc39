// The archive panel's model on real archives: what each folder shows, which entries a row
// selects (checked against the indexes `7z l -slt` gives), times and sizes, paths opened from
// outside, renames, and listings that must not be re-entered while the worker lists.

#include "app/archivedatamodel.h"
#include "app/mainwindow.h"
#include "archive/passworddialog.h"

#include "../dialogs/dialogtesthelpers.h"
#include "../qz/qzfixture.h"
#include "archivemodelfixture.h"
#include "testhelpers.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace archivemodelfixture;

namespace {

// The same text both encrypts enc.7z in initTestCase and answers the worker's prompt, so the two
// must stay one constant; it holds a space, which is why the shell command quotes it.
const QString Password = QStringLiteral("SECRET pass");

// The tool's paths of the entries with these indexes, sorted and joined by ",".
QString toolPathsOf(const QList<int> &indexes, const QStringList &toolPaths)
{
    // Each index is mapped through the tool's listing; an index past its end gives a visible "<no
    // entry N>" marker rather than an empty string, so a wrong index fails loudly. Sorting makes
    // the result independent of the order the model returns.
    QStringList paths;
    for (int index : indexes)
        paths << toolPaths.value(index, QStringLiteral("<no entry %1>").arg(index));
    paths.sort();
    return paths.join(QLatin1Char(','));
}

// Every row as "name|d or f|tool paths of the entries it selects".
QStringList rowsWithSelections(CArchiveDataModel &model, const QStringList &toolPaths)
{
    // Each row's selection is resolved on its own, with a one-element list, so a row reads like
    // "docs|d|docs/a.txt,docs/sub/b.txt": the folder selects every entry stored below it.
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        rows << QStringLiteral("%1|%2|%3")
                    .arg(index.data().toString(), model.isDir(index) ? "d" : "f",
                         toolPathsOf(model.getInArchiveIndexesWithSubdir({index}), toolPaths));
    }
    return rows;
}

// The stored paths as a peer reads them: `7z l -slt`, or the reference reader for the own format
// (folders without their closing "/", every entry's data checked); a marker when a peer finds a
// fault.
QStringList peerPaths(const QString &archive)
{
    // Every format but the own one is read back through the 7z listing, whose entry order is the
    // index order.
    if (!archive.endsWith(QLatin1String(".qz")))
        return archivemodelfixture::toolPaths(archive);
    // The reference reader answers with JSON: "ok" for the whole archive, and per entry its "name"
    // and whether its "crc_ok" check held.
    const QJsonObject reference = qzfixture::readReference(archive);
    if (!reference.value("ok").toBool())
        return {QStringLiteral("<unreadable>")};
    QStringList paths;
    for (const QJsonValue &value : reference.value("entries").toArray()) {
        const QJsonObject entry = value.toObject();
        QString name = entry.value("name").toString();
        if (!entry.value("crc_ok").toBool())
            name += QStringLiteral(" <damaged>");
        // Folder entries lose their closing "/" here so they compare like the 7z listing, which
        // prints folders without it.
        if (name.endsWith(QLatin1Char('/')))
            name.chop(1);
        paths << name;
    }
    return paths;
}

// Types the password into the worker's own prompt and confirms it.
void answerPassword(QWidget *modal, const QString &password)
{
    // QVERIFY returns from this void helper when the modal is not the password dialog; the
    // caller's later checks then fail instead.
    auto *dialog = qobject_cast<PasswordDialog *>(modal);
    QVERIFY(dialog);
    // The line edit and the OK button are found by their object names, so renaming them in the
    // dialog's form breaks this helper.
    dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(password);
    QTest::mousePress(dialog->findChild<QPushButton *>(QStringLiteral("pbOk")), Qt::LeftButton);
}

} // namespace

// QtTest runs the private slots in the order they are declared, and every slot shares the archives
// built once in initTestCase inside m_dir.
class TestArchiveModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsFixtures_data();
    void listsFixtures();
    void absolutePathsInTar();
    void damagedArchiveWarns();
    void ownFormat();
    void timesAndSizes();
    void headerAndFlags();
    void namesOfDotsAreFolders();
    void sortKeepsSelection();
    void chosenRowsInTheirOrder_data();
    void chosenRowsInTheirOrder();
    void openPath_data();
    void openPath();
    void renameRecord_data();
    void renameRecord();
    void renameRefused_data();
    void renameRefused();
    void eventsDuringListing();
    void eventsWhileResolvingRows();
    void passwordPromptDuringListing();
    // Declared after the tests that expect no main window; keep it after them when adding slots.
    void longOperationInWindowMode();
    void renameAgainstTool_data();
    void renameAgainstTool();

private:
    // Every fixture archive and the source tree live directly in the temporary folder, so a bare
    // name such as "zipd.zip" is enough.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString copyOf(const QString &name, const QString &copy);

    // Lives as long as the test object, so all fixtures stay on disk for the whole run and are
    // removed with it.
    QTemporaryDir m_dir;
    QString m_src;
};

void TestArchiveModel::initTestCase()
{
    // A fixed locale keeps texts such as "5 B", "1.50 KB" and the header names from depending on
    // the machine running the tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(m_dir.isValid());
    m_src = path(QStringLiteral("src"));
    QVERIFY(writeFile(m_src + "/docs/a.txt", "alpha"));
    QVERIFY(writeFile(m_src + "/docs/sub/b.txt", "beta"));
    QVERIFY(writeFile(m_src + "/docs2/c.txt", "gamma"));
    QVERIFY(writeFile(m_src + "/top.txt", "top file"));
    QVERIFY(writeFile(m_src + "/.hidden/f.txt", "hidden"));
    // 1536 bytes is one and a half times 1024, which timesAndSizes expects to read as "1.50 KB".
    QVERIFY(writeFile(m_src + "/big.bin", QByteArray(1536, 'b')));
    // Every file and folder gets the same epoch second (-h touches links themselves), so
    // timesAndSizes can compare any entry with one time worked out by the date command.
    QVERIFY(runShell("find . -exec touch -h -d @1600000000 {} +", m_src));

    // -D writes no folder entries, so folders in zipd.zip exist only as prefixes of file paths; -r
    // recurses into the named folders.
    QVERIFY(runShell("zip -q -r -D ../zipd.zip docs docs2 top.txt .hidden big.bin", m_src));
    // Archiving "." stores every path under "./", including an entry for "./" itself and for each
    // folder.
    QVERIFY(runShell("tar -cf ../dot.tar .", m_src));
    // -P keeps the leading "/", and $PWD is the shell's working folder, which runShell sets to the
    // source tree.
    QVERIFY(runShell("tar -P -cf ../abs.tar \"$PWD/docs\"", m_src));
    // A compressed tar, which headerAndFlags uses as an archive the model cannot update.
    QVERIFY(runShell("tar -czf ../ro.tar.gz top.txt", m_src));
    // -mhe=on encrypts the headers too, so even listing enc.7z needs the password, which is what
    // makes the worker prompt in passwordPromptDuringListing.
    QVERIFY(runShell(QStringLiteral("7z a -bd -mhe=on '-p%1' ../enc.7z top.txt docs >/dev/null").arg(Password), m_src));
    // Unlike zipd.zip this has explicit folder entries; ".hidden/x" is stored but never shown
    // because its folder is hidden.
    QVERIFY(writeZip(path("dirs.zip"), {"docs/", "docs/a.txt", "docs2/", "docs2/b.txt", "top.txt", ".hidden/x"}));
    // Three spellings of one folder name, names apart only by case, and names that show whether
    // numbers sort by value ("file2" before "file10").
    QVERIFY(writeZip(path("mixed.zip"), {"Docs/x.txt", "docs/y.txt", "DOCS/Z.txt", "b.txt", "B.txt", "a.txt", "a1",
                                         "a01", "file10", "file2", "docs/x.txt", "docs/Z.txt"}));
    // One folder stored both with and without a leading "/"; two folders apart by letter case.
    QVERIFY(runShell("mkdir -p m/x && echo f >m/x/f.txt && echo g >m/x/g.txt && "
                     "tar -P -C m -cf merged.tar --transform 's,^x/f.txt,/x/f.txt,' x/f.txt x/g.txt",
                     m_dir.path()));
    // Two folders whose names differ only by letter case, which the model must keep as separate
    // rows.
    QVERIFY(writeZip(path("case.zip"), {"Dir/a.txt", "dir/b.txt"}));
    // Names holding "..", ".", an empty component, a leading "./" and a leading "/", used by
    // namesOfDotsAreFolders and the listing rows.
    QVERIFY(writeZip(path("dots.zip"), {"a/../b.txt", "a/./c.txt", "a//e.txt", "../up.txt", "./dot.txt", "/abs.txt"}));
    // The folder entry "d/" is third, so the row "d" selects indexes 0 and 2; "top.txt" is the
    // fourth entry, index 3, which renameRecord expects. Only "d/e.txt" carries a time.
    QVERIFY(qzfixture::writeReference(R"({"entries":[
        {"name":"d/e.txt","data":"hello","time":[2021,7,4,5,6,8]},
        {"name":"/lead.txt","data":"lead"},
        {"name":"d/","data":""},
        {"name":"top.txt","data":"x"}]})",
                                      path("own.qz")));
    // The entries of "docs" are split around one of "docs2", so a rename of "docs" must not touch
    // the sibling that shares its prefix.
    QVERIFY(qzfixture::writeReference(R"({"entries":[
        {"name":"docs/a.txt","data":"alpha"},
        {"name":"docs2/c.txt","data":"gamma"},
        {"name":"docs/sub/b.txt","data":"beta"}]})",
                                      path("ownd.qz")));
}

QString TestArchiveModel::copyOf(const QString &name, const QString &copy)
{
    // QFile::copy does not overwrite an existing file, so a copy left by an earlier data row is
    // removed first; an empty result tells the caller the copy failed.
    QFile::remove(path(copy));
    return QFile::copy(path(name), path(copy)) ? path(copy) : QString();
}

// Each row names an archive, the folder to show in it, and the expected rows as built by
// rowsWithSelections; hidden entries never appear, folders come before files.
void TestArchiveModel::listsFixtures_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("expected");

    // ".hidden" is listed by the tool but has no row, since hidden entries are not shown.
    QTest::newRow("zip without folder entries")
        << "zipd.zip" << ""
        << QStringList{"docs|d|docs/a.txt,docs/sub/b.txt", "docs2|d|docs2/c.txt", "big.bin|f|big.bin",
                       "top.txt|f|top.txt"};
    QTest::newRow("its folder") << "zipd.zip" << "docs"
                                << QStringList{"sub|d|docs/sub/b.txt", "a.txt|f|docs/a.txt"};
    QTest::newRow("below") << "zipd.zip" << "docs/sub" << QStringList{"b.txt|f|docs/sub/b.txt"};
    // The "./" prefix is dropped from the shown names, yet the folder rows still select the stored
    // "./docs" and "./docs/sub" entries.
    QTest::newRow("tar made of .")
        << "dot.tar" << ""
        << QStringList{"docs|d|./docs,./docs/a.txt,./docs/sub,./docs/sub/b.txt", "docs2|d|./docs2,./docs2/c.txt",
                       "big.bin|f|./big.bin", "top.txt|f|./top.txt"};
    QTest::newRow("its folder") << "dot.tar" << "docs"
                                << QStringList{"sub|d|./docs/sub,./docs/sub/b.txt", "a.txt|f|./docs/a.txt"};
    QTest::newRow("zip with folder entries")
        << "dirs.zip" << ""
        << QStringList{"docs|d|docs,docs/a.txt", "docs2|d|docs2,docs2/b.txt", "top.txt|f|top.txt"};
    // Each spelling of "docs" is its own row, names are compared without regard to case where they
    // differ only by it, and digits sort by value: "file2" before "file10".
    QTest::newRow("mixed case")
        << "mixed.zip" << ""
        << QStringList{"docs|d|docs/Z.txt,docs/x.txt,docs/y.txt", "Docs|d|Docs/x.txt", "DOCS|d|DOCS/Z.txt",
                       "a.txt|f|a.txt", "a01|f|a01", "a1|f|a1", "b.txt|f|b.txt", "B.txt|f|B.txt", "file2|f|file2",
                       "file10|f|file10"};
    QTest::newRow("one of three spellings of a folder")
        << "mixed.zip" << "docs"
        << QStringList{"x.txt|f|docs/x.txt", "y.txt|f|docs/y.txt", "Z.txt|f|docs/Z.txt"};
    QTest::newRow("another of them") << "mixed.zip" << "DOCS" << QStringList{"Z.txt|f|DOCS/Z.txt"};
    // The stored "/x/f.txt" and "x/g.txt" merge into one folder row that selects both.
    QTest::newRow("folder stored as /x and x") << "merged.tar" << "" << QStringList{"x|d|/x/f.txt,x/g.txt"};
    QTest::newRow("inside it") << "merged.tar" << "x" << QStringList{"f.txt|f|/x/f.txt", "g.txt|f|x/g.txt"};
    QTest::newRow("folders apart by letter case")
        << "case.zip" << "" << QStringList{"dir|d|dir/b.txt", "Dir|d|Dir/a.txt"};
    QTest::newRow("inside Dir") << "case.zip" << "Dir" << QStringList{"a.txt|f|Dir/a.txt"};
    QTest::newRow("inside dir") << "case.zip" << "dir" << QStringList{"b.txt|f|dir/b.txt"};
    // "/abs.txt" and "./dot.txt" show under their plain names; the expected root has no row for
    // "../up.txt".
    QTest::newRow("dots and slashes") << "dots.zip" << ""
                                      << QStringList{"a|d|a/../b.txt,a/./c.txt,a//e.txt", "abs.txt|f|/abs.txt",
                                                     "dot.txt|f|./dot.txt"};
    // Splitting "a//e.txt", "a/./c.txt" and "a/../b.txt" gives folders named "", "." and ".."
    // inside "a", each a real folder row.
    QTest::newRow("inside") << "dots.zip" << "a"
                            << QStringList{"|d|a//e.txt", ".|d|a/./c.txt", "..|d|a/../b.txt"};
}

void TestArchiveModel::listsFixtures()
{
    QFETCH(QString, archive);
    QFETCH(QString, folder);
    QFETCH(QStringList, expected);
    RecordingModel model;
    // An empty second argument opens the archive at its root without asking for any entry.
    QVERIFY(model.openArchive(path(archive), QString()));
    model.setCurrentDir(folder);
    QCOMPARE(model.getCurrentDir(), folder);
    QCOMPARE(model.getArchiveName(), path(archive));
    const QStringList toolPaths = archivemodelfixture::toolPaths(path(archive));
    // An empty listing would mean the 7z tool failed, which would make every comparison
    // meaningless.
    QVERIFY(!toolPaths.isEmpty());
    QCOMPARE(rowsWithSelections(model, toolPaths), expected);
    // Listing and changing folders must never hand an entry on for opening.
    QVERIFY(model.opened.isEmpty());
}

// Entries stored with their absolute path are shown below the root without the leading "/";
// the rows still select the stored entries.
void TestArchiveModel::absolutePathsInTar()
{
    RecordingModel model;
    QVERIFY(model.openArchive(path("abs.tar"), QString()));
    // cleanPath removes any doubled or trailing separators so the path matches what tar stored.
    const QString docs = QDir::cleanPath(m_src + "/docs");
    // The single root row is the first component of the absolute path with its "/" dropped; for
    // "/tmp/w/src/docs" that is "tmp".
    const QString first = docs.mid(1).section(QLatin1Char('/'), 0, 0);
    QCOMPARE(model.names(), QStringList{first});
    const QStringList toolPaths = archivemodelfixture::toolPaths(path("abs.tar"));
    // Confirms the tool itself still sees the leading "/", so the stripping below is the model's
    // own doing.
    QVERIFY2(toolPaths.value(0).startsWith(QLatin1Char('/')), qPrintable(toolPaths.value(0)));
    // The one root row must select every entry in the archive, compared as sorted lists.
    QCOMPARE(toolPathsOf(model.getInArchiveIndexesWithSubdir({model.index(0, 0)}), toolPaths).split(','),
             [&] { QStringList all = toolPaths; all.sort(); return all; }());

    // The folder is entered by its shown path, without the leading "/", while the selections still
    // name the stored absolute paths.
    model.setCurrentDir(docs.mid(1));
    QCOMPARE(rowsWithSelections(model, toolPaths),
             (QStringList{"sub|d|" + docs + "/sub," + docs + "/sub/b.txt", "a.txt|f|" + docs + "/a.txt"}));
}

// A damaged archive shows what can be read, with a warning; a sound one warns of nothing.
void TestArchiveModel::damagedArchiveWarns()
{
    const QString damaged = path("damaged.tar");
    QFile::remove(damaged);
    QVERIFY(QFile::copy(path("abs.tar"), damaged));
    // Tar works in 512-byte blocks; cutting the copy three bytes into its fourth block leaves a
    // readable start and a broken tail.
    QVERIFY(QFile(damaged).resize(512 * 3 + 3));
    RecordingModel model;
    QVERIFY(model.openArchive(damaged, QString()));
    // The engine's complaint reaches the model only through warnAboutArchiveErrors, which
    // RecordingModel collects.
    QCOMPARE(model.warnings, QStringList{"Unexpected end of archive"});
    RecordingModel sound;
    QVERIFY(sound.openArchive(path("abs.tar"), QString()));
    QCOMPARE(sound.warnings, QStringList());
}

void TestArchiveModel::ownFormat()
{
    RecordingModel model;
    QVERIFY(model.openArchive(path("own.qz"), QString()));
    // "/lead.txt" shows as "lead.txt", and "d" is one row although it comes from a file path and a
    // folder entry.
    QCOMPARE(model.names(), (QStringList{"d", "lead.txt", "top.txt"}));
    QCOMPARE(model.getInArchiveIndexesWithSubdir({model.rowNamed("d")}), (QList<int>{0, 2}));
    // The index overload of setCurrentDir enters the folder a row stands for.
    model.setCurrentDir(model.rowNamed("d"));
    QCOMPARE(model.getCurrentDir(), QStringLiteral("d"));
    QCOMPARE(model.names(), QStringList{"e.txt"});
    // The local time the reference writer stored comes back as it was written, summer time too.
    QCOMPARE(model.index(0, 3).data().toString(), QStringLiteral("04.07.2021 05:06"));
    // The entry holds "hello", five bytes.
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("5 B"));
}

// Times are shown in local time whichever engine listed them; the tests run with a time zone
// half an hour off the hour, so a time shown in UTC cannot pass.
void TestArchiveModel::timesAndSizes()
{
    // Checks the setup the comment above relies on: with an offset of five and a half hours, 19800
    // % 3600 is 1800, not zero.
    QVERIFY(QDateTime::currentDateTime().offsetFromUtc() % 3600 != 0);
    // Gives the size and date cells of the row with that name, or an empty list when no row has
    // it.
    const auto cells = [](CArchiveDataModel &model, const QString &name) {
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.index(row, 0).data().toString() == name)
                return QStringList{model.index(row, 1).data().toString(), model.index(row, 3).data().toString()};
        return QStringList();
    };

    // Tar stores UTC seconds, and so does the time field Info-ZIP adds to a zip; the shell's own
    // clock says what they are in local time.
    const auto date = testhelpers::runTool(QStringLiteral("date"), {"-d", "@1600000000", "+%d.%m.%Y %H:%M"});
    const QString shown = QString::fromLatin1(date.out).trimmed();
    QVERIFY(!shown.isEmpty());
    RecordingModel tar;
    QVERIFY(tar.openArchive(path("dot.tar"), QString()));
    QCOMPARE(cells(tar, "top.txt"), (QStringList{"8 B", shown}));
    // Folders show neither a size nor a time.
    QCOMPARE(cells(tar, "docs"), (QStringList{"", ""}));
    RecordingModel zip;
    QVERIFY(zip.openArchive(path("zipd.zip"), QString()));
    QCOMPARE(cells(zip, "top.txt"), (QStringList{"8 B", shown}));
    // 1536 / 1024 is 1.5, shown with two decimals.
    QCOMPARE(cells(tar, "big.bin").value(0), QStringLiteral("1.50 KB"));
}

void TestArchiveModel::headerAndFlags()
{
    RecordingModel model;
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Size"));
    // Column 2 exists but has no header text.
    QVERIFY(!model.headerData(2, Qt::Horizontal).isValid());
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Date modified"));
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DecorationRole).value<QImage>().size(), QSize(16, 1));
    QCOMPARE(model.mimeTypes(), QStringList{"text/uri-list"});

    // A zip can be updated, so only the name column is editable and the root accepts drops.
    QVERIFY(model.openArchive(path("dirs.zip"), QString()));
    QVERIFY(model.isArchiveUpdateSupported());
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(model.flags(QModelIndex()) & Qt::ItemIsDropEnabled);

    // Opening another archive on the same model replaces the first; the read-only tar turns
    // editing and drops off.
    QVERIFY(model.openArchive(path("ro.tar.gz"), QString()));
    QVERIFY(!model.isArchiveUpdateSupported());
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(!(model.flags(QModelIndex()) & (Qt::ItemIsDropEnabled)));
    // A rename of a read-only archive is refused before any job is started.
    QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("other")));
    QVERIFY(model.jobs.isEmpty());
}

// ".." inside an archive is the name of a folder stored there, never the way up.
void TestArchiveModel::namesOfDotsAreFolders()
{
    RecordingModel model;
    QVERIFY(model.openArchive(path("dots.zip"), QString()));
    // Entering a file row leaves the current folder as it was.
    model.setCurrentDir(model.rowNamed("abs.txt"));
    QCOMPARE(model.getCurrentDir(), QString());
    model.setCurrentDir(model.rowNamed("a"));
    QCOMPARE(model.getCurrentDir(), QStringLiteral("a"));
    model.setCurrentDir(model.rowNamed(".."));
    // The ".." row is entered like any folder, so the path grows to "a/.." rather than going up.
    QCOMPARE(model.getCurrentDir(), QStringLiteral("a/.."));
    QCOMPARE(model.names(), QStringList{"b.txt"});
    // Going up removes the last component of the path, here "..", back to "a".
    model.goLevelUp();
    QCOMPARE(model.getCurrentDir(), QStringLiteral("a"));
    QCOMPARE(model.names(), (QStringList{"", ".", ".."}));
    // The nameless folder of "a//e.txt" leads to what is stored below it, not back to "a".
    model.setCurrentDir(model.rowNamed(""));
    // The empty name still adds a separator, giving "a/".
    QCOMPARE(model.getCurrentDir(), QStringLiteral("a/"));
    QCOMPARE(model.names(), QStringList{"e.txt"});
    model.goLevelUp();
    QCOMPARE(model.getCurrentDir(), QStringLiteral("a"));
    model.goLevelUp();
    QCOMPARE(model.getCurrentDir(), QString());
    // Going up at the root stays at the root.
    model.goLevelUp();
    QCOMPARE(model.names(), (QStringList{"a", "abs.txt", "dot.txt"}));
}

void TestArchiveModel::sortKeepsSelection()
{
    RecordingModel model;
    QVERIFY(model.openArchive(path("mixed.zip"), QString()));
    // A persistent index must follow its row when the sort moves it.
    const QPersistentModelIndex chosen = model.rowNamed("file2");
    model.sort(0, Qt::DescendingOrder);
    QCOMPARE(model.getSortOrder(), int(Qt::DescendingOrder));
    // Descending reverses the whole order, so the folders that led the ascending list now end it.
    QCOMPARE(model.names(), (QStringList{"file10", "file2", "B.txt", "b.txt", "a1", "a01", "a.txt", "DOCS", "Docs",
                                         "docs"}));
    QCOMPARE(chosen.data().toString(), QStringLiteral("file2"));
    // A folder listed afterwards keeps the order last chosen.
    model.setCurrentDir(QStringLiteral("docs"));
    QCOMPARE(model.names(), (QStringList{"Z.txt", "y.txt", "x.txt"}));
    // Sorting by size; the refresh below must keep both this column and the folder.
    model.sort(1, Qt::AscendingOrder);
    QCOMPARE(model.getSortColumn(), 1);
    model.refresh();
    QCOMPARE(model.getCurrentDir(), QStringLiteral("docs"));
    QCOMPARE(model.names(), (QStringList{"x.txt", "y.txt", "Z.txt"}));
}

void TestArchiveModel::chosenRowsInTheirOrder_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("expected"); // the tool's paths, in the order given back

    // "docs2" chosen first gives its entries first, and "docs" does not pick up "docs2" although
    // the names share a prefix.
    QTest::newRow("folders sharing a prefix") << "dirs.zip" << QStringList{"docs2", "docs"}
                                              << QStringList{"docs2", "docs2/b.txt", "docs", "docs/a.txt"};
    // "b.txt" chosen twice yields one entry, and each spelling of the folder selects only its own
    // entries.
    QTest::newRow("a row chosen twice, spellings apart")
        << "mixed.zip" << QStringList{"b.txt", "DOCS", "Docs", "b.txt"}
        << QStringList{"b.txt", "DOCS/Z.txt", "Docs/x.txt"};
}

// The entries come row by row in the order the rows were chosen, each entry once.
void TestArchiveModel::chosenRowsInTheirOrder()
{
    QFETCH(QString, archive);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, expected);
    RecordingModel model;
    QVERIFY(model.openArchive(path(archive), QString()));
    QList<QModelIndex> chosen;
    for (const QString &row : rows)
        chosen << model.rowNamed(row);
    const QStringList toolPaths = archivemodelfixture::toolPaths(path(archive));
    QStringList got;
    for (int index : model.getInArchiveIndexesWithSubdir(chosen))
        got << toolPaths.value(index);
    // The order is compared as returned, without sorting.
    QCOMPARE(got, expected);
}

void TestArchiveModel::openPath_data()
{
    // Each row gives the path asked for on opening, the folder the model must end in, and what
    // openEntry must receive.
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("inArchivePath");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("opened");

    QTest::newRow("file") << "zipd.zip" << "docs/sub/b.txt" << "docs/sub" << QStringList{"docs/sub/b.txt"};
    // Paths are compared with letter case, so nothing is found and the model stays at the root.
    QTest::newRow("other letter case is another path") << "zipd.zip" << "DOCS/SUB/B.TXT" << "" << QStringList();
    QTest::newRow("one of three spellings") << "mixed.zip" << "DOCS/Z.txt" << "DOCS" << QStringList{"DOCS/Z.txt"};
    // The path asked for without "/" opens the entry stored as "/x/f.txt".
    QTest::newRow("stored with a leading /") << "merged.tar" << "x/f.txt" << "x" << QStringList{"/x/f.txt"};
    // A folder path shows that folder and opens nothing, also when the folder has no entry of its
    // own.
    QTest::newRow("folder known only below it") << "zipd.zip" << "docs/sub" << "docs/sub" << QStringList();
    QTest::newRow("folder entry") << "dirs.zip" << "docs2" << "docs2" << QStringList();
    QTest::newRow("missing entry") << "zipd.zip" << "docs/none.txt" << "" << QStringList();
    // The hidden folder is entered, but its entry has no row, so nothing is opened.
    QTest::newRow("listed but not shown") << "zipd.zip" << ".hidden/f.txt" << ".hidden" << QStringList();
    // Asked without the stored "./", the entry is handed on as "docs/a.txt".
    QTest::newRow("tar made of .") << "dot.tar" << "docs/a.txt" << "docs" << QStringList{"docs/a.txt"};
}

// An entry asked for by its path is looked up by that full path once its folder is shown, and
// nothing is opened when no row has it.
void TestArchiveModel::openPath()
{
    QFETCH(QString, archive);
    QFETCH(QString, inArchivePath);
    QFETCH(QString, folder);
    QFETCH(QStringList, opened);
    RecordingModel model;
    QVERIFY(model.openArchive(path(archive), inArchivePath));
    QCOMPARE(model.getCurrentDir(), folder);
    QCOMPARE(model.opened, opened);
    // Each path handed on must also lead back to a row of the shown folder.
    for (const QString &entry : opened)
        QVERIFY(model.getIndexHavingPath(entry).isValid());
}

// Each row gives the folder to show, the row to rename, the tool's entry the job must rename by
// index, the path the job renames, the format number and what the job returns.
void TestArchiveModel::renameRecord_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("toolEntry"); // the entry renamed by index; empty for none
    QTest::addColumn<QString>("pathToRename");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("jobResult");

    QTest::newRow("file") << "dirs.zip" << "" << "top.txt" << "top.txt" << "top.txt" << 0 << true;
    QTest::newRow("folder with its entry") << "dirs.zip" << "" << "docs" << "docs" << "docs" << 0 << true;
    // Without a folder entry nothing can be renamed by index, so the job carries -1 and renames by
    // path.
    QTest::newRow("folder without one") << "zipd.zip" << "" << "docs" << "" << "docs" << 0 << true;
    QTest::newRow("folder inside one without") << "zipd.zip" << "docs" << "sub" << "" << "docs/sub" << 0 << true;
    // The job renames the shown path "docs", while the indexed entry is the stored "./docs".
    QTest::newRow("stored under ./") << "dot.tar" << "" << "docs" << "./docs" << "docs" << 0 << true;
    QTest::newRow("one of three spellings") << "mixed.zip" << "docs" << "Z.txt" << "docs/Z.txt" << "docs/Z.txt"
                                            << 0 << true;
    QTest::newRow("own format") << "own.qz" << "" << "top.txt" << "" << "top.txt" << 7 << true;
    // The job is still recorded when it fails; setData then returns false.
    QTest::newRow("failed job") << "dirs.zip" << "" << "top.txt" << "top.txt" << "top.txt" << 0 << false;
}

void TestArchiveModel::renameRecord()
{
    QFETCH(QString, archive);
    QFETCH(QString, folder);
    QFETCH(QString, row);
    QFETCH(QString, toolEntry);
    QFETCH(QString, pathToRename);
    QFETCH(int, format);
    QFETCH(bool, jobResult);
    RecordingModel model;
    model.jobResult = jobResult;
    // Here the second argument is a folder path, so the model opens on that folder.
    QVERIFY(model.openArchive(path(archive), folder));
    QCOMPARE(model.getCurrentDir(), folder);
    QCOMPARE(model.setData(model.rowNamed(row), QStringLiteral("renamed")), jobResult);
    QCOMPARE(model.jobs.size(), 1);
    const CompressOptions &job = model.jobs.first();
    QCOMPARE(job.archivePath, path(archive));
    QCOMPARE(job.newName, QStringLiteral("renamed"));
    QCOMPARE(job.pathToRename, pathToRename);
    QCOMPARE(job.format, format);
    if (archive.endsWith(QLatin1String(".qz")))
        QCOMPARE(job.itemToRename, qint64(3)); // the reference writer's fourth entry
    else if (toolEntry.isEmpty())
        QCOMPARE(job.itemToRename, qint64(-1));
    else
        QCOMPARE(job.itemToRename, qint64(archivemodelfixture::toolPaths(path(archive)).indexOf(toolEntry)));
    // The model lists the archive again after the job, in the same folder.
    QCOMPARE(model.getCurrentDir(), folder);
    QVERIFY(model.rowNamed(row).isValid());
}

// The "told" column is "invalid", "used", or empty when the refusal shows no box.
void TestArchiveModel::renameRefused_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("told"); // the box shown: invalid name, name in use, or none

    // The same name is refused silently, with no box and no job.
    QTest::newRow("same name") << "dirs.zip" << "top.txt" << "";
    QTest::newRow("empty") << "dirs.zip" << "" << "invalid";
    QTest::newRow(".") << "dirs.zip" << "." << "invalid";
    QTest::newRow("..") << "dirs.zip" << ".." << "invalid";
    QTest::newRow("used by a folder") << "dirs.zip" << "docs2" << "used";
    QTest::newRow("used by a hidden entry") << "dirs.zip" << ".hidden" << "used";
    // The name is in use although "docs2" exists only as a prefix of file paths.
    QTest::newRow("used without an entry of its own") << "zipd.zip" << "docs2" << "used";
    QTest::newRow("separator") << "dirs.zip" << "a/b" << "invalid";
    QTest::newRow("backslash") << "dirs.zip" << "a\\b" << "invalid";
    QTest::newRow("colon") << "dirs.zip" << "a:b" << "invalid";
    QTest::newRow("markup") << "dirs.zip" << "<i>x</i>" << "invalid";
    QTest::newRow("256 bytes") << "dirs.zip" << QString(256, 'n') << "invalid";
    // 128 letters of two UTF-8 bytes each make 256 bytes and are refused like 256 ASCII letters,
    // so the limit counts bytes.
    QTest::newRow("128 Cyrillic letters") << "dirs.zip" << QString(128, QChar(0x0434)) << "invalid";
    // A read-only archive refuses without a box.
    QTest::newRow("read-only archive") << "ro.tar.gz" << "other" << "";
}

// A refused name changes nothing, starts no job and reads as failure.
void TestArchiveModel::renameRefused()
{
    QFETCH(QString, archive);
    QFETCH(QString, newName);
    QFETCH(QString, told);
    RecordingModel model;
    QVERIFY(model.openArchive(path(archive), QString()));
    QStringList texts;
    // Every message box is recorded and accepted at once, so a refusal never blocks the test.
    ModalAnswerer answerer([&](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            texts << box->text();
            box->accept();
        }
    });
    QVERIFY(!model.setData(model.rowNamed("top.txt"), newName));
    QVERIFY(model.jobs.isEmpty());
    const QString title = told == "used" ? "Name in use" : "Invalid filename";
    QCOMPARE(answerer.titles, told.isEmpty() ? QStringList() : QStringList{title});
    if (told == "invalid")
        QCOMPARE(texts.value(0), "<b>The name \"" + newName.toHtmlEscaped()
                                     + "\" can not be used.</b><p>Try using another name, with fewer characters or "
                                       "no punctuation marks.");
    if (told == "used")
        QCOMPARE(texts.value(0), "The name \"" + newName + "\" is already used here. Try using another name.");
}

// A listing lets pending events run; a refresh or another open started from them must not
// replace the worker that is listing, nor the rows being built.
void TestArchiveModel::eventsDuringListing()
{
    RecordingModel model;
    QVERIFY(model.openArchive(path("zipd.zip"), QStringLiteral("docs")));
    QStringList nested;
    // A zero timer fires only when events are processed, which here happens inside the listing
    // started two lines below.
    QTimer::singleShot(0, &model, [&] {
        // The nested open is refused; the false result prints as "0".
        nested << QStringLiteral("open %1").arg(model.openArchive(path("dirs.zip"), QString()));
        model.refresh();
        model.setCurrentDir(QStringLiteral("docs2"));
        model.clearArchiveItems();
        model.sort(0, Qt::DescendingOrder);
        // While the listing runs no rows are there to select, so the selection is empty.
        nested << QStringLiteral("selection %1").arg(model.getInArchiveIndexesWithSubdir({model.index(0, 0)}).size());
    });
    QVERIFY(model.openArchive(path("mixed.zip"), QStringLiteral("docs")));
    // Only the open and the selection add to the list; the refresh, folder change, clear and sort
    // leave nothing to record.
    QCOMPARE(nested, (QStringList{"open 0", "selection 0"}));
    QCOMPARE(model.getArchiveName(), path("mixed.zip"));
    QCOMPARE(model.getCurrentDir(), QStringLiteral("docs"));
    // The sort asked for meanwhile applies to the finished listing.
    QCOMPARE(model.names(), (QStringList{"Z.txt", "y.txt", "x.txt"}));

    // Building a folder lets events run as well.
    model.sort(0, Qt::AscendingOrder);
    QTimer::singleShot(0, &model, [&] {
        nested << QStringLiteral("open %1").arg(model.openArchive(path("dirs.zip"), QString()));
        model.refresh();
    });
    // Going up builds the root folder, during which the second timer fires.
    model.goLevelUp();
    QCOMPARE(nested.size(), 3);
    QCOMPARE(nested.last(), QStringLiteral("open 0"));
    QCOMPARE(model.getArchiveName(), path("mixed.zip"));
    // The ascending sort set above applies, so the folder "docs" comes first.
    QCOMPARE(model.names().first(), QStringLiteral("docs"));
}

void TestArchiveModel::eventsWhileResolvingRows()
{
    RecordingModel model;
    QVERIFY(model.openArchive(path("zipd.zip"), QString()));
    // The row is taken before the events run, and the sort in the timer moves it.
    const QModelIndex docs = model.rowNamed("docs");
    bool refused = false;
    QTimer::singleShot(0, &model, [&] {
        refused = !model.openArchive(path("dirs.zip"), QString());
        model.sort(0, Qt::DescendingOrder); // moves the rows; the choice was read before
    });
    // The timer fires while the selection is being resolved.
    const QList<int> indexes = model.getInArchiveIndexesWithSubdir({docs});
    // The refused open proves that events did run during the resolving.
    QVERIFY(refused);
    QCOMPARE(toolPathsOf(indexes, archivemodelfixture::toolPaths(path("zipd.zip"))),
             QStringLiteral("docs/a.txt,docs/sub/b.txt"));
}

// The worker asks for the password of an encrypted listing with its own modal prompt; what the
// user can trigger meanwhile must not pull the worker away.
void TestArchiveModel::passwordPromptDuringListing()
{
    RecordingModel model;
    QStringList nested;
    ModalAnswerer answerer([&](QWidget *modal) {
        // These calls run while the worker's prompt is open, before the password is entered.
        nested << QStringLiteral("open %1").arg(model.openArchive(path("dirs.zip"), QString()));
        model.refresh();
        model.setCurrentDir(QStringLiteral("docs"));
        answerPassword(modal, Password);
    });
    // The open asks for the password through the prompt the answerer handles.
    QVERIFY(model.openArchive(path("enc.7z"), QString()));
    QCOMPARE(answerer.titles.size(), 1);
    // The nested open is refused; the refresh and folder change record nothing.
    QCOMPARE(nested, QStringList{"open 0"});
    QCOMPARE(model.getArchiveName(), path("enc.7z"));
    QCOMPARE(model.names(), (QStringList{"docs", "top.txt"}));
    // The password was kept for the archive: listing it again asks nothing.
    model.refresh();
    QCOMPARE(answerer.titles.size(), 1);
    QCOMPARE(model.names(), (QStringList{"docs", "top.txt"}));
}

// With the main window up, a folder is built under the wait cursor, which is gone afterwards.
// Runs after the tests that expect no window.
void TestArchiveModel::longOperationInWindowMode()
{
    // Fails unless a main window was already made before this slot.
    QVERIFY(MainWindow::getInstance());
    // A plain model, so openEntry is the real one, not RecordingModel's record.
    CArchiveDataModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The window has no way yet to open an entry; asking it must do no harm.
    QVERIFY(model.openArchive(path("zipd.zip"), QStringLiteral("docs/a.txt")));
    QCOMPARE(model.getCurrentDir(), QStringLiteral("docs"));
    // No wait cursor is left over from opening.
    QVERIFY(!QApplication::overrideCursor());
    bool waiting = false;
    // The timer fires while the root is being built and samples the override cursor then.
    QTimer::singleShot(0, &model, [&] { waiting = QApplication::overrideCursor() != nullptr; });
    model.goLevelUp();
    QVERIFY(waiting);
    QVERIFY(!QApplication::overrideCursor());
    // The root of zipd.zip: docs, docs2, big.bin and top.txt.
    QCOMPARE(model.rowCount(), 4);
}

// Each row gives the folder to show, the row to rename to "renamed" and the stored paths
// afterwards.
void TestArchiveModel::renameAgainstTool_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("expected"); // the tool's paths afterwards, shown form, sorted

    QTest::newRow("file") << "zipd.zip" << "" << "top.txt"
                          << QStringList{".hidden/f.txt", "big.bin", "docs/a.txt", "docs/sub/b.txt", "docs2/c.txt",
                                         "renamed"};
    // "docs2/c.txt" stays as it was although "docs" is its prefix.
    QTest::newRow("folder without its entry, beside a sibling sharing its prefix")
        << "zipd.zip" << "" << "docs"
        << QStringList{".hidden/f.txt", "big.bin", "docs2/c.txt", "renamed/a.txt", "renamed/sub/b.txt", "top.txt"};
    QTest::newRow("folder inside one without its entry")
        << "zipd.zip" << "docs" << "sub"
        << QStringList{".hidden/f.txt", "big.bin", "docs/a.txt", "docs/renamed/b.txt", "docs2/c.txt", "top.txt"};
    QTest::newRow("folder with its entry") << "dirs.zip" << "" << "docs"
                                           << QStringList{".hidden/x", "docs2", "docs2/b.txt", "renamed",
                                                          "renamed/a.txt", "top.txt"};
    // The empty path is the stored "./" entry, whose shown form is empty.
    QTest::newRow("tar made of .")
        << "dot.tar" << "" << "docs"
        << QStringList{"", ".hidden", ".hidden/f.txt", "big.bin", "docs2", "docs2/c.txt", "renamed", "renamed/a.txt",
                       "renamed/sub", "renamed/sub/b.txt", "top.txt"};
    QTest::newRow("one of three spellings") << "mixed.zip" << "DOCS" << "Z.txt"
                                            << QStringList{"B.txt", "DOCS/renamed", "Docs/x.txt", "a.txt", "a01",
                                                           "a1", "b.txt", "docs/Z.txt", "docs/x.txt", "docs/y.txt",
                                                           "file10", "file2"};
    // Both spellings of "x", stored with and without "/", are renamed.
    QTest::newRow("folder stored as /x and x") << "merged.tar" << "" << "x"
                                               << QStringList{"renamed/f.txt", "renamed/g.txt"};
    QTest::newRow("folders apart by letter case") << "case.zip" << "" << "Dir"
                                                  << QStringList{"dir/b.txt", "renamed/a.txt"};
    QTest::newRow("own format, folder with its entry")
        << "own.qz" << "" << "d" << QStringList{"lead.txt", "renamed", "renamed/e.txt", "top.txt"};
    QTest::newRow("own format, folder without its entry, beside a sibling sharing its prefix")
        << "ownd.qz" << "" << "docs" << QStringList{"docs2/c.txt", "renamed/a.txt", "renamed/sub/b.txt"};
}

// The renamed archive as the reference tool reads it.
void TestArchiveModel::renameAgainstTool()
{
    QFETCH(QString, archive);
    QFETCH(QString, folder);
    QFETCH(QString, row);
    QFETCH(QStringList, expected);
    // The rename works on a copy, so the fixtures stay as they are for later rows and tests.
    const QString copy = copyOf(archive, QStringLiteral("renamed-") + archive);
    QVERIFY(!copy.isEmpty());
    // A plain model runs the real job and writes the copy.
    CArchiveDataModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.openArchive(copy, folder));
    // Accepts any message box; the progress window is counted but left alone.
    ModalAnswerer answerer([](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            box->accept();
    });
    QModelIndex index;
    // Takes the last row with the wanted name; an invalid index makes setData fail.
    for (int i = 0; i < model.rowCount(); ++i)
        if (model.index(i, 0).data().toString() == row)
            index = model.index(i, 0);
    QVERIFY(model.setData(index, QStringLiteral("renamed")));
    // One modal, the progress window; a message box would add a second.
    QCOMPARE(answerer.titles.size(), 1); // the progress window, and no message
    QStringList paths;
    for (const QString &stored : peerPaths(copy))
        paths << CArchiveDataModel::shownPath(stored);
    paths.sort();
    QCOMPARE(paths, expected);
    // After the job the model lists the archive again, in the same folder, and shows the new name.
    QCOMPARE(model.getCurrentDir(), folder);
    QVERIFY(model.itemExists(QStringLiteral("renamed")));
}

// QTEST_MAIN makes the application object the widgets, timers and dialogs need, then runs the
// slots.
QTEST_MAIN(TestArchiveModel)
#include "tst_archivemodel.moc"
