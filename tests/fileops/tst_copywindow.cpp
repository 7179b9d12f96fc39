// The copy progress window with the real copy engine on real trees: results checked against
// cp -a, every kind of question answered by clicking its buttons, refused destinations, a
// cancel in the middle of a file, a move whose source cannot be removed, and the arithmetic
// of the figures it shows.
#include "fileops/CopyProgressDialog.h"
#include "fileops/copyfigures.h"
#include "core/settings.h"
#include "windowtesthelpers.h"

#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

using namespace windowtest;

namespace {

// What one run of the progress window leaves behind: the exec() result, the titles of the
// questions answered, whether a question came that the script could not answer, and the figures on
// screen as it closed. window is a QPointer, so it turns null once the window deletes itself.
struct WindowRun
{
    int result = -1;
    QStringList titles;
    bool unexpected = false;
    QString count;      // lbCountValue when the window closed
    int bar = -1;       // progress value when the window closed
    QPointer<QObject> window;
};

WindowRun runCopyWindow(const QStringList &sources, const QString &destination, bool move,
                        const QStringList &script)
{
    // The window is made with new and never deleted here; callers check that it deletes itself.
    auto *window = new CopyProgressDialog(sources, destination, nullptr, move);
    ScriptedAnswers answers(script);
    // The progress window is modal too, so it is excluded from the answering and only the
    // questions it raises get the scripted answers.
    answers.ignore(window);
    WindowRun run;
    run.window = window;
    // The labels are read on finished, while the window still exists; by the time exec() returns
    // it may already be on its way out.
    QObject::connect(window, &QDialog::finished, [&run, window](int) {
        run.count = window->findChild<QLabel *>("lbCountValue")->text();
        run.bar = window->findChild<QProgressBar *>("pgProgress")->value();
    });
    run.result = window->exec();
    run.titles = answers.titles();
    run.unexpected = answers.unexpected;
    return run;
}

// "path=content" for files and "path/" for folders, below the root, sorted.
QStringList treeState(const QString &root)
{
    // For example a folder sub holding a file f with the text x gives the lines "sub/" and
    // "sub/f=x".
    QStringList state;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        state << (it.fileInfo().isDir() ? rel + QLatin1Char('/') : rel + QLatin1Char('=') + readFile(path));
    }
    state.sort();
    return state;
}

bool writeFiles(const QString &root, const QStringList &files)
{
    for (const QString &file : files) {
        // The text is split at its first '=', so "empty=" writes an empty file and any later '='
        // stays part of the content.
        const int equals = file.indexOf(QLatin1Char('='));
        if (!writeFile(root + QLatin1Char('/') + file.left(equals), file.mid(equals + 1).toUtf8()))
            return false;
    }
    return true;
}

// Empty when the two trees hold the same names, kinds, link targets, bytes and permissions.
QString treeDifferences(const QString &expected, const QString &actual)
{
    // treediff.py prints one line for each difference it finds; when it exits with an error, the
    // result is a text that is never empty, so the comparison fails.
    const auto diff = testhelpers::runTool(QStringLiteral("python3"),
                                           {testhelpers::testsSourceDir() + "/copy/treediff.py", expected, actual});
    if (diff.exitCode != 0)
        return QStringLiteral("treediff failed");
    QString differences = QString::fromUtf8(diff.out);
    QDirIterator it(expected, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(expected).relativeFilePath(path);
        struct stat want;
        struct stat got;
        // lstat does not follow links, so the mode of a link's target is never compared, and links
        // are passed over because treediff.py already checks their targets.
        if (::lstat(QFile::encodeName(path).constData(), &want) != 0 || S_ISLNK(want.st_mode))
            continue;
        // An entry that is missing from the copy also counts as a mode difference. Masking with
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
        if (::lstat(QFile::encodeName(actual + QLatin1Char('/') + rel).constData(), &got) != 0
            || (want.st_mode & 07777) != (got.st_mode & 07777))
            differences += rel + QStringLiteral(" mode\n");
    }
    return differences;
}

// A tree with subfolders, hidden files and folders, links, an empty file and unusual modes.
void makeTree(const QString &src)
{
    // The 70000-byte file gives the copy more than a few bytes to move, and the empty file needs
    // no data at all.
    QVERIFY(writeFiles(src, {"top=t", "sub/deep/f=deep", ".hidden=h", ".hdir/inner=i", "empty=", "big=" + QString(70000, 'x'),
                             "modes/ro=r", "modes/exe=e"}));
    // ro is readable only by owner and group, and exe is executable by others but not readable by
    // them, so cp -a and the window must both keep these modes.
    QVERIFY(QFile::setPermissions(src + "/modes/ro", QFile::ReadOwner | QFile::ReadGroup));
    QVERIFY(QFile::setPermissions(src + "/modes/exe", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther));
    // Both links are relative; one points to a file and one to a folder, so the copy must recreate
    // them as links and not follow them.
    QVERIFY(QFile::link(QStringLiteral("top"), src + "/filelink"));
    QVERIFY(QFile::link(QStringLiteral("sub"), src + "/dirlink"));
}

// Counts the root folder itself plus every entry below it. Without QDirIterator::FollowSymlinks,
// dirlink is counted but not entered, so the makeTree tree gives 14 entries plus the root, 15.
int entryCount(const QString &root)
{
    int count = 1;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // next() sits in the increment, so the body counts each entry once before moving on.
    for (; it.hasNext(); it.next())
        ++count;
    return count;
}

// Child process, run as user nobody: moves the folder into the destination and answers every
// question with Skip.
int moveAsNobody(int argc, char **argv)
{
    // argv[2] is the source folder and argv[3] the destination. The script holds 100 Skip answers,
    // so more questions than that would count as unexpected.
    QApplication application(argc, argv);
    const WindowRun run = runCopyWindow({QString::fromLocal8Bit(argv[2])}, QString::fromLocal8Bit(argv[3]), true,
                                        QVector<QString>(100, QStringLiteral("Skip")).toList());
    // The parent reads this count back to check that the child was asked at least one question.
    QTextStream(stdout) << run.titles.size() << '\n';
    return run.unexpected ? 1 : 0;
}

} // namespace

class TestCopyWindow : public QObject
{
    Q_OBJECT

private slots:
    // questions sets RemoveSourceFiles for each row, so every test starts from false with no user
    // actions left over.
    void init();
    void copyAndMoveMatchCpA_data();
    void copyAndMoveMatchCpA();
    void questions_data();
    void questions();
    void problemsNamed_data();
    void problemsNamed();
    void fifoSkippedWithNote_data();
    void fifoSkippedWithNote();
    void cancelMidFileLeavesNoPartialFile();
    void failedSourceRemovalKeepsEveryFile();
    void figures_data();
    void figures();
};

void TestCopyWindow::init()
{
    UserActions::reset();
    CSettings::setBoolValue(QStringLiteral("RemoveSourceFiles"), false, false);
}

void TestCopyWindow::copyAndMoveMatchCpA_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move") << true;
}

void TestCopyWindow::copyAndMoveMatchCpA()
{
    QFETCH(bool, move);
    QTemporaryDir root;
    const QString src = root.filePath("src");
    makeTree(src);
    QVERIFY(QDir().mkpath(root.filePath("dst")));
    QVERIFY(QDir().mkpath(root.filePath("ref")));
    // cp -a writes its copy to ref/src, which is compared with what the window leaves in dst/src.
    QCOMPARE(testhelpers::runTool("cp", {"-a", src, root.filePath("ref")}).exitCode, 0);
    const int entries = entryCount(src);

    const WindowRun run = runCopyWindow({src}, root.filePath("dst"), move, {});
    QCOMPARE(run.result, int(QDialog::Accepted));
    QVERIFY(run.titles.isEmpty());
    // The count label shows the number of items done over the total, and with the makeTree tree
    // that is "15/15" from entryCount.
    QCOMPARE(run.count, QStringLiteral("%1/%1").arg(entries));
    QCOMPARE(run.bar, 100);
    QCOMPARE(treeDifferences(root.filePath("ref/src"), root.filePath("dst/src")), QString());
    // A move must remove the source folder and a copy must keep it.
    QCOMPARE(QFileInfo::exists(src), !move);
}

// One table of questions: what the window asks, what the answers leave behind.
void TestCopyWindow::questions_data()
{
    QTest::addColumn<QStringList>("srcFiles");
    QTest::addColumn<QStringList>("dstFiles");
    QTest::addColumn<QStringList>("sources");     // below src
    QTest::addColumn<QString>("destination");     // below the root; "<empty>" for an empty text
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("removeSourceFiles");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("dstAfter");
    QTest::addColumn<QStringList>("srcAfter");

    const QStringList one{"a=new"};
    const QStringList old{"a=old"};
    const QStringList exists{"File exists"};
    const QStringList error{"Error"};
    QTest::newRow("replace") << one << old << QStringList{"a"} << "dst" << false << false << QStringList{"Replace"}
                             << exists << QStringList{"a=new"} << one;
    // Rename keeps the old a and writes the new file as a_1.
    QTest::newRow("rename") << one << old << QStringList{"a"} << "dst" << false << false << QStringList{"Rename"}
                            << exists << QStringList{"a=old", "a_1=new"} << one;
    QTest::newRow("skip") << one << old << QStringList{"a"} << "dst" << false << false << QStringList{"Skip"} << exists
                          << old << one;
    QTest::newRow("replace all holds for the next item")
        << QStringList{"a=n1", "b=n2"} << QStringList{"a=o1", "b=o2"} << QStringList{"a", "b"} << "dst" << false
        << false << QStringList{"Replace All"} << exists << QStringList{"a=n1", "b=n2"} << QStringList{"a=n1", "b=n2"};
    // Escape on the first question ends the whole run, so b is never copied and the source keeps
    // both files.
    QTest::newRow("esc ends the run") << QStringList{"a=n1", "b=n2"} << QStringList{"a=o1"} << QStringList{"a", "b"}
                                      << "dst" << false << false << QStringList{"Esc"} << exists
                                      << QStringList{"a=o1"} << QStringList{"a=n1", "b=n2"};
    // The row expects a skipped source file to be removed all the same when RemoveSourceFiles is
    // on, and kept when it is off, as in the next row.
    QTest::newRow("move, skip, source removed by setting")
        << one << old << QStringList{"a"} << "dst" << true << true << QStringList{"Skip"} << exists << old
        << QStringList();
    QTest::newRow("move, skip, source kept") << one << old << QStringList{"a"} << "dst" << true << false
                                             << QStringList{"Skip"} << exists << old << one;
    // Each refused destination (missing, empty, relative, or a file) gives one Error box, answered
    // OK, and leaves both trees as they were.
    QTest::newRow("missing destination") << one << old << QStringList{"a"} << "dst/missing" << false << false
                                         << QStringList{"OK"} << error << old << one;
    QTest::newRow("empty destination") << one << old << QStringList{"a"} << "<empty>" << false << false
                                       << QStringList{"OK"} << error << old << one;
    QTest::newRow("relative destination") << one << old << QStringList{"a"} << "<relative>" << false << false
                                          << QStringList{"OK"} << error << old << one;
    QTest::newRow("file as destination") << one << old << QStringList{"a"} << "dst/a" << false << false
                                         << QStringList{"OK"} << error << old << one;
    // Merged folders that keep what the user skipped stay in place, asked about nothing more.
    QTest::newRow("merging move, skip")
        << QStringList{"D/s/x=new", "D/s/y=y", "D/z=z"} << QStringList{"D/s/x=old"} << QStringList{"D"} << "dst"
        << true << false << QStringList{"Skip"} << exists << QStringList{"D/", "D/s/", "D/s/x=old", "D/s/y=y", "D/z=z"}
        << QStringList{"D/", "D/s/", "D/s/x=new"};
    // Retry meets the same file again and is asked a second time, and Skip then leaves the
    // blocking file where it is.
    QTest::newRow("folder blocked by a file")
        << QStringList{"d/x=1"} << QStringList{"d=file"} << QStringList{"d"} << "dst" << false << false
        << QStringList{"Retry", "Skip"} << QStringList{"Cannot copy", "Cannot copy"} << QStringList{"d=file"}
        << QStringList{"d/", "d/x=1"};
}

void TestCopyWindow::questions()
{
    QFETCH(QStringList, srcFiles);
    QFETCH(QStringList, dstFiles);
    QFETCH(QStringList, sources);
    QFETCH(QString, destination);
    QFETCH(bool, move);
    QFETCH(bool, removeSourceFiles);
    QFETCH(QStringList, script);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, dstAfter);
    QFETCH(QStringList, srcAfter);

    QTemporaryDir root;
    QVERIFY(writeFiles(root.filePath("src"), srcFiles));
    QVERIFY(writeFiles(root.filePath("dst"), dstFiles));
    CSettings::setBoolValue(QStringLiteral("RemoveSourceFiles"), removeSourceFiles, false);
    QStringList paths;
    for (const QString &source : sources)
        paths << root.filePath("src/" + source);
    // A relative text would name the destination if it were read against the working folder.
    const QString previous = QDir::currentPath();
    // With the working folder at root, the text "dst" would lead to the real dst folder, so the
    // expected Error shows that a relative text is refused and not resolved.
    QDir::setCurrent(root.path());
    // For "<empty>" and "<relative>" this path is thrown away by the lines below.
    QString target = root.filePath(destination);
    if (destination == QLatin1String("<empty>"))
        target.clear();
    else if (destination == QLatin1String("<relative>"))
        target = QStringLiteral("dst");

    const WindowRun run = runCopyWindow(paths, target, move, script);
    // The working folder is set back before any check, so a failing check cannot leave it changed
    // for later tests.
    QDir::setCurrent(previous);
    QVERIFY(!run.unexpected);
    QCOMPARE(run.titles, titles);
    QCOMPARE(treeState(root.filePath("dst")), dstAfter);
    QCOMPARE(treeState(root.filePath("src")), srcAfter);
    QTRY_VERIFY(run.window.isNull()); // the window deletes itself
}

// Each question names what went wrong, in its title and its first line; the error box names a
// missing file server. "src" lies on another volume than the destination where the case needs it.
void TestCopyWindow::problemsNamed_data()
{
    QTest::addColumn<QString>("setup");     // shell commands in a fresh folder; $S is the source folder
    QTest::addColumn<QString>("source");    // below $S
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("move");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("said");      // the last question's first line, or the error box's text

    const QStringList skip{"Skip"};
    QTest::newRow("file onto a folder") << "echo new >$S/a && mkdir -p dst/a" << "a" << "dst" << false << skip
                                        << "Cannot copy" << "The target is a folder:";
    QTest::newRow("folder onto a file") << "mkdir $S/d && echo 1 >$S/d/x && mkdir dst && echo f >dst/d" << "d"
                                        << "dst" << true << skip << "Cannot move" << "The target is a file:";
    QTest::newRow("file onto itself through a linked folder")
        << "echo new >$S/a && ln -s $S link" << "a" << "link" << false << skip << "Cannot copy"
        << "The source and the target are the same file:";
    // Moved into itself (through a link): the folder holds its own copy, so it cannot go.
    QTest::newRow("source not removed after a move")
        << "mkdir $S/d && echo 1 >$S/d/x && ln -s $S/d into" << "d" << "into" << true << skip << "Access denied"
        << "The source could not be removed:";
    // Not even root may make a file there.
    QTest::newRow("as administrator without a file server")
        << "echo new >$S/a" << "a" << "/proc/sys" << true << QStringList{"Retry as administrator", "OK"} << "Error"
        << "An error occurred while moving. No file server is available to act as administrator.";
}

void TestCopyWindow::problemsNamed()
{
    QFETCH(QString, setup);
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(bool, move);
    QFETCH(QStringList, script);
    QFETCH(QString, title);
    QFETCH(QString, said);

    QTemporaryDir root;
    // Each row gets its own folder on /dev/shm, so a source there lies on another volume than
    // root.
    QTemporaryDir other(QStringLiteral("/dev/shm/copywindow-XXXXXX"));
    QVERIFY(other.isValid());
    // $S is set in single quotes to the other folder, and the commands run in root, so relative
    // names such as dst, link and into are made there.
    const auto made = testhelpers::runTool(QStringLiteral("sh"), {"-c", "S='" + other.path() + "'; " + setup},
                                           root.path());
    QVERIFY2(made.finished && made.exitCode == 0, made.err.constData());

    // An absolute destination such as /proc/sys is used as it is; anything else is taken below
    // root.
    const QString target = QDir::isAbsolutePath(destination) ? destination : root.filePath(destination);
    auto *window = new CopyProgressDialog({other.filePath(source)}, target, nullptr, move);
    QStringList texts; // the first line of each question, the text of each box
    bool unexpected = false;
    // Records the text of each message box, or the headline of each question, then clicks the
    // button named by the next script entry. When no entry or no such button is left, it presses
    // Escape and marks the run as unexpected.
    ModalAnswerer answerer([&](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            texts << box->text();
        else if (auto *headline = modal->findChild<QLabel *>("lblTopTitle"))
            texts << headline->text();
        QPushButton *button = script.isEmpty() ? nullptr : buttonWithText(modal, script.takeFirst());
        if (button) {
            button->click();
        } else {
            unexpected = true;
            QTest::keyClick(modal, Qt::Key_Escape);
        }
    });
    answerer.ignore(window);
    window->exec();
    QVERIFY(!unexpected);
    // Every scripted answer must have been used, so a question that was never asked fails the row.
    QVERIFY(script.isEmpty());
    // The last question or box of the run is the one that names the problem.
    QCOMPARE(answerer.titles.value(answerer.titles.size() - 1), title);
    QCOMPARE(texts.value(texts.size() - 1), said);
}

// A FIFO is no file to copy: the window says so, passes it over and goes on with the rest; a
// move leaves it, and the folder that holds it, in place. The source lies on another volume, so
// that the move copies (a rename would take the FIFO along).
void TestCopyWindow::fifoSkippedWithNote_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("srcAfter");
    QTest::newRow("copy") << false << "Cannot copy" << QStringList{"a", "p", "z"};
    QTest::newRow("move") << true << "Cannot move" << QStringList{"p"};
}

void TestCopyWindow::fifoSkippedWithNote()
{
    QFETCH(bool, move);
    QFETCH(QString, title);
    QFETCH(QStringList, srcAfter);
    QTemporaryDir root;
    QTemporaryDir other(QStringLiteral("/dev/shm/copywindow-XXXXXX"));
    QVERIFY(other.isValid());
    QVERIFY(writeFiles(other.filePath("src"), {"d/a=a", "d/z=z"}));
    const QString fifo = other.filePath("src/d/p");
    // mkfifo makes the named pipe between a and z, so the run must go on past it.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    QVERIFY(QDir().mkpath(root.filePath("dst")));

    auto *window = new CopyProgressDialog({other.filePath("src/d")}, root.filePath("dst"), nullptr, move);
    QStringList texts;
    ModalAnswerer answerer([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // A question that is not a plain box is recorded as "<question>" and escaped, so any
        // question at all fails the texts check below.
        texts << (box ? box->text() : QStringLiteral("<question>"));
        if (box && box->button(QMessageBox::Ok))
            box->button(QMessageBox::Ok)->click();
        else
            QTest::keyClick(modal, Qt::Key_Escape);
    });
    answerer.ignore(window);
    window->exec();
    QCOMPARE(answerer.titles, QStringList{title});
    QCOMPARE(texts, QStringList{"This item is not a regular file and was skipped:\n" + fifo});
    QVERIFY(!QFileInfo::exists(root.filePath("dst/d/p")));
    // The destination gets d with a and z, and p is missing.
    QCOMPARE(treeState(root.filePath("dst")), QStringList({"d/", "d/a=a", "d/z=z"}));
    // A copy leaves all three entries in the source, while a move takes a and z and leaves p in d.
    QCOMPARE(QDir(other.filePath("src/d")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), srcAfter);
}

void TestCopyWindow::cancelMidFileLeavesNoPartialFile()
{
    QTemporaryDir root;
    const QString big = root.filePath("big");
    QFile file(big);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray block(1 << 20, 'x'); // real data: a hole would be passed over at once
    // 256 blocks of 1 MiB, large enough that the copy is still under way when the poll sees the
    // file appear.
    for (int i = 0; i < 256; ++i)
        QCOMPARE(file.write(block), qint64(block.size()));
    file.close();
    QVERIFY(QDir().mkpath(root.filePath("dst")));
    const QString copy = root.filePath("dst/big");

    auto *window = new CopyProgressDialog({big}, root.filePath("dst"), nullptr, false);
    QTimer poll;
    bool clicked = false;
    // Every 2 ms, and only once, the poll clicks Cancel as soon as the copy exists on disk, that
    // is while the file is being written.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!clicked && QFileInfo::exists(copy)) {
            clicked = true;
            window->findChild<QPushButton *>("pbCancel")->click();
        }
    });
    poll.start(2);
    QCOMPARE(window->exec(), int(QDialog::Rejected));
    QVERIFY(clicked);
    // The partial copy may be removed only after exec() returns, so the check waits up to 30
    // seconds for it to go.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(copy), 30000);
}

// Moved as nobody out of a folder nobody may change: the copies are made, only the files of
// nobody's own subfolder can be removed, and every question is answered Skip. Whatever was given up, each file is still
// there, whole, in the source or the destination.
void TestCopyWindow::failedSourceRemovalKeepsEveryFile()
{
    if (!canRunAsNobody())
        QSKIP("needs root and setpriv to run the window as another user");
    QTemporaryDir root(QStringLiteral("/tmp/copywindow-nobody-XXXXXX"));
    // The root folder is given mode 0755, so other users may enter and read it but not change it.
    QVERIFY(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                   | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
                                                   | QFile::ExeGroup));
    const QString src = root.filePath("src");
    QVERIFY(writeFiles(src, {"a=alpha", "locked/b=beta", ".hid/c=gamma", "own/d=" + QString(50000, 'd'), "own/e=e"}));
    QVERIFY(QDir().mkpath(root.filePath("dst")));
    // dst and src/own are handed to uid 65534, so the child may write into dst and take the files
    // out of own, while a, locked and .hid stay out of its reach.
    QVERIFY(chownTree(root.filePath("dst"), 65534));
    QVERIFY(chownTree(root.filePath("src/own"), 65534)); // these files really move
    // Maps each file below src, by relative path, to its hash, to compare with what the move
    // leaves in both places.
    const auto original = fileHashes(src);

    // The child is this same binary started with --move-as-nobody, which main sends to
    // moveAsNobody.
    const auto child = runSelfAsNobody({"--move-as-nobody", src, root.filePath("dst")});
    QVERIFY2(child.finished && child.exitCode == 0, child.err.constData());
    QVERIFY(child.out.trimmed().toInt() > 0); // it was asked

    const auto left = fileHashes(src);
    const auto moved = fileHashes(root.filePath("dst/src"));
    // Every original file must be found whole in at least one of the two places.
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
        const bool kept = left.value(it.key()) == it.value() || moved.value(it.key()) == it.value();
        QVERIFY2(kept, qPrintable(it.key()));
    }
    // Every file in the destination must match an original file with the same path, so no partial
    // or stray copy is left.
    for (auto it = moved.cbegin(); it != moved.cend(); ++it)
        QCOMPARE(it.value(), original.value(it.key()));
}

void TestCopyWindow::figures_data()
{
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("lastDone");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("due");
    QTest::addColumn<qint64>("speed");
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<int>("percent");

    // The rows expect due when now - last is at least 500 (499 is not, 500 is, 0 is not);
    // averageSpeed = done*1000/now, for example 1000*1000/499 = 2004; percent = done*100/total
    // rounded down and capped at 100 (2000 of 10000 is 20, 5000 of 3000 is 100), or -1 with no
    // total; and remainingSeconds of -1 when nothing moved since the last update or no time
    // passed, otherwise for example (10000-2000)/1000 = 8.
    QTest::newRow("too soon") << qint64(499) << qint64(0) << qint64(1000) << qint64(0) << qint64(3000) << false
                              << qint64(2004) << qint64(0) << 33;
    QTest::newRow("first update") << qint64(500) << qint64(0) << qint64(1000) << qint64(0) << qint64(3000) << true
                                  << qint64(2000) << qint64(1) << 33;
    QTest::newRow("speed since last update") << qint64(2000) << qint64(1500) << qint64(2000) << qint64(1500)
                                             << qint64(10000) << true << qint64(1000) << qint64(8) << 20;
    QTest::newRow("nothing moved since") << qint64(2000) << qint64(1500) << qint64(1500) << qint64(1500)
                                         << qint64(10000) << true << qint64(750) << qint64(-1) << 15;
    QTest::newRow("done reaches total") << qint64(1000) << qint64(400) << qint64(3000) << qint64(2000)
                                        << qint64(3000) << true << qint64(3000) << qint64(0) << 100;
    QTest::newRow("done above total") << qint64(1000) << qint64(400) << qint64(5000) << qint64(2000) << qint64(3000)
                                      << true << qint64(5000) << qint64(0) << 100;
    QTest::newRow("no total") << qint64(600) << qint64(0) << qint64(0) << qint64(0) << qint64(0) << true << qint64(0)
                              << qint64(0) << -1;
    QTest::newRow("no interval") << qint64(700) << qint64(700) << qint64(10) << qint64(0) << qint64(100) << false
                                 << qint64(14) << qint64(-1) << 10;
    QTest::newRow("huge total") << qint64(1000) << qint64(0) << qint64(1) << qint64(0) << (qint64(1) << 62) << true
                                << qint64(1) << (qint64(1) << 62) << 0;
}

void TestCopyWindow::figures()
{
    QFETCH(qint64, now);
    QFETCH(qint64, last);
    QFETCH(qint64, done);
    QFETCH(qint64, lastDone);
    QFETCH(qint64, total);
    QFETCH(bool, due);
    QFETCH(qint64, speed);
    QFETCH(qint64, remaining);
    QFETCH(int, percent);
    // copyDisplayDue is checked apart from the figures, which are computed even for the rows that
    // are not due.
    QCOMPARE(copyDisplayDue(now, last), due);
    CopySnapshot snapshot;
    snapshot.nowMs = now;
    snapshot.lastRepaintMs = last;
    snapshot.done = done;
    snapshot.lastTransferred = lastDone;
    snapshot.total = total;
    const CopyFigures figures = computeCopyFigures(snapshot);
    QCOMPARE(figures.averageSpeed, speed);
    QCOMPARE(figures.remainingSeconds, remaining);
    QCOMPARE(figures.percent, percent);
}

// A run with exactly the flag and two paths is the child started by
// failedSourceRemovalKeepsEveryFile; it skips the test runner and only moves the folder.
int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--move-as-nobody") == 0)
        return moveAsNobody(argc, argv);
    QApplication application(argc, argv);
    TestCopyWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_copywindow.moc"
