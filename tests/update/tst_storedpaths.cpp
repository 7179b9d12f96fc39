// Paths that existing archives hold in more than one form, through the archive worker and the
// real plug-in: a path another program stored twice, a path that changed from file to folder or
// back, a link made or retargeted since its entry was stored, and a path stored in two spellings.

#include "core/settings.h"

#include "modifyfixture.h"

using namespace modifytest;

namespace {

// A job that stores the folder in/src of the case's folder in a new archive there.
CompressOptions storingSources(const QString &folder, const QString &archive, int format)
{
    CompressOptions options;
    options.archivePath = folder + '/' + archive;
    options.format = format;
    options.baseDirectory = folder + "/in";
    options.files = QStringList{folder + "/in/src"};
    return options;
}

// The peer tests the archive and extracts the tree from it ("path=content", "path/",
// "path->target"); so does tar from a tar archive.
void peersExtract(const QString &archive, int format, const QString &folder, const QStringList &tree)
{
    QVERIFY(toolSucceeds("7z", {"t", archive}));
    bool succeeded = false;
    QCOMPARE(extracted(archive, QString(), &succeeded), tree);
    QVERIFY(succeeded);
    if (format == 3) {
        QVERIFY(QDir().mkpath(folder + "/by-tar"));
        QVERIFY(toolSucceeds("tar", {"xf", archive, "-C", folder + "/by-tar"}));
        QCOMPARE(treeOf(folder + "/by-tar"), tree);
    }
}

} // namespace

class TestStoredPaths : public QObject, private CaseFolders
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(caseFoldersMade()); }
    void init();
    void pathStoredTwice_data();
    void pathStoredTwice();
    void pathChangedType_data();
    void pathChangedType();
    void linkJudgedByItself_data();
    void linkJudgedByItself();
    void pathInTwoSpellings_data();
    void pathInTwoSpellings();
};

void TestStoredPaths::init()
{
    beginCase();
}

void TestStoredPaths::pathStoredTwice_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("make");      // run in the folder "in"
    QTest::addColumn<bool>("chosen");       // the path chosen by the index of its first copy
    QTest::addColumn<QByteArray>("onDisk"); // the target's s/one.txt before, if any
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("expected");

    const QString appended = "mkdir s && printf first >s/one.txt && tar cf ../t.tar s"
                             " && printf second >s/one.txt && tar rf ../t.tar s";
    const QString ownFormat = "printf '%s' '{\"entries\": [{\"name\": \"s/one.txt\", \"data\": \"first\"},"
                              " {\"name\": \"s/one.txt\", \"data\": \"second\"}]}' >l.json && python3 "
                              + testhelpers::testsSourceDir() + "/qz/qzref.py write l.json ../t.qz";
    const QStringList none;
    QTest::newRow("tar, whole archive") << "t.tar" << appended << false << QByteArray() << none << none << "second";
    QTest::newRow("tar, the path chosen") << "t.tar" << appended << true << QByteArray() << none << none << "second";
    QTest::newRow("tar, an existing file kept") << "t.tar" << appended << false << QByteArray("mine")
                                                << QStringList{"skip"} << QStringList{"one.txt"} << "mine";
    QTest::newRow("qz, whole archive") << "t.qz" << ownFormat << false << QByteArray() << none << none << "second";
    QTest::newRow("qz, the path chosen") << "t.qz" << ownFormat << true << QByteArray() << none << none << "second";
}

// An archive appended to with a changed file holds its path twice: the later copy is the file,
// as `tar x` and `7z x` have it, and the two copies raise no question between them.
void TestStoredPaths::pathStoredTwice()
{
    QFETCH(QString, archive);
    QFETCH(QString, make);
    QFETCH(bool, chosen);
    QFETCH(QByteArray, onDisk);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, asked);
    QFETCH(QString, expected);
    const QString folder = caseFolder(QTest::currentDataTag());
    QVERIFY(QDir().mkpath(folder + "/in"));
    QVERIFY(runIn(folder + "/in", make));
    const QString path = folder + '/' + archive;
    if (archive.endsWith(".tar")) {
        QCOMPARE(storedPaths(path), (QStringList{"s", "s", "s/one.txt", "s/one.txt"}));
        QCOMPARE(extracted(path), (QStringList{"s/", "s/one.txt=second"}));
    }

    ExtractOptions options = extracttest::optionsFor(path, folder + "/out");
    if (chosen) {
        const QList<qint32> copies = indexesOf(path, {"s/one.txt"});
        QCOMPARE(copies.size(), 2);
        options.itemIndexes = {copies.first()};
        options.itemPaths = QStringList{"s/one.txt"};
    }
    if (!onDisk.isNull())
        QVERIFY(writeFile(folder + "/out/s/one.txt", onDisk));
    QStringList conflicts, messages;
    QCOMPARE(extractedByProgram(options, &conflicts, &messages, answers), QStringList{"s/one.txt=" + expected});
    QCOMPARE(conflicts, asked);
    QCOMPARE(messages, QStringList());
}

void TestStoredPaths::pathChangedType_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("before"); // the source folder at the first run
    QTest::addColumn<QStringList>("after");  // at the second
    QTest::addColumn<QStringList>("stored");
    // The stored paths that keep what the first run stored there (all others hold the second's).
    QTest::addColumn<QStringList>("kept");
    // The second run's sources: "" the same job again, "drop" ren added to the archive's folder
    // src as a drop adds it, "r" the file src/ren/r alone.
    QTest::addColumn<QString>("sources");

    const QStringList folderOnce{"src/keep.txt=k", "src/ren/r=old"};
    const QStringList fileNow{"src/keep.txt=k", "src/ren=new"};
    const QStringList fileOnce{"src/keep.txt=k", "src/ren=old"};
    const QStringList folderNow{"src/keep.txt=k", "src/ren/r=new"};
    const QStringList asFile{"src", "src/keep.txt", "src/ren"};
    const QStringList asFolder = asFile + QStringList{"src/ren/r"};
    const QStringList none;
    const QList<QPair<QString, int>> formats{{"a.7z", 0}, {"a.zip", 6}, {"a.tar", 3}, {"a.wim", 4}, {"a.qz", 7}};
    const QStringList modes{"add and replace", "update and add", "refresh", "synchronize"};
    for (const auto &format : formats) {
        for (int mode = UM_AddAndReplace; mode <= UM_Synchronize; ++mode) {
            // Every format in one mode that adds new files and one that does not; the other two
            // modes through each engine once (7z and qz).
            const bool eachEngine = format.second == 0 || format.second == 7;
            if (!eachEngine && (mode == UM_AddAndReplace || mode == UM_Synchronize))
                continue;
            const QString row = format.first + ", " + modes.at(mode) + ", ";
            // Refresh and synchronize store no new item: a source of the other kind is one, and
            // the path keeps what it held, with all below it.
            const bool addsNothing = mode >= UM_Refresh;
            QTest::newRow(qPrintable(row + "folder to file"))
                << format.first << format.second << mode << folderOnce << fileNow << (addsNothing ? asFolder : asFile)
                << (addsNothing ? QStringList{"src/ren", "src/ren/r"} : none) << "";
            QTest::newRow(qPrintable(row + "file to folder"))
                << format.first << format.second << mode << fileOnce << folderNow << (addsNothing ? asFile : asFolder)
                << (addsNothing ? QStringList{"src/ren"} : none) << "";
        }
    }
    const int replace = UM_AddAndReplace;
    const QStringList belowFile{"src", "src/keep.txt", "src/ren/r"};
    QTest::newRow("7z, dropped, folder to file")
        << "a.7z" << 0 << replace << folderOnce << fileNow << asFile << none << "drop";
    QTest::newRow("qz, dropped, folder to file")
        << "a.qz" << 7 << replace << folderOnce << fileNow << asFile << none << "drop";
    QTest::newRow("7z, refresh, dropped, folder to file")
        << "a.7z" << 0 << int(UM_Refresh) << folderOnce << fileNow << asFolder << QStringList{"src/ren", "src/ren/r"}
        << "drop";
    QTest::newRow("tar, a file below a stored file")
        << "a.tar" << 3 << replace << fileOnce << folderNow << belowFile << none << "r";
    QTest::newRow("qz, a file below a stored file")
        << "a.qz" << 7 << replace << fileOnce << folderNow << belowFile << none << "r";
}

// A path that a file held at one run of a job and a folder at the next (or the other way round)
// is stored as it is now in the modes that add new items, whatever the times say: nothing of its
// old kind is left at or below it. Refresh and synchronize, which add nothing, keep the path as
// it was stored, with all below it. Every reader extracts the archive without a complaint.
void TestStoredPaths::pathChangedType()
{
    QFETCH(QString, archive);
    QFETCH(int, format);
    QFETCH(int, mode);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, kept);
    QFETCH(QString, sources);
    const QString folder = caseFolder(QTest::currentDataTag());
    const QString in = folder + "/in";
    QVERIFY(makeTree(in, before, Epoch2020));

    CompressOptions options = storingSources(folder, archive, format);
    ScriptedWindow window;
    QVERIFY(window.run(options));
    options.updateMethod = ZipUpdateMethod(mode);
    if (sources == "drop") {
        options.baseDirectory = in + "/src";
        options.files = QStringList{in + "/src/ren"};
        options.inArchiveDirectory = "src";
        options.addToExistingArchive = true;
    } else if (sources == "r") {
        options.files = QStringList{in + "/src/ren/r"};
    }
    // Not newer than the entries: the change of kind alone has to count.
    QVERIFY(makeTree(in, after, Epoch2020));
    QVERIFY(window.run(options));
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join('\n')));
    QCOMPARE(storedPaths(options.archivePath), stored);

    // The files stored with their content of the run that stored them; every other stored path,
    // and every folder above one, a folder.
    QStringList files;
    QSet<QString> folders;
    for (const QString &path : stored) {
        const QStringList &run = kept.contains(path) ? before : after;
        const auto file = std::find_if(run.cbegin(), run.cend(),
                                       [&](const QString &entry) { return entry.startsWith(path + '='); });
        if (file != run.cend())
            files << *file;
        else
            folders << path + '/';
        for (int slash = path.indexOf('/'); slash > 0; slash = path.indexOf('/', slash + 1))
            folders << path.left(slash + 1);
    }
    files.sort();
    QStringList tree = files + folders.values();
    tree.sort();
    QStringList conflicts, messages;
    QCOMPARE(extractedByProgram(extracttest::optionsFor(options.archivePath, folder + "/out"), &conflicts, &messages),
             files);
    QCOMPARE(conflicts, QStringList());
    QCOMPARE(messages, QStringList());
    if (format != 7)
        peersExtract(options.archivePath, format, folder, tree);
}

void TestStoredPaths::linkJudgedByItself_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("before"); // the source folder at the first run
    QTest::addColumn<QStringList>("after");  // at the second, its links made since

    const QStringList fileOnce{"src/t.txt=t", "src/ln=old"};
    const QStringList linkNow{"src/t.txt=t", "src/ln->t.txt"};
    const QStringList linkOnce{"src/a.txt=a", "src/b.txt=b", "src/ln->a.txt"};
    const QStringList retargeted{"src/a.txt=a", "src/b.txt=b", "src/ln->b.txt"};
    const QList<QPair<QString, int>> formats{{"a.7z", 0}, {"a.zip", 6}, {"a.tar", 3}};
    const QStringList modes{"add and replace", "update and add", "refresh", "synchronize"};
    for (const auto &format : formats) {
        for (int mode = UM_AddAndReplace; mode <= UM_Synchronize; ++mode) {
            // Add and replace replaces whatever the times say: once, as the measure of the others.
            if (mode == UM_AddAndReplace && format.second != 0)
                continue;
            const QString row = format.first + ", " + modes.at(mode) + ", ";
            QTest::newRow(qPrintable(row + "file to link")) << format.first << format.second << mode << fileOnce
                                                            << linkNow;
            QTest::newRow(qPrintable(row + "link retargeted")) << format.first << format.second << mode << linkOnce
                                                               << retargeted;
        }
    }
}

// A link found in a source folder is stored as the link it is, and an update judges it the same
// way: by the link's own time, not by that of what it points to. A link made since its entry was
// stored (over a file, or retargeted) replaces the entry in every mode, though what it points to
// is not newer than the entries.
void TestStoredPaths::linkJudgedByItself()
{
    QFETCH(QString, archive);
    QFETCH(int, format);
    QFETCH(int, mode);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    const QString folder = caseFolder(QTest::currentDataTag());
    const QString in = folder + "/in";
    QVERIFY(makeTree(in, before, Epoch2020));

    CompressOptions options = storingSources(folder, archive, format);
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QVERIFY(makeTree(in, after, Epoch2020));
    for (const QString &entry : after)
        if (entry.contains("->"))
            QVERIFY(setOwnModified(in + '/' + entry.left(entry.indexOf("->")), Epoch2020 + 100));
    options.updateMethod = ZipUpdateMethod(mode);
    QVERIFY(window.run(options));
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join('\n')));

    QStringList tree = after + QStringList{"src/"};
    tree.sort();
    QStringList stored;
    for (const QString &entry : tree)
        stored << entry.left(entry.indexOf(QRegularExpression("->|=|/$")));
    stored.sort();
    QCOMPARE(storedPaths(options.archivePath), stored);
    QStringList conflicts, messages;
    extractedByProgram(extracttest::optionsFor(options.archivePath, folder + "/out"), &conflicts, &messages);
    QCOMPARE(treeOf(folder + "/out"), tree);
    QCOMPARE(conflicts, QStringList());
    QCOMPARE(messages, QStringList());
    peersExtract(options.archivePath, format, folder, tree);
}

void TestStoredPaths::pathInTwoSpellings_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("make"); // run in the folder "in", which holds x/a.txt
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("expected");

    const QString tar = "printf EARLY >x/a.txt && tar cf ../t.tar x/a.txt && printf LATER >x/a.txt"
                        " && tar rPf ../t.tar --transform 's,^x,/x,' x/a.txt";
    const QString zip = "python3 -c \"import zipfile; z = zipfile.ZipFile('../t.zip', 'w');"
                        " z.writestr('x/a.txt', 'EARLY'); z.writestr('/x/a.txt', 'LATER'); z.close()\"";
    const QString qzOf = "printf '%s' '{\"entries\": [{\"name\": \"x/a.txt\", \"data\": \"EARLY\"},"
                         " {\"name\": \"%1\", \"data\": \"LATER\"}]}' >../l.json && python3 "
                         + testhelpers::testsSourceDir() + "/qz/qzref.py write ../l.json ../t.qz";
    const QString qz = QString(qzOf).replace("%1", "./x/a.txt");
    const int replace = UM_AddAndReplace;
    const int update = UM_UpdateAndAdd;
    const QStringList once{"x", "x/a.txt"};
    QTest::newRow("tar") << "t.tar" << tar << replace << once << "NEW";
    QTest::newRow("zip") << "t.zip" << zip << replace << once << "NEW";
    QTest::newRow("qz") << "t.qz" << qz << replace << once << "NEW";
    QTest::newRow("tar, update and add, older file") << "t.tar" << tar << update << QStringList{"/x/a.txt", "x"}
                                                     << "LATER";
    // Names as python's tarfile and zipfile write them, a "/" repeated or a "." between.
    const auto written = [](const QString &archive, const QString &later) {
        return QStringLiteral("python3 -c \"import io, tarfile, zipfile\n"
                              "entries = [('x/a.txt', b'EARLY'), ('%2', b'LATER')]\n"
                              "if '%1'.endswith('.zip'):\n"
                              "    with zipfile.ZipFile('../%1', 'w') as z:\n"
                              "        for n, d in entries: z.writestr(n, d)\n"
                              "else:\n"
                              "    with tarfile.open('../%1', 'w') as t:\n"
                              "        for n, d in entries:\n"
                              "            i = tarfile.TarInfo(n); i.size = len(d); t.addfile(i, io.BytesIO(d))\n\"")
                .arg(archive, later);
    };
    QTest::newRow("tar, repeated slash") << "t.tar" << written("t.tar", "x//a.txt") << replace << once << "NEW";
    QTest::newRow("zip, repeated slash") << "t.zip" << written("t.zip", "x//a.txt") << replace << once << "NEW";
    QTest::newRow("tar, dot folder") << "t.tar" << written("t.tar", "x/./a.txt") << replace << once << "NEW";
    QTest::newRow("zip, dot folder") << "t.zip" << written("t.zip", "x/./a.txt") << replace << once << "NEW";
    QTest::newRow("qz, repeated slash") << "t.qz" << QString(qzOf).replace("%1", "x//a.txt") << replace << once
                                        << "NEW";
    QTest::newRow("zip, repeated slash, update and add, older file")
            << "t.zip" << written("t.zip", "x//a.txt") << update << QStringList{"x", "x//a.txt"} << "LATER";
}

// A path the archive holds in two spellings ("x/a.txt" and "/x/a.txt", "x//a.txt" or
// "x/./a.txt") is one path: a job that adds the folder x stores it once, as the update mode
// says of its later copy, and every reader extracts that.
void TestStoredPaths::pathInTwoSpellings()
{
    QFETCH(QString, archive);
    QFETCH(QString, make);
    QFETCH(int, mode);
    QFETCH(QStringList, stored);
    QFETCH(QString, expected);
    const QString folder = caseFolder(QTest::currentDataTag());
    const QString in = folder + "/in";
    QVERIFY(QDir().mkpath(in + "/x"));
    QVERIFY(runIn(in, make));
    QVERIFY(makeTree(in, {"x/a.txt=NEW"}, Epoch2020));

    CompressOptions options;
    options.archivePath = folder + '/' + archive;
    options.format = archive.endsWith(".qz") ? 7 : archive.endsWith(".zip") ? 6 : 3;
    options.updateMethod = ZipUpdateMethod(mode);
    options.baseDirectory = in;
    options.files = QStringList{in + "/x"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join('\n')));
    QCOMPARE(storedPaths(options.archivePath), stored);
    QStringList conflicts, messages;
    QCOMPARE(extractedByProgram(extracttest::optionsFor(options.archivePath, folder + "/out"), &conflicts, &messages),
             QStringList{"x/a.txt=" + expected});
    QCOMPARE(conflicts, QStringList());
    QCOMPARE(messages, QStringList());
    if (archive.endsWith(".qz"))
        return;
    QVERIFY(toolSucceeds("7z", {"t", options.archivePath}));
    QVERIFY(extracted(options.archivePath).contains("x/a.txt=" + expected));
    if (archive.endsWith(".tar")) {
        QVERIFY(QDir().mkpath(folder + "/by-tar"));
        QVERIFY(toolSucceeds("tar", {"xf", options.archivePath, "-C", folder + "/by-tar"}));
        QCOMPARE(readFile(folder + "/by-tar/x/a.txt"), expected.toUtf8());
    }
}

QTEST_MAIN(TestStoredPaths)
#include "tst_storedpaths.moc"
