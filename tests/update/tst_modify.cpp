// Changing existing archives through the archive worker and the real plug-in: update modes by
// file times, the same job run again, deleting and renaming entries named by their archive index,
// cancelling, encrypted archives, and the swap that puts the new archive in place.

#include "core/passwordcache.h"
#include "core/settings.h"

#include "modifyfixture.h"

using namespace modifytest;


class TestModify : public QObject, private CaseFolders
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void updateModes_data();
    void updateModes();
    void addIntoAFolder();
    void sameJobAgain_data();
    void sameJobAgain();
    void deleteByIndex_data();
    void deleteByIndex();
    void folderRename_data();
    void folderRename();
    void cancelLeavesArchiveAsItWas();
    void encrypted_data();
    void encrypted();
    void zipFromTheMainWindowStaysDeflate();
    void swapLeavesOtherFilesAlone();
};

void TestModify::initTestCase()
{
    QVERIFY(caseFoldersMade());
}

void TestModify::init()
{
    beginCase();
}

void TestModify::updateModes_data()
{
    QTest::addColumn<QString>("make"); // run in the folder "in"
    QTest::addColumn<QString>("archive");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("expected");

    const QString make7z = "7z a -bd ../arch.7z old.txt same.txt >/dev/null";
    const QString makeZip = "7z a -bd -tzip ../arch.zip old.txt same.txt >/dev/null";
    const QStringList all{"new.txt=disk", "old.txt=disk", "same.txt=disk"};
    const QStringList newer{"new.txt=disk", "old.txt=disk", "same.txt=archived"};
    const QStringList refreshed{"old.txt=disk", "same.txt=archived"};
    QTest::newRow("7z add and replace") << make7z << "arch.7z" << 0 << int(UM_AddAndReplace) << all;
    QTest::newRow("7z update and add") << make7z << "arch.7z" << 0 << int(UM_UpdateAndAdd) << newer;
    QTest::newRow("7z refresh") << make7z << "arch.7z" << 0 << int(UM_Refresh) << refreshed;
    QTest::newRow("7z synchronize") << make7z << "arch.7z" << 0 << int(UM_Synchronize) << refreshed;
    QTest::newRow("zip update and add") << makeZip << "arch.zip" << 6 << int(UM_UpdateAndAdd) << newer;
    // The entry "." of this tar is not listed: archive indexes differ from list positions.
    QTest::newRow("tar of the current folder, update and add")
            << "tar -cf ../arch.tar . " << "arch.tar" << 3 << int(UM_UpdateAndAdd) << newer;
}

void TestModify::updateModes()
{
    QFETCH(QString, make);
    QFETCH(QString, archive);
    QFETCH(int, format);
    QFETCH(int, mode);
    QFETCH(QStringList, expected);
    const QString folder = caseFolder(QTest::currentDataTag());
    const QString in = folder + "/in";
    for (const QString &name : {"old.txt", "same.txt"}) {
        QVERIFY(writeFile(in + '/' + name, "archived"));
        setModified(in + '/' + name, Epoch2020);
    }
    QVERIFY(runIn(in, make));
    for (const QString &name : {"old.txt", "same.txt", "new.txt"})
        QVERIFY(writeFile(in + '/' + name, "disk"));
    setModified(in + "/old.txt", Epoch2020 + 100);
    setModified(in + "/same.txt", Epoch2020);

    CompressOptions options;
    options.archivePath = folder + '/' + archive;
    options.format = format;
    options.method = format == 6 ? 4 : 1;
    options.updateMethod = ZipUpdateMethod(mode);
    options.addToExistingArchive = true;
    options.baseDirectory = in;
    options.files = QStringList{in + "/old.txt", in + "/same.txt", in + "/new.txt"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join('\n')));
    QCOMPARE(extracted(options.archivePath), expected);
    QCOMPARE(folderNames(folder), (QStringList{archive, "in"}));
}

// Files added into a folder of the archive meet the entries of that folder: a newer file
// replaces its entry, a new one joins it.
void TestModify::addIntoAFolder()
{
    const QString folder = caseFolder("into-a-folder");
    QVERIFY(writeFile(folder + "/in/docs/x.txt", "archived"));
    setModified(folder + "/in/docs/x.txt", Epoch2020);
    QVERIFY(writeFile(folder + "/in/x.txt", "archived at the root"));
    setModified(folder + "/in/x.txt", Epoch2020);
    QVERIFY(runIn(folder + "/in", "7z a -bd ../f.7z docs x.txt >/dev/null"));
    QVERIFY(writeFile(folder + "/new/x.txt", "disk"));
    QVERIFY(writeFile(folder + "/new/y.txt", "disk"));

    CompressOptions options;
    options.archivePath = folder + "/f.7z";
    options.updateMethod = UM_UpdateAndAdd;
    options.addToExistingArchive = true;
    options.inArchiveDirectory = "docs";
    options.baseDirectory = folder + "/new";
    options.pathPrefix = folder + "/new";
    options.files = QStringList{folder + "/new/x.txt", folder + "/new/y.txt"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QCOMPARE(extracted(options.archivePath),
             (QStringList{"docs/", "docs/x.txt=disk", "docs/y.txt=disk", "x.txt=archived at the root"}));
}

void TestModify::sameJobAgain_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("changedFileIsNewer");
    QTest::addColumn<QString>("expected"); // s/one.txt after the second run

    const int replace = UM_AddAndReplace;
    QTest::newRow("7z") << "a.7z" << 0 << replace << true << "new";
    QTest::newRow("zip") << "a.zip" << 6 << replace << true << "new";
    QTest::newRow("tar") << "a.tar" << 3 << replace << true << "new";
    QTest::newRow("wim") << "a.wim" << 4 << replace << true << "new";
    QTest::newRow("qz") << "a.qz" << 7 << replace << true << "new";
    QTest::newRow("7z, update and add, older file") << "a.7z" << 0 << int(UM_UpdateAndAdd) << false << "old";
    QTest::newRow("qz, update and add, older file") << "a.qz" << 7 << int(UM_UpdateAndAdd) << false << "old";
}

// A compress job run again over the same folder (as a job file runs it: no folder of the
// archive named) gives each path once; the changed file replaces its entry as the update mode
// says, and the program and the reference tool extract the same bytes.
void TestModify::sameJobAgain()
{
    QFETCH(QString, archive);
    QFETCH(int, format);
    QFETCH(int, mode);
    QFETCH(bool, changedFileIsNewer);
    QFETCH(QString, expected);
    const QString folder = caseFolder(QTest::currentDataTag());
    const QString in = folder + "/in";
    QVERIFY(writeFile(in + "/s/one.txt", "old"));
    QVERIFY(writeFile(in + "/s/two.txt", "two"));
    setModified(in + "/s/one.txt", Epoch2020 + (changedFileIsNewer ? 0 : 100));

    CompressOptions options;
    options.archivePath = folder + '/' + archive;
    options.format = format;
    options.updateMethod = ZipUpdateMethod(mode);
    options.baseDirectory = in;
    options.files = QStringList{in + "/s"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QVERIFY(writeFile(in + "/s/one.txt", "new"));
    setModified(in + "/s/one.txt", Epoch2020 + (changedFileIsNewer ? 100 : 0));
    QVERIFY(window.run(options));
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join('\n')));

    QCOMPARE(storedPaths(options.archivePath), (QStringList{"s", "s/one.txt", "s/two.txt"}));
    const QStringList files{"s/one.txt=" + expected, "s/two.txt=two"};
    QStringList conflicts, messages;
    QCOMPARE(extractedByProgram(extracttest::optionsFor(options.archivePath, folder + "/out"), &conflicts, &messages),
             files);
    QCOMPARE(conflicts, QStringList());
    QCOMPARE(messages, QStringList());
    if (format != 7) {
        QVERIFY(toolSucceeds("7z", {"t", options.archivePath}));
        QCOMPARE(extracted(options.archivePath), (QStringList{"s/"} + files));
    }
}


void TestModify::deleteByIndex_data()
{
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("archive");
    QTest::newRow("tar of the current folder") << "tar -cf ../t.tar ." << "t.tar";
    QTest::newRow("zip") << "7z a -bd -tzip ../t.zip . >/dev/null" << "t.zip";
}

// Entries are named by archive index, each once however often it is named; an index that no
// entry has is ignored.
void TestModify::deleteByIndex()
{
    QFETCH(QString, make);
    QFETCH(QString, archive);
    const QString folder = caseFolder(QTest::currentDataTag());
    QVERIFY(writeFile(folder + "/in/a.txt", "a"));
    QVERIFY(writeFile(folder + "/in/c.txt", "c"));
    QVERIFY(writeFile(folder + "/in/dir/b.txt", "b"));
    QVERIFY(writeFile(folder + "/in/dir/d.txt", "d"));
    QVERIFY(runIn(folder + "/in", make));
    const QString path = folder + '/' + archive;
    const QList<qint32> doomed = indexesOf(path, {"a.txt", "dir/b.txt"});
    QCOMPARE(doomed.size(), 2);

    CompressOptions options;
    options.archivePath = path;
    options.itemsToDelete = {doomed[1], doomed[0], 4000, doomed[0]};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QCOMPARE(extracted(path), (QStringList{"c.txt=c", "dir/", "dir/d.txt=d"}));
}

void TestModify::folderRename_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("make"); // run in the folder "in"
    const QString byTool = "7z a -bd ../%1 docs docs2 docsx.txt >/dev/null";
    QTest::newRow("7z") << "r.7z" << byTool.arg("r.7z");
    QTest::newRow("zip") << "r.zip" << byTool.arg("r.zip");
    QTest::newRow("tar of the current folder") << "r.tar" << "tar -cf ../r.tar .";
}

// A folder's new name carries everything below it along, and nothing else: not a sibling whose
// name merely begins with the folder's name.
void TestModify::folderRename()
{
    QFETCH(QString, archive);
    QFETCH(QString, make);
    const QString folder = caseFolder(QTest::currentDataTag());
    QVERIFY(writeFile(folder + "/in/docs/x.txt", "x"));
    QVERIFY(writeFile(folder + "/in/docs/sub/y.txt", "y"));
    QVERIFY(writeFile(folder + "/in/docs2/z.txt", "z"));
    QVERIFY(writeFile(folder + "/in/docsx.txt", "w"));
    QVERIFY(runIn(folder + "/in", make));
    const QString path = folder + '/' + archive;
    const QList<qint32> renamed = indexesOf(path, {"docs"});
    QCOMPARE(renamed.size(), 1);

    CompressOptions options;
    options.archivePath = path;
    options.itemToRename = renamed[0];
    options.newName = "papers";
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QVERIFY(toolSucceeds("7z", {"t", path}));
    QCOMPARE(extracted(path), (QStringList{"docs2/", "docs2/z.txt=z", "docsx.txt=w", "papers/", "papers/sub/",
                                           "papers/sub/y.txt=y", "papers/x.txt=x"}));
}

// A cancel while the writer works leaves the archive byte for byte as it was, and no temporary
// file.
void TestModify::cancelLeavesArchiveAsItWas()
{
    const QString folder = caseFolder("cancel");
    QVERIFY(writeFile(folder + "/in/small.txt", "small"));
    QVERIFY(writeFile(folder + "/in/big.bin", noise(8 << 20, 9)));
    QVERIFY(runIn(folder + "/in", "7z a -bd ../c.7z small.txt >/dev/null"));
    const QByteArray before = fileHash(folder + "/c.7z");

    CompressOptions options;
    options.archivePath = folder + "/c.7z";
    options.baseDirectory = folder + "/in";
    options.files = QStringList{folder + "/in/big.bin"};
    ScriptedWindow window;
    int reports = 0;
    window.onProgress = [&reports](ArchiveProgress &progress) {
        if (++reports == 2)
            progress.cancelRequest = true;
    };
    QVERIFY(!window.run(options));
    QVERIFY(reports >= 2);
    QCOMPARE(window.messages, QStringList());
    QCOMPARE(fileHash(folder + "/c.7z"), before);
    QCOMPARE(folderNames(folder), (QStringList{"c.7z", "in"}));
}

void TestModify::encrypted_data()
{
    QTest::addColumn<QString>("make");  // run in the folder "in"
    QTest::addColumn<bool>("deleting"); // else adding new.txt
    QTest::addColumn<QString>("cached"); // the password a listing of the archive was given
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<bool>("done");

    const QString solid = "7z a -bd -ms=on -pright ../e.7z a.txt b.txt >/dev/null";
    const QString hidden = "7z a -bd -ms=on -mhe=on -pright ../e.7z a.txt b.txt >/dev/null";
    QTest::newRow("delete from a solid block") << solid << true << "" << QStringList{"right"} << 1 << true;
    QTest::newRow("delete with hidden names") << hidden << true << "" << QStringList{"right"} << 1 << true;
    QTest::newRow("delete, password of the listing") << solid << true << "right" << QStringList() << 0 << true;
    QTest::newRow("delete, wrong password remembered") << solid << true << "wrong" << QStringList{"right"} << 1 << true;
    QTest::newRow("add, wrong then right") << solid << false << "" << QStringList{"wrong", "right"} << 2 << true;
    QTest::newRow("add, refused") << solid << false << "" << QStringList() << 1 << false;
    QStringList wrong;
    for (int i = 0; i <= FileArchive::MaxPasswordRestarts; ++i)
        wrong << "wrong";
    QTest::newRow("add, always wrong") << solid << false << "" << wrong << wrong.size() << false;
}

// Deleting decodes what must be repacked with the password asked through the window; adding
// asks for the archive's password and proves it, so that nothing new is written in the clear
// or under another password.
void TestModify::encrypted()
{
    QFETCH(QString, make);
    QFETCH(bool, deleting);
    QFETCH(QString, cached);
    QFETCH(QStringList, answers);
    QFETCH(int, prompts);
    QFETCH(bool, done);
    const QString folder = caseFolder(QTest::currentDataTag());
    QVERIFY(writeFile(folder + "/in/a.txt", QByteArray("alpha ").repeated(100)));
    QVERIFY(writeFile(folder + "/in/b.txt", QByteArray("bravo ").repeated(100)));
    QVERIFY(writeFile(folder + "/new.txt", "new"));
    QVERIFY(runIn(folder + "/in", make));
    const QString path = folder + "/e.7z";
    const QByteArray before = fileHash(path);

    CompressOptions options;
    options.archivePath = path;
    if (deleting) {
        setPasswordInTheCache(path, "right");
        options.itemsToDelete = indexesOf(path, {"a.txt"});
        QCOMPARE(options.itemsToDelete.size(), 1);
    } else {
        options.baseDirectory = folder;
        options.files = QStringList{folder + "/new.txt"};
    }
    setPasswordInTheCache(path, cached);
    ScriptedWindow window;
    window.passwords = answers;
    QCOMPARE(window.run(options), done);
    QCOMPARE(window.passwordPrompts, prompts);
    const bool givenUp = !done && !answers.isEmpty();
    QCOMPARE(window.messages, givenUp ? QStringList{"Wrong password: the archive " + path + " was not changed"}
                                      : QStringList());
    if (!done) {
        QCOMPARE(fileHash(path), before);
    } else {
        QVERIFY(toolSucceeds("7z", {"t", "-pright", path}));
        const auto entries = toolEntries(path, "right");
        QCOMPARE(entries.keys(), deleting ? QStringList{"b.txt"} : (QStringList{"a.txt", "b.txt", "new.txt"}));
        for (const auto &entry : entries)
            QCOMPARE(entry.value("Encrypted"), QString("+"));
    }
    QCOMPARE(folderNames(folder), (QStringList{"e.7z", "in", "new.txt"}));
}

// The main window names 7z for every archive it changes; a zip keeps its own format and Deflate,
// which every unzip tool reads.
void TestModify::zipFromTheMainWindowStaysDeflate()
{
    const QString folder = caseFolder("mainwindow-zip");
    QVERIFY(writeFile(folder + "/in/a.txt", "a"));
    QVERIFY(writeFile(folder + "/in/text.txt", QByteArray("compressible text ").repeated(2000)));
    QVERIFY(runIn(folder + "/in", "zip -q ../m.zip a.txt"));
    CompressOptions options;
    options.archivePath = folder + "/m.zip";
    options.baseDirectory = folder + "/in";
    options.files = QStringList{folder + "/in/text.txt"};
    options.addToExistingArchive = true;
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QCOMPARE(toolEntries(options.archivePath).value("text.txt").value("Method"), QString("Deflate"));
    QVERIFY(toolSucceeds("unzip", {"-tq", options.archivePath}));
}

// Leftovers of earlier runs under the temporary and backup names stay as they are, the new
// archive keeps the old one's permissions, and nothing else is left.
void TestModify::swapLeavesOtherFilesAlone()
{
    const QString folder = caseFolder("swap");
    QVERIFY(writeFile(folder + "/in/a.txt", "a"));
    QVERIFY(writeFile(folder + "/in/b.txt", "b"));
    QVERIFY(runIn(folder + "/in", "7z a -bd ../s.7z a.txt >/dev/null"));
    QCOMPARE(::chmod(QFile::encodeName(folder + "/s.7z"), 0640), 0);
    QVERIFY(writeFile(folder + "/s_tmp1.7z", "left over"));
    QVERIFY(writeFile(folder + "/s_backup1.7z", "kept back"));

    CompressOptions options;
    options.archivePath = folder + "/s.7z";
    options.baseDirectory = folder + "/in";
    options.files = QStringList{folder + "/in/b.txt"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QCOMPARE(window.lastArchiveFileName, options.archivePath);
    QCOMPARE(extracted(options.archivePath), (QStringList{"a.txt=a", "b.txt=b"}));
    QCOMPARE(folderNames(folder), (QStringList{"in", "s.7z", "s_backup1.7z", "s_tmp1.7z"}));
    QCOMPARE(readFile(folder + "/s_tmp1.7z"), QByteArray("left over"));
    QCOMPARE(readFile(folder + "/s_backup1.7z"), QByteArray("kept back"));
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(options.archivePath).constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0640));
}

QTEST_MAIN(TestModify)
#include "tst_modify.moc"
