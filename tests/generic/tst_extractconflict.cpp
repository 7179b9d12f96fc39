/*
 * Tests the extract conflict policy, ExtractConflictHandler::handleFileExists, against real files
 * in a temporary folder. The policy runs on a job thread, and its questions are answered from
 * scripts on the GUI thread. ScriptedWorker listens to the archive's two question signals, counts
 * each question and stores a scripted answer for it. Its handle method clears single answers and
 * pumps events until the policy returns. Each test builds the existing items, stores any preset
 * answers, runs the policy and then compares three things: the results, the tree that describeTree
 * reports, and how many questions of each kind were asked.
 */
#include "archive/ExtractConflictHandler.h"
#include "archive/filearchive.h"
#include "core/settings.h"
#include "fileops/UserActions.h"

#include "diskstate.h"
#include "fakefileserver.h"
#include "storedanswers.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using testhelpers::storeAnswer;

namespace {

// Turns a policy result into the word used in the expected strings, so whole runs compare as text
// such as "go skip".
QString resultName(HRESULT result)
{
    switch (result) {
    case ExtractConflictHandler::GoOn: return "go";
    case ExtractConflictHandler::SkipItem: return "skip";
    case ExtractConflictHandler::Cancelled: return "cancel";
    // Any other code is shown in hex, so an unexpected result appears in the failing comparison
    // instead of being mistaken for a known one.
    default: return QString::number(result, 16);
    }
}

// An archive worker whose questions are answered from scripts, on the GUI thread, while the
// policy runs on a job thread as it does in an extraction.
class ScriptedWorker : public QObject
{
public:
    FileArchive worker;
    QString conflictAnswer;      // given to every existing-file question
    QStringList accessAnswers;   // given in turn to the access questions
    // Counted on the GUI thread while the policy waits, so the tests can check exactly how many
    // questions each row caused.
    int conflictQuestions = 0;
    int accessQuestions = 0;

    ScriptedWorker()
    {
        // The blocking connection makes the job thread wait until this lambda has stored its
        // answer on the GUI thread. It only works because handle runs the policy on a different
        // thread than this object; emitting from this object's own thread would block for ever.
        connect(&worker, &FileArchive::fileExists, this, [this] {
            ++conflictQuestions;
            // With no scripted answer the question is closed, which the "question closed" row
            // expects to cancel the extraction.
            storeAnswer(conflictAnswer.isEmpty() ? QString("close") : conflictAnswer);
        }, Qt::BlockingQueuedConnection);
        connect(&worker, &FileArchive::cannotAccessFile, this, [this] {
            ++accessQuestions;
            // takeFirst gives the answers out in order, one per question; once the list runs out,
            // every further question is closed.
            storeAnswer(accessAnswers.isEmpty() ? QString("close") : accessAnswers.takeFirst());
        }, Qt::BlockingQueuedConnection);
    }

    // One item as an extraction meets it: single answers cleared, then the policy.
    HRESULT handle(QString &path)
    {
        // Each item starts from the non-elevated route with single-item answers cleared, while
        // answers given "for all" stay stored.
        CSettings::setElevated(false);
        UserActions::resetAfterSingleAction();
        HRESULT result = 0;
        // path is captured by reference, so a new name the policy picks, such as out/a_1.txt, is
        // seen by the caller.
        QThread *job = QThread::create([&] {
            result = ExtractConflictHandler::handleFileExists(&worker, path, QDateTime::currentDateTime());
        });
        job->start();
        QElapsedTimer timer;
        timer.start();
        // Events must be processed here, because the blocking question signals are delivered
        // through this thread's event loop. The loop gives up after 60 seconds.
        while (!job->isFinished() && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A policy still running after the pump loop ends the test process rather than letting the
        // test hang.
        if (!job->wait(1000))
            qFatal("the conflict policy did not return");
        delete job;
        return result;
    }
};

} // namespace

class TstExtractConflict : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_root;
    QString m_out;

    // Builds one existing item of the given kind at out/name; the kind "none" builds nothing. A
    // kind starting with "file" also covers "file, a_1 taken".
    void makeItem(const QString &kind, const QString &name, ScriptedWorker &script)
    {
        const QString path = m_out + '/' + name;
        // The link target is named from the first letter of the item's name, so a.txt points to
        // outside/va and b.txt to outside/vb.
        const QString victim = m_root + "/outside/v" + name.left(1);
        if (kind.startsWith("file"))
            QVERIFY(testhelpers::writeTextFile(path, "old-" + name.left(1).toUtf8()));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (kind == "created empty") {
            QVERIFY(testhelpers::writeTextFile(path, ""));
            // The worker is told that this extraction itself created the empty file; the rows
            // expect such a file to be written over without a question.
            script.worker.addEmptyFileExtracted(path);
        } else if (kind == "dangling link")
            QVERIFY(QFile::link(victim, path));
        else if (kind == "link") {
            // The target holds "secret" so the rows can check that replacing the link leaves the
            // target's content alone.
            QVERIFY(testhelpers::writeTextFile(victim, "secret"));
            QVERIFY(QFile::link(victim, path));
        }
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_root = m_dir.path() + "/root";
        m_out = m_root + "/out";
        // Clearing the whole root gives every row an empty out/ and outside/, whatever the
        // previous row left behind.
        QDir(m_root).removeRecursively();
        QVERIFY(QDir().mkpath(m_out) && QDir().mkpath(m_root + "/outside"));
        // Stored answers from an earlier row would otherwise change how many questions this row
        // asks.
        UserActions::reset();
    }
    void cleanup() { UserActions::reset(); }

    // Two items, a.txt and b.txt, meet the same kind of existing item. Each answer the policy
    // lets through is written the way an extraction writes it.
    void policy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("results");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("questions");

        // In these tree strings a trailing slash marks a folder, = gives a file's content and ->
        // gives a link's target.
        const QString olds = "out/ out/a.txt=old-a out/b.txt=old-b outside/";
        const QString news = "out/ out/a.txt=new-a out/b.txt=new-b outside/";
        // With rename, the policy moves the item's path to the first free numbered name, and the
        // new content is written there beside the old file.
        const QString renamedNew = "out/ out/a.txt=old-a out/a_1.txt=new-a out/b.txt=old-b out/b_1.txt=new-b outside/";
        const QString folders = "out/ out/a.txt/ out/b.txt/ outside/";
        const QString links = "out/ out/a.txt->outside/va out/b.txt->outside/vb outside/";

        QTest::newRow("nothing there") << "none" << "" << "" << "go go" << news << 0;
        QTest::newRow("file, replace") << "file" << "" << "replace" << "go go" << news << 2;
        // An answer "for all" is asked once, on a.txt; b.txt reuses it, so the count is 1 instead
        // of 2.
        QTest::newRow("file, replace all") << "file" << "" << "replace all" << "go go" << news << 1;
        QTest::newRow("file, skip") << "file" << "" << "skip" << "skip skip" << olds << 2;
        QTest::newRow("file, skip all") << "file" << "" << "skip all" << "skip skip" << olds << 1;
        QTest::newRow("file, rename") << "file" << "" << "rename" << "go go" << renamedNew << 2;
        QTest::newRow("file, rename all") << "file" << "" << "rename all" << "go go" << renamedNew << 1;
        // Closing the first question cancels. The loop stops before b.txt, so only one question is
        // counted and both old files stay.
        QTest::newRow("file, question closed") << "file" << "" << "close" << "cancel" << olds << 1;
        QTest::newRow("file, preset replace") << "file" << "replace all" << "" << "go go" << news << 0;
        QTest::newRow("file, preset skip") << "file" << "skip all" << "" << "skip skip" << olds << 0;
        QTest::newRow("file, preset rename") << "file" << "rename all" << "" << "go go" << renamedNew << 0;
        // rename existing is the other way round: the old file moves to a_1.txt and the new
        // content takes a.txt.
        QTest::newRow("file, preset rename existing")
            << "file" << "rename existing" << "" << "go go"
            << "out/ out/a.txt=new-a out/a_1.txt=old-a out/b.txt=new-b out/b_1.txt=old-b outside/" << 0;
        // a_1.txt is taken by a dangling link: the next free number is used.
        QTest::newRow("first free name, rename new")
            << "file, a_1 taken" << "rename all" << "" << "go go"
            << "out/ out/a.txt=old-a out/a_1.txt->outside/gone out/a_2.txt=new-a out/b.txt=old-b out/b_1.txt=new-b "
               "outside/" << 0;
        QTest::newRow("first free name, rename existing")
            << "file, a_1 taken" << "rename existing" << "" << "go go"
            << "out/ out/a.txt=new-a out/a_1.txt->outside/gone out/a_2.txt=old-a out/b.txt=new-b out/b_1.txt=old-b "
               "outside/" << 0;
        // A folder is never moved away or written over; the new file cannot take its place.
        QTest::newRow("folder, replace") << "folder" << "" << "replace" << "go go" << folders << 2;
        // The preset rename existing cannot move a folder, so each item is asked again, and the
        // scripted skip answers both questions.
        QTest::newRow("folder, preset rename existing")
            << "folder" << "rename existing" << "skip" << "skip skip" << folders << 2;
        QTest::newRow("folder, rename all")
            << "folder" << "" << "rename all" << "go go"
            << "out/ out/a.txt/ out/a_1.txt=new-a out/b.txt/ out/b_1.txt=new-b outside/" << 1;
        // A file this extraction created empty is written over without a question.
        QTest::newRow("created empty, preset skip") << "created empty" << "skip all" << "" << "go go" << news << 0;
        QTest::newRow("created empty, preset rename existing")
            << "created empty" << "rename existing" << "" << "go go" << news << 0;
        // A link counts as existing; replacing it replaces the link, never what it points to.
        QTest::newRow("dangling link, replace") << "dangling link" << "" << "replace" << "go go" << news << 2;
        // A skipped link is kept as a link, still pointing to its missing target.
        QTest::newRow("dangling link, skip all") << "dangling link" << "" << "skip all" << "skip skip" << links << 1;
        QTest::newRow("dangling link, rename")
            << "dangling link" << "" << "rename" << "go go"
            << "out/ out/a.txt->outside/va out/a_1.txt=new-a out/b.txt->outside/vb out/b_1.txt=new-b outside/" << 2;
        QTest::newRow("dangling link, preset rename existing")
            << "dangling link" << "rename existing" << "" << "go go"
            << "out/ out/a.txt=new-a out/a_1.txt->outside/va out/b.txt=new-b out/b_1.txt->outside/vb outside/" << 0;
        // The expected state adds the untouched targets: the links become plain files holding new
        // content, while va and vb still hold "secret".
        QTest::newRow("link, preset replace")
            << "link" << "replace all" << "" << "go go" << news + " outside/va=secret outside/vb=secret" << 0;
        QTest::newRow("link, replace")
            << "link" << "" << "replace" << "go go" << news + " outside/va=secret outside/vb=secret" << 2;
    }

    void policy()
    {
        QFETCH(QString, kind);
        QFETCH(QString, preset);
        QFETCH(QString, answer);
        QFETCH(QString, results);
        QFETCH(QString, state);
        QFETCH(int, questions);

        ScriptedWorker script;
        script.conflictAnswer = answer;
        for (const QString name : {"a.txt", "b.txt"})
            makeItem(kind, name, script);
        // Occupies a_1.txt with a dangling link, so the first free name for a.txt becomes a_2.txt
        // while b.txt still gets b_1.txt.
        if (kind.endsWith("a_1 taken"))
            QVERIFY(QFile::link(m_root + "/outside/gone", m_out + "/a_1.txt"));
        // A preset is stored before any item is handled, so rows with a preset expect zero
        // conflict questions.
        if (!preset.isEmpty())
            storeAnswer(preset);

        QStringList got;
        // The items are handled in order, a.txt then b.txt, which lets an answer for all given on
        // a.txt decide b.txt.
        for (const QString name : {"a.txt", "b.txt"}) {
            QString path = m_out + '/' + name;
            const HRESULT result = script.handle(path);
            got << resultName(result);
            if (result == ExtractConflictHandler::Cancelled)
                break;
            // Only a go result is written, to the path as the policy left it, which is where
            // renamed items get their new content.
            if (result == ExtractConflictHandler::GoOn)
                testhelpers::writeTextFile(path, "new-" + name.left(1).toUtf8());
        }
        QCOMPARE(got.join(' '), results);
        QCOMPARE(testhelpers::describeTree(m_root), state);
        QCOMPARE(script.conflictQuestions, questions);
        // Every row here must be settled by conflict questions alone; an access question would
        // mean a move or write was refused.
        QCOMPARE(script.accessQuestions, 0);
    }

    // Moving the existing file away fails; the access question decides, and unless the user
    // retries successfully the old file stays exactly where and as it was.
    void renameExistingFails_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("questions");

        QTest::newRow("skip") << "" << QStringList{"skip"} << "skip" << 1;
        QTest::newRow("retry, then closed") << "" << QStringList{"retry", "close"} << "cancel" << 2;
        QTest::newRow("as administrator without a server, then skip")
            << "" << QStringList{"admin", "skip"} << "skip" << 2;
        // With administrator for all stored, the first attempt goes that way without asking; it
        // fails and the one access question gets skip.
        QTest::newRow("administrator for all tries once unasked") << "admin all" << QStringList{"skip"} << "skip" << 1;
        QTest::newRow("skip for all asks nothing") << "skip all" << QStringList() << "skip" << 0;
    }

    void renameExistingFails()
    {
        QFETCH(QString, preset);
        QFETCH(QStringList, answers);
        QFETCH(QString, result);
        QFETCH(int, questions);
        // Only rows that use the administrator route depend on the private-network check.
        if (preset == "admin all" || answers.contains("admin"))
            SKIP_OUTSIDE_PRIVATE_NETWORK();

        // The free name would be one byte longer than a name may be.
        const QString name = QString(250, 'x') + ".txt";
        // The name is 250 plus 4 bytes, 254 in all; a numbered free name such as the one ending
        // "_1.txt" would need 256.
        QString path = m_out + '/' + name;
        QVERIFY(testhelpers::writeTextFile(path, "old"));
        const QString before = testhelpers::describeTree(m_root);
        ScriptedWorker script;
        script.accessAnswers = answers;
        // rename existing is stored so that the policy tries to move the old file away and hits
        // the name limit, rather than asking about the conflict.
        storeAnswer("rename existing");
        if (!preset.isEmpty())
            storeAnswer(preset);

        QCOMPARE(resultName(script.handle(path)), result);
        // A failed move must not redirect the item, so the path the caller writes to stays the
        // original one.
        QCOMPARE(path, m_out + '/' + name);
        QCOMPARE(testhelpers::describeTree(m_root), before);
        QCOMPARE(script.accessQuestions, questions);
        QCOMPARE(script.conflictQuestions, 0);
    }

    // A file server that says the file was renamed while it is still there does not make room.
    void renameReportedButNotDone()
    {
        SKIP_OUTSIDE_PRIVATE_NETWORK();
        QString path = m_out + "/a.txt";
        QVERIFY(testhelpers::writeTextFile(path, "old-a"));
        // The exact bytes the server must receive: a request that renames a.txt to a_1.txt in the
        // output folder.
        const QByteArray request = QString("9\n%1\n%2/a_1.txt\n").arg(path, m_out).toUtf8();
        testhelpers::FakeFileServer server;
        // The fake server is given the expected request's length in bytes and, hex-encoded, a
        // reply of 1 that reports success.
        QVERIFY(server.start({"canned", QString::number(request.size()), QByteArray("1\n").toHex()}));
        ScriptedWorker script;
        script.accessAnswers = QStringList{"skip"};
        storeAnswer("rename existing");
        // Administrator for all sends the move straight to the server without asking, so the only
        // question comes after the rename is found not done.
        storeAnswer("admin all");

        QCOMPARE(resultName(script.handle(path)), QString("skip"));
        // What the server received comes back hex-encoded, and it must be the rename request
        // followed by the closing line.
        QCOMPARE(QByteArray::fromHex(server.finish()), request + "19\n");
        QCOMPARE(testhelpers::describeTree(m_root), QString("out/ out/a.txt=old-a outside/"));
        QCOMPARE(script.accessQuestions, 1);
    }

    // A question that nobody can answer stops the extraction instead of writing over the file
    // or retrying for ever.
    void unansweredQuestionCancels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("preset");
        QTest::newRow("file exists") << "a.txt" << "";
        QTest::newRow("cannot move it away") << QString(250, 'x') + ".txt" << "rename existing";
    }

    void unansweredQuestionCancels()
    {
        QFETCH(QString, name);
        QFETCH(QString, preset);
        QString path = m_out + '/' + name;
        QVERIFY(testhelpers::writeTextFile(path, "old"));
        const QString before = testhelpers::describeTree(m_root);
        if (!preset.isEmpty())
            storeAnswer(preset);
        // No slots are connected to this archive's question signals, so no answer is ever stored
        // for the policy to find.
        FileArchive unconnected;
        HRESULT result = 0;
        QThread *job = QThread::create([&] {
            result = ExtractConflictHandler::handleFileExists(&unconnected, path, QDateTime());
        });
        job->start();
        // Without blocking connections no event pumping is needed; waiting on the thread is
        // enough, up to 30 seconds.
        QVERIFY(job->wait(30000));
        delete job;
        QCOMPARE(resultName(result), QString("cancel"));
        // Clears the cancel left selected by the first run, so the call with no archive at all
        // must reach cancel by itself.
        UserActions::m_actions[UA_Cancel].selected = false;
        QCOMPARE(resultName(ExtractConflictHandler::handleFileExists(nullptr, path, QDateTime())), QString("cancel"));
        QCOMPARE(testhelpers::describeTree(m_root), before);
    }
};

int main(int argc, char **argv)
{
    // A non-negative result becomes the exit code without running any test here; otherwise the
    // tests run in this process.
    const int result = privatenetwork::runInPrivateNetwork(argc, argv);
    if (result >= 0)
        return result;
    QCoreApplication application(argc, argv);
    TstExtractConflict test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_extractconflict.moc"
