// Compress jobs through the archive progress window with a real worker: the window runs the job
// on its thread, asks the worker's questions and shows its errors, and its Cancel leaves an
// archive as it was.

#include "archive/passworddialog.h"
#include "core/settings.h"
#include "jobs/ArchiveProgressDlg.h"

#include "../dialogs/dialogtesthelpers.h"
#include "updatejob.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QtTest>

using namespace updatetest;

namespace {

// Keeps the progress record that the window hands to its worker, so a test can watch the job's
// counters from outside; the worker itself is still the one the base window creates.
class Window : public ArchiveProgressDlg
{
public:
    // Null until doCompress has made the worker; cancelFromTheWindow reads completed through it,
    // so it must only be used after doCompress.
    ArchiveProgress *record = nullptr;

protected:
    FileArchive *createWorker(ArchiveProgress *progress) override
    {
        record = progress;
        return ArchiveProgressDlg::createWorker(progress);
    }
};

} // namespace

class TestUpdateWindow : public QObject
{
    Q_OBJECT

private slots:
    // Each case starts with questions not silenced and the user-action state reset, so the modal
    // boxes that compressJob counts are shown every time.
    void init()
    {
        CSettings::setSilent(false);
        UserActions::reset();
    }

    void compressJob_data()
    {
        QTest::addColumn<bool>("sourceIsArchive");
        QTest::addColumn<bool>("readOnlyArchive"); // an existing archive of mode 444
        // Each %1 is replaced by the archive's path before the comparison, because the path comes
        // from a temporary folder.
        QTest::addColumn<QStringList>("questions"); // "title|text" of the modal questions
        QTest::newRow("new archive") << false << false << QStringList();
        QTest::newRow("refused by the worker")
                << true << false
                << QStringList{"Error|Error: filename of archive is the same as one of the files for packing %1"};
        QTest::newRow("read-only archive")
                << false << true << QStringList{"Error|The archive %1 is read-only: it was not changed"};
    }

    // The read-only row builds job.7z with 7z, sets mode 444 and keeps its hash; the job must fail
    // with one error box and leave the hash unchanged. The refused row lists the archive among its
    // own sources, so the job fails and, as the archive did not exist yet, none is made. The
    // new-archive row asks nothing and must yield an archive that 7z t accepts.
    void compressJob()
    {
        QFETCH(bool, sourceIsArchive);
        QFETCH(bool, readOnlyArchive);
        QFETCH(QStringList, questions);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("in/a.txt"), "alpha"));
        const QString archive = dir.filePath("job.7z");
        QByteArray before;
        if (readOnlyArchive) {
            QVERIFY(writeFile(dir.filePath("old.txt"), "old"));
            QVERIFY(toolSucceeds("7z", {"a", "-bd", archive, dir.filePath("old.txt")}));
            QVERIFY(QFile::setPermissions(archive, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            before = fileHash(archive);
        }
        CompressOptions options;
        options.archivePath = archive;
        options.baseDirectory = dir.filePath("in");
        options.files << dir.filePath("in/a.txt");
        if (sourceIsArchive)
            options.files << archive;

        Window window;
        QStringList seen;
        // Each modal that appears must be a message box; its title and text are recorded as
        // "title|text" and it is accepted, so the job can go on to its end.
        ModalAnswerer answerer([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            seen << box->windowTitle() + '|' + box->text();
            box->accept();
        });
        answerer.ignore(&window);
        // In blocking mode this returns only when the job is over, which is why the window is
        // checked as hidden right after.
        window.doCompress(options);

        QCOMPARE(window.windowTitle(), QString("Compressing job.7z"));
        QVERIFY(!window.isVisible());
        QCOMPARE(window.failed(), sourceIsArchive || readOnlyArchive);
        for (QString &question : questions)
            question = question.arg(archive);
        QCOMPARE(seen, questions);
        // With a read-only archive the file exists from before, so only the refused row leaves no
        // archive.
        QCOMPARE(QFileInfo::exists(archive), !sourceIsArchive);
        if (!sourceIsArchive)
            QVERIFY(toolSucceeds("7z", {"t", archive}));
        if (readOnlyArchive)
            QCOMPARE(fileHash(archive), before);
    }

    // The password of an encrypted archive that gets a new file is asked in the window's dialog.
    void passwordAskedByTheWindow()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("in/a.txt"), "alpha"));
        QVERIFY(writeFile(dir.filePath("in/b.txt"), "bravo"));
        // The archive is encrypted with the password "right"; adding b.txt makes the worker ask
        // for it, the answerer types it and presses OK, and exactly one prompt is expected.
        QVERIFY(toolSucceeds("7z", {"a", "-bd", "-pright", dir.filePath("e.7z"), dir.filePath("in/a.txt")}));
        CompressOptions options;
        options.archivePath = dir.filePath("e.7z");
        options.baseDirectory = dir.filePath("in");
        options.files << dir.filePath("in/b.txt");

        Window window;
        int prompts = 0;
        ModalAnswerer answerer([&](QWidget *modal) {
            auto *dialog = qobject_cast<PasswordDialog *>(modal);
            QVERIFY(dialog);
            ++prompts;
            dialog->findChild<QLineEdit *>("lineEdit")->setText("right");
            QTest::mousePress(dialog->findChild<QPushButton *>("pbOk"), Qt::LeftButton);
        });
        answerer.ignore(&window);
        window.doCompress(options);
        QVERIFY(!window.failed());
        QCOMPARE(prompts, 1);
        QCOMPARE(toolEntries(options.archivePath, "right").value("b.txt").value("Encrypted"), QString("+"));
    }

    // Cancel confirmed in the window while the writer runs: the archive stays as it was and no
    // temporary file is left.
    void cancelFromTheWindow()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("in/small.txt"), "small"));
        // 48 << 20 is 50331648 bytes of noise, enough that the writer is still busy when Cancel is
        // pressed.
        QVERIFY(writeFile(dir.filePath("in/big.bin"), noise(48 << 20, 4)));
        QVERIFY(toolSucceeds("7z", {"a", "-bd", dir.filePath("c.7z"), dir.filePath("in/small.txt")}));
        const QByteArray before = fileHash(dir.filePath("c.7z"));
        CompressOptions options;
        options.archivePath = dir.filePath("c.7z");
        options.baseDirectory = dir.filePath("in");
        options.files << dir.filePath("in/big.bin");

        Window window;
        ModalAnswerer answerer([](QWidget *modal) {
            QCOMPARE(modal->windowTitle(), QString("Interrupt"));
            QTest::mouseClick(buttonWithText(modal, "Yes"), Qt::LeftButton);
        });
        answerer.ignore(&window);
        // Non-blocking, so doCompress returns at once and the test can press Cancel while the job
        // runs.
        window.setBlocking(false);
        window.doCompress(options);
        // Waiting until some progress is counted makes the Cancel land inside the write rather
        // than before it starts.
        QTRY_VERIFY_WITH_TIMEOUT(window.record->completed > 0, 20000);
        // Cancel brings up the Interrupt question, which the answerer confirms with Yes.
        QTest::mousePress(window.findChild<QPushButton *>("pbCancel"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 20000);
        QVERIFY(window.failed());
        QCOMPARE(fileHash(dir.filePath("c.7z")), before);
        // Only the archive and the source folder remain, so no temporary file was left behind.
        QCOMPARE(folderNames(dir.path()), (QStringList{"c.7z", "in"}));
    }
};

QTEST_MAIN(TestUpdateWindow)
#include "tst_updatewindow.moc"
