/*
 * Drives the archive progress window with scripted workers and with real extractions and
 * compressions, answering its modal questions through ModalAnswerer. TestWindow swaps in a
 * ScriptedWorker when a script is set. That worker runs on its own thread, reports through the
 * window's ArchiveProgress record and writes what it did into a JobLog shared with the test, so
 * the test can read it after the window and worker are gone. computeProgressFigures and the format
 * helpers are checked directly. Real jobs use fixtures made once by a Python script in
 * initTestCase and compare against an extraction by the 7z tool.
 */
#include <QtTest>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <thread>

#include "archive/passworddialog.h"
#include "core/settings.h"
#include "fileops/ConflictDialog.h"
#include "jobs/ArchiveProgressDlg.h"
#include "fileops/progressfigures.h"
#include "../qz/qzfixture.h"
#include "dialogtesthelpers.h"
#include "diskstate.h"
#include "extractedtree.h"

namespace {

// What a scripted job did; kept by the test, so it outlives the worker and its window.
struct JobLog
{
    // The thread the script ran on, so a test can check it was not the GUI thread.
    std::atomic<QThread *> thread{nullptr};
    // Set just before a question is asked, so the test knows the worker has reached it.
    std::atomic_bool asking{false};
    // Set by the test or the answerer to let a waiting script go on.
    std::atomic_bool release{false};
    // Set as the very last step of process, after afterFinished, so it means the worker's code has
    // run to its end.
    std::atomic_bool ended{false};
    // The number of the report that SetCompleted refused, or -1 while none was.
    std::atomic<int> stoppedAt{-1};
    // The progress reports begun, and the value of the last one.
    std::atomic<int> reportsBegun{0};
    std::atomic<quint64> lastReported{0};
    // Guards notes, which the worker writes and the test reads from another thread.
    QMutex lock;
    QStringList notes;

    void note(const QString &text)
    {
        QMutexLocker locker(&lock);
        notes << text;
    }
    QStringList allNotes()
    {
        QMutexLocker locker(&lock);
        return notes;
    }
};

// A worker whose job is a script: it drives the progress record and asks the questions a real
// extraction asks, through the same calls.
class ScriptedWorker : public FileArchive
{
public:
    using Script = std::function<void(ScriptedWorker &)>;

    ScriptedWorker(ArchiveProgress *progress, std::shared_ptr<JobLog> log, Script script, Script afterFinished)
        : FileArchive(progress)
        , log(std::move(log))
        , m_script(std::move(script))
        , m_afterFinished(std::move(afterFinished))
    {
    }

    // The order matters: finished is emitted before afterFinished runs. A test can therefore hold
    // the thread after the window has handled the end of the job.
    void process() override
    {
        log->thread = QThread::currentThread();
        m_script(*this);
        emit finished();
        if (m_afterFinished)
            m_afterFinished(*this);
        log->ended = true;
    }

    // Reports progress in steps until the job is cancelled or the total is reached.
    void countUntilStopped(quint64 total, quint64 step, int sleepMs)
    {
        // Each report stores its value and counts as begun before SetCompleted is called. A report
        // held inside SetCompleted by a pause is already visible in the log.
        SetTotal(total);
        for (int i = 1;; ++i) {
            // qMin keeps the last step at the total. For 512 with a step of 512 the first report
            // is already the total, and the loop returns after it.
            const quint64 completed = qMin(total, quint64(i) * step);
            log->lastReported = completed;
            ++log->reportsBegun;
            // A result other than S_OK means the job was cancelled.
            if (SetCompleted(&completed) != S_OK) {
                log->stoppedAt = i;
                return;
            }
            if (completed == total)
                return;
            QThread::msleep(sleepMs);
        }
    }

    std::shared_ptr<JobLog> log;

private:
    Script m_script;
    Script m_afterFinished;
};

// The window with a scripted worker in place of the real one when a script is given.
class TestWindow : public ArchiveProgressDlg
{
public:
    // While empty, createWorker builds the real worker instead.
    ScriptedWorker::Script script;
    ScriptedWorker::Script afterFinished;
    std::shared_ptr<JobLog> log = std::make_shared<JobLog>();
    // Stays null when the window refuses a job before making its worker.
    FileArchive *worker = nullptr;
    // The progress record handed to createWorker, kept so the test can read the figures the worker
    // stored.
    ArchiveProgress *record = nullptr;

    template <typename T> T *widget(const char *name) { return findChild<T *>(QString::fromLatin1(name)); }
    QString text(const char *name) { return widget<QLabel>(name)->text(); }
    void press(const char *name) { QTest::mousePress(widget<QPushButton>(name), Qt::LeftButton); }
    // False while there is no worker.
    bool threadFinished() { return worker && worker->thread()->isFinished(); }

protected:
    FileArchive *createWorker(ArchiveProgress *progress) override
    {
        record = progress;
        worker = script ? new ScriptedWorker(progress, log, script, afterFinished)
                        : ArchiveProgressDlg::createWorker(progress);
        return worker;
    }
};

// Extracts into the folder that holds the archive.
ExtractOptions extraction(const QString &archive)
{
    ExtractOptions options;
    options.archivePath = archive;
    options.targetDirectory = QFileInfo(archive).path();
    return options;
}

// Answers message boxes with OK and keeps their texts.
ModalAnswerer::Handler acceptBoxes(QStringList *texts)
{
    return [texts](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // QVERIFY in a void lambda only returns on failure, so a widget that is not a message box
        // is left unanswered.
        QVERIFY(box);
        *texts << box->windowTitle() + QLatin1Char('|') + box->text();
        box->accept();
    };
}

} // namespace

class TestArchiveProgress : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_fixtures;
    // Passed to extractedTree with every folder; set a moment before the fixtures finished being
    // made.
    qint64 m_started = 0;
    int m_runs = 0;

    QString fixture(const QString &name) const { return m_fixtures + QLatin1Char('/') + name; }
    // m_runs numbers the folders, out-1, out-2 and so on, so each extraction gets one that did not
    // exist.
    QString freshFolder() { return m_dir.filePath(QStringLiteral("out-%1").arg(++m_runs)); }
    QStringList tree(const QString &folder) const { return testhelpers::extractedTree(folder, m_started); }
    QStringList referenceTree(const QString &archive, const QStringList &options = {})
    {
        const QString folder = freshFolder();
        if (!testhelpers::referenceExtract(archive, folder, {}, options))
            return {QStringLiteral("7z x failed")};
        return tree(folder);
    }

    // A real extraction in the window, which stays open at its end when keptOpen is set.
    static ExtractOptions realJob(const QString &archive, const QString &target)
    {
        ExtractOptions options;
        options.archivePath = archive;
        options.targetDirectory = target;
        options.removeDuplicatesRoot = false;
        return options;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_fixtures = m_dir.filePath(QStringLiteral("fixtures"));
        const QString script = testhelpers::testsSourceDir() + QStringLiteral("/extraction/make_fixtures.py");
        const auto made = testhelpers::runTool(QStringLiteral("python3"), {script, m_fixtures});
        QVERIFY2(made.finished && made.exitCode == 0, made.err.constData());
        m_started = QDateTime::currentSecsSinceEpoch() - 2;
    }

    void init()
    {
        // Each row starts with a user present and no remembered answers, whatever the previous row
        // set.
        CSettings::setSilent(false);
        UserActions::reset();
    }

    void figures_data()
    {
        QTest::addColumn<quint64>("completed");
        QTest::addColumn<quint64>("total");
        QTest::addColumn<quint64>("packed");
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<int>("scanEndMs");
        QTest::addColumn<double>("speed");
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<qint64>("forecast");
        QTest::addColumn<int>("percent");

        // -1 marks a figure that cannot be given yet; a job with nothing done has no speed and
        // shows 0 percent.
        QTest::newRow("nothing yet") << 0ull << 0ull << 0ull << 0 << 0 << 0.0 << -1ll << -1.0 << -1ll << 0;
        // 500 bytes in 1000 ms is 500 per second; the remaining 500 take 1 second; 500 of 1000 is
        // 50 percent.
        QTest::newRow("halfway") << 500ull << 1000ull << 0ull << 1000 << 0 << 500.0 << 1ll << -1.0 << -1ll << 50;
        QTest::newRow("speed counts from the end of scanning")
                << 1000ull << 4000ull << 0ull << 3000 << 2000 << 1000.0 << 3ll << -1.0 << -1ll << 25;
        // No time has passed since scanning ended, so the speed is 0 and the remaining time
        // unknown.
        QTest::newRow("scanning just ended") << 1000ull << 4000ull << 0ull << 2000 << 2000 << 0.0 << -1ll << -1.0
                                             << -1ll << 25;
        QTest::newRow("remaining time truncated")
                << 7ull << 10ull << 0ull << 2000 << 0 << 3.5 << 0ll << -1.0 << -1ll << 70;
        // 2 of 3 is 66.7 percent, truncated to 66.
        QTest::newRow("percent truncated") << 2ull << 3ull << 0ull << 1000 << 0 << 2.0 << 0ll << -1.0 << -1ll << 66;
        QTest::newRow("ratio, but no forecast in a short job")
                << 1000ull << 4000ull << 250ull << 5000 << 0 << 200.0 << 15ll << 0.25 << -1ll << 25;
        QTest::newRow("no forecast at exactly ten seconds")
                << 1000ull << 4000ull << 250ull << 10000 << 0 << 100.0 << 30ll << 0.25 << -1ll << 25;
        QTest::newRow("forecast after ten seconds")
                << 1000ull << 4000ull << 250ull << 10001 << 0 << 1000000.0 / 10001 << 30ll << 0.25 << 1000ll << 25;
        QTest::newRow("packed without completed has no ratio")
                << 0ull << 4000ull << 250ull << 20000 << 0 << 0.0 << -1ll << -1.0 << -1ll << 0;
        QTest::newRow("more done than announced")
                << 1500ull << 1000ull << 0ull << 1000 << 0 << 1500.0 << -1ll << -1.0 << -1ll << 100;
        QTest::newRow("crawling job of an enormous size")
                << 1ull << 0xFFFFFFFFFFFFFFFFull << 0ull << 2000000000 << 0 << 5e-7 << MaxRemainingSeconds << -1.0
                << -1ll << 0;
        // A damaged archive's claim near 2^64 at 1000 bytes a second: 1.8e16 seconds, whose
        // milliseconds would not fit in 64 bits.
        QTest::newRow("claimed size near 2^64")
                << 1000ull << 0xFFFFFFFFFFFFF000ull << 0ull << 1000 << 0 << 1000.0 << MaxRemainingSeconds << -1.0
                << -1ll << 0;
    }

    void figures()
    {
        QFETCH(quint64, completed);
        QFETCH(quint64, total);
        QFETCH(quint64, packed);
        QFETCH(int, elapsedMs);
        QFETCH(int, scanEndMs);
        QFETCH(double, speed);
        QFETCH(qint64, remaining);
        QFETCH(double, ratio);
        QFETCH(qint64, forecast);
        QFETCH(int, percent);

        ProgressSnapshot snapshot;
        snapshot.completed = completed;
        snapshot.total = total;
        snapshot.packed = packed;
        snapshot.elapsedMs = elapsedMs;
        snapshot.scanEndMs = scanEndMs;
        const ProgressFigures figures = computeProgressFigures(snapshot);
        QCOMPARE(figures.speed, speed);
        QCOMPARE(figures.remainingSeconds, remaining);
        QCOMPARE(figures.ratio, ratio);
        QCOMPARE(figures.forecast, forecast);
        QCOMPARE(figures.percent, percent);
    }

    void texts()
    {
        // Sizes switch unit at 1024: 1536 / 1024 gives 1.50 KB, and 3 shifted by 30 gives 3.00 GB.
        QCOMPARE(formatProgressSize(512), QStringLiteral("512 B"));
        QCOMPARE(formatProgressSize(1536), QStringLiteral("1.50 KB"));
        QCOMPARE(formatProgressSize(3ull << 30), QStringLiteral("3.00 GB"));
        QCOMPARE(formatProgressTime(0), QStringLiteral("00:00:00"));
        // 3723999 ms is 3723 whole seconds, shown as 1 hour 2 minutes 3 seconds with the
        // milliseconds dropped.
        QCOMPARE(formatProgressTime(3723999), QStringLiteral("01:02:03"));
        // A day and 61 seconds shows as 00:01:01: hours wrap at 24.
        QCOMPARE(formatProgressTime((24 * 3600 + 61) * 1000ll), QStringLiteral("00:01:01"));
        QCOMPARE(formatCompressionRatio(-1), QStringLiteral("-"));
        // 0.125 is 12.5 percent, rounded up to 13; 0.1249 stays at 12.
        QCOMPARE(formatCompressionRatio(0.125), QStringLiteral("13%"));
        QCOMPARE(formatCompressionRatio(0.1249), QStringLiteral("12%"));
        QCOMPARE(formatCompressionRatio(1.5), QStringLiteral("150%"));
    }

    // A real worker whose extraction fails: the error reaches the user in a box unless the job is
    // silent and is recorded in both cases, the job counts as failed, the window closes and its
    // thread has ended.
    void failingJobOfARealWorker_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("with a user") << false;
        QTest::newRow("silent job") << true;
    }

    void failingJobOfARealWorker()
    {
        QFETCH(bool, silent);
        // Silent means no boxes may come up; the error must still be recorded.
        CSettings::setSilent(silent);
        // As if the extract dialog had asked to replace every existing file.
        UserActions::m_actions[UA_Replace].set(true);

        TestWindow window;
        QStringList boxes;
        ModalAnswerer answerer(acceptBoxes(&boxes));
        answerer.ignore(&window);
        // The archive does not exist. Without setBlocking(false) the checks right after doExtract
        // expect the job already over.
        window.doExtract(extraction(m_dir.filePath(QStringLiteral("missing.7z"))));

        QVERIFY(window.failed());
        QVERIFY(!window.isVisible());
        QVERIFY(window.threadFinished());
        QCOMPARE(boxes.isEmpty(), silent);
        QVERIFY(!window.reportedErrors().isEmpty());
        QVERIFY(window.reportedErrors().first().contains(QLatin1String("missing.7z")));
        for (const QString &box : boxes)
            QVERIFY2(box.startsWith(QLatin1String("Error|")) && box.size() > 6, qPrintable(box));
        QCOMPARE(storedAnswers(), QString());

        // An extraction shows the times, the total, the speed (moved up) and the bar only.
        QCOMPARE(window.windowTitle(), QStringLiteral("Extracting missing.7z"));
        for (const char *hidden : {"lbProcessedValue", "lbCompressedValue", "lbExpectedSize", "lbCompressRateValue",
                                   "lblOperation"})
            QVERIFY2(window.widget<QWidget>(hidden)->isHidden(), hidden);
        QVERIFY(window.widget<QWidget>("txtOperation2")->isHidden());
        int row, column, rowSpan, columnSpan;
        auto *grid = window.widget<QGridLayout>("gridLayout");
        // The speed value must sit at row 1, column 1 of the grid.
        grid->getItemPosition(grid->indexOf(window.widget<QLabel>("lbSpeedValue")), &row, &column, &rowSpan,
                              &columnSpan);
        QCOMPARE(QPoint(row, column), QPoint(1, 1));
    }

    // A .qz extraction by the real worker: the window asks the worker's questions (the
    // existing file, then the password of the protected entry) and the job completes.
    void ownFormatExtraction()
    {
        const QString folder = m_dir.filePath(QStringLiteral("own"));
        QVERIFY(QDir().mkpath(folder + "/target"));
        ExtractOptions options = extraction(folder + "/own.qz");
        options.targetDirectory = folder + "/target";
        // keep.txt has pwflag 0 and clashes with an existing file; sub/secret.txt is protected by
        // the password "right".
        QVERIFY(qzfixture::writeReference(R"({"password":"right","entries":[
            {"name":"keep.txt","data":"theirs","pwflag":0},
            {"name":"sub/secret.txt","data":"hidden words"}]})", options.archivePath));
        QVERIFY(testhelpers::writeTextFile(options.targetDirectory + "/keep.txt", "mine"));

        TestWindow window;
        ModalAnswerer answerer([](QWidget *modal) {
            if (auto *password = qobject_cast<PasswordDialog *>(modal)) {
                password->findChild<QLineEdit *>()->setText(QStringLiteral("right"));
                QTest::mousePress(password->findChild<QPushButton *>(QStringLiteral("pbOk")), Qt::LeftButton);
            } else {
                // The existing-file question is answered Skip, so keep.txt keeps "mine".
                QTest::mouseClick(buttonWithText(modal, QStringLiteral("Skip")), Qt::LeftButton);
            }
        });
        answerer.ignore(&window);
        window.doExtract(options);

        QVERIFY(!window.failed());
        QVERIFY(!window.isVisible());
        QVERIFY(window.threadFinished());
        QCOMPARE(answerer.titles, (QStringList{"File exists", "Enter password"}));
        QCOMPARE(testhelpers::describeTree(options.targetDirectory),
                 QStringLiteral("keep.txt=mine sub/ sub/secret.txt=hidden words"));
        // Only secret.txt was written: "hidden words" is 12 bytes, and the skipped keep.txt adds
        // nothing.
        QCOMPARE(window.record->completed.load(), quint64(12));
        QCOMPARE(storedAnswers(), QString());
    }

    void refusedCompressStart_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("with a user") << false;
        QTest::newRow("silent job") << true;
    }

    void refusedCompressStart()
    {
        QFETCH(bool, silent);
        CSettings::setSilent(silent);
        QTemporaryDir folder;
        CompressOptions options;
        options.files << folder.path();
        // The archive lies inside the folder being added, so the window must refuse the job before
        // making a worker.
        options.archivePath = folder.filePath(QStringLiteral("inside.7z"));

        TestWindow window;
        QStringList boxes;
        ModalAnswerer answerer(acceptBoxes(&boxes));
        window.doCompress(options);
        QVERIFY(!window.worker);
        QVERIFY(!window.isVisible());
        QVERIFY(window.failed());
        const QStringList expected{"Error|Adding itself or its parent directory to the archive is not allowed."};
        QCOMPARE(boxes, silent ? QStringList() : expected);
    }

    void pauseAndCancel()
    {
        TestWindow window;
        // 100,000,000 in steps of 1000 every 5 ms would take over eight minutes, so this job only
        // ends when cancelled.
        window.script = [](ScriptedWorker &worker) { worker.countUntilStopped(100000000, 1000, 5); };
        // The first Interrupt question is answered No, the second Yes.
        QStringList answers{"No", "Yes"};
        ModalAnswerer answerer([&](QWidget *modal) {
            QCOMPARE(modal->windowTitle(), QStringLiteral("Interrupt"));
            QTest::mouseClick(buttonWithText(modal, answers.takeFirst()), Qt::LeftButton);
        });
        window.setBlocking(false);
        window.doExtract(extraction(m_dir.filePath(QStringLiteral("job.7z"))));
        ArchiveProgress &record = *window.record;
        // Waits for at least 20 stored reports, so the job is well under way before the pause.
        QTRY_VERIFY(record.completed >= 20000);

        // Paused: the worker is held and the elapsed time stands still.
        window.press("pbPause");
        QCOMPARE(window.widget<QPushButton>("pbPause")->text(), QStringLiteral("Resume"));
        // A report begun before the pause may still store its value; one begun after it stores
        // its value and is held.
        const int reportsAtPause = window.log->reportsBegun;
        // Ends once a report begun after the pause has stored its value and the record shows it.
        // At that point the worker is held inside SetCompleted.
        QTRY_VERIFY_WITH_TIMEOUT(window.log->reportsBegun > reportsAtPause
                                     && record.completed == window.log->lastReported,
                                 30000);
        const quint64 heldAt = record.completed;
        const qint32 elapsed = record.elapsedMs;
        // 700 ms with neither the completed bytes nor the elapsed time moving.
        QTest::qWait(700);
        QCOMPARE(record.completed.load(), heldAt);
        QCOMPARE(record.elapsedMs, elapsed);
        window.press("pbPause");
        QCOMPARE(window.widget<QPushButton>("pbPause")->text(), QStringLiteral("Pause"));
        QTRY_VERIFY(record.completed > heldAt);
        QTRY_VERIFY(record.elapsedMs > elapsed);

        // Escape asks first; No lets the job go on.
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_COMPARE(answerer.titles.size(), 1);
        const quint64 afterNo = record.completed;
        QTRY_VERIFY(record.completed > afterNo);
        QVERIFY(window.isVisible());
        QVERIFY(!window.log->ended);

        // Cancel and Yes stop it, and no thread is left running.
        window.press("pbCancel");
        QTRY_VERIFY(window.log->ended);
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(answerer.titles.size(), 2);
        // A positive value shows the stop came from a refused SetCompleted, not from the job
        // reaching its total.
        QVERIFY(window.log->stoppedAt > 0);
        QVERIFY(window.threadFinished());
        QVERIFY(window.log->thread != QThread::currentThread());
    }

    // The job ends while the abort question is open: the question goes with the job, and the
    // finished job is not reported as cancelled.
    void jobEndsDuringAbortQuestion()
    {
        TestWindow window;
        window.script = [](ScriptedWorker &worker) {
            // The job ends as soon as it is released or cancelled, whichever comes first.
            while (!worker.log->release && !worker.isCanceled())
                QThread::msleep(5);
        };
        ModalAnswerer answerer([&](QWidget *modal) {
            // The release comes only once the Interrupt question is up, so the job ends while it
            // is open.
            window.log->release = true;
            // A question still open later is answered Yes, as a user who came back to it would.
            QTimer::singleShot(20000, modal, [modal] { QTest::mouseClick(buttonWithText(modal, "Yes"), Qt::LeftButton); });
        });
        answerer.ignore(&window);
        window.setBlocking(false);
        window.doExtract(extraction(m_dir.filePath(QStringLiteral("late.7z"))));
        window.press("pbCancel");
        QTRY_VERIFY(window.log->ended);
        QTRY_VERIFY(!window.isVisible());
        // Only one question, and it must have gone with the job well before the 20-second
        // fallback.
        QCOMPARE(answerer.titles, QStringList{"Interrupt"});
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // The open question was never answered Yes, so the job finished rather than being
        // cancelled.
        QVERIFY(!window.canceled());
        QVERIFY(!window.failed());
    }

    void questions_data()
    {
        QTest::addColumn<QString>("existsAnswer");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QStringList>("questions");

        QTest::newRow("skip all, then the other questions")
                << "Skip All" << QStringList{"2:all", "password s3cr%1t", "2:all 7:all"}
                << QStringList{"File exists", "Enter password", "Access denied"};
        QTest::newRow("escape at the existing file stops the job")
                << "escape" << QStringList{"7:all", "stopped"} << QStringList{"File exists"};
    }

    // The worker's questions, answered on the GUI thread while the worker waits for them.
    void questions()
    {
        QFETCH(QString, existsAnswer);
        QFETCH(QStringList, notes);
        QFETCH(QStringList, questions);

        const QString existing = m_dir.filePath(QStringLiteral("existing.txt"));
        QFile(existing).open(QIODevice::WriteOnly);
        TestWindow window;
        // The script asks the three questions in order on the worker's thread; each call waits
        // until the GUI thread has answered.
        window.script = [existing](ScriptedWorker &worker) {
            worker.handleFileExists(existing, QDateTime::currentDateTime());
            worker.log->note(storedAnswers());
            if (UserActions::m_actions[UA_Cancel].selected) {
                worker.log->note(QStringLiteral("stopped"));
                return;
            }
            QString password;
            bool cancelled = false;
            worker.getPass(password, cancelled);
            worker.log->note(cancelled ? QStringLiteral("cancelled") : QStringLiteral("password ") + password);
            worker.accessHandler(existing);
            worker.log->note(storedAnswers());
        };
        ModalAnswerer answerer([&](QWidget *modal) {
            if (auto *password = qobject_cast<PasswordDialog *>(modal)) {
                password->findChild<QLineEdit *>()->setText(QStringLiteral("s3cr%1t"));
                QTest::mousePress(password->findChild<QPushButton *>(QStringLiteral("pbOk")), Qt::LeftButton);
            } else if (modal->windowTitle() == QLatin1String("File exists") && existsAnswer != QLatin1String("escape")) {
                QTest::mouseClick(buttonWithText(modal, existsAnswer), Qt::LeftButton);
            } else {
                QTest::keyClick(modal, Qt::Key_Escape);
            }
        });
        answerer.ignore(&window);
        window.doExtract(extraction(m_dir.filePath(QStringLiteral("questions.7z"))));

        QCOMPARE(window.log->allNotes(), notes);
        QCOMPARE(answerer.titles, questions);
        QVERIFY(window.threadFinished());
        // The window clears the answers when the job ends.
        QCOMPARE(storedAnswers(), QString());
    }

    // While the inputs are scanned only the elapsed time counts; a compress window shows the
    // operation and the file in work.
    void scanning()
    {
        TestWindow window;
        window.script = [](ScriptedWorker &worker) {
            // The "<i>" must come back as plain text; had it been read as markup, the box's plain
            // text would lack it.
            worker.m_progress->currentFile = QStringLiteral("/src/<i>name.txt");
            worker.m_progress->operation = AO_Scanning;
            while (!worker.log->release && !worker.isCanceled())
                QThread::msleep(5);
        };
        CompressOptions options;
        options.archivePath = m_dir.filePath(QStringLiteral("made.7z"));
        window.setBlocking(false);
        window.doCompress(options);
        QCOMPARE(window.windowTitle(), QStringLiteral("Compressing made.7z"));
        QTRY_COMPARE(window.text("lblOperation"), QStringLiteral("Scanning:"));
        QTRY_VERIFY(window.record->elapsedMs > 0);
        // While scanning, every figure shows "-".
        for (const char *value : {"lbSpeedValue", "lbExpectedSize", "lbCompressRateValue", "lbCompressedValue",
                                  "lbProcessedValue", "lbTotalValue", "lbRemainValue"})
            QCOMPARE(window.text(value), QStringLiteral("-"));
        QCOMPARE(window.widget<QTextEdit>("txtOperation2")->toPlainText(), QStringLiteral("/src/<i>name.txt"));
        // Scanning has not ended, so its end time keeps following the elapsed time.
        QCOMPARE(window.record->scanEndMs, window.record->elapsedMs);
        window.log->release = true;
        QTRY_VERIFY(!window.isVisible());
    }

    // A long path in work makes the file box taller; the window grows with it rather than
    // squeezing the figures into each other and running the text over the bar.
    void longFileInWorkGrowsWindow()
    {
        TestWindow window;
        window.script = [](ScriptedWorker &worker) {
            worker.m_progress->operation = AO_Compressing;
            // 60 repeats of a 12-character name plus "/deep/" gives 726 characters, well over the
            // 700 waited for below.
            worker.m_progress->currentFile = QStringLiteral("/deep/") + QStringLiteral("folder_name_").repeated(60);
            while (!worker.log->release && !worker.isCanceled())
                QThread::msleep(5);
        };
        CompressOptions options;
        options.archivePath = m_dir.filePath(QStringLiteral("long.7z"));
        window.setBlocking(false);
        window.doCompress(options);
        auto *file = window.widget<QTextEdit>("txtOperation2");
        QTRY_VERIFY(file->toPlainText().size() > 700);
        // The file box must end above the progress bar.
        QTRY_VERIFY(file->geometry().bottom() < window.widget<QProgressBar>("pgProgress")->geometry().top());
        for (QLabel *label : window.findChildren<QLabel *>()) {
            // No visible label may be squeezed below the height it needs.
            if (label->isVisible())
                QVERIFY2(label->height() >= label->minimumSizeHint().height(), qPrintable(label->objectName()));
        }
        window.log->release = true;
        QTRY_VERIFY(!window.isVisible());
    }

    void windowKeptOpen()
    {
        TestWindow window;
        // One report of 512 of 512 finishes the job at once.
        window.script = [](ScriptedWorker &worker) { worker.countUntilStopped(512, 512, 0); };
        window.setBlocking(false);
        window.doExtract(extraction(m_dir.filePath(QStringLiteral("kept.7z"))));
        // Checked as soon as the job starts, so the window stays open when it ends.
        window.widget<QCheckBox>("cbDontClose")->setChecked(true);
        window.press("pbIdle");
        // The priority button now offers the way back and carries the IS_IDLE property.
        QCOMPARE(window.widget<QPushButton>("pbIdle")->text(), QStringLiteral("Normal priority"));
        QVERIFY(window.widget<QPushButton>("pbIdle")->property("IS_IDLE").toBool());

        // At the end Cancel turns into Close, and the idle and pause buttons go.
        QTRY_COMPARE(window.widget<QPushButton>("pbCancel")->text(), QStringLiteral("Close"));
        QVERIFY(window.isVisible());
        QVERIFY(window.widget<QPushButton>("pbIdle")->isHidden());
        QVERIFY(window.widget<QPushButton>("pbPause")->isHidden());
        QCOMPARE(window.text("lbTotalValue"), QStringLiteral("512 B"));
        QCOMPARE(window.widget<QProgressBar>("pgProgress")->value(), 100);
        window.press("pbCancel");
        QVERIFY(!window.isVisible());
    }

    // Destroying the window never leaves its thread running: a running job is cancelled, a
    // pending question is answered with cancel, and a thread that outlives the end-of-job wait
    // is waited for.
    void destroyedWindowWaitsForItsThread_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("job running") << "running";
        QTest::newRow("question pending") << "question";
        QTest::newRow("thread still ending") << "ending";
    }

    void destroyedWindowWaitsForItsThread()
    {
        QFETCH(QString, state);
        auto *window = new TestWindow;
        // The log is shared with the worker, so it stays readable after the window is deleted.
        const std::shared_ptr<JobLog> log = window->log;
        const QString existing = m_dir.filePath(QStringLiteral("existing.txt"));
        if (state == QLatin1String("running")) {
            window->script = [](ScriptedWorker &worker) { worker.countUntilStopped(100000000, 1000, 5); };
        } else if (state == QLatin1String("question")) {
            window->script = [existing](ScriptedWorker &worker) {
                // Set before the question is posted, so the test knows when it is on its way.
                worker.log->asking = true;
                worker.handleFileExists(existing, QDateTime::currentDateTime());
                worker.log->note(storedAnswers());
            };
        } else {
            window->script = [](ScriptedWorker &) {};
            // Runs after finished was emitted and holds the thread until released. Its write into
            // the record shows the record outlives the end-of-job handling.
            window->afterFinished = [](ScriptedWorker &worker) {
                while (!worker.log->release)
                    QThread::msleep(5);
                // Still the window's record: it must be alive.
                worker.m_progress->currentFile = QStringLiteral("late");
            };
        }
        // Escapes any modal that appears, but the test expects none to be shown at all.
        ModalAnswerer answerer([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        window->setBlocking(false);
        window->doExtract(extraction(m_dir.filePath(QStringLiteral("destroyed.7z"))));

        if (state == QLatin1String("running")) {
            QTRY_VERIFY(window->record->completed > 0);
        } else if (state == QLatin1String("question")) {
            // The question is posted but not yet shown: no events are processed meanwhile.
            while (!log->asking)
                QThread::msleep(5);
            QThread::msleep(50);
        } else {
            // In this state the window hides at the end of the job while its thread still waits in
            // afterFinished.
            QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);
        }
        QVERIFY(!window->threadFinished());
        QVERIFY(!log->ended);
        // The job's thread is let go a while after the window has started to go.
        std::thread releaser([log] {
            QThread::msleep(300);
            log->release = true;
        });
        // Must wait until the worker has run to its end, released 300 ms later.
        delete window;
        releaser.join();
        // Only once the job has really ended is the window gone.
        QVERIFY(log->ended);
        if (state == QLatin1String("running"))
            QVERIFY(log->stoppedAt > 0);
        if (state == QLatin1String("question"))
            QCOMPARE(log->allNotes(), QStringList{"7:all"});
        QCOMPARE(answerer.titles, QStringList());
    }

    // A real extraction into an empty folder: the reference tool's tree, the bar at 100 and the
    // total of what was unpacked.
    void realExtraction()
    {
        TestWindow window;
        QStringList boxes;
        ModalAnswerer answerer(acceptBoxes(&boxes));
        answerer.ignore(&window);
        const ExtractOptions options = realJob(fixture(QStringLiteral("t.7z")), freshFolder());
        window.setBlocking(false);
        window.doExtract(options);
        window.widget<QCheckBox>("cbDontClose")->setChecked(true);
        // cbDontClose keeps the window open, so the end of the job shows as Cancel turning into
        // Close.
        QTRY_COMPARE_WITH_TIMEOUT(window.widget<QPushButton>("pbCancel")->text(), QStringLiteral("Close"), 20000);
        QVERIFY(!window.failed());
        QCOMPARE(boxes, QStringList());
        QCOMPARE(window.widget<QProgressBar>("pgProgress")->value(), 100);
        quint64 unpacked = 0;
        QDirIterator files(options.targetDirectory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            unpacked += quint64(QFileInfo(files.next()).size());
        // The record's total must equal the sizes of the files actually written.
        QCOMPARE(window.record->total.load(), unpacked);
        QCOMPARE(window.text("lbTotalValue"), formatProgressSize(unpacked));
        QCOMPARE(tree(options.targetDirectory), referenceTree(options.archivePath));
        window.press("pbCancel");
        QVERIFY(!window.isVisible());
        QVERIFY(window.threadFinished());
    }

    // An existing file met by a real extraction: Skip All keeps it and extracts the rest; Escape
    // stops the job, which then counts as failed.
    void realExtractionMeetsExistingFile_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("skip all") << "Skip All";
        QTest::newRow("escape") << "escape";
    }

    void realExtractionMeetsExistingFile()
    {
        QFETCH(QString, answer);
        const ExtractOptions options = realJob(fixture(QStringLiteral("t.7z")), freshFolder());
        const QString existing = options.targetDirectory + QStringLiteral("/a.txt");
        QVERIFY(QDir().mkpath(QFileInfo(existing).path()));
        QVERIFY(testhelpers::writeTextFile(existing, "mine"));
        const QStringList before = testhelpers::fullSnapshot(QFileInfo(existing).path());

        TestWindow window;
        ModalAnswerer answerer([&](QWidget *modal) {
            QCOMPARE(modal->windowTitle(), QStringLiteral("File exists"));
            if (answer == QLatin1String("escape"))
                QTest::keyClick(modal, Qt::Key_Escape);
            else
                QTest::mouseClick(buttonWithText(modal, answer), Qt::LeftButton);
        });
        answerer.ignore(&window);
        window.doExtract(options);

        QCOMPARE(answerer.titles, QStringList{"File exists"});
        QVERIFY(window.threadFinished());
        QVERIFY(!window.isVisible());
        QCOMPARE(window.failed(), answer == QLatin1String("escape"));
        // The snapshot line of a.txt from before must still be there, so the existing file is
        // untouched in both rows.
        QVERIFY(testhelpers::fullSnapshot(QFileInfo(existing).path()).contains(before.filter("/a.txt ").value(0)));
        if (answer == QLatin1String("escape"))
            return;
        QStringList expected = referenceTree(options.archivePath);
        const QStringList ours = tree(options.targetDirectory);
        // The kept a.txt takes the place of the reference's line, and every other extracted entry
        // must match the reference.
        const QStringList kept = ours.filter(QRegularExpression("^a\\.txt\\|"));
        QCOMPARE(kept.size(), 1);
        expected.replaceInStrings(QRegularExpression("^a\\.txt\\|.*"), kept.first());
        QCOMPARE(ours, expected);
    }

    // Cancel and Yes during a long extraction: the job stops, its thread is gone and no partial
    // file is left behind.
    void realExtractionCancelled()
    {
        const QString source = m_dir.filePath(QStringLiteral("slow"));
        QVERIFY(QDir().mkpath(source));
        const auto made = testhelpers::runTool(
                QStringLiteral("python3"),
                {"-c", "import random\nrandom.seed(7)\nw=[''.join(random.choice('abcdefghij') for _ in range(6)) for _ in "
                       "range(3000)]\nopen('slow.txt','w').write('\\n'.join(' '.join(random.choices(w,k=9)) for _ in "
                       "range(250000)))"},
                source);
        QVERIFY(made.finished && made.exitCode == 0);
        const QString archive = m_dir.filePath(QStringLiteral("slow.7z"));
        // PPMd unpacks slowly enough for a cancel to come in the middle.
        QVERIFY(testhelpers::runTool("7z", {"a", "-m0=PPMd", "-mx1", archive, "slow.txt"}, source).exitCode == 0);

        TestWindow window;
        ModalAnswerer answerer([](QWidget *modal) {
            QCOMPARE(modal->windowTitle(), QStringLiteral("Interrupt"));
            QTest::mouseClick(buttonWithText(modal, QStringLiteral("Yes")), Qt::LeftButton);
        });
        answerer.ignore(&window);
        const ExtractOptions options = realJob(archive, freshFolder());
        window.setBlocking(false);
        window.doExtract(options);
        QTRY_VERIFY(window.record->completed > 0);
        window.press("pbCancel");
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
        QCOMPARE(answerer.titles, QStringList{"Interrupt"});
        QVERIFY(window.threadFinished());
        QVERIFY(window.failed());
        // Stopped partway: fewer bytes completed than the total.
        QVERIFY(window.record->completed < window.record->total);
        // The target folder must be left empty, with no partial file from the stopped entry.
        QCOMPARE(QDir(options.targetDirectory).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // An archive with encrypted names: a wrong password is asked again, the right one extracts it.
    void realExtractionWithPassword()
    {
        TestWindow window;
        // "wrong" is typed first, so the password question must come twice before "secret" opens
        // the archive.
        QStringList typed{"wrong", "secret"};
        ModalAnswerer answerer([&](QWidget *modal) {
            auto *prompt = qobject_cast<PasswordDialog *>(modal);
            QVERIFY(prompt);
            prompt->findChild<QLineEdit *>()->setText(typed.takeFirst());
            QTest::mousePress(prompt->findChild<QPushButton *>(QStringLiteral("pbOk")), Qt::LeftButton);
        });
        answerer.ignore(&window);
        const ExtractOptions options = realJob(fixture(QStringLiteral("secret.7z")), freshFolder());
        window.doExtract(options);
        QCOMPARE(answerer.titles, QStringList({"Enter password", "Enter password"}));
        QVERIFY(!window.failed());
        QVERIFY(window.threadFinished());
        // The reference extraction gets the same password through -psecret.
        QCOMPARE(tree(options.targetDirectory), referenceTree(options.archivePath, {"-psecret"}));
    }
};

QTEST_MAIN(TestArchiveProgress)
#include "tst_archiveprogress.moc"
