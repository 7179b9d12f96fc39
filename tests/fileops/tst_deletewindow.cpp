// The delete progress window with its worker: clean runs, access questions (as user nobody,
// where files really cannot be deleted), the abort question, the desktop trash, links out of
// a deleted folder, showing the window again, and "as administrator" without a file server.
#include "fileops/DeleteProgressDialog.h"
#include "privatenetwork.h"
#include "windowtesthelpers.h"

#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

using namespace windowtest;

namespace {

// Outcome of one window run as runDeleteWindow collects it. The -1 defaults stay when exec never
// returned a code or the finished handler did not run.
struct DeleteRun
{
    int result = -1;
    // Titles of the questions the scripted answerer saw, in the order it recorded them. unexpected
    // is set when a question came beyond the script or its answer named no existing button.
    QStringList titles;
    bool unexpected = false;
    QString label;  // lbFilesDeleted when the window closed
    // pgProgress's value when the window closed.
    int bar = -1;
    QString button; // pbCancel's text when the window closed
};

// Runs a DeleteProgressDialog modally over paths and returns what it showed at close. When
// whileAsked is given, it runs before each question that is not a message box is answered, with
// the window and the answerer, so a test can act while the worker waits on that question.
DeleteRun runDeleteWindow(const QStringList &paths, bool toTrash, bool dontClose, const QStringList &script,
                          const std::function<void(DeleteProgressDialog *, ScriptedAnswers &)> &whileAsked = {})
{
    DeleteProgressDialog window(paths, toTrash);
    window.findChild<QCheckBox *>("cbDontClose")->setChecked(dontClose);
    ScriptedAnswers answers(script);
    // Under exec the window itself is modal, so the answerer is told to leave it alone and answer
    // only the questions it opens.
    answers.ignore(&window);
    if (whileAsked)
        answers.beforeAnswer = [&](QWidget *) { whileAsked(&window, answers); };
    DeleteRun run;
    // Read at finished, the label, bar and button still show the state the run ended in, before
    // exec returns.
    QObject::connect(&window, &QDialog::finished, [&](int) {
        run.label = window.findChild<QLabel *>("lbFilesDeleted")->text();
        run.bar = window.findChild<QProgressBar *>("pgProgress")->value();
        run.button = window.findChild<QPushButton *>("pbCancel")->text();
    });
    // Kept open, the window is closed with its button once the run has ended.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QPushButton *button = window.findChild<QPushButton *>("pbCancel");
        // The click happens only while the window is the active modal, so the closer never acts
        // while a question is still open over it.
        if (button->text() == QLatin1String("Close") && QApplication::activeModalWidget() == &window)
            button->click();
    });
    // Without dontClose the window closes by itself, so the timer is not started.
    if (dontClose)
        closer.start(10);
    run.result = window.exec();
    run.titles = answers.titles();
    run.unexpected = answers.unexpected;
    return run;
}

// Returns the file names, not whole paths, of those paths that still exist, in the given order.
// For example, {root/a, root/missing, root/c} with a and c present gives {"a", "c"}.
QStringList existing(const QStringList &paths)
{
    QStringList found;
    for (const QString &path : paths)
        if (QFileInfo::exists(path))
            found << QFileInfo(path).fileName();
    return found;
}

// Child process, run as user nobody: "--delete-as-nobody <answers, comma-separated> paths..."
// prints the number of questions.
int deleteAsNobody(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // Argument 0 is the program and argument 1 the flag, so argument 2 holds the answers and
    // arguments 3 onward the paths. SkipEmptyParts makes an empty answer string give an empty
    // script rather than one empty answer.
    const QStringList script = arguments.at(2).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const DeleteRun run = runDeleteWindow(arguments.mid(3), false, false, script);
    // The parent reads this count from standard output. An unexpected question gives exit code 1,
    // which the parent treats as failure.
    QTextStream(stdout) << run.titles.size() << '\n';
    return run.unexpected ? 1 : 0;
}

} // namespace

class TestDeleteWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void runs_data();
    void runs();
    void failingPathsAsNobody_data();
    void failingPathsAsNobody();
    void trash();
    void trashRefusalSaysSo();
    void linkOutOfFolderIsNotFollowed();
    void showingAgainRerunsNothing();
};

void TestDeleteWindow::init()
{
    // init runs before every test function, so each one starts from reset UserActions.
    UserActions::reset();
}

// Paths are names below a temporary folder; "missing" ones do not exist, so they cannot be
// deleted. "cancel" presses Cancel while the first question is open.
void TestDeleteWindow::runs_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("dontClose");
    QTest::addColumn<bool>("pressCancel");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QStringList>("left");

    const QStringList three{"a", "b", "c"};
    const QStringList failFirst{"missing", "b", "c"};
    const QStringList access{"Access denied"};
    // No questions are asked, all three files go, and the bar reaches 100.
    QTest::newRow("three files") << three << false << false << QStringList() << QStringList() << "Deleting... 3/3"
                                 << 100 << QStringList();
    QTest::newRow("three files, kept open") << three << true << false << QStringList() << QStringList()
                                            << "Deleting... 3/3" << 100 << QStringList();
    QTest::newRow("empty list") << QStringList() << false << false << QStringList() << QStringList()
                                << "Deleting... 0/0" << 0 << QStringList();
    // In both cancel rows the first path is missing, so the access question comes first. Cancel is
    // pressed from the hook; the Interrupt question takes the first scripted answer and the access
    // question the second. "No" resumes the run and Skip counts the missing file as done, giving
    // 3/3 with nothing left.
    QTest::newRow("cancel, no") << failFirst << false << true << QStringList{"No", "Skip"}
                                << QStringList{"Access denied", "Interrupt"} << "Deleting... 3/3" << 100
                                << QStringList();
    // "Yes" to Interrupt stops the run before any file goes, so the row expects 0/3 and b and c
    // left, even though the access question then gets Retry.
    QTest::newRow("cancel, yes") << failFirst << false << true << QStringList{"Yes", "Retry"}
                                 << QStringList{"Access denied", "Interrupt"} << "Deleting... 0/3" << 0
                                 << QStringList{"b", "c"};
    // Once through the (missing) file server, then the question again.
    QTest::newRow("as administrator for all, no server") << QStringList{"missing"} << false << false
                                                         << QStringList{"Retry as administrator+all", "Skip"}
                                                         << QStringList{"Access denied", "Access denied"}
                                                         << "Deleting... 1/1" << 100 << QStringList();
}

void TestDeleteWindow::runs()
{
    QFETCH(QStringList, names);
    QFETCH(bool, dontClose);
    QFETCH(bool, pressCancel);
    QFETCH(QStringList, script);
    QFETCH(QStringList, titles);
    QFETCH(QString, label);
    QFETCH(int, bar);
    QFETCH(QStringList, left);
    // Only rows whose script goes the administrator way are skipped outside the private network;
    // the others run anywhere.
    if (script.join(QLatin1Char(',')).contains(QLatin1String("administrator")))
        SKIP_OUTSIDE_PRIVATE_NETWORK();

    QTemporaryDir root;
    QStringList paths;
    for (const QString &name : names) {
        // Each name becomes a path under the temporary folder. Only names other than "missing" get
        // a file, which holds its own name.
        paths << root.filePath(name);
        if (name != QLatin1String("missing"))
            QVERIFY(writeFile(paths.last(), name.toUtf8()));
    }
    bool pressed = false;
    // Runs inside the answerer's hook at most once per row and only for rows with pressCancel, so
    // later questions in the same row are answered plainly.
    const auto pressCancelOnce = [&](DeleteProgressDialog *window, ScriptedAnswers &answers) {
        if (!pressCancel || pressed)
            return;
        pressed = true;
        window->findChild<QPushButton *>("pbCancel")->click();
        // The abort question comes up and is answered while the access question waits.
        QVERIFY(QTest::qWaitFor([&] { return answers.titles().contains(QStringLiteral("Interrupt"))
                                             && !qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); }));
    };
    const DeleteRun run = runDeleteWindow(paths, false, dontClose, script, pressCancelOnce);
    QCOMPARE(run.titles, titles);
    QVERIFY(!run.unexpected);
    QCOMPARE(run.label, label);
    QCOMPARE(run.bar, bar);
    // Kept-open windows finish showing "Close", the button runDeleteWindow's timer clicked;
    // windows that close by themselves finish still showing "Cancel".
    QCOMPARE(run.button, dontClose ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    QCOMPARE(existing(paths), left);
}

void TestDeleteWindow::failingPathsAsNobody_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QStringList>("left");
    const QStringList locked{"l1", "l2"};
    // The paths go l1, w1, l2, w2: the answers apply to the locked files, while w1 and w2 go
    // without questions. Retry on l1 fails again and asks once more, making three questions. "Skip
    // All" also covers l2, so there is only one question. Esc ends the run at l1, leaving all four
    // files.
    QTest::newRow("retry") << "Retry,Skip,Skip" << 3 << locked;
    QTest::newRow("skip") << "Skip,Skip" << 2 << locked;
    QTest::newRow("skip all") << "Skip All" << 1 << locked;
    QTest::newRow("esc") << "Esc" << 1 << QStringList{"l1", "w1", "l2", "w2"};
}

// l1 and l2 lie in a folder nobody may change; w1 and w2 in one of nobody's own.
void TestDeleteWindow::failingPathsAsNobody()
{
    QFETCH(QString, script);
    QFETCH(int, questions);
    QFETCH(QStringList, left);
    if (!canRunAsNobody())
        QSKIP("needs root and setpriv to run the window as another user");
    QTemporaryDir root(QStringLiteral("/tmp/deletewindow-nobody-XXXXXX"));
    // QTemporaryDir makes its folder accessible to its owner only; 0755 lets nobody reach the
    // files below it.
    QCOMPARE(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const QStringList paths{root.filePath("locked/l1"), root.filePath("own/w1"), root.filePath("locked/l2"),
                            root.filePath("own/w2")};
    for (const QString &path : paths)
        QVERIFY(writeFile(path, "x"));
    // Only own and its contents pass to uid 65534, so nobody may delete there; locked stays
    // root's.
    QVERIFY(chownTree(root.filePath("own"), 65534));

    // The child gets --delete-as-nobody as argv[1] and the script as argv[2], as main and
    // deleteAsNobody expect.
    const auto child = runSelfAsNobody(QStringList{"--delete-as-nobody", script} + paths);
    // Shows the child's standard error when it did not finish or met an unexpected question.
    QVERIFY2(child.finished && child.exitCode == 0, child.err.constData());
    QCOMPARE(child.out.trimmed().toInt(), questions);
    QCOMPARE(existing(paths), left);
}

void TestDeleteWindow::trash()
{
    // The trash lives under XDG_DATA_HOME, with the files and info folders of the freedesktop
    // trash layout.
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
    QVERIFY(QDir().mkpath(trash + "/files"));
    QVERIFY(QDir().mkpath(trash + "/info"));
    QTemporaryDir root;
    // The space and the percent sign must survive the trash. The trashed file keeps its name, and
    // the info file's Path is percent-encoded, which the Python check undoes.
    const QString item = root.filePath("na me%.txt");
    QVERIFY(writeFile(item, "trashed"));

    const DeleteRun run = runDeleteWindow({item}, true, false, {});
    QCOMPARE(run.label, QStringLiteral("Deleting... 1/1"));
    QVERIFY(!QFileInfo::exists(item));
    QCOMPARE(readFile(trash + "/files/na me%.txt"), QByteArray("trashed"));
    // Python reads the .trashinfo file and fails on a DeletionDate not in YYYY-MM-DDTHH:MM:SS
    // form. It then prints the unquoted Path, which must equal the original full path.
    const auto info = testhelpers::runTool(
        "python3", {"-c",
                    "import configparser, sys, urllib.parse, datetime\n"
                    "c = configparser.RawConfigParser(); c.optionxform = str\n"
                    "c.read(sys.argv[1])\n"
                    "s = c['Trash Info']\n"
                    "datetime.datetime.strptime(s['DeletionDate'], '%Y-%m-%dT%H:%M:%S')\n"
                    "print(urllib.parse.unquote(s['Path']))",
                    trash + "/info/na me%.txt.trashinfo"});
    QCOMPARE(info.exitCode, 0);
    QCOMPARE(QString::fromUtf8(info.out.trimmed()), item);
}

// What cannot go to the trash is asked about as that: raised rights would not bring it there.
void TestDeleteWindow::trashRefusalSaysSo()
{
    QTemporaryDir root;
    QStringList buttons;
    // Runs before the question is answered and collects the texts of its visible buttons only.
    const auto readButtons = [&](DeleteProgressDialog *, ScriptedAnswers &) {
        for (QPushButton *button : QApplication::activeModalWidget()->findChildren<QPushButton *>())
            if (button->isVisible())
                buttons << button->text();
    };
    const DeleteRun run = runDeleteWindow({root.filePath("missing")}, true, false, {"Skip"}, readButtons);
    QCOMPARE(run.titles, QStringList{"Cannot move to the trash"});
    QVERIFY(!run.unexpected);
    buttons.sort();
    // Sorting makes the check independent of button order. The expected set holds no button that
    // retries with raised rights.
    QCOMPARE(buttons, (QStringList{"Retry", "Skip", "Skip All"}));
    // The skipped item still counts as done, giving 1/1.
    QCOMPARE(run.label, QStringLiteral("Deleting... 1/1"));
}

void TestDeleteWindow::linkOutOfFolderIsNotFollowed()
{
    QTemporaryDir root;
    QVERIFY(writeFile(root.filePath("outside/keep"), "keep"));
    QVERIFY(writeFile(root.filePath("outside/deeper/too"), "too"));
    QVERIFY(writeFile(root.filePath("doomed/own"), "own"));
    // doomed/link points at outside, so a deletion that followed links would empty outside too.
    QVERIFY(QFile::link(root.filePath("outside"), root.filePath("doomed/link")));
    // fileHashes leaves links out, so before and after compare only outside's real files.
    const auto before = fileHashes(root.filePath("outside"));

    const DeleteRun run = runDeleteWindow({root.filePath("doomed")}, false, false, {});
    QCOMPARE(run.label, QStringLiteral("Deleting... 1/1"));
    QVERIFY(!QFileInfo::exists(root.filePath("doomed")));
    QCOMPARE(fileHashes(root.filePath("outside")), before);
}

// A window shown again (after being minimised or hidden) starts no second run: files made
// anew after the first run stay.
void TestDeleteWindow::showingAgainRerunsNothing()
{
    QTemporaryDir root;
    const QStringList paths{root.filePath("a"), root.filePath("b")};
    for (const QString &path : paths)
        QVERIFY(writeFile(path, "x"));
    // The window is shown rather than run with exec, so the test keeps control and can hide and
    // show it.
    DeleteProgressDialog window(paths, false);
    window.findChild<QCheckBox *>("cbDontClose")->setChecked(true);
    window.show();
    QPushButton *button = window.findChild<QPushButton *>("pbCancel");
    // QTRY_COMPARE spins the event loop until the run has ended and the button reads "Close".
    QTRY_COMPARE(button->text(), QStringLiteral("Close"));
    QCOMPARE(existing(paths), QStringList());

    for (const QString &path : paths)
        QVERIFY(writeFile(path, "again"));
    window.hide();
    window.show();
    QTest::qWait(50); // a rerun would be started from the show
    QCoreApplication::processEvents();
    // Both recreated files remain and the label still reads 2/2, so no second run went over them.
    QCOMPARE(existing(paths), QStringList({"a", "b"}));
    QCOMPARE(window.findChild<QLabel *>("lbFilesDeleted")->text(), QStringLiteral("Deleting... 2/2"));
}

int main(int argc, char **argv)
{
    // A child started by runSelfAsNobody carries the flag in argv[1] and the script in argv[2];
    // argc >= 3 guards both reads.
    if (argc >= 3 && qstrcmp(argv[1], "--delete-as-nobody") == 0)
        return deleteAsNobody(argc, argv);
    // A non-negative result becomes this process's exit code; otherwise the tests run here.
    const int inner = privatenetwork::runInPrivateNetwork(argc, argv);
    if (inner >= 0)
        return inner;
    QApplication application(argc, argv);
    TestDeleteWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deletewindow.moc"
