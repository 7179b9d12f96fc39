// The job runners and the command rows that show dialogs, run in this process so that a timer
// can answer the dialogs: what the dialogs propose, what their choices do to the job, the
// runners' results for a declined dialog, a failed job and a cancelled one, and the extract
// command for several archives.

#include "app/commandtable.h"
#include "app/mainwindow.h"
#include "jobs/ArchiveProgressDlg.h"
#include "jobs/compressdialog.h"
#include "jobs/extractdialog.h"
#include "jobs/jobrunners.h"

#include "../dialogs/dialogtesthelpers.h"
#include "diskstate.h"
#include "testhelpers.h"

#include <QComboBox>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

using testhelpers::describeTree;

// Returns the bytes "missing" when the file cannot be opened, so a comparison against the expected
// content fails visibly instead of matching an empty file.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

// An archive of the given files ("path" -> content), made by the reference tool.
bool makeArchive(const QString &archive, const QMap<QString, QByteArray> &files)
{
    // The files are written under a temporary folder and archived from inside it, so each entry
    // keeps its map key as its path, for example "sub/h.txt"; the folder is removed when the
    // function returns.
    QTemporaryDir staging;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (!testhelpers::writeFileWithFolders(staging.filePath(it.key()), it.value()))
            return false;
    // Only the top-level names are passed; 7z adds folders with everything under them, so
    // "sub/h.txt" goes in through "sub".
    const QStringList names = QDir(staging.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const auto result = testhelpers::runTool("7z", QStringList{"a", archive} + names, staging.path());
    // A run that did not finish counts as a failure, as does any nonzero exit code.
    return result.finished && result.exitCode == 0;
}

// The entries of an archive as the reference tool lists them, sorted.
QStringList archiveEntries(const QString &archive)
{
    const auto result = testhelpers::runTool("7z", {"l", "-slt", archive});
    QStringList entries;
    // The technical listing also has a "Path = " line for the archive itself, which is dropped;
    // mid(7) strips the seven-character prefix. Folders are listed as entries too, which is why
    // the expected lists hold "docs" and "docs/deep".
    for (const QString &line : QString::fromUtf8(result.out).split('\n'))
        if (line.startsWith(QLatin1String("Path = ")) && line.mid(7) != archive)
            entries << line.mid(7);
    // Sorting makes the comparisons independent of the order in which the tool lists entries.
    entries.sort();
    return entries;
}

// Finds a combo box by object name anywhere under the dialog.
QComboBox *combo(QWidget *dialog, const char *name)
{
    return dialog->findChild<QComboBox *>(QString::fromLatin1(name));
}

// Clicks the button found by object name, so the dialog's own click handling runs just as it would
// for a user.
void press(QWidget *dialog, const char *name)
{
    dialog->findChild<QPushButton *>(QString::fromLatin1(name))->click();
}

void selectByText(QComboBox *box, const QString &text)
{
    // findText gives -1 for a text that is not in the list, and setCurrentIndex(-1) leaves the box
    // with no current item.
    box->setCurrentIndex(box->findText(text));
}

// The choices made in the extract dialog.
struct ExtractChoices
{
    QString target; // empty: keep the proposed one
    // Text of an item in the path-type box; empty keeps the dialog's default.
    QString pathMode;
    // Text of an item in the overwrite box; empty keeps the dialog's default.
    QString overwrite;
};

// Answers every modal the way a user of the job would: the option dialogs as told, the
// existing-file question with the given button (empty: closed without an answer), error boxes
// with OK. Progress windows are left to run.
class JobAnswers
{
public:
    // When false, both option dialogs are cancelled, but only after their proposal has been
    // recorded.
    bool acceptDialog = true;
    // Matched against the item texts of the format box.
    QString format = QStringLiteral("7z"); // compress dialog
    ExtractChoices extract;
    // Clicked by its text on any modal that is neither an option dialog nor a message box.
    QString conflictButton = QStringLiteral("Skip");

    QString proposedName;        // what the compress dialog proposed
    QString proposedDestination; // what the extract dialog proposed
    // Kept in the order the modals appeared; the tests compare the whole list.
    QStringList questions;       // titles of every modal but the progress windows

    // The returned handler captures this, so each test declares its JobAnswers before the
    // ModalAnswerer, and the answers therefore outlive the answerer that calls them.
    ModalAnswerer::Handler handler()
    {
        return [this](QWidget *modal) {
            // Progress windows are skipped before anything is recorded, so questions lists only
            // the modals that need an answer.
            if (qobject_cast<ArchiveProgressDlg *>(modal))
                return;
            // The title is recorded before the answer, so a modal still counts when it is
            // cancelled.
            questions << modal->windowTitle();
            // The specific dialog types are checked first, then message boxes, which are accepted
            // like OK; anything left over is treated as the existing-file question.
            if (auto *dialog = qobject_cast<CompressDialog *>(modal))
                answerCompress(dialog);
            else if (auto *dialog = qobject_cast<ExtractDialog *>(modal))
                answerExtract(dialog);
            else if (auto *box = qobject_cast<QMessageBox *>(modal))
                box->accept();
            else if (conflictButton.isEmpty())
                qobject_cast<QDialog *>(modal)->reject();
            else
                buttonWithText(modal, conflictButton)->click();
        };
    }

private:
    void answerCompress(CompressDialog *dialog)
    {
        // Read before any change, so this is what the dialog offered; it is recorded even when the
        // dialog is then declined.
        proposedName = combo(dialog, "cbArchiveName")->currentText();
        if (!acceptDialog)
            return press(dialog, "pbCancel");
        selectByText(combo(dialog, "cbFormat"), format);
        press(dialog, "pbOk");
    }

    void answerExtract(ExtractDialog *dialog)
    {
        // Read before the target is overwritten below, so it holds the dialog's own proposal.
        proposedDestination = combo(dialog, "cbDstDirName")->currentText();
        if (!acceptDialog)
            return press(dialog, "pbCancel");
        // Set as text rather than picked from the list, so a folder the list does not hold can
        // still be typed in.
        if (!extract.target.isEmpty())
            combo(dialog, "cbDstDirName")->setCurrentText(extract.target);
        if (!extract.pathMode.isEmpty())
            selectByText(combo(dialog, "cbPathType"), extract.pathMode);
        if (!extract.overwrite.isEmpty())
            selectByText(combo(dialog, "cbRewrite"), extract.overwrite);
        press(dialog, "pbOk");
    }
};

// Builds the arguments as if the program had been started with "-c", the command and the paths,
// and returns the exit code of the dispatch. For example, ("e", {"/t/x.7z"}) gives positional
// {"/t/x.7z"} and a full list of four strings ending in "e", "/t/x.7z".
int runCommand(const QString &command, const QStringList &positional)
{
    return dispatchCommand(command, CommandArguments{positional, QStringList{"Ambrelix", "-c", command} + positional});
}

} // namespace

class TestJobRunners : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void compressCommandProposesAndWrites_data();
    void compressCommandProposesAndWrites();
    void declinedDialogRunsNoJob();
    void failedCompressJobIsReported_data();
    void failedCompressJobIsReported();
    void extractCommandWithDialog();
    void extractWithoutDialogFillsTarget();
    void missingArchiveExitsOne();
    void userCancelIsNoFailure_data();
    void userCancelIsNoFailure();
    void passwordPromptCancelledIsNoFailure_data();
    void passwordPromptCancelledIsNoFailure();
    void severalArchivesShareFirstDialogChoices();
    void cancelledFirstDialogEndsSeveralArchives();
    // Creates the main window: keep it last.
    void extractionPausesPanelRefresh();

private:
    // Created in init and deleted in cleanup, both of which run around each test function and each
    // data row, so every run starts in an empty folder.
    QTemporaryDir *m_temp = nullptr;
    QString m_dir;
    // Some tests change the working folder; cleanup restores it from here.
    QString m_savedCurrent;
};

void TestJobRunners::init()
{
    UserActions::reset();
    m_temp = new QTemporaryDir;
    // A temporary folder that could not be made fails the test before it runs.
    QVERIFY(m_temp->isValid());
    m_dir = m_temp->path();
    m_savedCurrent = QDir::currentPath();
}

void TestJobRunners::cleanup()
{
    // The working folder is restored before the temporary folder that it may point into is
    // deleted.
    QDir::setCurrent(m_savedCurrent);
    delete m_temp;
    m_temp = nullptr;
}

// Paths given as typed in the working folder; {dir} is that folder. The dialog proposes the
// name with the first format's extension; the archive gets the extension of the chosen one.
void TestJobRunners::compressCommandProposesAndWrites_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("proposed"); // without extension
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("entries");
    // The trailing slash is dropped from the proposed name, so the archive is named after the
    // folder, "docs".
    QTest::newRow("folder with a trailing slash")
            << "a" << QStringList{"docs/"} << "{dir}/docs" << "zip"
            << QStringList{"docs", "docs/b.txt", "docs/deep", "docs/deep/c.txt"};
    // "docs/deep/.." resolves to docs, so the result matches the previous row.
    QTest::newRow("a folder named through \"..\"")
            << "a" << QStringList{"docs/deep/.."} << "{dir}/docs" << "zip"
            << QStringList{"docs", "docs/b.txt", "docs/deep", "docs/deep/c.txt"};
    QTest::newRow("a folder named through \".\"")
            << "a" << QStringList{"./docs/."} << "{dir}/docs" << "zip"
            << QStringList{"docs", "docs/b.txt", "docs/deep", "docs/deep/c.txt"};
    // With two files, {name} stands for the last component of the working folder; if it is
    // "/tmp/abc", the proposal is "/tmp/abc/abc".
    QTest::newRow("two files name the archive after their folder")
            << "a" << QStringList{"{dir}/a.txt", "{dir}/say \"hi\".txt"} << "{dir}/{name}" << "7z"
            << QStringList{"a.txt", "say \"hi\".txt"};
    // The "as" command with the tar format; the quote characters survive both in the proposal and
    // in the entry name.
    QTest::newRow("a double quote stays in the name")
            << "as" << QStringList{"say \"hi\".txt"} << "{dir}/say \"hi\"" << "tar" << QStringList{"say \"hi\".txt"};
}

void TestJobRunners::compressCommandProposesAndWrites()
{
    QFETCH(QString, command);
    QFETCH(QStringList, arguments);
    QFETCH(QString, proposed);
    QFETCH(QString, format);
    QFETCH(QStringList, entries);
    QVERIFY(testhelpers::writeFileWithFolders(m_dir + "/a.txt", "alpha"));
    QVERIFY(testhelpers::writeFileWithFolders(m_dir + "/say \"hi\".txt", "quoted"));
    QVERIFY(testhelpers::writeFileWithFolders(m_dir + "/docs/b.txt", "bravo"));
    QVERIFY(testhelpers::writeFileWithFolders(m_dir + "/docs/deep/c.txt", "charlie"));
    // Made current so that relative arguments such as "docs/" resolve against the test folder.
    QDir::setCurrent(m_dir);
    arguments.replaceInStrings("{dir}", m_dir);
    // Example: with m_dir "/tmp/abc", "{dir}/{name}" becomes "/tmp/abc/abc".
    proposed.replace("{dir}", m_dir).replace("{name}", QFileInfo(m_dir).fileName());

    JobAnswers answers;
    answers.format = format;
    ModalAnswerer answerer(answers.handler());
    QCOMPARE(runCommand(command, arguments), 0);
    QCOMPARE(answers.questions, QStringList{"Packing options"});
    // The proposal always carries ".7z", whatever format is chosen afterwards.
    QCOMPARE(answers.proposedName, proposed + ".7z");
    // Finding the archive under the chosen format's extension, for example "/tmp/abc/docs.zip",
    // also shows that the extension followed the choice.
    QCOMPARE(archiveEntries(proposed + '.' + format), entries);
}

void TestJobRunners::declinedDialogRunsNoJob()
{
    QVERIFY(testhelpers::writeFileWithFolders(m_dir + "/a.txt", "alpha"));
    QVERIFY(makeArchive(m_dir + "/x.7z", {{"f.txt", "x"}}));
    // Snapshot that already holds a.txt and x.7z; the final comparison shows that neither declined
    // dialog added anything.
    const QStringList before = QDir(m_dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    JobAnswers answers;
    answers.acceptDialog = false;
    ModalAnswerer answerer(answers.handler());

    // A declined dialog still gives exit code 0.
    QCOMPARE(runCommand("a", {m_dir + "/a.txt"}), 0);
    CompressOptions compress;
    compress.files = QStringList{m_dir + "/a.txt"};
    // Preset to a different value, so the comparison below proves that the runner wrote the
    // outcome.
    JobOutcome outcome = JobOutcome::Succeeded;
    QVERIFY(!guiCompress(compress, false, true, &outcome));
    QCOMPARE(outcome, JobOutcome::DialogRejected);

    // The caller's record keeps what it had; only the empty target is filled in.
    QCOMPARE(runCommand("e", {m_dir + "/x.7z"}), 0);
    ExtractOptions extract;
    extract.archivePath = m_dir + "/x.7z";
    // A non-default value, set to show that the declined dialog leaves it unchanged.
    extract.pathMode = 1;
    outcome = JobOutcome::Succeeded;
    QVERIFY(!guiExtract(extract, true, &outcome));
    QCOMPARE(outcome, JobOutcome::DialogRejected);
    // The empty target was filled with the archive's folder.
    QCOMPARE(extract.targetDirectory, m_dir);
    QCOMPARE(extract.pathMode, 1);

    // One dialog each from the two commands and from the two direct runner calls.
    QCOMPARE(answers.questions,
             (QStringList{"Packing options", "Packing options", "Unpacking Options", "Unpacking Options"}));
    QCOMPARE(QDir(m_dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

void TestJobRunners::failedCompressJobIsReported_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("source");
    // In the first row the archive path is an existing folder; in the second, the archive would be
    // written inside the folder being packed.
    QTest::newRow("archive path names a folder") << "docs" << "a.txt";
    QTest::newRow("source folder holds the archive") << "docs/in.7z" << "docs";
}

void TestJobRunners::failedCompressJobIsReported()
{
    QFETCH(QString, archive);
    QFETCH(QString, source);
    QVERIFY(testhelpers::writeFileWithFolders(m_dir + "/a.txt", "alpha"));
    QVERIFY(testhelpers::writeFileWithFolders(m_dir + "/docs/b.txt", "bravo"));
    CompressOptions options;
    options.archivePath = m_dir + '/' + archive;
    options.baseDirectory = m_dir;
    options.files = QStringList{m_dir + '/' + source};
    JobAnswers answers;
    ModalAnswerer answerer(answers.handler());
    JobOutcome outcome = JobOutcome::Succeeded;
    QVERIFY(!guiCompress(options, true, false, &outcome));
    QCOMPARE(outcome, JobOutcome::Failed);
    // The only modal is the error box, which the handler accepts.
    QCOMPARE(answers.questions, QStringList{"Error"});
    // The tree is unchanged: no archive and no partial file is left behind.
    QCOMPARE(describeTree(m_dir), QString("a.txt=alpha docs/ docs/b.txt=bravo"));
}

void TestJobRunners::extractCommandWithDialog()
{
    QVERIFY(makeArchive(m_dir + "/x.7z", {{"f.txt", "x"}, {"sub/h.txt", "h"}}));
    JobAnswers answers;
    // Target "out", paths dropped, overwrite mode left at the dialog's default.
    answers.extract = {m_dir + "/out", "Without paths", QString()};
    ModalAnswerer answerer(answers.handler());
    QCOMPARE(runCommand("e", {m_dir + "/x.7z"}), 0);
    // The dialog proposes the archive's own folder.
    QCOMPARE(answers.proposedDestination, m_dir);
    // Without paths, "sub/h.txt" lands at the top of out as h.txt, while the archive's folder
    // entry still shows up as "sub/".
    QCOMPARE(describeTree(m_dir + "/out"), QString("f.txt=x h.txt=h sub/"));
}

void TestJobRunners::extractWithoutDialogFillsTarget()
{
    QVERIFY(makeArchive(m_dir + "/x.7z", {{"sub/h.txt", "h"}}));
    QDir::setCurrent(m_dir);
    ExtractOptions options;
    // Relative, resolved against the working folder set just above.
    options.archivePath = QStringLiteral("x.7z");
    // Preset to Failed, so only the runner can make the comparison succeed.
    JobOutcome outcome = JobOutcome::Failed;
    QVERIFY(guiExtract(options, false, &outcome));
    QCOMPARE(outcome, JobOutcome::Succeeded);
    // The target is filled from the relative archive path as ".", which lands the files in m_dir.
    QCOMPARE(options.targetDirectory, QString("."));
    QCOMPARE(describeTree(m_dir + "/sub"), QString("h.txt=h"));
}

// The worker's error box is shown and answered; the command reports the failure.
void TestJobRunners::missingArchiveExitsOne()
{
    JobAnswers answers;
    ModalAnswerer answerer(answers.handler());
    // A missing archive makes the command exit with 1.
    QCOMPARE(runCommand("eh", {m_dir + "/missing.7z"}), 1);
    // value(0) gives an empty string when no modal appeared, so that case fails the comparison
    // instead of indexing past the end.
    QCOMPARE(answers.questions.value(0), QString("Error"));
    // Nothing is created, not even a target folder.
    QCOMPARE(QDir(m_dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// Stopping an extraction at the existing-file question, by closing it or through the abort
// question, is the user's cancel, not a failure.
void TestJobRunners::userCancelIsNoFailure_data()
{
    QTest::addColumn<bool>("abortQuestion");
    QTest::newRow("existing-file question closed") << false;
    QTest::newRow("abort question answered yes") << true;
}

void TestJobRunners::userCancelIsNoFailure()
{
    QFETCH(bool, abortQuestion);
    QVERIFY(makeArchive(m_dir + "/x.7z", {{"a.txt", "new a"}, {"b.txt", "new b"}}));
    // Existing file with the same name as the first entry, so the existing-file question comes up.
    QVERIFY(testhelpers::writeFileWithFolders(m_dir + "/a.txt", "old a"));

    // QPointer becomes null if the question is destroyed before the timer fires.
    QPointer<QWidget> question;
    QStringList titles;
    // In the abort case the question's parent dialog is rejected, which brings up the "Interrupt"
    // box; that box is answered Yes, and a zero timer then clicks Skip on the question that is
    // still open. The timer uses the question as its context, so it is dropped if the question is
    // already gone.
    ModalAnswerer answerer([&](QWidget *modal) {
        if (qobject_cast<ArchiveProgressDlg *>(modal))
            return;
        titles << modal->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            buttonWithText(box, "Yes")->click();
            QTimer::singleShot(0, question, [&] { buttonWithText(question, "Skip")->click(); });
        } else if (abortQuestion) {
            question = modal;
            qobject_cast<QDialog *>(modal->parentWidget())->reject();
        } else {
            qobject_cast<QDialog *>(modal)->reject();
        }
    });
    ExtractOptions options;
    options.archivePath = m_dir + "/x.7z";
    JobOutcome outcome = JobOutcome::Failed;
    // The runner returns true for a cancel, unlike for a declined dialog or a failure.
    QVERIFY(guiExtract(options, false, &outcome));
    QCOMPARE(outcome, JobOutcome::Canceled);
    QCOMPARE(titles, (abortQuestion ? QStringList{"File exists", "Interrupt"} : QStringList{"File exists"}));
    // The cancelled job left the existing file untouched.
    QCOMPARE(fileContent(m_dir + "/a.txt"), QByteArray("old a"));
}

// Cancel at the password prompt ends the job as the user's cancel: exit code 0, and the folder
// holds what it held before, no empty target folder or item folder of the job included.
void TestJobRunners::passwordPromptCancelledIsNoFailure_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("encryptedHeader");
    QTest::newRow("eh, encrypted names") << "eh" << true;
    QTest::newRow("ed, encrypted names") << "ed" << true;
    QTest::newRow("ed, encrypted contents") << "ed" << false;
}

void TestJobRunners::passwordPromptCancelledIsNoFailure()
{
    QFETCH(QString, command);
    QFETCH(bool, encryptedHeader);
    QTemporaryDir staging;
    QVERIFY(testhelpers::writeFileWithFolders(staging.filePath("deep/er/a.txt"), "secret a"));
    // -mhe=on also encrypts the entry names, so the password is needed just to list the archive;
    // with -mhe=off only the contents need it.
    const auto made = testhelpers::runTool(
            "7z", {"a", "-psesame", encryptedHeader ? "-mhe=on" : "-mhe=off", m_dir + "/x.7z", "deep"}, staging.path());
    QVERIFY(made.finished && made.exitCode == 0);
    // Taken after the archive exists, so the comparison shows exactly what the job added.
    const QString before = describeTree(m_dir);

    QStringList prompts;
    ModalAnswerer answerer([&](QWidget *modal) {
        if (qobject_cast<ArchiveProgressDlg *>(modal))
            return;
        // The class name is recorded instead of the title, to identify the password dialog.
        prompts << modal->metaObject()->className();
        // Rejecting is the Cancel button of the prompt.
        qobject_cast<QDialog *>(modal)->reject();
    });
    QCOMPARE(runCommand(command, {m_dir + "/x.7z"}), 0);
    // Exactly one prompt appears: the cancel is not followed by another password request.
    QCOMPARE(prompts, QStringList{"PasswordDialog"});
    QCOMPARE(describeTree(m_dir), before);
}

// The first archive's dialog chooses the target folder and the path mode of every archive;
// its "Without confirmation" holds for the first archive only, so the second one asks.
void TestJobRunners::severalArchivesShareFirstDialogChoices()
{
    const QString archives = m_dir + "/archives";
    // Both archives hold f.txt and sub/, so their outputs collide in the shared target.
    QVERIFY(makeArchive(archives + "/x.7z", {{"f.txt", "from x"}, {"sub/h.txt", "h"}}));
    QVERIFY(makeArchive(archives + "/y.zip", {{"f.txt", "from y"}, {"g.txt", "g"}, {"sub/i.txt", "i"}}));
    // Already present with other content, to show that the first archive overwrites it without
    // asking.
    QVERIFY(testhelpers::writeFileWithFolders(m_dir + "/out/f.txt", "old"));

    JobAnswers answers;
    answers.extract = {m_dir + "/out", "Without paths", "Without confirmation"};
    answers.conflictButton = QStringLiteral("Skip");
    ModalAnswerer answerer(answers.handler());
    QCOMPARE(runCommand("em", {archives + "/x.7z", archives + "/y.zip"}), 0);

    QCOMPARE(answers.proposedDestination, archives);
    // Only the first archive's options dialog appears, and just one existing-file question, raised
    // by y.zip's f.txt.
    QCOMPARE(answers.questions, (QStringList{"Unpacking Options", "File exists"}));
    // f.txt holds "from x": x replaced "old" without asking, and the Skip answer kept y's copy
    // out; both archives' flattened files share out.
    QCOMPARE(describeTree(m_dir + "/out"), QString("f.txt=from x g.txt=g h.txt=h i.txt=i sub/"));
    // No per-archive folder is created next to the archives.
    QCOMPARE(QDir(archives).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"x.7z", "y.zip"}));
    QCOMPARE(storedAnswers(), QString());
}

void TestJobRunners::cancelledFirstDialogEndsSeveralArchives()
{
    QVERIFY(makeArchive(m_dir + "/x.7z", {{"f.txt", "x"}}));
    QVERIFY(makeArchive(m_dir + "/y.zip", {{"g.txt", "y"}}));
    JobAnswers answers;
    answers.acceptDialog = false;
    ModalAnswerer answerer(answers.handler());
    // Cancelling the first dialog still gives exit code 0.
    QCOMPARE(runCommand("em", {m_dir + "/x.7z", m_dir + "/y.zip"}), 0);
    // The second archive is never asked about once the first dialog is cancelled.
    QCOMPARE(answers.questions, QStringList{"Unpacking Options"});
    // Nothing was extracted from either archive.
    QCOMPARE(QDir(m_dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"x.7z", "y.zip"}));
}

// In window mode both panels stop watching their folders while the job writes and return
// to them afterwards.
void TestJobRunners::extractionPausesPanelRefresh()
{
    QVERIFY(makeArchive(m_dir + "/x.7z", {{"a.txt", "new"}}));
    QVERIFY(testhelpers::writeFileWithFolders(m_dir + "/a.txt", "old"));
    // The shared main window is used; the slot list keeps this test last because it creates that
    // window.
    MainWindow *window = MainWindow::getInstance();
    // Local models and views handed to the window; they are detached below before they go out of
    // scope.
    QFileSystemModel models[2];
    QTreeView views[2];
    for (int panel = 0; panel < 2; ++panel) {
        views[panel].setModel(&models[panel]);
        models[panel].setRootPath(m_dir);
        window->setPanelFileSystemView(panel, &models[panel], &views[panel]);
    }
    QStringList rootsDuringJob;
    ModalAnswerer answerer([&](QWidget *modal) {
        if (qobject_cast<ArchiveProgressDlg *>(modal))
            return;
        // Read at the existing-file question, which appears while the job is running, so these are
        // the roots during the write.
        rootsDuringJob << models[0].rootPath() << models[1].rootPath();
        // Replace, so the new content reaches a.txt.
        buttonWithText(modal, "Replace")->click();
    });
    ExtractOptions options;
    options.archivePath = m_dir + "/x.7z";
    QVERIFY(guiExtract(options, false));
    // An empty root path means the model stopped watching its folder during the job.
    QCOMPARE(rootsDuringJob, (QStringList{QString(), QString()}));
    // After the job each model is back on the folder it watched before.
    QCOMPARE(models[0].rootPath(), m_dir);
    QCOMPARE(models[1].rootPath(), m_dir);
    QCOMPARE(fileContent(m_dir + "/a.txt"), QByteArray("new"));
    // Detached so the window holds no pointer to the local models and views after they are
    // destroyed.
    for (int panel = 0; panel < 2; ++panel)
        window->setPanelFileSystemView(panel, nullptr, nullptr);
}

// Creates the application object and runs every private slot of the test class.
QTEST_MAIN(TestJobRunners)
#include "tst_jobrunners.moc"
