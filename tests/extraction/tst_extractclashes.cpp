// Clashes of what an extraction writes, through the codec plug-in by the archive worker on a
// job thread: existing files met with the user's answers, a path that is a file in one place and
// a folder in another, one path in several spellings, and two entries that extract to one name.

#include "archive/filearchive.h"
#include "core/settings.h"
#include "fileops/UserActions.h"

#include "diskstate.h"
#include "extractionfolders.h"
#include "scriptedextract.h"
#include "storedanswers.h"
#include "testhelpers.h"

#include <QtTest>

using namespace extracttest;

// Private inheritance supplies the fixture folder, the work folder and freshFolder, whose counter
// gives every row its own not-yet-existing folder, so no two rows share one.
class TestExtractClashes : public QObject, private ExtractionFolders
{
    Q_OBJECT

private:
    // An archive of the entries in order, each "name=data" or a folder "name/", by the path's
    // suffix: zip and tar with the names as given, 7z with one add of the reference tool each.
    QString makeArchive(const QString &archive, const QStringList &entries)
    {
        // Each argument splits at its first "=" into name and data. Zip entries keep the name
        // exactly, leading or doubled slashes included. Any other path becomes a tar: a trailing
        // "/" is stripped and marks a folder entry of size 0.
        static const char *const script = R"(
import io, sys, tarfile, zipfile
path, entries = sys.argv[1], sys.argv[2:]
def parts(entry):
    name, _, data = entry.partition('=')
    return name, data.encode()
if path.endswith('.zip'):
    with zipfile.ZipFile(path, 'w') as z:
        for name, data in map(parts, entries):
            z.writestr(zipfile.ZipInfo(name), data)
else:
    with tarfile.open(path, 'w') as t:
        for name, data in map(parts, entries):
            info = tarfile.TarInfo(name.rstrip('/'))
            info.type = tarfile.DIRTYPE if name.endswith('/') else tarfile.REGTYPE
            info.size = 0 if name.endswith('/') else len(data)
            t.addfile(info, io.BytesIO(data))
)";
        // The parent folder is made first so that both python and 7z can create the archive there.
        QDir().mkpath(QFileInfo(archive).path());
        if (!archive.endsWith(QLatin1String(".7z"))) {
            const auto made = testhelpers::runTool(QStringLiteral("python3"),
                                                   QStringList{"-c", QString::fromLatin1(script), archive} + entries);
            // An empty string means success; otherwise python's error output is returned for
            // QVERIFY2.
            return made.finished && made.exitCode == 0 ? QString() : QString::fromLocal8Bit(made.err);
        }
        // For 7z each entry is staged alone in a fresh folder, so each add carries exactly one
        // path, in the order given.
        for (const QString &entry : entries) {
            const QString stage = freshFolder(QStringLiteral("stage"));
            // Text before the first "="; a folder entry such as "src/ren/" has no "=", so the
            // whole entry is its name.
            const QString name = entry.section(QLatin1Char('='), 0, 0);
            const bool made = name.endsWith(QLatin1Char('/')) ? QDir().mkpath(stage + '/' + name)
                                                               : testhelpers::writeFileWithFolders(
                                                                       stage + '/' + name, entry.section('=', 1).toUtf8());
            // Run with the staging folder as working directory, so the path is stored relative, as
            // named in the entry.
            const auto added = testhelpers::runTool(QStringLiteral("7z"), {"a", "-bd", archive, name}, stage);
            if (!made || !added.finished || added.exitCode != 0)
                return QStringLiteral("7z a failed for ") + entry;
        }
        return QString();
    }

private slots:
    // Runs once before all tests: make_fixtures.py writes the fixture archives, among them
    // conflict.zip, one.*, one-dir.*, one-empty.zip and one-dir-empty.tar, into m_fx.
    void initTestCase()
    {
        QVERIFY(m_fixtures.isValid() && m_work.isValid());
        m_fx = m_fixtures.path();
        const QString script = testhelpers::testsSourceDir() + QStringLiteral("/extraction/make_fixtures.py");
        const auto made = testhelpers::runTool(QStringLiteral("python3"), {script, m_fx});
        QVERIFY2(made.finished && made.exitCode == 0, made.err.constData());
        CSettings::setSilent(false);
    }

    // Each row starts from the reset state of UserActions, so a preset given in one row does not
    // carry into the next.
    void init() { UserActions::reset(); }

    // Existing files met with remembered and given answers. Only what the job wrote gets the
    // item's time; a replace by an empty item empties the file.
    void conflicts_data()
    {
        QTest::addColumn<QString>("preset");
        // Answers handed out in order, one per question the job asks.
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("newTimes"); // files with the archive's time
        // How many questions the job must ask.
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("failed");

        // The target as it was made: what any row that writes nothing ends with.
        const QString olds = "a.txt=old a b.txt=old b e.txt=old e";
        // The archive's e.txt is empty, so replacing it empties the user's file; all three
        // replaced files take the archive's time.
        QTest::newRow("replace all") << "replace all" << QStringList() << "a.txt=new a b.txt=new b e.txt="
                                     << QStringList{"a.txt", "b.txt", "e.txt"} << 0 << false;
        QTest::newRow("skip all") << "skip all" << QStringList() << olds << QStringList() << 0 << false;
        // New copies take the first numbered names a_1.txt and so on; the old files keep their
        // names and their time.
        QTest::newRow("rename all") << "rename all" << QStringList()
                                    << "a.txt=old a a_1.txt=new a b.txt=old b b_1.txt=new b e.txt=old e e_1.txt="
                                    << QStringList{"a_1.txt", "b_1.txt", "e_1.txt"} << 0 << false;
        // Here the old files move to the numbered names, still carrying the 2001 time, and the new
        // ones take the original names.
        QTest::newRow("rename existing") << "rename existing" << QStringList()
                                         << "a.txt=new a a_1.txt=old a b.txt=new b b_1.txt=old b e.txt= e_1.txt=old e"
                                         << QStringList{"a.txt", "b.txt", "e.txt"} << 0 << false;
        // Three questions, answered replace, skip, replace for a, b and e; only a and e end with
        // the archive's time.
        QTest::newRow("asked each time") << "" << QStringList{"replace", "skip", "replace"}
                                         << "a.txt=new a b.txt=old b e.txt=" << QStringList{"a.txt", "e.txt"} << 3
                                         << false;
        // With no answer ready, the first question goes unanswered: the job fails after one
        // question and writes nothing.
        QTest::newRow("question closed") << "" << QStringList() << olds << QStringList() << 1 << true;
    }

    void conflicts()
    {
        QFETCH(QString, preset);
        QFETCH(QStringList, answers);
        QFETCH(QString, after);
        QFETCH(QStringList, newTimes);
        QFETCH(int, questions);
        QFETCH(bool, failed);

        const QString target = freshFolder();
        QVERIFY(QDir().mkpath(target));
        // A fixed 2001 UTC time marks the user's files, so any file with another time is one the
        // job wrote.
        const QDateTime old(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        for (const char *name : {"a", "b", "e"}) {
            const QString path = target + '/' + name + ".txt";
            QVERIFY(testhelpers::writeTextFile(path, QByteArray("old ") + name));
            QFile file(path);
            // The file must be open for setFileTime to change its modification time.
            QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        ScriptedJob job;
        job.conflictAnswers = answers;
        job.run(optionsFor(fixture(QStringLiteral("conflict.zip")), target), preset);
        QCOMPARE(testhelpers::describeTree(target), after);
        QCOMPARE(job.conflicts.size(), questions);
        QCOMPARE(job.failed, failed);
        QCOMPARE(job.messages, QStringList());
        QStringList archiveTimes;
        // Top-level files only, sorted by name, so the list compares in order with newTimes.
        for (const QFileInfo &file : QDir(target).entryInfoList(QDir::Files, QDir::Name))
            if (file.lastModified().toUTC() != old)
                archiveTimes << file.fileName();
        QCOMPARE(archiveTimes, newTimes);
    }

    // A path that is a file in one place and a folder in another, in the archive or between the
    // archive and the target: the file is written, what cannot be is left out and named with
    // the reason, no question is asked, and the job fails.
    void pathTypeClashes_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("existing"); // made in the target first, as the entries
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("messages"); // $T for the target folder

        // The same message is expected whichever of the two entries comes first.
        const QString below = QStringLiteral("src/ren is a file in the archive, so src/ren/r cannot be written below it");
        for (const char *archive : {"c.7z", "c.zip", "c.tar"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, below first").arg(archive)))
                    << archive << QStringList{"src/ren/r=old", "src/ren=new"} << QStringList() << "src/ src/ren=new"
                    << QStringList{below};
            QTest::newRow(qPrintable(QStringLiteral("%1, file first").arg(archive)))
                    << archive << QStringList{"src/ren=new", "src/ren/r=old"} << QStringList() << "src/ src/ren=new"
                    << QStringList{below};
        }
        // Three entries give two messages: the folder entry is refused first, then the file below
        // it.
        QTest::newRow("tar, folder entry too")
                << "c.tar" << QStringList{"src/ren/", "src/ren/r=old", "src/ren=new"} << QStringList()
                << "src/ src/ren=new"
                << QStringList{"src/ren is both a file and a folder in the archive: the folder is left out", below};
        // The user's folder x keeps its contents; the archive's file x is refused and ok is still
        // written.
        QTest::newRow("folder in the target") << "c.zip" << QStringList{"x=new", "ok=ok"} << QStringList{"x/keep=mine"}
                                              << "ok=ok x/ x/keep=mine"
                                              << QStringList{"Cannot extract the file x: $T/x is a folder"};
        // Both the file below x and the folder entry x are refused because the user's x is a file.
        QTest::newRow("file in the target") << "c.tar" << QStringList{"x/y=new", "x/", "ok=ok"}
                                            << QStringList{"x=mine"} << "ok=ok x=mine"
                                            << QStringList{"Cannot extract x/y: $T/x is not a folder",
                                                           "Cannot extract x: $T/x is not a folder"};
    }

    void pathTypeClashes()
    {
        QFETCH(QString, archive);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, existing);
        QFETCH(QString, after);
        QFETCH(QStringList, messages);

        const QString folder = freshFolder(QStringLiteral("clash"));
        // The target is a sibling of the archive inside the row's own folder.
        const QString target = folder + QStringLiteral("/target");
        QVERIFY(QDir().mkpath(target));
        const QString made = makeArchive(folder + '/' + archive, entries);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        for (const QString &entry : existing)
            QVERIFY(testhelpers::writeFileWithFolders(target + '/' + entry.section('=', 0, 0), entry.section('=', 1).toUtf8()));

        ScriptedJob job;
        job.run(optionsFor(folder + '/' + archive, target));
        // replaceInStrings changes messages in place, putting the real target path for every "$T".
        QCOMPARE(job.messages, messages.replaceInStrings(QStringLiteral("$T"), target));
        QVERIFY(job.failed);
        // No question is asked, even where the target already holds the path.
        QCOMPARE(job.conflicts, QStringList());
        QCOMPARE(testhelpers::describeTree(target), after);
    }

    // "x/a.txt", "/x/a.txt", "./x/a.txt", "x//a.txt" and "x/./a.txt" are one path: its later
    // copy, in whichever spelling, is what the whole archive or a choice of either copy gives.
    void laterCopyInAnySpelling_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QStringList>("entries");
        // With 0 chosen, the earlier copy is selected, yet the result must still be the later
        // copy.
        QTest::addColumn<int>("chosen"); // the entry chosen, -1 for the whole archive

        for (const char *archive : {"s.zip", "s.tar"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, whole").arg(archive)))
                    << archive << QStringList{"x/a.txt=EARLY", "/x/a.txt=LATER"} << -1;
            QTest::newRow(qPrintable(QStringLiteral("%1, earlier copy chosen").arg(archive)))
                    << archive << QStringList{"x/a.txt=EARLY", "/x/a.txt=LATER"} << 0;
            QTest::newRow(qPrintable(QStringLiteral("%1, repeated slash").arg(archive)))
                    << archive << QStringList{"x/a.txt=EARLY", "x//a.txt=LATER"} << -1;
            QTest::newRow(qPrintable(QStringLiteral("%1, repeated slash, earlier copy chosen").arg(archive)))
                    << archive << QStringList{"x/a.txt=EARLY", "x//a.txt=LATER"} << 0;
            QTest::newRow(qPrintable(QStringLiteral("%1, dot folder first").arg(archive)))
                    << archive << QStringList{"x/./a.txt=EARLY", "x/a.txt=LATER"} << -1;
        }
    }

    void laterCopyInAnySpelling()
    {
        QFETCH(QString, archive);
        QFETCH(QStringList, entries);
        QFETCH(int, chosen);

        const QString folder = freshFolder(QStringLiteral("spelling"));
        const QString made = makeArchive(folder + '/' + archive, entries);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        ExtractOptions options = optionsFor(folder + '/' + archive, folder + QStringLiteral("/target"));
        // Without itemIndexes the whole archive is extracted.
        if (chosen >= 0)
            options.itemIndexes = {chosen};
        ScriptedJob job;
        job.run(options);
        QCOMPARE(job.messages, QStringList());
        QVERIFY(!job.failed);
        QCOMPARE(job.conflicts, QStringList());
        // Every row, in either format and either choice, ends with the single later copy.
        QCOMPARE(testhelpers::describeTree(options.targetDirectory), QStringLiteral("x/ x/a.txt=LATER"));
    }

    // Entries whose names extraction changes (":" is written as "_") never take the name of
    // another entry of the same extraction: an entry whose name needs no change keeps it, the
    // changed one takes the first numbered name no entry has, and the job says so. Only a file
    // that was there before is asked about.
    void oneName_data()
    {
        QTest::addColumn<QString>("archive");     // a fixture, or made of entries
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("chosen");          // the entry chosen, -1 for the whole archive
        QTest::addColumn<QString>("existing");    // a file in the target first, "name=data"
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("conflicts");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("messages");

        // %1 is empty for entries at the top and "dir/" for entries in the folder.
        const QString renamed = QStringLiteral("%1a:b.txt was extracted as %1a_b_1.txt: the name %1a_b.txt is taken "
                                               "by another item of the archive");
        const QStringList atTop{renamed.arg(QString())};
        const QStringList inDir{renamed.arg(QStringLiteral("dir/"))};
        const QStringList none;
        // Each fixture holds a name with ":" and one already spelled with "_"; the underscore
        // entry keeps a_b.txt and the colon entry takes a_b_1.txt.
        for (const char *kind : {"zip", "tar", "7z", "wim"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1").arg(kind)))
                    << QStringLiteral("one.%1").arg(kind) << none << -1 << QString() << none << none
                    << "a_b.txt=underscore a_b_1.txt=colon" << atTop;
            QTest::newRow(qPrintable(QStringLiteral("%1 in a folder").arg(kind)))
                    << QStringLiteral("one-dir.%1").arg(kind) << none << -1 << QString() << none << none
                    << "dir/ dir/a_b.txt=underscore dir/a_b_1.txt=colon" << inDir;
        }
        // The colon entry is empty here, so a_b_1.txt is written with no data.
        QTest::newRow("zip, the first empty") << "one-empty.zip" << none << -1 << QString() << none << none
                                              << "a_b.txt=underscore a_b_1.txt=" << atTop;
        QTest::newRow("tar in a folder, the first empty")
                << "one-dir-empty.tar" << none << -1 << QString() << none << none
                << "dir/ dir/a_b.txt=underscore dir/a_b_1.txt=" << inDir;
        // Chosen alone, the colon entry meets no rival and takes a_b.txt without a message.
        QTest::newRow("the changed one alone") << "one.tar" << none << 0 << QString() << none << none
                                               << "a_b.txt=colon" << none;
        // Only the user's file brings a question; skipping it keeps "mine", while the clash
        // between entries is settled by renaming without asking.
        QTest::newRow("onto the user's file, skip")
                << "one.tar" << none << -1 << "a_b.txt=mine" << QStringList{"skip"} << QStringList{"a_b.txt"}
                << "a_b.txt=mine a_b_1.txt=colon" << atTop;
        // a_b_1 already belongs to another entry, so the first free number is 2.
        QTest::newRow("the number taken too")
                << "n.zip" << QStringList{"a:b=colon", "a_b=underscore", "a_b_1=one"} << -1 << QString() << none
                << none << "a_b=underscore a_b_1=one a_b_2=colon"
                << QStringList{"a:b was extracted as a_b_2: the name a_b is taken by another item of the archive"};
        // The renamed folder takes its contents along, even g listed after the x_y entries; one
        // message covers the folder only.
        QTest::newRow("folders, the contents follow")
                << "d.tar" << QStringList{"x:y/", "x:y/f=colon", "x_y/", "x_y/f=underscore", "x:y/g=g"} << -1
                << QString() << none << none << "x_y/ x_y/f=underscore x_y_1/ x_y_1/f=colon x_y_1/g=g"
                << QStringList{"x:y was extracted as x_y_1: the name x_y is taken by another item of the archive"};
        // Both names become a_b_c; the first entry keeps it and the second takes a_b_c_1.
        QTest::newRow("two changed names") << "c.zip" << QStringList{"a:b_c=first", "a_b:c=second"} << -1
                                           << QString() << none << none << "a_b_c=first a_b_c_1=second"
                                           << QStringList{"a_b:c was extracted as a_b_c_1: the name a_b_c is "
                                                          "taken by another item of the archive"};
    }

    void oneName()
    {
        QFETCH(QString, archive);
        QFETCH(QStringList, entries);
        QFETCH(int, chosen);
        QFETCH(QString, existing);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, conflicts);
        QFETCH(QString, after);
        QFETCH(QStringList, messages);

        const QString folder = freshFolder(QStringLiteral("names"));
        // Rows with entries build their archive in the row's folder; the others name a fixture.
        if (!entries.isEmpty()) {
            const QString made = makeArchive(folder + '/' + archive, entries);
            QVERIFY2(made.isEmpty(), qPrintable(made));
            archive = folder + '/' + archive;
        } else {
            archive = fixture(archive);
        }
        ExtractOptions options = optionsFor(archive, folder + QStringLiteral("/target"));
        if (chosen >= 0)
            options.itemIndexes = {chosen};
        if (!existing.isEmpty())
            QVERIFY(testhelpers::writeFileWithFolders(options.targetDirectory + '/' + existing.section('=', 0, 0),
                                                      existing.section('=', 1).toUtf8()));
        ScriptedJob job;
        job.conflictAnswers = answers;
        job.run(options);
        QCOMPARE(job.conflicts, conflicts);
        QCOMPARE(job.messages, messages);
        // Renaming never fails the job in these rows.
        QVERIFY(!job.failed);
        QCOMPARE(testhelpers::describeTree(options.targetDirectory), after);
    }
};

// Creates the application and runs every slot; the moc include is needed because Q_OBJECT is
// declared in this .cpp.
QTEST_MAIN(TestExtractClashes)
#include "tst_extractclashes.moc"
