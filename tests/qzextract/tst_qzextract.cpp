// Extracting .qz archives through the archive worker: the written tree against the reference
// reader, hostile entry names, damaged data, passwords and existing files.

#include "../qz/qzfixture.h"

#include "archive/filearchive.h"
#include "core/settings.h"
#include "core/timeutils.h"
#include "diskstate.h"
#include "fileops/UserActions.h"
#include "storedanswers.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace qzfixture;
using testhelpers::describeTree;
using testhelpers::storeAnswer;
using testhelpers::writeTextFile;

namespace {

// Sentinel answer for the password prompt: when it is taken from passwordAnswers, or when no
// answers are left, the lambda in run sets cancel and leaves the password empty.
const QString Refuse = QStringLiteral("<refuse>");

// Runs an extract job as the progress window does: the worker on a thread of its own, its
// questions answered here on the GUI thread from scripts.
class JobRunner : public QObject
{
public:
    QStringList passwordAnswers; // given in turn; none left, or Refuse: the prompt is refused
    QStringList conflictAnswers; // given in turn; none left: the question is closed
    bool cancelAtConflict = false; // the user cancels the job while answering
    QStringList questions;       // "password" and "exists <name>", in order
    // Texts of every progressError the worker emits, in the order they arrive.
    QStringList messages;

    // Returns worker->failed() after the job has finished. The worker runs on its own thread, and
    // each question signal uses a blocking queued connection. The worker thread therefore waits
    // until the lambda on this thread has filled in password and cancel, or stored an answer, and
    // only then reads them.
    bool run(const ExtractOptions &options)
    {
        // Lives on this stack frame; the fileExists lambda captures it by reference, which holds
        // because run returns only after thread.wait().
        ArchiveProgress progress;
        auto *worker = new FileArchive(&progress);
        worker->setExtractOptions(options);
        connect(worker, &FileArchive::getPassword, this, [this](QString &password, bool &cancel) {
            questions << QStringLiteral("password");
            const QString answer = passwordAnswers.isEmpty() ? Refuse : passwordAnswers.takeFirst();
            cancel = answer == Refuse;
            password = cancel ? QString() : answer;
        }, Qt::BlockingQueuedConnection);
        connect(worker, &FileArchive::fileExists, this, [this, &progress](const QString &path) {
            questions << QStringLiteral("exists ") + QFileInfo(path).fileName();
            storeAnswer(conflictAnswers.isEmpty() ? QStringLiteral("close") : conflictAnswers.takeFirst());
            // Set while the worker is still blocked in the signal, so the worker sees the cancel
            // request as soon as the question returns.
            if (cancelAtConflict)
                progress.cancelRequest = true;
        }, Qt::BlockingQueuedConnection);
        connect(worker, &FileArchive::progressError, this, [this](const QString &text) { messages << text; },
                Qt::BlockingQueuedConnection);

        // Declared after the connections but before the loop, so the worker can be moved to it and
        // process() starts on it rather than on the GUI thread.
        QThread thread;
        worker->moveToThread(&thread);
        connect(&thread, &QThread::started, worker, &FileArchive::process);
        QEventLoop loop;
        // finished comes from the worker thread; queuing it makes quit run inside loop, and the
        // same loop also delivers the blocking queued questions. Without a running loop here,
        // those questions would wait forever.
        connect(worker, &FileArchive::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        thread.start();
        loop.exec();
        // quit then wait: the thread must be stopped before worker is deleted and before progress
        // goes out of scope.
        thread.quit();
        thread.wait();
        // Read before the delete, because the object is gone afterwards.
        const bool failed = worker->failed();
        delete worker;
        return failed;
    }
};

// Every item below root as "path" (folders end in "/") with its contents and modification time.
struct TreeItem
{
    QByteArray data;
    qint64 mtime = 0;
};

// Keys are paths relative to root; a folder key gets a trailing '/' and empty data. QMap keeps the
// keys sorted, and matchesTheReference compares them with a sorted list. QDir::Hidden also lists
// dot-files.
QMap<QString, TreeItem> readTree(const QString &root)
{
    QMap<QString, TreeItem> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QString key = QDir(root).relativeFilePath(info.filePath());
        TreeItem item;
        item.mtime = info.lastModified().toSecsSinceEpoch();
        if (info.isDir()) {
            key += QLatin1Char('/');
        } else {
            QFile file(info.filePath());
            file.open(QIODevice::ReadOnly);
            item.data = file.readAll();
        }
        tree.insert(key, item);
    }
    return tree;
}

// The modification time the reference reader gives an entry, from its DOS fields (local time).
qint64 referenceTime(const QJsonObject &entry)
{
    const int time = entry.value("time").toInt();
    const int date = entry.value("date").toInt();
    const QDateTime local(QDate((date >> 9) + 1980, (date >> 5) & 15, date & 31),
                          QTime(time >> 11, (time >> 5) & 63, (time & 31) * 2), Qt::LocalTime);
    return local.toSecsSinceEpoch();
}

// Maps each entry name to its JSON object from the reference reader. If a name occurs twice,
// QMap::insert keeps the later object.
QMap<QString, QJsonObject> referenceEntries(const QString &archive, const QString &password = QString())
{
    QMap<QString, QJsonObject> entries;
    for (const QJsonValue &value : readReference(archive, password).value("entries").toArray())
        entries.insert(value.toObject().value("name").toString(), value.toObject());
    return entries;
}

// Everything outside the target folder, as one line.
QString outsideTarget(const QString &parent)
{
    QStringList kept;
    for (const QString &part : describeTree(parent).split(QLatin1Char(' ')))
        if (!part.startsWith(QLatin1String("target/")) || part == QLatin1String("target/"))
            kept << part;
    return kept.join(QLatin1Char(' '));
}

// Entries have indexes 0 to 6 in this order, which matchesTheReference_data refers to.
// deep/er/c.txt has no folder entries, so deep/ and deep/er/ are folders the job must make itself.
// Method 0 is stored and 8 is deflated, and both empty files cover the two methods.
const char *const MixedLayout = R"({"entries":[
    {"name":"docs/","data":"","time":[2019,3,4,5,6,8]},
    {"name":"docs/a.txt","text":100000,"seed":3,"time":[2021,7,8,9,10,12]},
    {"name":"empty/","data":"","time":[2018,1,2,3,4,6]},
    {"name":"b.bin","random":5000,"seed":4,"method":0,"time":[2020,10,11,12,13,14]},
    {"name":"e0.txt","data":"","method":0,"time":[2017,5,6,7,8,10]},
    {"name":"e1.txt","data":"","method":8,"time":[2016,4,5,6,7,8]},
    {"name":"deep/er/c.txt","data":"inner","time":[2015,9,10,11,12,14]}]})";

} // namespace

// Each test function or data row builds its own archive in a fresh numbered folder inside one
// temporary directory that lasts for the whole run.
class TestQzExtract : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_archives = 0;

    // A fresh folder holding the archive written from layout and an empty target folder.
    QString makeJob(const QByteArray &layout, ExtractOptions &options)
    {
        // The pre-increment numbers folders 1, 2, 3 and so on, so no row sees another row's
        // target.
        const QString folder = m_dir.filePath(QString::number(++m_archives));
        QDir().mkpath(folder + "/target");
        options.archivePath = folder + "/archive.qz";
        options.targetDirectory = folder + "/target";
        // An empty return tells the caller the reference writer failed; every caller wraps the
        // call in QVERIFY.
        if (!writeReference(layout, options.archivePath))
            return QString();
        return folder;
    }

private slots:
    // Qt Test calls this before every test function and every data row, so a UA_Replace switched
    // on or an answer stored by one row does not carry over into the next.
    void init()
    {
        CSettings::setSilent(false);
        UserActions::reset();
    }

    void matchesTheReference_data()
    {
        QTest::addColumn<QList<int>>("indexes");
        QTest::addColumn<QString>("inArchiveDirectory");
        // target path, "<-" and the entry written there; a folder made for an entry stands alone
        QTest::addColumn<QStringList>("expected");

        // An empty index list stands for the whole archive.
        QTest::newRow("whole archive") << QList<int>() << QString()
                                       << QStringList{"docs/<-docs/", "docs/a.txt<-docs/a.txt", "empty/<-empty/",
                                                      "b.bin<-b.bin", "e0.txt<-e0.txt", "e1.txt<-e1.txt", "deep/",
                                                      "deep/er/", "deep/er/c.txt<-deep/er/c.txt"};
        // Indexes 6, 3, 0 and 5 are deep/er/c.txt, b.bin, docs/ and e1.txt. Choosing the docs/
        // entry alone does not bring docs/a.txt with it.
        QTest::newRow("unsorted selection") << QList<int>{6, 3, 0, 5} << QString()
                                            << QStringList{"deep/", "deep/er/", "deep/er/c.txt<-deep/er/c.txt",
                                                           "b.bin<-b.bin", "docs/<-docs/", "e1.txt<-e1.txt"};
        // Indexes 1 and 3 are docs/a.txt and b.bin. With the view inside docs, docs/a.txt is
        // written as a.txt, while b.bin, which is outside docs, keeps its own path.
        QTest::newRow("from a folder of the archive view")
                << QList<int>{1, 3} << QStringLiteral("docs") << QStringList{"a.txt<-docs/a.txt", "b.bin<-b.bin"};
    }

    // Checks the data and time of each written entry against the reference reader, then checks
    // that the target holds exactly the expected paths.
    void matchesTheReference()
    {
        QFETCH(QList<int>, indexes);
        QFETCH(QString, inArchiveDirectory);
        QFETCH(QStringList, expected);

        ExtractOptions options;
        QVERIFY(!makeJob(MixedLayout, options).isEmpty());
        options.itemIndexes = indexes;
        options.inArchiveDirectory = inArchiveDirectory;
        JobRunner job;
        QVERIFY(!job.run(options));
        QCOMPARE(job.messages, QStringList());

        const QMap<QString, QJsonObject> reference = referenceEntries(options.archivePath);
        const QMap<QString, TreeItem> tree = readTree(options.targetDirectory);
        QStringList paths;
        for (const QString &item : expected) {
            const QString path = item.section(QStringLiteral("<-"), 0, 0);
            paths << path;
            // A path without "<-" is a folder the job made; only its presence is checked, through
            // the key comparison at the end.
            if (!item.contains(QStringLiteral("<-")))
                continue;
            const QJsonObject entry = reference.value(item.section(QStringLiteral("<-"), 1));
            QVERIFY2(tree.contains(path), qPrintable(path));
            QCOMPARE(tree[path].data, QByteArray::fromBase64(entry.value("data").toString().toLatin1()));
            QCOMPARE(tree[path].mtime, referenceTime(entry));
        }
        // Sorting with QString ordering matches QMap's key order, so any extra or missing item
        // makes the comparison fail.
        paths.sort();
        QCOMPARE(tree.keys(), paths);
    }

    // Only folders the job made take the times of the archive; one that was there keeps its own.
    void existingFolderKeepsItsTime()
    {
        ExtractOptions options;
        QVERIFY(!makeJob(MixedLayout, options).isEmpty());
        const QString existing = options.targetDirectory + "/empty";
        QVERIFY(QDir().mkpath(existing));
        // A time the archive does not contain, so it is clear whether the job touched the folder.
        const qint64 own = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)).toSecsSinceEpoch();
        setFileTimes(existing, 0, own, own);
        JobRunner job;
        QVERIFY(!job.run(options));
        const QMap<QString, QJsonObject> reference = referenceEntries(options.archivePath);
        QCOMPARE(QFileInfo(existing).lastModified().toSecsSinceEpoch(), own);
        QCOMPARE(QFileInfo(options.targetDirectory + "/docs").lastModified().toSecsSinceEpoch(),
                 referenceTime(reference.value("docs/")));
    }

    // Nothing outside the target is created, changed or deleted, whatever the names say and
    // whatever links stand below the target.
    void hostileNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("planted"); // a link made inside the target before the job
        QTest::addColumn<QString>("inside");  // the target afterwards
        QTest::addColumn<bool>("failed");

        // The entry that climbs out is refused, ok.txt is still written, and the job reports
        // failure.
        QTest::newRow("parent component") << QStringList{"../x.txt", "ok.txt"} << QString() << "ok.txt=evil" << true;
        // The leading slash is dropped, so the entry lands in target/abs.
        QTest::newRow("absolute path lands inside")
                << QStringList{"/abs/x.txt"} << QString() << "abs/ abs/x.txt=evil" << false;
        // The name climbs out even though it first goes down into a, and no folder a is left
        // behind.
        QTest::newRow("parent component in the middle") << QStringList{"a/../../x.txt"} << QString() << "" << true;
        // A backslash is part of the name, so this is one file inside the target.
        QTest::newRow("backslashes") << QStringList{"..\\..\\x.txt"} << QString() << "..\\..\\x.txt=evil" << false;
        // The entries "." and "..", like "sub/.." further down, are refused with a message, but
        // the rest of the archive is still extracted.
        QTest::newRow("the target itself") << QStringList{".", "ok.txt"} << QString() << "ok.txt=evil" << true;
        QTest::newRow("the target's parent") << QStringList{"..", "ok.txt"} << QString() << "ok.txt=evil" << true;
        QTest::newRow("a folder and its parent") << QStringList{"sub/..", "ok.txt"} << QString() << "ok.txt=evil"
                                                 << true;
        // All three entries would pass through the planted link; none is written,
        // outside/victim.txt keeps "keep", and outside/new is not created.
        QTest::newRow("link to a folder outside")
                << QStringList{"link/x.txt", "link/victim.txt", "link/new/y.txt"} << "link" << "link->outside" << true;
        // The link in victim.txt's place becomes a regular file holding "evil", while the file the
        // link pointed to is left as it was.
        QTest::newRow("link in a file's place is replaced, not followed")
                << QStringList{"victim.txt"} << "victim.txt" << "victim.txt=evil" << false;
    }

    void hostileNames()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, planted);
        QFETCH(QString, inside);
        QFETCH(bool, failed);

        QJsonArray entries;
        for (const QString &name : names)
            entries.append(QJsonObject{{"name", name}, {"data", "evil"}});
        ExtractOptions options;
        const QString folder = makeJob(QJsonDocument(QJsonObject{{"entries", entries}}).toJson(), options);
        QVERIFY(!folder.isEmpty());
        QDir().mkpath(folder + "/outside");
        QVERIFY(writeTextFile(folder + "/outside/victim.txt", "keep"));
        if (planted == QLatin1String("link"))
            QVERIFY(QFile::link(folder + "/outside", options.targetDirectory + "/link"));
        else if (!planted.isEmpty())
            QVERIFY(QFile::link(folder + "/outside/victim.txt", options.targetDirectory + "/" + planted));
        // With replace switched on, an existing item such as the planted victim.txt link is
        // overwritten without a conflict question.
        UserActions::m_actions[UA_Replace].set(true);
        // Snapshot taken after planting, so it includes archive.qz, outside/ and the target folder
        // itself.
        const QString before = outsideTarget(folder);

        JobRunner job;
        QCOMPARE(job.run(options), failed);
        QCOMPARE(outsideTarget(folder), before);
        // Link targets appear as absolute paths; removing folder + "/" turns them into
        // "link->outside".
        QCOMPARE(describeTree(options.targetDirectory).replace(folder + "/", QString()), inside);
        // A message appears exactly when the job fails, and each message must name the escape.
        QCOMPARE(job.messages.isEmpty(), !failed);
        for (const QString &message : qAsConst(job.messages))
            QVERIFY2(message.contains(QLatin1String("outside the target folder")), qPrintable(message));
    }

    // Damaged data fails the job with a message; the existing file it was to replace stays, no
    // partial file is left, and the next entry is still extracted.
    void damagedData_data()
    {
        QTest::addColumn<int>("method");
        QTest::newRow("deflated") << 8;
        QTest::newRow("stored") << 0;
    }

    void damagedData()
    {
        QFETCH(int, method);
        const QByteArray layout = QStringLiteral(R"({"entries":[{"name":"big.txt","text":100000,"seed":5,"method":%1},
            {"name":"after.txt","data":"fine"}]})").arg(method).toUtf8();
        ExtractOptions options;
        QVERIFY(!makeJob(layout, options).isEmpty());
        QFile archive(options.archivePath);
        QVERIFY(archive.open(QIODevice::ReadWrite));
        // The offset is meant to fall inside big.txt's data.
        const qint64 flipAt = 38 + 8 * 4 + 1000; // inside the first entry's data
        // getChar moves the position forward, so the file seeks back before writing. XOR with the
        // nonzero 0x5A always changes the byte.
        archive.seek(flipAt);
        char byte = 0;
        archive.getChar(&byte);
        archive.seek(flipAt);
        archive.putChar(char(byte ^ 0x5A));
        archive.close();
        // The existing file must survive the failed replace, so the job must not leave it empty or
        // half written.
        QVERIFY(writeTextFile(options.targetDirectory + "/big.txt", "mine"));
        UserActions::m_actions[UA_Replace].set(true);

        JobRunner job;
        QVERIFY(job.run(options));
        QCOMPARE(job.messages, QStringList{"Data error in big.txt: the archive is damaged"});
        // Any partial or temporary file would appear here as an extra item.
        QCOMPARE(describeTree(options.targetDirectory), QStringLiteral("after.txt=fine big.txt=mine"));
    }

    // A wrong password asks again; data that fails with the password typed then is damaged.
    // Entries without the password flag are read as they are, whatever the password.
    void passwords_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QStringList>("messages");

        // %1 is what secret.txt holds afterwards: the decrypted text, or the existing "mine".
        const QString right = QStringLiteral("open.txt=open plain.bin=stored secret.txt=%1");
        QTest::newRow("right password in the options")
                << "right" << QStringList() << right.arg("hidden words") << 0 << false << QStringList();
        // An empty password in the options makes the job ask as soon as it meets an entry that
        // needs one.
        QTest::newRow("no password: asked once")
                << "" << QStringList{"right"} << right.arg("hidden words") << 1 << false << QStringList();
        QTest::newRow("wrong password, then the right one")
                << "wrong" << QStringList{"right"} << right.arg("hidden words") << 1 << false << QStringList();
        QTest::newRow("wrong twice is damaged data, the existing file stays")
                << "wrong" << QStringList{"still wrong"} << right.arg("mine") << 1 << true
                << QStringList{"Data error in secret.txt: the archive is damaged"};
        // open.txt needs no password and is written before the prompt. After the refusal,
        // plain.bin is never reached, and no message is reported.
        QTest::newRow("refused prompt stops the job")
                << "" << QStringList{Refuse} << QStringLiteral("open.txt=open secret.txt=mine") << 1 << true
                << QStringList();
    }

    void passwords()
    {
        QFETCH(QString, given);
        QFETCH(QStringList, answers);
        QFETCH(QString, tree);
        QFETCH(int, prompts);
        QFETCH(bool, failed);
        QFETCH(QStringList, messages);

        ExtractOptions options;
        QVERIFY(!makeJob(R"({"password":"right","entries":[
            {"name":"open.txt","data":"open","pwflag":0},
            {"name":"secret.txt","data":"hidden words"},
            {"name":"plain.bin","data":"stored","method":0}]})", options).isEmpty());
        // Lets each row show whether secret.txt was replaced or kept.
        QVERIFY(writeTextFile(options.targetDirectory + "/secret.txt", "mine"));
        UserActions::m_actions[UA_Replace].set(true);
        options.password = given;

        JobRunner job;
        job.passwordAnswers = answers;
        QCOMPARE(job.run(options), failed);
        // Builds a list of prompts copies of "password"; with 0 the list is empty.
        QCOMPARE(job.questions, QVector<QString>(prompts, QStringLiteral("password")).toList());
        QCOMPARE(job.messages, messages);
        QCOMPARE(describeTree(options.targetDirectory), tree);
    }

    // A path that is a file in one place and a folder in another, in the archive or between the
    // archive and the target: the file is written, what cannot be is left out and named with
    // the reason, no question is asked and the job fails. Of a file stored twice, in any
    // spelling of its path, the later copy is written.
    void pathTypeClashes_data()
    {
        QTest::addColumn<QStringList>("entries"); // "name=data" in archive order
        QTest::addColumn<QStringList>("existing"); // made in the target first
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("messages"); // $T for the target folder

        // Either order of the file and the entry below it gives the same result: the file src/ren
        // is written and src/ren/r is left out.
        const QString below = QStringLiteral("src/ren is a file in the archive, so src/ren/r cannot be written below it");
        QTest::newRow("below first") << QStringList{"src/ren/r=old", "src/ren=new"} << QStringList()
                                     << "src/ src/ren=new" << QStringList{below};
        QTest::newRow("file first") << QStringList{"src/ren=new", "src/ren/r=old"} << QStringList()
                                    << "src/ src/ren=new" << QStringList{below};
        // The folder entry with empty data adds its own message, before the one about src/ren/r.
        QTest::newRow("folder entry too")
                << QStringList{"src/ren/=", "src/ren/r=old", "src/ren=new"} << QStringList() << "src/ src/ren=new"
                << QStringList{"src/ren is both a file and a folder in the archive: the folder is left out", below};
        // The folder x and its content are left alone, and ok is still written.
        QTest::newRow("folder in the target") << QStringList{"x=new", "ok=ok"} << QStringList{"x/keep=mine"}
                                              << "ok=ok x/ x/keep=mine"
                                              << QStringList{"Cannot extract the file x: $T/x is a folder"};
        QTest::newRow("file in the target") << QStringList{"x/y=new", "ok=ok"} << QStringList{"x=mine"}
                                            << "ok=ok x=mine" << QStringList{"Cannot extract x/y: $T/x is not a folder"};
        // Once the leading slash is dropped, both names are the same path, so LATER replaces EARLY
        // and no message is reported.
        QTest::newRow("later copy with a slash") << QStringList{"x/a.txt=EARLY", "/x/a.txt=LATER"} << QStringList()
                                                 << "x/ x/a.txt=LATER" << QStringList();
        QTest::newRow("earlier copy with a dot") << QStringList{"./x/a.txt=EARLY", "x/a.txt=LATER"} << QStringList()
                                                 << "x/ x/a.txt=LATER" << QStringList();
    }

    void pathTypeClashes()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, existing);
        QFETCH(QString, after);
        QFETCH(QStringList, messages);

        QJsonArray layout;
        for (const QString &entry : entries)
            layout.append(QJsonObject{{"name", entry.section('=', 0, 0)}, {"data", entry.section('=', 1)}});
        ExtractOptions options;
        QVERIFY(!makeJob(QJsonDocument(QJsonObject{{"entries", layout}}).toJson(), options).isEmpty());
        for (const QString &entry : existing)
            QVERIFY(testhelpers::writeFileWithFolders(options.targetDirectory + '/' + entry.section('=', 0, 0),
                                                      entry.section('=', 1).toUtf8()));

        JobRunner job;
        // The job fails exactly when a message is expected.
        QCOMPARE(job.run(options), !messages.isEmpty());
        // replaceInStrings changes messages in place and returns it, so $T becomes the real target
        // path.
        QCOMPARE(job.messages, messages.replaceInStrings(QStringLiteral("$T"), options.targetDirectory));
        // No conflict question is asked even though the target already holds items at those paths.
        QCOMPARE(job.questions, QStringList());
        QCOMPARE(describeTree(options.targetDirectory), after);
    }

    // The conflict question for existing files, answered from a script.
    void existingFiles_data()
    {
        QTest::addColumn<QString>("preset"); // the extract dialog's choice for existing files
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("cancelAtConflict");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("failed");

        // The two existing files as they stand before the job; c.txt has no conflict in any row.
        const QString untouched = QStringLiteral("a.txt=old a b.txt=old b");
        // One question each for a.txt and b.txt; c.txt is written without a question.
        QTest::newRow("skip") << "" << QStringList{"skip", "skip"} << false << untouched + " c.txt=new c" << 2 << false;
        QTest::newRow("replace") << "" << QStringList{"replace", "replace"} << false
                                 << "a.txt=new a b.txt=new b c.txt=new c" << 2 << false;
        // The new file gets the _1 name and the existing file keeps its own.
        QTest::newRow("rename the new file") << "" << QStringList{"rename", "rename"} << false
                                             << "a.txt=old a a_1.txt=new a b.txt=old b b_1.txt=new b c.txt=new c"
                                             << 2 << false;
        // The one answer also covers b.txt, so only one question is asked.
        QTest::newRow("skip all") << "" << QStringList{"skip all"} << false << untouched + " c.txt=new c" << 1 << false;
        // A preset answer is used without asking, and here the existing file is the one renamed to
        // _1.
        QTest::newRow("preset: rename the existing file") << "rename existing" << QStringList() << false
                                             << "a.txt=new a a_1.txt=old a b.txt=new b b_1.txt=old b c.txt=new c"
                                             << 0 << false;
        // No answer left means "close" is stored; the job stops at a.txt, so c.txt is never
        // written, and no message is reported.
        QTest::newRow("closing the question stops the job") << "" << QStringList() << false << untouched << 1 << true;
        // The answer is replace, but the cancel request set during the question stops the job
        // before a.txt is overwritten.
        QTest::newRow("cancel while the data comes in") << "" << QStringList{"replace"} << true << untouched << 1
                                                        << true;
    }

    void existingFiles()
    {
        QFETCH(QString, preset);
        QFETCH(QStringList, answers);
        QFETCH(bool, cancelAtConflict);
        QFETCH(QString, tree);
        QFETCH(int, questions);
        QFETCH(bool, failed);

        ExtractOptions options;
        // b.txt is stored (method 0) and a.txt is deflated, so the conflict is met with both
        // methods.
        QVERIFY(!makeJob(R"({"entries":[{"name":"a.txt","data":"new a"},{"name":"b.txt","data":"new b","method":0},
            {"name":"c.txt","data":"new c"}]})", options).isEmpty());
        QVERIFY(writeTextFile(options.targetDirectory + "/a.txt", "old a"));
        QVERIFY(writeTextFile(options.targetDirectory + "/b.txt", "old b"));
        // Stored before the job starts, so the worker finds the answer without emitting
        // fileExists.
        if (!preset.isEmpty())
            storeAnswer(preset);

        JobRunner job;
        job.conflictAnswers = answers;
        job.cancelAtConflict = cancelAtConflict;
        QCOMPARE(job.run(options), failed);
        QCOMPARE(job.questions.size(), questions);
        // Closing the question or cancelling fails the job without any progress message.
        QCOMPARE(job.messages, QStringList());
        QCOMPARE(describeTree(options.targetDirectory), tree);
    }
};

// Creates the application object, which the QEventLoop in JobRunner::run needs, and runs every
// private slot of the test class.
QTEST_MAIN(TestQzExtract)
#include "tst_qzextract.moc"
