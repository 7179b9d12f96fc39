/*
 * Unit tests of the archive worker FileArchive, which is either called directly or run on a thread
 * of its own. An Answerer object stands in for the progress window and answers the worker's
 * blocking questions on the GUI thread. The cases cover the result codes of the progress callbacks
 * under pause and cancel, the text and translation of error messages, and how passwords are chosen
 * from the cache, the job or a prompt. They also cover wrong-password restarts, the process()
 * entry point with its single finished signal, failed opens and the extension check. Before each
 * case, init turns silent mode off and resets the static UserActions answers so that no case sees
 * what an earlier one left behind.
 */
#include <QtTest>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <functional>

#include "archive/MyWindows.h"
#include "archive/filearchive.h"
#include "archive/passworddialog.h"
#include "core/passwordcache.h"
#include "core/resources.h"
#include "core/settings.h"
#include "fileops/UserActions.h"

#include "testhelpers.h"

using testhelpers::runOffGuiThread;

namespace {

// A password answer equal to this marker makes getPassword refuse the prompt. The same answer is
// used once the answer list is used up, so the data rows use it to mean "the user cancelled".
const QString Cancel = QStringLiteral("<cancel>");

} // namespace

// Stands in for the progress window: answers the worker's questions on the GUI thread.
class Answerer : public QObject
{
    Q_OBJECT

public:
    // Answers are handed out in order, one per question. Example: with {"bad", "good"}, the first
    // question gets bad, the second good, and any third is refused.
    QStringList passwordAnswers;
    // Counts every getPassword call, refused ones included, so rows can check how often the worker
    // really asked.
    int passwordQuestions = 0;
    QStringList messages;
    // Cleared for good by the first slot call that runs off the application's main thread. A
    // single stray call fails the check.
    bool askedOnGuiThread = true;

    // BlockingQueuedConnection makes the worker thread wait until the slot has returned on the GUI
    // thread, so password and doCancel are filled in before the worker reads them. The worker must
    // emit from another thread: emitting a blocking queued signal from the receiver's own thread
    // deadlocks.
    void connectTo(FileArchive *worker)
    {
        connect(worker, &FileArchive::getPassword, this, &Answerer::getPassword, Qt::BlockingQueuedConnection);
        connect(worker, &FileArchive::progressError, this, &Answerer::progressError,
                Qt::BlockingQueuedConnection);
    }

public slots:
    void getPassword(QString &password, bool &doCancel)
    {
        checkThread();
        ++passwordQuestions;
        const QString answer = passwordAnswers.isEmpty() ? Cancel : passwordAnswers.takeFirst();
        doCancel = answer == Cancel;
        password = doCancel ? QString() : answer;
    }
    void progressError(QString message)
    {
        checkThread();
        messages << message;
    }

private:
    // ANDs rather than assigns, so a later call on the right thread cannot hide an earlier one on
    // the wrong thread.
    void checkThread() { askedOnGuiThread = askedOnGuiThread && QThread::currentThread() == qApp->thread(); }
};

class TestFileArchive : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // The file only has to exist. Its contents are plain text, so any attempt to open it as an
    // archive fails. The open and write results are not checked.
    QString makeArchiveFile(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("not really an archive");
        return path;
    }

    // One password request of the plug-in: the password handed over, or "#" and the result code.
    static QString askPassword(FileArchive &worker)
    {
        // Returns "#<code>" on failure, so the data rows' "#1" means the call returned result code
        // 1 instead of a password.
        wchar_t *text = nullptr;
        const HRESULT result = worker.CryptoGetTextPassword(&text);
        if (result != S_OK)
            return QStringLiteral("#%1").arg(result);
        const QString password = QString::fromWCharArray(text);
        // The wide string belongs to the caller once the call succeeds, so it is copied into a
        // QString and then freed.
        SysFreeString(text);
        return password;
    }

private slots:
    void init()
    {
        CSettings::setSilent(false);
        UserActions::reset();
    }

    void progressCodes_data()
    {
        // The call number also indexes the stored array below: 0 reads total, 1 reads completed
        // and 2 reads packed.
        QTest::addColumn<int>("call"); // 0 SetTotal, 1 SetCompleted, 2 SetRatioInfo
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("noValue");
        QTest::addColumn<int>("result");

        QTest::newRow("total") << 0 << false << false << int(S_OK);
        QTest::newRow("completed") << 1 << false << false << int(S_OK);
        QTest::newRow("ratio") << 2 << false << false << int(S_OK);
        // While cancel is requested, SetTotal and SetCompleted answer E_FAIL but SetRatioInfo
        // answers E_ABORT. A call with a null pointer still answers S_OK, as the last two rows
        // show.
        QTest::newRow("total after cancel") << 0 << true << false << int(E_FAIL);
        QTest::newRow("completed after cancel") << 1 << true << false << int(E_FAIL);
        QTest::newRow("ratio after cancel") << 2 << true << false << int(E_ABORT);
        QTest::newRow("completed without a value") << 1 << true << true << int(S_OK);
        QTest::newRow("ratio without a value") << 2 << true << true << int(S_OK);
    }

    void progressCodes()
    {
        QFETCH(int, call);
        QFETCH(bool, cancel);
        QFETCH(bool, noValue);
        QFETCH(int, result);

        ArchiveProgress progress;
        progress.cancelRequest = cancel;
        FileArchive worker(&progress);
        const quint64 value = 4242;
        // SetTotal takes its value directly, so noValue is only set in rows for calls 1 and 2.
        const quint64 *pointer = noValue ? nullptr : &value;
        HRESULT answer = S_OK;
        switch (call) {
        case 0: answer = worker.SetTotal(value); break;
        case 1: answer = worker.SetCompleted(pointer); break;
        case 2: answer = worker.SetRatioInfo(pointer); break;
        }
        QCOMPARE(int(answer), result);

        // The value is stored even when the job is being cancelled.
        const quint64 stored[] = {progress.total, progress.completed, progress.packed};
        // Example: the "completed after cancel" row still expects completed to hold 4242, even
        // though the call answered E_FAIL.
        QCOMPARE(stored[call], noValue ? 0 : value);
        // A call that carries a value moves the operation to AO_Compressing. A null pointer leaves
        // it AO_Idle.
        QCOMPARE(progress.operation.load(), noValue ? AO_Idle : AO_Compressing);

        // A worker built without a progress record, as a lister is, must answer S_OK to every
        // callback.
        FileArchive lister(nullptr);
        QCOMPARE(int(lister.SetTotal(1)), int(S_OK));
        QCOMPARE(int(lister.SetCompleted(&value)), int(S_OK));
        QCOMPARE(int(lister.SetRatioInfo(&value)), int(S_OK));
    }

    void pauseHoldsTheWorker_data()
    {
        QTest::addColumn<bool>("cancelDuringPause");
        QTest::addColumn<int>("result");
        QTest::newRow("pause released") << false << int(S_OK);
        QTest::newRow("cancelled while paused") << true << int(E_FAIL);
    }

    void pauseHoldsTheWorker()
    {
        QFETCH(bool, cancelDuringPause);
        QFETCH(int, result);

        ArchiveProgress progress;
        progress.pauseRequest = true;
        FileArchive worker(&progress);
        std::atomic_bool entered{false};
        std::atomic_bool returned{false};
        HRESULT answer = S_OK;
        // SetTotal runs on a thread of its own because the test expects it to block while
        // pauseRequest is set.
        QThread *thread = QThread::create([&] {
            entered = true;
            answer = worker.SetTotal(7);
            returned = true;
        });
        thread->start();
        // Waits only until the thread is inside the lambda. The check that follows shows that the
        // call had not returned at that moment, not that it blocks for a long time.
        QTRY_VERIFY(entered);
        // It cannot come back while paused and not cancelled.
        QVERIFY(!returned);
        if (cancelDuringPause)
            progress.cancelRequest = true;
        else
            progress.pauseRequest = false;
        // The ten-second wait fails the test if the worker never notices the released pause or the
        // cancel. In either case total is still expected to hold 7.
        QVERIFY(thread->wait(10000));
        delete thread;
        QCOMPARE(int(answer), result);
        QCOMPARE(progress.total.load(), quint64(7));
    }

    void messages_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("expected");

        // The arguments contain %2 and %1 so the test can tell whether they are substituted in one
        // pass. Filled one after another, "/d/a%2" would have its %2 replaced by "/d/b".
        QTest::newRow("two arguments in one pass")
                << false << int(LS_CannotRenameFile) << QStringList{"/d/a%2", "/d/b"}
                << QStringList{"Cannot rename file /d/a%2 to /d/b"};
        QTest::newRow("argument holding a placeholder")
                << false << int(LS_CannotCreateFile) << QStringList{"/x/%1y"} << QStringList{"Cannot create file /x/%1y"};
        QTest::newRow("without arguments")
                << false << int(LS_AddingItselfOrParent) << QStringList()
                << QStringList{"Adding itself or its parent directory to the archive is not allowed"};
        // Silent mode keeps the boxes away, not the message: the window still records it.
        QTest::newRow("silent job") << true << int(LS_CannotRemoveFile) << QStringList{"/a"}
                                    << QStringList{"Cannot remove file /a"};
    }

    void messages()
    {
        QFETCH(bool, silent);
        QFETCH(int, id);
        QFETCH(QStringList, args);
        QFETCH(QStringList, expected);

        CSettings::setSilent(silent);
        FileArchive worker(nullptr);
        Answerer window;
        window.connectTo(&worker);
        // Reported off the GUI thread, because the blocking signal to the window would deadlock if
        // emitted from the window's own thread.
        runOffGuiThread([&] { worker.ReportError(LangStringID(id), args); });
        QCOMPARE(window.messages, expected);
        QVERIFY(window.askedOnGuiThread);
        // Silent or not, a reported error fails the job.
        QVERIFY(worker.failed());
    }

    void translatedMessages()
    {
        // Called before the translator is loaded, because the translation is read from a ":/"
        // resource path.
        initAmbrelixResources();
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/lang/Ambrelix_ru")));
        QCoreApplication::installTranslator(&translator);
        const QString renamed = FileArchive::getErrorString(LS_CannotRenameFile);
        const QString unsupported = FileArchive::getErrorString(LS_FormatNotSupported);
        const QString title = PasswordDialog(nullptr).windowTitle();
        // The translator is removed before the checks so that a failing QVERIFY cannot leave
        // Russian installed for later cases. Only the placeholders, the fact that the text changed
        // and one exact string are checked.
        QCoreApplication::removeTranslator(&translator);
        QVERIFY(renamed.contains(QStringLiteral("%1")) && renamed.contains(QStringLiteral("%2")));
        QVERIFY(renamed != QStringLiteral("Cannot rename file %1 to %2"));
        QVERIFY(title != QStringLiteral("Enter password"));
        QCOMPARE(unsupported, QString::fromUtf8("Не удаётся извлечь архив. Формат не поддерживается"));
    }

    void passwordFlow_data()
    {
        QTest::addColumn<QString>("cached");
        QTest::addColumn<QString>("start");   // the job's own password
        QTest::addColumn<QStringList>("answers");
        // The got column lists only the results of "get" steps, in order. "wrong" steps add
        // nothing to it.
        QTest::addColumn<QStringList>("steps"); // "get" asks as the plug-in does, "wrong" marks it wrong
        QTest::addColumn<QStringList>("got");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("failed");

        QTest::newRow("asked once, then kept") << "" << "" << QStringList{"pw%1"} << QStringList{"get", "get"}
                                               << QStringList{"pw%1", "pw%1"} << 1 << false;
        QTest::newRow("cached password without a question")
                << "cached" << "" << QStringList() << QStringList{"get"} << QStringList{"cached"} << 0 << false;
        QTest::newRow("job password without a question")
                << "" << "given" << QStringList() << QStringList{"get"} << QStringList{"given"} << 0 << false;
        // After one refusal, every later request returns "#1" without a new question, even after a
        // "wrong" step, and the job counts as failed.
        QTest::newRow("refused prompt fails every later request")
                << "" << "" << QStringList{Cancel} << QStringList{"get", "get", "wrong", "get"}
                << QStringList{"#1", "#1", "#1"} << 1 << true;
        // The cached "old" is used without a question. After "wrong", the next request asks and
        // gets "new", and the request after that reuses "new", so there is exactly one question.
        QTest::newRow("wrong cached password is dropped and asked again")
                << "old" << "" << QStringList{"new"} << QStringList{"get", "wrong", "get", "get"}
                << QStringList{"old", "new", "new"} << 1 << false;
        // "bad" is asked for, then marked wrong, then "good" is asked for, giving two questions in
        // all.
        QTest::newRow("wrong answer asks again")
                << "" << "" << QStringList{"bad", "good"} << QStringList{"get", "wrong", "get"}
                << QStringList{"bad", "good"} << 2 << false;
    }

    void passwordFlow()
    {
        QFETCH(QString, cached);
        QFETCH(QString, start);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, got);
        QFETCH(int, questions);
        QFETCH(bool, failed);

        // Each row gets its own archive path, which is the key passed to the cache calls, so a
        // password cached by one row is not found by another.
        const QString archive = makeArchiveFile(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".7z"));
        setPasswordInTheCache(archive, cached);
        FileArchive worker(nullptr);
        worker.m_archiveFileName = archive;
        worker.m_password = start;
        Answerer window;
        window.passwordAnswers = answers;
        window.connectTo(&worker);

        QStringList results;
        // All steps run off the GUI thread, where the worker asks the window through its signal.
        // On the GUI thread it would show the dialog itself, as listerPrompt shows.
        runOffGuiThread([&] {
            for (const QString &step : steps) {
                if (step == QLatin1String("wrong"))
                    worker.setWrongPassword(true);
                else
                    results << askPassword(worker);
            }
        });
        QCOMPARE(results, got);
        QCOMPARE(window.passwordQuestions, questions);
        QVERIFY(window.askedOnGuiThread);
        QCOMPARE(worker.failed(), failed);
        if (steps.contains(QStringLiteral("wrong")))
            QVERIFY(getPasswordFromCache(archive).isEmpty());
    }

    // Restarts after a wrong password are capped, so a broken archive cannot loop.
    void wrongPasswordRestarts_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<int>("restarts");
        QTest::newRow("wrong every time") << false << false << int(FileArchive::MaxPasswordRestarts);
        QTest::newRow("prompt refused") << true << false << 0;
        QTest::newRow("job cancelled") << false << true << 0;
    }

    void wrongPasswordRestarts()
    {
        QFETCH(bool, refused);
        QFETCH(bool, cancelled);
        QFETCH(int, restarts);

        ArchiveProgress progress;
        progress.cancelRequest = cancelled;
        FileArchive worker(&progress);
        worker.m_promptCancelled = refused;
        // With no wrong password reported, a restart is refused: restarts only follow a wrong
        // password.
        QVERIFY(!worker.retryAfterWrongPassword());
        int count = 0;
        // The bound of 100 makes a missing cap show up as a wrong count instead of an endless
        // loop.
        for (int attempt = 0; attempt < 100; ++attempt) {
            worker.setWrongPassword(true);
            if (!worker.retryAfterWrongPassword())
                break;
            ++count;
        }
        QCOMPARE(count, restarts);
        // However the loop ends, the worker counts as failed.
        QVERIFY(worker.failed());
    }

    void writingPassword()
    {
        FileArchive worker(nullptr);
        int defined = -1;
        wchar_t *text = nullptr;
        QCOMPARE(int(worker.CryptoGetTextPassword2(&defined, &text)), int(S_OK));
        // With no password set, the worker reports "not defined" and hands back no text.
        QCOMPARE(defined, 0);
        QVERIFY(!text);
        // A non-ASCII password checks that the wide-string conversion round-trips.
        worker.m_password = QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c");
        QCOMPARE(int(worker.CryptoGetTextPassword2(&defined, &text)), int(S_OK));
        QCOMPARE(defined, 1);
        QCOMPARE(QString::fromWCharArray(text), worker.m_password);
        SysFreeString(text);
    }

    // A worker on the GUI thread shows the prompt itself instead of asking through a signal.
    void listerPrompt_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("got");
        QTest::addColumn<int>("prompts");
        QTest::newRow("accepted") << "typed" << QStringList{"typed", "typed"} << 1;
        QTest::newRow("refused") << Cancel << QStringList{"#1", "#1"} << 1;
    }

    // The lister is asked on the GUI thread, so the test expects it to show PasswordDialog
    // modally. The timer, polling every 10 ms from inside the dialog's event loop, finds the
    // dialog and answers it.
    void listerPrompt()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, got);
        QFETCH(int, prompts);

        FileArchive lister(nullptr);
        lister.m_archiveFileName = makeArchiveFile(QStringLiteral("lister.7z"));
        Answerer unused;
        // Connected only to prove the signal path is not used: the unused Answerer must see no
        // questions.
        connect(&lister, &FileArchive::getPassword, &unused, &Answerer::getPassword, Qt::BlockingQueuedConnection);
        int shown = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<PasswordDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            ++shown;
            if (answer == Cancel) {
                QTest::mousePress(dialog->findChild<QPushButton *>(QStringLiteral("pbCancel")), Qt::LeftButton);
            } else {
                dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(answer);
                QTest::mousePress(dialog->findChild<QPushButton *>(QStringLiteral("pbOk")), Qt::LeftButton);
            }
        });
        watch.start(10);
        // Two requests but one expected prompt: the second request is answered from the kept
        // password, or from the kept refusal ("#1"), without a new dialog.
        const QStringList results{askPassword(lister), askPassword(lister)};
        QCOMPARE(results, got);
        QCOMPARE(shown, prompts);
        QCOMPARE(unused.passwordQuestions, 0);
    }

    // In release builds, questions asked on the GUI thread are not emitted. They are answered as
    // Cancel for all, and ReportError fails the job silently.
    void questionsOnGuiThreadAreRefused()
    {
#ifndef QT_NO_DEBUG
        QSKIP("debug builds stop on the assertion instead");
#endif
        FileArchive worker(nullptr);
        int asked = 0;
        connect(&worker, &FileArchive::fileExists, this, [&] { ++asked; });
        connect(&worker, &FileArchive::cannotAccessFile, this, [&] { ++asked; });
        connect(&worker, &FileArchive::progressError, this, [&] { ++asked; });

        worker.handleFileExists(QStringLiteral("/a"), QDateTime());
        QVERIFY(UserActions::m_actions[UA_Cancel].isForAll());
        // Resetting here lets the second check see only the effect of accessHandler.
        UserActions::reset();
        worker.accessHandler(QStringLiteral("/a"));
        QVERIFY(UserActions::m_actions[UA_Cancel].isForAll());
        worker.ReportError(LS_CannotOpenFile, {QStringLiteral("/a")});
        QCOMPARE(asked, 0);
        QVERIFY(worker.failed());
    }

    void jobs_data()
    {
        QTest::addColumn<QString>("extractPath");
        QTest::addColumn<QString>("compressPath");
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("messages");

        const QStringList notExtracted{"Cannot extract archive. Format is not supported"};
        // Neither path is set, so the worker gets empty extract options and is expected to finish
        // with no message and no failure.
        QTest::newRow("nothing to do") << "" << "" << 0 << QStringList();
        // %1 stands for the archive's full path.
        const QStringList missing{"Cannot open file %1"};
        // The archives do not exist, so each extraction row expects one "Cannot open file" message
        // naming the full path.
        QTest::newRow("extract plug-in format") << "a.7z" << "" << 0 << missing;
        QTest::newRow("extract compressed tar") << "a.TAR.GZ" << "" << 0 << missing;
        QTest::newRow("extract own format") << "a.qz" << "" << 0 << missing;
        // Format 11 with a .rar target expects the "not supported" text. The other compress rows
        // have no files and expect no message at all.
        QTest::newRow("compress a read-only format") << "" << "b.rar" << 11 << notExtracted;
        QTest::newRow("compress compressed tar") << "" << "b.tar.xz" << 8 << QStringList();
        QTest::newRow("compress own format") << "" << "b.qz" << 7 << QStringList();
    }

    // Jobs end with finished on their thread; a step that cannot be done reports failure and
    // never passes for done.
    void jobs()
    {
        QFETCH(QString, extractPath);
        QFETCH(QString, compressPath);
        QFETCH(int, format);
        QFETCH(QStringList, messages);

        // Run as the progress window runs a job: the worker on a thread of its own.
        ArchiveProgress progress;
        // Allocated on the heap because it is moved to another thread. It is deleted only after
        // that thread has stopped.
        auto *worker = new FileArchive(&progress);
        ExtractOptions extract;
        extract.archivePath = extractPath.isEmpty() ? QString() : m_dir.filePath(extractPath);
        CompressOptions compress;
        compress.archivePath = compressPath.isEmpty() ? QString() : m_dir.filePath(compressPath);
        compress.format = format;
        // Only one set of options is handed over. When no compress path is given, the extract
        // options go in, even when they are empty.
        if (!compressPath.isEmpty())
            worker->setCompressOptions(compress);
        else
            worker->setExtractOptions(extract);

        Answerer window;
        window.connectTo(worker);
        // Made before the move to the other thread, so it counts every finished emission from
        // whichever thread.
        QSignalSpy finished(worker, &FileArchive::finished);
        QThread thread;
        worker->moveToThread(&thread);
        connect(&thread, &QThread::started, worker, &FileArchive::process);
        QEventLoop loop;
        // Queued, so quit runs on the GUI thread. Meanwhile loop.exec keeps the GUI thread
        // handling the blocking questions, which would otherwise never be answered.
        connect(worker, &FileArchive::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        // Skip-for-all is set before the run so the last check can tell whether the job cleared
        // it. Only extraction rows expect it to be cleared.
        UserActions::m_actions[UA_Skip].set(true);
        thread.start();
        loop.exec();
        thread.quit();
        // The thread lives on the stack, so it must have stopped before this function returns.
        QVERIFY(thread.wait(10000));
        const bool failed = worker->failed();
        delete worker;

        QCOMPARE(finished.count(), 1);
        // Puts the archive's full path in place of %1. Compress rows have an empty extract path,
        // but their texts hold no %1.
        QCOMPARE(window.messages, messages.replaceInStrings("%1", extract.archivePath));
        // Failure is expected exactly when a message is expected.
        QCOMPARE(failed, !messages.isEmpty());
        QVERIFY(window.askedOnGuiThread);
        // An extraction clears the remembered answers when it ends.
        QCOMPARE(UserActions::m_actions[UA_Skip].isForAll(), extractPath.isEmpty());
    }

    void failedOpenIsNotRemembered_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("not an archive") << "garbage.7z" << true;
        QTest::newRow("missing") << "missing.zip" << false;
        QTest::newRow("own format, not an archive") << "garbage.qz" << true;
    }

    // A second open of an archive that could not be opened must not pass for a listed one.
    void failedOpenIsNotRemembered()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        const QString path = exists ? makeArchiveFile(name) : m_dir.filePath(name);
        FileArchive lister(nullptr);
        QVERIFY(!lister.openArchive(path));
        // The second open must fail again rather than pass on something remembered from the first,
        // and the item count stays 0.
        QVERIFY(!lister.openArchive(path));
        QCOMPARE(lister.getArchiveItemsCount(), 0);
    }

    void qzExtension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("qz");
        QTest::newRow("own format") << "/a/b.qz" << true;
        // Lowercase .qz only. A first volume .001 counts, but later volumes and upper case do not.
        QTest::newRow("first volume") << "/a/b.qz.001" << true;
        QTest::newRow("second volume") << "/a/b.qz.002" << false;
        QTest::newRow("capital letters") << "/a/b.QZ" << false;
        QTest::newRow("other format") << "/a/b.zip" << false;
    }

    void qzExtension()
    {
        QFETCH(QString, path);
        QFETCH(bool, qz);
        QCOMPARE(isQzExtension(path), qz);
    }
};

// QTEST_MAIN runs each private slot as a test case, calling init before each one.
QTEST_MAIN(TestFileArchive)
#include "tst_filearchive.moc"
