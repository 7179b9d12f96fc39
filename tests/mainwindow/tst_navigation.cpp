// Moving a panel of the real window through folders and archives: paths typed or given,
// double clicks, Up and Home, the watched archive file, and navigation that arrives while an
// archive is being listed. Files that the desktop would open are recorded instead.

#include "app/archivedatamodel.h"
#include "app/settingsdialog.h"

#include "../archivemodel/archivemodelfixture.h"
#include "../qz/qzfixture.h"
#include "extractedtree.h"
#include "mainwindowfixture.h"
#include "testhelpers.h"

#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace mainwindowfixture;

namespace {

// Set in a copy of this program started by one of the tests below to do its part there.
const char *const ChildVariable = "AMBRELIX_NAVIGATION_CHILD";

bool isChild(const char *part)
{
    return qEnvironmentVariable(ChildVariable) == QLatin1String(part);
}

// Runs one test function of this program in a child process with extra environment,
// optionally as the user nobody.
testhelpers::ProcessResult runChild(const char *function, const char *part, QProcessEnvironment env,
                                    bool asNobody)
{
    env.insert(ChildVariable, part);
    const QString self = QCoreApplication::applicationFilePath();
    const QString function_ = QString::fromLatin1(function);
    if (!asNobody)
        return testhelpers::runProcess(self, {function_}, env, QString(), 60000);
    return testhelpers::runProcess(QStringLiteral("setpriv"),
                                   {"--reuid=65534", "--regid=65534", "--clear-groups", self, function_}, env,
                                   QString(), 60000);
}

// The environment of a child run as nobody: its profile lives in folders of a shared folder
// that nobody may write.
QProcessEnvironment nobodyProfile(const QString &shared)
{
    QProcessEnvironment env;
    env.insert("HOME", shared + "/home");
    env.insert("XDG_CONFIG_HOME", shared + "/config");
    env.insert("XDG_DATA_HOME", shared + "/home");
    env.insert("XDG_RUNTIME_DIR", shared + "/tmp");
    env.insert("TMPDIR", shared + "/tmp");
    return env;
}

// While it lives, answers every message box that comes up and keeps "title: text" of each.
class BoxAnswerer
{
public:
    BoxAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this]() {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts << box->windowTitle() + ": " + box->text();
                box->accept();
            }
        });
        m_timer.start(50);
    }
    QStringList texts;

private:
    QTimer m_timer;
};

} // namespace

class TestNavigation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase() { MainWindow::destroyInstance(); }

    void setPanelPath_data();
    void setPanelPath();
    void doubleClick_data();
    void doubleClick();
    void unreadableArchiveNamed_data();
    void unreadableArchiveNamed();
    void unreadableArchiveAsNobody();
    void unreadableFolderAsNobody();
    void upFromFolderBelowRootAndHome();
    void upInsideArchive();
    void upFromArchivesInTwoPanels();
    void vanishedArchiveShowsItsFolder();
    void archiveReplacedByRenameStays();
    void navigationDuringListingWaits();
    void russianHomeListsEntries();
    void folderMadeWhileParentIsListed();
    void largeFolderIsAnnouncedWhole_data();
    void largeFolderIsAnnouncedWhole();
    void vanishedFolderShowsItsParent_data();
    void linkEntries_data();
    void linkEntries();
    void vanishedFolderShowsItsParent();

private:
    QString path(const QString &name) const { return m_folder.path() + QLatin1Char('/') + name; }
    QString fill(QString text) const
    {
        return text == QLatin1String("~") ? QDir::homePath() : text.replace(QLatin1String("%1"), m_folder.path());
    }
    QTemporaryDir m_folder;
    QTemporaryDir m_linkFolder; // archives with link entries, beside the folder the tests list
    QTemporaryDir m_unreadable; // files named as archives that are none, or none that can be read
    MainWindow *m_window = nullptr;
};

void TestNavigation::initTestCase()
{
    if (!qEnvironmentVariableIsEmpty(ChildVariable))
        return;
    QVERIFY(m_folder.isValid());
    using namespace archivemodelfixture;
    QVERIFY(QDir().mkpath(path("start")));
    QVERIFY(QDir().mkpath(path("folder")));
    QVERIFY(writeFile(path("plain.txt"), "text"));
    QVERIFY(writeFile(path("bad.zip"), "not an archive at all"));
    QVERIFY(writeFile(path("bad.qz"), "not an archive either"));
    QVERIFY(runShell("tar cf tarball plain.txt", m_folder.path()));
    QVERIFY(writeZip(path("a.zip"), {"sub/deep/x.txt", "top.txt"}));
    QVERIFY(qzfixture::writeReference(R"({"entries":[{"name":"d/e.txt","data":"hello"},{"name":"f.txt","data":"x"}]})",
                                      path("b.qz")));
    QVERIFY(::mkfifo(qPrintable(path("fifo.zip")), 0644) == 0);
    QVERIFY(QFile::link(path("nothing-here"), path("dangling")));
    QVERIFY(QFile::link(path("loop2"), path("loop1")) && QFile::link(path("loop1"), path("loop2")));
    // Archives holding links, written by the peers: to a file, a folder, a file through a
    // relative step up, a link, outside the archive, to an absolute path, and round in a loop.
    const QString links = m_linkFolder.path() + "/content";
    QVERIFY(archivemodelfixture::writeFile(links + "/file.txt", "linked file\n")
            && archivemodelfixture::writeFile(links + "/dir/in.txt", "in\n"));
    QVERIFY(archivemodelfixture::runShell(
            "ln -s file.txt lnfile && ln -s dir lndir && ln -s ../file.txt dir/lnup && ln -s lnfile lnlink"
            " && ln -s ../outside lnout && ln -s /etc/hostname lnabs && ln -s lnloop2 lnloop1 && ln -s lnloop1 lnloop2"
            " && for i in 0 1 2 3 4 5 6 7 8 9; do ln -s lnchain$((i + 1)) lnchain$i; done && ln -s file.txt lnchain10"
            " && ln -s dir/lnupout lnviadir && ln -s ../../outside dir/lnupout"
            " && tar cf ../links.tar * && zip -qry ../links.zip *",
            links));

    QVERIFY(m_unreadable.isValid());
    QByteArray junk(3000, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(junk.data()), junk.size() / 4);
    junk[0] = '\x01'; // no signature of any format
    const QString unreadable = m_unreadable.path() + QLatin1Char('/');
    QVERIFY(writeFile(unreadable + "corrupt.zip", QByteArray("PK\x03\x04", 4) + junk));
    QVERIFY(writeFile(unreadable + "empty.7z", QByteArray()));
    QVERIFY(writeFile(unreadable + "text.zip", "just a line of text\n"));
    QVERIFY(writeFile(unreadable + "bad.qz", junk));
}

void TestNavigation::init()
{
    if (!qEnvironmentVariableIsEmpty(ChildVariable))
        return;
    clearSettings();
    m_window = showWindow(path("start"));
    QCOMPARE(address(m_window, 0), path("start"));
}

// Paths use %1 for the test folder and "~" for the home folder; panel 0 starts in %1/start.
void TestNavigation::setPanelPath_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("archive");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("box"); // title and text of the one box shown; empty: none
    const QString missing = "Error: The specified path does not exist";
    // The worker's own words, as a job that cannot open the archive prints them, under the archive's name.
    const QString notAZip = "bad.zip: Cannot open bad.zip: it is not a zip archive";
    QTest::newRow("folder with a trailing backslash") << "%1/folder\\" << false << "%1/folder" << false << "" << "";
    QTest::newRow("folder inside a zip") << "%1/a.zip/sub" << false << "%1/a.zip/sub" << true << "" << "";
    QTest::newRow("folder inside a qz") << "%1/b.qz/d" << false << "%1/b.qz/d" << true << "" << "";
    QTest::newRow("plain file") << "%1/plain.txt" << false << "%1/start" << false << "%1/plain.txt" << "";
    QTest::newRow("FIFO named as a zip") << "%1/fifo.zip" << false << "%1" << false << "" << "";
    QTest::newRow("damaged zip") << "%1/bad.zip" << false << "%1" << false << "" << notAZip;
    QTest::newRow("damaged zip, silent") << "%1/bad.zip" << true << "%1" << false << "" << notAZip;
    QTest::newRow("damaged qz") << "%1/bad.qz" << false << "%1" << false << ""
                                << "bad.qz: Cannot open bad.qz: it is not a qz archive";
    QTest::newRow("tar without a name that says so") << "%1/tarball" << false << "%1" << false << "" << "";
    QTest::newRow("missing path") << "%1/missing/x" << false << "~" << false << "" << missing;
    QTest::newRow("dangling link") << "%1/dangling" << false << "~" << false << "" << missing;
    QTest::newRow("link in a loop") << "%1/loop1" << false << "~" << false << "" << missing;
    QTest::newRow("missing path, silent") << "%1/missing/x" << true << "~" << false << "" << "";
}

void TestNavigation::setPanelPath()
{
    QFETCH(QString, target);
    QFETCH(bool, silent);
    QFETCH(QString, shown);
    QFETCH(bool, archive);
    QFETCH(QString, opened);
    QFETCH(QString, box);
    UrlRecorder recorder;
    QStringList texts;
    {
        BoxAnswerer answerer;
        m_window->setPanelPath(fill(target), 0, silent);
        texts = answerer.texts;
    }

    QCOMPARE(texts, box.isEmpty() ? QStringList() : QStringList{box});
    QCOMPARE(address(m_window, 0), fill(shown));
    QCOMPARE(m_window->isArchivePanel(0), archive);
    QCOMPARE(recorder.urls.size(), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty())
        QCOMPARE(recorder.urls.first().toLocalFile(), fill(opened));
}

void TestNavigation::doubleClick_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("archive");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("box"); // the text of the one box shown; empty: none
    QTest::newRow("folder") << "folder" << "%1/folder" << false << false << "";
    QTest::newRow("zip") << "a.zip" << "%1/a.zip/" << true << false << "";
    QTest::newRow("plain file") << "plain.txt" << "%1" << false << true << "";
    QTest::newRow("damaged zip") << "bad.zip" << "%1" << false << false
                                 << "Cannot open bad.zip: it is not a zip archive";
}

void TestNavigation::doubleClick()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(bool, archive);
    QFETCH(bool, opened);
    QFETCH(QString, box);
    UrlRecorder recorder;
    m_window->setPanelPath(m_folder.path(), 0, true);
    // The FIFO is not listed.
    QTRY_COMPARE(shownRows(m_window, 0), 8);
    selectNames(m_window, 0, {name});
    QStringList texts;
    {
        BoxAnswerer answerer;
        m_window->fileTreeViewDoubleClick();
        texts = answerer.texts;
    }
    QCOMPARE(texts, box.isEmpty() ? QStringList() : QStringList{name + ": " + box});
    QCOMPARE(address(m_window, 0), fill(shown));
    QCOMPARE(m_window->isArchivePanel(0), archive);
    QCOMPARE(recorder.urls.size(), opened ? 1 : 0);
}

void TestNavigation::unreadableArchiveNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("box"); // title and text
    const QList<QStringList> files{
            {"corrupt.zip", "Cannot open corrupt.zip: the zip archive is damaged",
             "Не удаётся открыть corrupt.zip: архив zip повреждён"},
            {"empty.7z", "Cannot open empty.7z: the file is empty", "Не удаётся открыть empty.7z: файл пуст"},
            {"text.zip", "Cannot open text.zip: it is not a zip archive", "Не удаётся открыть text.zip: это не архив zip"},
            {"bad.qz", "Cannot open bad.qz: it is not a qz archive", "Не удаётся открыть bad.qz: это не архив qz"}};
    for (const QStringList &file : files) {
        for (const char *way : {"double click", "typed path", "start"}) {
            QTest::addRow("%s, %s", qPrintable(file[0]), way) << file[0] << way << false << file[0] + ": " + file[1];
            QTest::addRow("%s, %s, Russian", qPrintable(file[0]), way)
                    << file[0] << way << true << file[0] + ": " + file[2];
        }
    }
}

// Every way of opening a file that is no readable archive names the file and the reason.
void TestNavigation::unreadableArchiveNamed()
{
    QFETCH(QString, name);
    QFETCH(QString, way);
    QFETCH(bool, russian);
    QFETCH(QString, box);
    const QString file = m_unreadable.path() + QLatin1Char('/') + name;
    struct Language
    {
        explicit Language(bool russian) { SettingsDialog::setLanguage(russian ? QLocale::Russian : QLocale::English); }
        ~Language() { SettingsDialog::setLanguage(QLocale::English); }
    } language(russian);
    if (way == QLatin1String("double click")) {
        m_window->setPanelPath(m_unreadable.path(), 0, true);
        QTRY_COMPARE(shownRows(m_window, 0), 4);
        selectNames(m_window, 0, {name});
    }
    QStringList texts;
    {
        BoxAnswerer answerer;
        if (way == QLatin1String("double click"))
            m_window->fileTreeViewDoubleClick();
        else if (way == QLatin1String("typed path"))
            emit addressBar(m_window, 0)->addressChanged(file, 0);
        else
            m_window = showWindow(file);
        texts = answerer.texts;
    }
    QCOMPARE(texts, QStringList{box});
    QCOMPARE(address(m_window, 0), m_unreadable.path());
    QVERIFY(!m_window->isArchivePanel(0));
}

// Root reads every file: a zip that cannot be read is shown to the user nobody, in a child.
void TestNavigation::unreadableArchiveAsNobody()
{
    if (isChild("unreadable")) {
        const QString archive = qEnvironmentVariable("AMBRELIX_UNREADABLE_ZIP");
        QVERIFY(!QFileInfo(archive).isReadable());
        UrlRecorder recorder;
        MainWindow *window = showWindow(QFileInfo(archive).path() + "/start");
        window->setPanelPath(archive, 0, false);
        QCOMPARE(address(window, 0), QFileInfo(archive).path());
        QVERIFY(!window->isArchivePanel(0));
        QCOMPARE(recorder.urls.size(), 0);
        return;
    }
    QTemporaryDir shared(QStringLiteral("/tmp/ambrelix-nobody-XXXXXX"));
    QVERIFY(shared.isValid());
    QVERIFY(QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)));
    for (const char *folder : {"home", "config", "tmp", "start"}) {
        QVERIFY(QDir().mkpath(shared.path() + "/" + folder));
        QVERIFY(QFile::setPermissions(shared.path() + "/" + folder, QFileDevice::Permissions(0x7777)));
    }
    const QString archive = shared.path() + "/x.zip";
    QVERIFY(QFile::copy(path("a.zip"), archive));
    QVERIFY(QFile::setPermissions(archive, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QProcessEnvironment env = nobodyProfile(shared.path());
    env.insert("AMBRELIX_UNREADABLE_ZIP", archive);
    const auto result = runChild("unreadableArchiveAsNobody", "unreadable", env, true);
    QVERIFY2(result.finished && result.exitCode == 0, result.out.constData());
}

// A folder nobody may list is not shown as empty: the user nobody is told, and the panel stays.
void TestNavigation::unreadableFolderAsNobody()
{
    if (isChild("unlistable")) {
        const QString locked = qEnvironmentVariable("AMBRELIX_LOCKED_FOLDER");
        const QString start = QFileInfo(locked).path() + "/start";
        MainWindow *window = showWindow(start);
        QStringList texts;
        {
            BoxAnswerer answerer;
            window->setPanelPath(locked, 0, false);
            texts = answerer.texts;
        }
        QCOMPARE(texts, QStringList{"Error: The folder " + locked + " cannot be read"});
        QCOMPARE(address(window, 0), start);
        return;
    }
    QTemporaryDir shared(QStringLiteral("/tmp/ambrelix-nobody-XXXXXX"));
    QVERIFY(shared.isValid());
    QVERIFY(QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)));
    for (const char *folder : {"home", "config", "tmp", "start", "locked"}) {
        QVERIFY(QDir().mkpath(shared.path() + "/" + folder));
        QVERIFY(QFile::setPermissions(shared.path() + "/" + folder, QFileDevice::Permissions(0x7777)));
    }
    QVERIFY(archivemodelfixture::writeFile(shared.path() + "/locked/inside.txt", "x"));
    QVERIFY(QFile::setPermissions(shared.path() + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                 | QFileDevice::ExeOwner));
    QProcessEnvironment env = nobodyProfile(shared.path());
    env.insert("AMBRELIX_LOCKED_FOLDER", shared.path() + "/locked");
    const auto result = runChild("unreadableFolderAsNobody", "unlistable", env, true);
    QVERIFY2(result.finished && result.exitCode == 0, result.out.constData());
}

void TestNavigation::upFromFolderBelowRootAndHome()
{
    m_window->setPanelPath(QStringLiteral("/usr"), 0, true);
    QCOMPARE(address(m_window, 0), QString("/usr"));
    auto *up = m_window->findChild<QPushButton *>(QStringLiteral("pbGoBack"));
    auto *home = m_window->findChild<QPushButton *>(QStringLiteral("pbGoHome"));
    QVERIFY(up->isEnabled());
    m_window->goBack();
    QCOMPARE(address(m_window, 0), QString());
    QVERIFY(!up->isEnabled());
    QCOMPARE(shownNames(m_window, 0), QStringList{"/"});
    QVERIFY(home->isEnabled());

    m_window->goHome(0);
    QCOMPARE(address(m_window, 0), QDir::homePath());
    QVERIFY(!home->isEnabled());
    QVERIFY(up->isEnabled());
}

void TestNavigation::upInsideArchive()
{
    m_window->setPanelPath(path("a.zip/sub/deep"), 0, true);
    QCOMPARE(address(m_window, 0), path("a.zip/sub/deep"));
    QCOMPARE(shownRows(m_window, 0), 1);
    m_window->goBack();
    QCOMPARE(address(m_window, 0), path("a.zip/sub"));
    m_window->goBack();
    QCOMPARE(address(m_window, 0), path("a.zip/"));
    QCOMPARE(shownRows(m_window, 0), 2);
    m_window->goBack();
    QCOMPARE(address(m_window, 0), m_folder.path());
    QVERIFY(!m_window->isArchivePanel(0));
    QCOMPARE(m_window->getCurrentIndexPath(), path("a.zip"));
}

// Each panel leaves its own archive, whichever panel opened an archive last.
void TestNavigation::upFromArchivesInTwoPanels()
{
    QVERIFY(QDir().mkpath(path("left")) && QDir().mkpath(path("right")));
    QVERIFY(QFile::copy(path("a.zip"), path("left/arc.zip")) && QFile::copy(path("b.qz"), path("right/sub.qz")));
    CSettings::setBoolValue("DualPanel", true, false);
    m_window = showWindow(path("start"));
    m_window->setPanelPath(path("left/arc.zip"), 0, true);
    m_window->setPanelPath(path("right/sub.qz"), 1, true);
    QVERIFY(m_window->isArchivePanel(0) && m_window->isArchivePanel(1));
    const QStringList folders{path("left"), path("right")};
    const QStringList archives{"arc.zip", "sub.qz"};
    for (int panel : {0, 1}) {
        m_window->setCurrentPanel(panel);
        FileTreeView *tree = view(m_window, panel);
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Backspace);
        QCOMPARE(address(m_window, panel), folders.at(panel));
        QVERIFY(!m_window->isArchivePanel(panel));
        const QModelIndexList selected = tree->selectionModel()->selectedRows(0);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().data(Qt::EditRole).toString(), archives.at(panel));
        QCOMPARE(tree->currentIndex().row(), selected.first().row());
    }
}

void TestNavigation::vanishedArchiveShowsItsFolder()
{
    QVERIFY(QFile::copy(path("a.zip"), path("gone.zip")));
    m_window->setPanelPath(path("gone.zip/sub"), 0, true);
    QVERIFY(m_window->isArchivePanel(0));
    QVERIFY(QFile::remove(path("gone.zip")));
    QTRY_COMPARE(address(m_window, 0), m_folder.path());
    QVERIFY(!m_window->isArchivePanel(0));
    QCOMPARE(CSettings::getStringValue("Path/0"), m_folder.path());
}

// An update writes a new archive and renames it over the old one: the panel stays, and the
// new file is watched in turn.
void TestNavigation::archiveReplacedByRenameStays()
{
    QVERIFY(QFile::copy(path("a.zip"), path("kept.zip")));
    m_window->setPanelPath(path("kept.zip/sub"), 0, true);
    QVERIFY(QFile::copy(path("a.zip"), path("new.zip")));
    QVERIFY(::rename(qPrintable(path("new.zip")), qPrintable(path("kept.zip"))) == 0);
    QTest::qWait(1000);
    QCOMPARE(address(m_window, 0), path("kept.zip/sub"));
    QVERIFY(m_window->isArchivePanel(0));

    QVERIFY(QFile::remove(path("kept.zip")));
    QTRY_COMPARE(address(m_window, 0), m_folder.path());
}

// The listing lets events run; a navigation arriving then is done once the listing is over,
// so the panel ends where it was last sent.
void TestNavigation::navigationDuringListingWaits()
{
    auto *model = m_window->findChildren<CArchiveDataModel *>().value(0);
    QVERIFY(model);
    const QString folder = path("folder");
    bool sent = false;
    auto connection = connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [&]() {
        if (sent)
            return;
        sent = true;
        m_window->goToPath(folder, 0);
        m_window->archiveFileChanged(path("a.zip"));
        m_window->doRefreshFileTrees();
    });
    m_window->setPanelPath(path("a.zip/sub"), 0, true);
    disconnect(connection);
    QVERIFY(sent);
    QCOMPARE(address(m_window, 0), folder);
    QVERIFY(!m_window->isArchivePanel(0));
    QCOMPARE(CSettings::getStringValue("Path/0"), folder);
}

// Under a Russian system locale the home folder is shown through the proxy of well-known
// folders; it must still list what the folder holds.
void TestNavigation::russianHomeListsEntries()
{
    if (isChild("russian")) {
        QVERIFY(QDir().mkpath(QDir::homePath() + "/Documents"));
        QVERIFY(archivemodelfixture::writeFile(QDir::homePath() + "/note.txt", "n"));
        MainWindow *window = showWindow(QDir::homePath());
        QCOMPARE(address(window, 0), QDir::homePath());
        QTRY_VERIFY(shownNames(window, 0).contains("Documents") && shownNames(window, 0).contains("note.txt"));
        return;
    }
    QProcessEnvironment env;
    env.insert("LANG", "ru_RU.UTF-8");
    env.insert("LC_ALL", "ru_RU.UTF-8");
    const auto result = runChild("russianHomeListsEntries", "russian", env, false);
    QVERIFY2(result.finished && result.exitCode == 0, result.out.constData());
}

// A folder made while its parent is still being listed, and entered at once, stays shown when
// the parent's listing (which lacks it) arrives.
void TestNavigation::folderMadeWhileParentIsListed()
{
    const QString parent = path("listing");
    QVERIFY(QDir().mkpath(parent + "/x"));
    auto *model = qobject_cast<QFileSystemModel *>(view(m_window, 0)->model());
    QVERIFY(model);
    QStringList loaded;
    connect(model, &QFileSystemModel::directoryLoaded, this, [&loaded](const QString &folder) { loaded << folder; });
    m_window->setPanelPath(parent, 0, true);
    QVERIFY(QDir().mkpath(parent + "/late"));
    QVERIFY(archivemodelfixture::writeFile(parent + "/late/n.txt", "n"));
    m_window->setPanelPath(parent + "/late", 0, true);
    QTRY_VERIFY(loaded.contains(parent));
    QTRY_COMPARE(shownNames(m_window, 0), QStringList{"n.txt"});
    QVERIFY(view(m_window, 0)->rootIndex().isValid());
    QCOMPARE(address(m_window, 0), parent + "/late");
}

void TestNavigation::vanishedFolderShowsItsParent_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+R") << int(Qt::Key_R) << int(Qt::ControlModifier);
    QTest::newRow("new folder") << int(Qt::Key_N) << int(Qt::ControlModifier | Qt::ShiftModifier);
}

// A folder removed by another program while shown: the panel goes to the nearest folder that
// is still there, the status bar names the folder that is gone, and nothing is made anew.
void TestNavigation::vanishedFolderShowsItsParent()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    const QString kept = path(QStringLiteral("vanish-%1").arg(QTest::currentDataTag()));
    const QString gone = kept + "/middle/shown";
    QVERIFY(QDir().mkpath(gone));
    m_window->setPanelPath(gone, 0, true);
    QCOMPARE(address(m_window, 0), gone);
    QVERIFY(QDir(kept + "/middle").removeRecursively());
    const QStringList before = testhelpers::fullSnapshot(kept);

    BoxAnswerer answerer;
    FileTreeView *tree = view(m_window, 0);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(address(m_window, 0), kept);
    QVERIFY(view(m_window, 0)->rootIndex().isValid());
    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("The folder %1 no longer exists; %2 is shown instead.").arg(gone, kept));
    QCOMPARE(testhelpers::fullSnapshot(kept), before);
    QCOMPARE(answerer.texts, QStringList());
}

void TestNavigation::linkEntries_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("link"); // the link entry, from the archive's root
    QTest::addColumn<QString>("shown"); // the panel's folder inside the archive afterwards
    QTest::addColumn<bool>("opened"); // file.txt was opened
    QTest::addColumn<QString>("box"); // the text of the one box shown; empty: none
    const QString outside = "Symbolic link: The link %1 points to %2, which is not an item of this archive.";
    for (const QString archive : {"links.tar", "links.zip"}) {
        const auto row = [&archive](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(archive + ' ' + name)) << archive;
        };
        row("to a file") << "lnfile" << "" << true << "";
        row("to a folder") << "lndir" << "dir" << false << "";
        row("up to a file") << "dir/lnup" << "" << true << "";
        row("to a link") << "lnlink" << "" << true << "";
        row("outside") << "lnout" << "" << false << outside.arg("lnout", "../outside");
        row("absolute") << "lnabs" << "" << false << outside.arg("lnabs", "/etc/hostname");
        row("in a loop") << "lnloop1" << "" << false
                         << "Symbolic link: The link lnloop1 points to lnloop2 through too many other links.";
        row("a chain too long") << "lnchain0" << "" << false
                                << "Symbolic link: The link lnchain0 points to lnchain1 through too many other links.";
        row("through a folder to outside") << "lnviadir" << "" << false << outside.arg("dir/lnupout", "../../outside");
    }
}

// Return on a link entry of an archive follows it inside the archive, or says where it points.
void TestNavigation::linkEntries()
{
    QFETCH(QString, archive);
    QFETCH(QString, link);
    QFETCH(QString, shown);
    QFETCH(bool, opened);
    QFETCH(QString, box);
    const QString archivePath = m_linkFolder.path() + '/' + archive;
    const QString folder = link.contains('/') ? link.section('/', 0, -2) : QString();
    m_window->setPanelPath(archivePath + '/' + folder, 0, true);
    QVERIFY(m_window->isArchivePanel(0));
    selectNames(m_window, 0, {link.section('/', -1)});
    UrlRecorder recorder;
    QStringList texts;
    {
        BoxAnswerer answerer;
        FileTreeView *tree = view(m_window, 0);
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Return);
        texts = answerer.texts;
    }
    QCOMPARE(texts, box.isEmpty() ? QStringList() : QStringList{box});
    QCOMPARE(address(m_window, 0), archivePath + '/' + (box.isEmpty() ? shown : folder));
    QCOMPARE(recorder.urls.size(), opened ? 1 : 0);
    if (opened) {
        QFile file(recorder.urls.first().toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("linked file\n"));
    }
    if (box.isEmpty())
        return;
    // A refused open leaves the selection on the link chosen, and the next command acts on it.
    const QString name = link.section('/', -1);
    FileTreeView *tree = view(m_window, 0);
    const QModelIndexList selected = tree->selectionModel()->selectedRows(0);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().data().toString(), name);
    QCOMPARE(tree->currentIndex().siblingAtColumn(0).data().toString(), name);
    QString question;
    QTimer answerNo;
    connect(&answerNo, &QTimer::timeout, [&question]() {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            question = box->text();
            for (QAbstractButton *button : box->buttons())
                if (button->text() == "No")
                    button->click();
        }
    });
    answerNo.start(20);
    QTest::keyClick(tree, Qt::Key_Delete);
    QCOMPARE(question, "Are you sure you want to delete " + name + " ?");
}

void TestNavigation::largeFolderIsAnnouncedWhole_data()
{
    QTest::addColumn<bool>("archive");
    QTest::newRow("folder inside a zip") << true;
    QTest::newRow("folder on disk") << false;
}

// Entering a folder tells the view about its rows all at once: every row signal costs a screen
// reader's bridge a round of work, and a row-by-row announcement froze the window for minutes.
void TestNavigation::largeFolderIsAnnouncedWhole()
{
    QFETCH(bool, archive);
    const int count = 2000;
    QTemporaryDir place;
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QString("many/file%1.txt").arg(i, 4, 10, QLatin1Char('0'));
    if (archive) {
        QVERIFY(archivemodelfixture::writeZip(place.path() + "/many.zip", names));
        m_window->setPanelPath(place.path() + "/many.zip", 0, true);
    } else {
        for (const QString &name : qAsConst(names))
            QVERIFY(archivemodelfixture::writeFile(place.path() + '/' + name, "x"));
        m_window->setPanelPath(place.path(), 0, true);
    }
    QTRY_VERIFY(shownNames(m_window, 0).contains("many"));
    selectNames(m_window, 0, {"many"});
    QAbstractItemModel *model = view(m_window, 0)->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    m_window->fileTreeViewDoubleClick();
    QTRY_COMPARE(shownRows(m_window, 0), count);
    QCOMPARE(view(m_window, 0)->model(), model);
    if (archive) {
        QCOMPARE(resets.count(), 1);
        QCOMPARE(inserts.count(), 0);
        QVERIFY(changes.count() <= 1);
    } else {
        // The toolkit's model hands in what its listing thread found so far, a batch at a time.
        QVERIFY2(inserts.count() + changes.count() < count / 20,
                 qPrintable(QString("%1 insertions, %2 changes").arg(inserts.count()).arg(changes.count())));
    }
}

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
