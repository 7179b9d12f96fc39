// Extraction through the codec plug-in, by the archive worker on a job thread, against the
// reference tool: every format, selections, hostile archives, compressed tars, failures and
// path modes.

#include "archive/filearchive.h"
#include "core/settings.h"
#include "fileops/UserActions.h"

#include "diskstate.h"
#include "extractedtree.h"
#include "scriptedextract.h"
#include "storedanswers.h"
#include "testhelpers.h"
#include "extractionfolders.h"

#include <QTemporaryDir>
#include <QtTest>

#include <set>

#include <sys/stat.h>
#include <unistd.h>

using namespace extracttest;

class TestExtraction : public QObject, private ExtractionFolders
{
    Q_OBJECT

private:
    qint64 m_started = 0;

    QStringList tree(const QString &folder) const { return testhelpers::extractedTree(folder, m_started); }
    // The reference tool's tree of the archive (or of the items given).
    QStringList referenceTree(const QString &archive, const QStringList &items = {})
    {
        const QString folder = freshFolder(QStringLiteral("ref"));
        if (!testhelpers::referenceExtract(archive, folder, items))
            return {QStringLiteral("7z x failed")};
        return tree(folder);
    }
    // Indexes of the named items, in the order named.
    QList<int32_t> indexesOf(const QString &archive, const QStringList &paths)
    {
        FileArchive lister;
        QList<int32_t> indexes;
        if (!lister.openArchive(archive))
            return indexes;
        for (const QString &path : paths)
            for (const ArchiveItemInfo &item : lister.m_archiveItems)
                if (item.path == path)
                    indexes << int32_t(item.index);
        return indexes;
    }
    // "path mode" for every entry below the folder, the permission and special bits in octal.
    static QStringList modesBelow(const QString &folder)
    {
        QStringList lines;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat status;
            if (testhelpers::lstatPath(path, status))
                lines << QStringLiteral("%1 %2").arg(path.mid(folder.size() + 1)).arg(status.st_mode & 07777, 0, 8);
        }
        lines.sort();
        return lines;
    }
    static void verifyNoLeftovers(const QString &folder)
    {
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = QFileInfo(it.next()).fileName();
            QVERIFY2(!name.startsWith(QLatin1String(".ambrelix-")), qPrintable(it.filePath()));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_fixtures.isValid() && m_work.isValid());
        m_fx = m_fixtures.path();
        // Taken before the fixtures are made: a single-stream archive keeps no time of its own, and
        // its file is as new as the extraction on both sides however long making the fixtures took.
        m_started = QDateTime::currentSecsSinceEpoch() - 2;
        const QString script = testhelpers::testsSourceDir() + QStringLiteral("/extraction/make_fixtures.py");
        const auto made = testhelpers::runTool(QStringLiteral("python3"), {script, m_fx});
        QVERIFY2(made.finished && made.exitCode == 0, made.err.constData());
        CSettings::setSilent(false);
    }

    void init() { UserActions::reset(); }

    // Our tree equals the reference tool's: contents, empty folders and empty files, times.
    void matchesReference_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("reference"); // the archive 7z x is given; empty: the same
        QTest::addColumn<QStringList>("selection");

        const QStringList picked{"docs/deep/c.bin", "empty", "a.txt", "docs/.hidden"};
        for (const char *name : {"t.7z", "t.zip", "t.tar", "t.wim", "split.7z.001", "stored.rar"})
            QTest::newRow(name) << name << "" << QStringList();
        for (const char *name : {"t.7z", "t.zip", "t.tar", "t.wim"})
            QTest::newRow(qPrintable(QStringLiteral("%1, selection").arg(name))) << name << "" << picked;
        QTest::newRow("stored.rar, selection") << "stored.rar" << "" << QStringList{"dir/stored.txt"};
        for (const char *name : {"one.txt.gz", "a.txt.bz2", "a.txt.xz"})
            QTest::newRow(name) << name << "" << QStringList();
        for (const char *name : {"t.tar.gz", "t.tar.xz", "t.tar.bz2"})
            QTest::newRow(name) << name << "t.tar" << QStringList();
    }

    void matchesReference()
    {
        QFETCH(QString, archive);
        QFETCH(QString, reference);
        QFETCH(QStringList, selection);

        ExtractOptions options = optionsFor(fixture(archive), freshFolder());
        if (!selection.isEmpty()) {
            // Highest index first: the worker sorts the list itself.
            options.itemIndexes = indexesOf(fixture(archive), selection);
            QCOMPARE(options.itemIndexes.size(), selection.size());
            std::sort(options.itemIndexes.begin(), options.itemIndexes.end(), std::greater<int32_t>());
        }
        ScriptedJob job;
        job.run(options);
        QCOMPARE(job.messages, QStringList());
        QVERIFY(!job.failed);
        const QStringList expected = referenceTree(fixture(reference.isEmpty() ? archive : reference), selection);
        QCOMPARE(tree(options.targetDirectory), expected);
    }

    // Nothing outside the target folder is created, changed or removed: not through "..", an
    // absolute path, a link the archive plants, a gzip header's name or a link the user has in
    // the target. What could not be written safely is reported and fails the job.
    void hostile_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<bool>("plantLink");
        QTest::addColumn<QString>("inside"); // the target's tree afterwards, $OUT for the fixtures
        QTest::addColumn<bool>("failed");

        QTest::newRow("tar") << "hostile.tar" << false
                             << "a/ a/x=through the link abs.txt=absolute ok.txt=ok rel/ rel/y=through the relative link"
                             << true;
        QTest::newRow("zip") << "hostile.zip" << false << "ok/ ok/z.txt=ok zabs.txt=absolute" << true;
        QTest::newRow("gzip header name") << "named.tar.gz" << false << "" << false;
        QTest::newRow("link in the target") << "planted.zip" << true
                                            << "fine.txt=fine pre->$OUT/hostile/outside" << true;
        QTest::newRow("tar hard links") << "hostile-links.tar" << false << "ok.txt=ok" << true;
    }

    void hostile()
    {
        QFETCH(QString, archive);
        QFETCH(bool, plantLink);
        QFETCH(QString, inside);
        QFETCH(bool, failed);

        const QString outside = fixture(QStringLiteral("hostile/outside"));
        const QString target = fixture(QStringLiteral("hostile/target"));
        QDir(target).removeRecursively();
        QVERIFY(QDir().mkpath(outside) && QDir().mkpath(target));
        QVERIFY(testhelpers::writeTextFile(outside + "/secret", "secret"));
        if (plantLink)
            QVERIFY(QFile::link(outside, target + "/pre"));
        const QStringList before = testhelpers::fullSnapshot(m_fx, target);

        ScriptedJob job;
        job.run(optionsFor(fixture(archive), target));
        QCOMPARE(testhelpers::fullSnapshot(m_fx, target), before);
        QCOMPARE(job.failed, failed);
        QCOMPARE(job.messages.isEmpty(), !failed);
        verifyNoLeftovers(target);
        if (archive == QLatin1String("named.tar.gz"))
            QCOMPARE(tree(target), referenceTree(fixture(QStringLiteral("t.tar"))));
        else
            QCOMPARE(testhelpers::describeTree(target).replace(m_fx, QStringLiteral("$OUT")), inside);
    }

    // An entry whose name cannot be a path below the target is left out, named in the notice,
    // and fails the job, whatever form the name takes; the other entries are written. A
    // backslash is no separator in these archives: such a name is one file inside the target.
    void leftOutNamed_data()
    {
        QTest::addColumn<QString>("kind"); // zip or tar, written with the names raw
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kept"); // written as one file of that name
        for (const char *kind : {"zip", "tar"}) {
            for (const char *name : {"../x", ".", "..", "sub/..", "a/../../x"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(kind, name))) << kind << name << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 ..\\..\\x").arg(kind))) << kind << "..\\..\\x" << true;
        }
    }

    void leftOutNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(bool, kept);
        static const char *const script = R"(
import io, sys, tarfile, zipfile
path, kind, names = sys.argv[1], sys.argv[2], sys.argv[3:]
if kind == 'zip':
    with zipfile.ZipFile(path, 'w') as z:
        for name in names:
            z.writestr(zipfile.ZipInfo(name), 'data of ' + name)
else:
    with tarfile.open(path, 'w') as t:
        for name in names:
            data = ('data of ' + name).encode()
            info = tarfile.TarInfo(name)
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))
)";
        const QString folder = freshFolder(QStringLiteral("leftout"));
        QVERIFY(QDir().mkpath(folder));
        const QString archive = folder + QStringLiteral("/h.") + kind;
        const auto made = testhelpers::runTool(QStringLiteral("python3"),
                                               {"-c", QString::fromLatin1(script), archive, kind, name, "ok.txt"});
        QVERIFY2(made.finished && made.exitCode == 0, made.err.constData());
        const QString target = folder + QStringLiteral("/target");
        QVERIFY(QDir().mkpath(target));
        const QStringList before = testhelpers::fullSnapshot(m_work.path(), target);

        ScriptedJob job;
        job.run(optionsFor(archive, target));
        QCOMPARE(testhelpers::fullSnapshot(m_work.path(), target), before);
        if (kept) {
            QCOMPARE(job.messages, QStringList());
            QVERIFY(!job.failed);
            QVERIFY(QFileInfo(target + QLatin1Char('/') + name).isFile());
            return;
        }
        QCOMPARE(job.messages, QStringList{name + QStringLiteral(" would be written outside the target folder and is skipped")});
        QVERIFY(job.failed);
        QCOMPARE(testhelpers::describeTree(target), QStringLiteral("ok.txt=data of ok.txt"));
    }

    // Further names of a file in a tar are that file again, made from what the job wrote: one
    // file on disk, as tar makes it, whatever the path mode; without its first name in the
    // selection a further name cannot be made and fails. Hard links that lead outside: hostile.
    void hardLinks_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<int>("pathMode");
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QStringList>("names"); // of the one file, sorted
        QTest::addColumn<QStringList>("messages");

        const QStringList all{"a", "b", "sub/c"};
        QTest::newRow("whole tar") << "links.tar" << 0 << QStringList() << all << QStringList();
        QTest::newRow("compressed tar") << "links.tar.gz" << 0 << QStringList() << all << QStringList();
        QTest::newRow("names only") << "links.tar" << 1 << QStringList() << QStringList{"a", "b", "c"}
                                    << QStringList();
        QTest::newRow("link with its file") << "links.tar" << 0 << QStringList{"sub/c", "a"}
                                            << QStringList{"a", "sub/c"} << QStringList();
        QTest::newRow("link without its file") << "links.tar" << 0 << QStringList{"b"} << QStringList()
                                               << QStringList{"Cannot extract b: a, the file it links to, was not extracted"};
    }

    void hardLinks()
    {
        QFETCH(QString, archive);
        QFETCH(int, pathMode);
        QFETCH(QStringList, selection);
        QFETCH(QStringList, names);
        QFETCH(QStringList, messages);

        ExtractOptions options = optionsFor(fixture(archive), freshFolder());
        options.pathMode = pathMode;
        options.itemIndexes = indexesOf(fixture(archive), selection);
        QCOMPARE(options.itemIndexes.size(), selection.size());
        ScriptedJob job;
        job.run(options);
        QCOMPARE(job.messages, messages);
        QCOMPARE(job.failed, !messages.isEmpty());

        const QString reference = freshFolder(QStringLiteral("tar"));
        QVERIFY(QDir().mkpath(reference));
        QCOMPARE(testhelpers::runTool("tar", {"xf", fixture("links.tar"), "-C", reference}).exitCode, 0);
        const QByteArray digest = testhelpers::fileDigest(reference + "/a");
        QStringList found;
        std::set<ino_t> inodes;
        QDirIterator it(options.targetDirectory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat status;
            QVERIFY(testhelpers::lstatPath(path, status) && S_ISREG(status.st_mode));
            inodes.insert(status.st_ino);
            QCOMPARE(testhelpers::fileDigest(path), digest);
            found << path.mid(options.targetDirectory.size() + 1);
        }
        found.sort();
        QCOMPARE(found, names);
        QCOMPARE(inodes.size(), size_t(names.isEmpty() ? 0 : 1));
    }

    // With names only, a file that a later one of the same name replaced is gone: a further
    // name of it is not made from what lies in its place now.
    void hardLinkToReplacedFile_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("messages");

        QTest::newRow("replaced") << "replace all" << "x=second"
                                  << QStringList{"Cannot extract l: d1/x, the file it links to, was not extracted"};
        QTest::newRow("renamed") << "rename all" << "l=first x=first x_1=second" << QStringList();
    }

    void hardLinkToReplacedFile()
    {
        QFETCH(QString, answer);
        QFETCH(QString, after);
        QFETCH(QStringList, messages);

        ExtractOptions options = optionsFor(fixture(QStringLiteral("links-same-name.tar")), freshFolder());
        options.pathMode = 1;
        ScriptedJob job;
        job.run(options, answer);
        QCOMPARE(job.messages, messages);
        QCOMPARE(testhelpers::describeTree(options.targetDirectory), after);
    }

    // Unix modes as tar applies them for a user: the permission bits less the umask, never
    // set-user-ID or sticky, from every format that keeps them; a script stays runnable.
    void unixModes_data()
    {
        QTest::addColumn<QString>("archive");
        for (const char *name : {"modes.tar", "modes.zip", "modes.7z"})
            QTest::newRow(name) << name;
    }

    void unixModes()
    {
        QFETCH(QString, archive);
        const mode_t savedMask = ::umask(027);
        ExtractOptions options = optionsFor(fixture(archive), freshFolder());
        ScriptedJob job;
        job.run(options);
        const QString reference = freshFolder(QStringLiteral("tar"));
        QDir().mkpath(reference);
        const auto untarred = testhelpers::runTool("tar", {"--no-same-permissions", "-xf", fixture("modes.tar"), "-C", reference});
        ::umask(savedMask);
        QCOMPARE(untarred.exitCode, 0);
        QCOMPARE(job.messages, QStringList());
        QVERIFY(!job.failed);
        QCOMPARE(modesBelow(options.targetDirectory), modesBelow(reference));
        QCOMPARE(testhelpers::runTool(options.targetDirectory + "/run.sh", {}).out, QByteArray("ran\n"));
    }

    // A read-only folder gets its mode only after its contents: run as a user whom the mode
    // stops (root it does not), the extraction still fills it.
    void readOnlyFolderFilledFirst()
    {
        if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")))
            QSKIP("needs root and setpriv to run a job as another user");
        QTemporaryDir root(QStringLiteral("/tmp/extraction-nobody-XXXXXX")); // reachable for nobody
        QVERIFY(QFile::copy(fixture(QStringLiteral("modes.tar")), root.filePath(QStringLiteral("modes.tar"))));
        const QString job = root.filePath(QStringLiteral("job.xml"));
        QVERIFY(testhelpers::writeTextFile(job, "<Main><operation>Extract</operation><target>out</target>"
                                                "<files><file>modes.tar</file></files></Main>"));
        for (const QString &entry : {root.path(), root.filePath("modes.tar"), job})
            QCOMPARE(::chown(QFile::encodeName(entry).constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
        const mode_t savedMask = ::umask(022);
        const auto result = testhelpers::runProcess(QStringLiteral("/usr/bin/setpriv"),
                                                    {"--reuid=65534", "--regid=65534", "--clear-groups", AMBRELIX_BIN,
                                                     "-c", "xml", job},
                                                    QProcessEnvironment(), root.path(), 60000);
        ::umask(savedMask);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        const QString out = root.filePath(QStringLiteral("out"));
        QCOMPARE(testhelpers::describeTree(out + "/locked"), QStringLiteral("inside.txt=inside"));
        QCOMPARE(modesBelow(out).filter(QRegularExpression("^locked")),
                 QStringList({"locked 555", "locked/inside.txt 444"}));
    }

    // A compressed tar is unpacked whole, however it is named, split or selected from; a file
    // of the user's beside it is left alone, and nothing of the intermediate stays behind.
    void twoStage_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<bool>("firstRowOnly");
        QTest::newRow("upper-case name") << "UP.TAR.GZ" << false;
        QTest::newRow("gzip padded with zeros") << "padded.tar.gz" << false;
        QTest::newRow("split gzip") << "split.tar.gz.001" << false;
        QTest::newRow("split xz") << "split.tar.xz.001" << false;
        QTest::newRow("bzip2, the one row selected") << "t.tar.bz2" << true;
        QTest::newRow("gzip, the one row selected") << "t.tar.gz" << true;
    }

    void twoStage()
    {
        QFETCH(QString, archive);
        QFETCH(bool, firstRowOnly);

        // The archive lies in the target folder beside a tar of the user's own of the same name.
        const QString target = freshFolder();
        QVERIFY(QDir().mkpath(target));
        const QString copy = target + '/' + archive;
        for (const QFileInfo &part : QDir(m_fx).entryInfoList({archive.endsWith(".001") ? archive.chopped(3) + '*' : archive}))
            QVERIFY(QFile::copy(part.filePath(), target + '/' + part.fileName()));
        const QString decoy = target + '/' + archive.section('.', 0, 0) + (archive.startsWith("UP") ? ".TAR" : ".tar");
        QVERIFY(testhelpers::writeTextFile(decoy, "the user's own tar"));
        const QStringList aside = testhelpers::fullSnapshot(target);

        ExtractOptions options = optionsFor(copy, target);
        if (firstRowOnly)
            options.itemIndexes = {0};
        ScriptedJob job;
        job.run(options);
        QCOMPARE(job.messages, QStringList());
        QVERIFY(!job.failed);
        verifyNoLeftovers(target);
        for (const QString &line : aside)
            QVERIFY2(testhelpers::fullSnapshot(target).contains(line), qPrintable(line));

        // Less the archive and the user's tar, the target holds what the tar holds.
        QStringList added;
        for (const QString &line : tree(target))
            if (!line.startsWith(archive.section('.', 0, 0) + '.'))
                added << line;
        QCOMPARE(added, referenceTree(fixture(QStringLiteral("t.tar"))));
    }

    // A failing item fails the job with a message; nothing of it is left in the target.
    void failures_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("inside");

        QTest::newRow("damaged zip") << "crc.zip" << "" << QStringList() << QStringList{"CRC error in bad.txt"}
                                     << "good.txt=good\n";
        QTest::newRow("unsupported method") << "method.zip" << "" << QStringList()
                                            << QStringList{"Unsupported compression method for bad.txt"}
                                            << "good.txt=good\n";
        QTest::newRow("compressed rar item") << "packed.rar" << "" << QStringList()
                                             << QStringList{"Unsupported compression method for packed.txt"}
                                             << "dir/ dir/stored.txt=stored in a rar\n";
        QStringList wrong;
        for (int i = 0; i < FileArchive::MaxPasswordRestarts; ++i)
            wrong << QStringLiteral("wrong%1").arg(i);
        // Its folders need no password and come first.
        const QString folders = "docs/ docs/deep/";
        QTest::newRow("stored 7z, wrong passwords") << "stored-secret.7z" << "wrong" << wrong
                                                    << QStringList{"Wrong password for stored-secret.7z"} << folders;
        // A wrong key makes the whole compressed block undecodable: its items are only tested.
        QTest::newRow("compressed 7z, wrong passwords") << "packed-secret.7z" << "wrong" << wrong
                                                        << QStringList{"Wrong password for packed-secret.7z"} << folders;
        QTest::newRow("encrypted names, wrong passwords") << "secret.7z" << "wrong" << wrong
                                                          << QStringList{"Wrong password for secret.7z"} << "";
        // Refusing the prompt is the user's cancel: the folders the job made go again.
        QTest::newRow("password refused") << "stored-secret.7z" << "wrong" << QStringList() << QStringList() << "";
    }

    void failures()
    {
        QFETCH(QString, archive);
        QFETCH(QString, password);
        QFETCH(QStringList, prompts);
        QFETCH(QStringList, messages);
        QFETCH(QString, inside);

        ExtractOptions options = optionsFor(fixture(archive), freshFolder());
        options.password = password;
        ScriptedJob job;
        job.passwords = prompts;
        job.run(options);
        QVERIFY(job.failed);
        QCOMPARE(job.messages, messages);
        QVERIFY(job.passwords.isEmpty());
        QCOMPARE(testhelpers::describeTree(options.targetDirectory), inside);
    }

    // A selection made from a listing of the archive as it was before it changed may name items
    // that are no longer there: they are reported and fail the job; the others are extracted.
    void staleSelection_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::newRow("7z") << "t.7z";
        QTest::newRow("zip") << "t.zip";
    }

    void staleSelection()
    {
        QFETCH(QString, archive);
        ExtractOptions options = optionsFor(fixture(archive), freshFolder());
        options.itemIndexes = indexesOf(fixture(archive), {"a.txt"});
        QCOMPARE(options.itemIndexes.size(), 1);
        options.itemIndexes << 100000;
        ScriptedJob job;
        job.run(options);
        QVERIFY(job.failed);
        QCOMPARE(job.messages, QStringList{"Cannot extract 100000"});
        QCOMPARE(tree(options.targetDirectory), referenceTree(fixture(archive), {"a.txt"}));
    }

    // An archive that is not there is named as such, for both engines, and nothing is written.
    void missingArchive_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plug-in") << "gone.7z";
        QTest::newRow("two-stage") << "gone.tar.gz";
        QTest::newRow("own format") << "gone.qz";
    }

    void missingArchive()
    {
        QFETCH(QString, name);
        const QString target = freshFolder();
        ExtractOptions options = optionsFor(target + "/" + name, target + "/out");
        ScriptedJob job;
        job.run(options);
        QVERIFY(job.failed);
        QCOMPARE(job.messages, QStringList{"Cannot open file " + options.archivePath});
        QCOMPARE(testhelpers::describeTree(target), QString());
    }

    // The right password after a wrong one: the job restarts and extracts everything.
    void passwordAskedAgain()
    {
        ExtractOptions options = optionsFor(fixture(QStringLiteral("stored-secret.7z")), freshFolder());
        options.password = QStringLiteral("wrong");
        ScriptedJob job;
        job.passwords = QStringList{"also wrong", "secret"};
        job.run(options);
        QCOMPARE(job.messages, QStringList());
        QVERIFY(!job.failed);
        QCOMPARE(job.prompts, 2);
        QCOMPARE(job.conflicts, QStringList());
        QCOMPARE(tree(options.targetDirectory),
                 QStringList(referenceTree(fixture(QStringLiteral("t.7z")))).filter(QRegularExpression("^(a\\.txt|docs)")));
    }

    // Path modes, the colon rule and the removal of a repeated root folder.
    void pathModes_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<int>("pathMode");
        QTest::addColumn<QString>("inArchiveDirectory");
        QTest::addColumn<bool>("removeRoot");
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QString>("after");

        const QString below = "g_h.txt=colon inner/ inner/f.txt=f";
        QTest::newRow("full paths, root repeated") << "top.7z" << 0 << "" << true << QStringList() << below;
        QTest::newRow("full paths, root kept") << "top.7z" << 0 << "" << false << QStringList()
                                               << "top/ top/g_h.txt=colon top/inner/ top/inner/f.txt=f";
        QTest::newRow("root only a prefix of the name") << "topper.7z" << 0 << "" << true << QStringList()
                                                        << "topper/ topper/g_h.txt=colon topper/inner/ topper/inner/f.txt=f";
        QTest::newRow("relative paths never drop the root") << "top.7z" << 2 << "" << true << QStringList()
                                                            << "top/ top/g_h.txt=colon top/inner/ top/inner/f.txt=f";
        QTest::newRow("a selection never drops the root") << "top.7z" << 0 << "" << true
                                                          << QStringList{"top/inner/f.txt"} << "top/ top/inner/ top/inner/f.txt=f";
        QTest::newRow("names only keep the colon") << "top.7z" << 1 << "" << false << QStringList{"top/inner/f.txt", "top/g:h.txt"}
                                                   << "f.txt=f g:h.txt=colon";
        QTest::newRow("relative to a folder inside") << "top.7z" << 2 << "top" << false
                                                     << QStringList{"top/inner/f.txt", "top/g:h.txt"} << below;
        QTest::newRow("tar of the current folder") << "dot.tar" << 0 << "" << true << QStringList() << below;
        QTest::newRow("tar of the current folder, a folder inside") << "dot.tar" << 2 << "inner" << false
                                                                    << QStringList{"inner/f.txt"} << "f.txt=f";
    }

    void pathModes()
    {
        QFETCH(QString, archive);
        QFETCH(int, pathMode);
        QFETCH(QString, inArchiveDirectory);
        QFETCH(bool, removeRoot);
        QFETCH(QStringList, selection);
        QFETCH(QString, after);

        // The target is named like the archive's root folder.
        ExtractOptions options = optionsFor(fixture(archive), freshFolder() + QStringLiteral("/top"));
        options.pathMode = pathMode;
        options.inArchiveDirectory = inArchiveDirectory;
        options.removeDuplicatesRoot = removeRoot;
        options.itemIndexes = indexesOf(fixture(archive), selection);
        ScriptedJob job;
        job.run(options);
        QCOMPARE(job.messages, QStringList());
        QCOMPARE(testhelpers::describeTree(options.targetDirectory), after);
    }
};

QTEST_MAIN(TestExtraction)
#include "tst_extraction.moc"
