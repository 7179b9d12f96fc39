// A panel that shows an archive changed by another program (the peers 7z and the .qz reference
// writer) finds the change at a refresh or a refused drag.
//
// Root reads every file: the rows where the archive loses its reading right run in a copy of
// this program as the user nobody.

#include "app/mainwindow.h"

#include "../mainwindow/mainwindowfixture.h"
#include "archivepanelcases.h"
#include "dialogscript.h"
#include "peerarchive.h"

#include <QMessageBox>
#include <QMimeData>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mainwindowfixture;
using namespace peerarchive;
using testhelpers::DialogScript;

namespace {

// Set in the copy of this program that runs one row as the user nobody.
const char *const NobodyVariable = "AMBRELIX_PANELREFRESH_NOBODY";

bool isNobodyCopy()
{
    return qEnvironmentVariableIsSet(NobodyVariable);
}

// Runs the current row of the current test function in a copy of this program as the user
// nobody, with a profile in folders nobody may write; true when it passed.
bool passesAsNobody(QByteArray &output)
{
    QTemporaryDir shared(QStringLiteral("/tmp/ambrelix-nobody-XXXXXX"));
    if (!shared.isValid() || !QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)))
        return false;
    QProcessEnvironment env;
    for (const char *folder : {"home", "config", "data", "tmp"}) {
        const QString path = shared.path() + '/' + folder;
        if (!QDir().mkpath(path) || !QFile::setPermissions(path, QFileDevice::Permissions(0x7777)))
            return false;
    }
    env.insert("HOME", shared.path() + "/home");
    env.insert("XDG_CONFIG_HOME", shared.path() + "/config");
    env.insert("XDG_DATA_HOME", shared.path() + "/data");
    env.insert("XDG_RUNTIME_DIR", shared.path() + "/tmp");
    env.insert("TMPDIR", shared.path() + "/tmp");
    env.insert(NobodyVariable, "1");
    const QString row = QStringLiteral("%1:%2").arg(QTest::currentTestFunction(), QTest::currentDataTag());
    const auto result = testhelpers::runProcess(QStringLiteral("setpriv"),
                                                {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                 QCoreApplication::applicationFilePath(), row},
                                                env, QStringLiteral("/"), 120000);
    // The copy's verdict, without its debug lines.
    output.clear();
    for (const QByteArray &line : (result.out + result.err).split('\n'))
        if (!line.startsWith("QDEBUG"))
            output += line + '\n';
    return result.finished && result.exitCode == 0;
}

// Another program writes the archive of these contents over the old one in place, in as many
// bytes, and puts the old modification time back: only the status change time tells.
bool rewriteKeepingSizeAndTime(const QString &archive, const Contents &contents)
{
    struct stat before;
    if (::stat(QFile::encodeName(archive).constData(), &before) != 0)
        return false;
    const QString side = QFileInfo(archive).path() + "/new-" + QFileInfo(archive).fileName();
    QFile written(side);
    if (!writeArchive(side, contents) || !written.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = written.readAll();
    QFile::remove(side);
    QFile file(archive);
    if (bytes.size() != before.st_size || !file.open(QIODevice::ReadWrite) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    struct stat after;
    return ::utimensat(AT_FDCWD, QFile::encodeName(archive).constData(), times, 0) == 0
           && ::stat(QFile::encodeName(archive).constData(), &after) == 0 && after.st_ino == before.st_ino
           && after.st_size == before.st_size && after.st_mtim.tv_sec == before.st_mtim.tv_sec
           && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

} // namespace

class TestPanelRefresh : public QObject, public ArchivePanelCases
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase() { MainWindow::destroyInstance(); }

    void panelFindsChange_data();
    void panelFindsChange();
};

void TestPanelRefresh::init()
{
    clearSettings();
    CSettings::setBoolValue("DualPanel", true, false);
    m_window = nullptr;
}

void TestPanelRefresh::panelFindsChange_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("action"); // F5, Ctrl+R, or a drag out of the row read as a drop
    // What another program did: took a.txt out and put e.txt in, took out the folder shown,
    // wrote bytes over the archive, put a folder in its place, or removed it; took every right
    // on the archive away (chmod 000); or put e.txt in the place of a.txt in as many bytes and
    // set the old modification time back.
    QTest::addColumn<QString>("change");
    for (const char *action : {"F5", "Ctrl+R", "drag"})
        for (const char *change : {"entry", "folder", "bytes", "directory", "rights"})
            QTest::addRow("7z, %s, %s", action, change) << "7z" << action << change;
    for (const char *action : {"F5", "drag"})
        for (const char *change : {"entry", "directory", "rights", "same size"})
            QTest::addRow("qz, %s, %s", action, change) << "qz" << action << change;
    for (const char *action : {"F5", "Ctrl+R", "drag"}) {
        QTest::addRow("zip, %s, same size", action) << "zip" << action << "same size";
        QTest::addRow("tar, %s, same size", action) << "tar" << action << "same size";
    }
    QTest::newRow("7z, drag, removed") << "7z" << "drag" << "removed";
    // Both panels show the archive: one box, and both leave it.
    QTest::newRow("7z, F5 in both panels, bytes") << "7z" << "F5 in both panels" << "bytes";
}

// A panel shows what is on disk: a refresh or a refused drag lists the changed archive again,
// names what is gone in a box titled with the archive's name, and leaves what is no archive.
void TestPanelRefresh::panelFindsChange()
{
    QFETCH(QString, format);
    QFETCH(QString, action);
    QFETCH(QString, change);
    if (change == "rights" && !isNobodyCopy()) {
        if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")))
            QSKIP("needs root and setpriv to run the row as another user");
        QByteArray output;
        QVERIFY2(passesAsNobody(output), output.constData());
        return;
    }
    const QString archive = makeArchive(format);
    QVERIFY(!archive.isEmpty());
    const QString name = QFileInfo(archive).fileName();
    const Contents nested{{"sub/inner/x.txt", "x\n"}, {"sub/y.txt", "y\n"}, {"top.txt", "t\n"}};
    if (change == "folder")
        QVERIFY(writeArchive(archive, nested));
    show(change == "folder" ? archive + "/sub/inner" : archive, 0);
    const bool both = action == "F5 in both panels";
    if (both)
        show(archive, 1);
    const QString dragged = change == "folder" ? "x.txt" : "a.txt";
    chooseRow(0, dragged);

    QString box; // the one box expected, empty for none
    QString shown = m_folder.path(); // the panel's address afterwards
    QStringList rows;
    if (change == "entry") {
        Contents contents = Original;
        contents.remove("a.txt");
        contents.insert("e.txt", "echo\n");
        QVERIFY(writeArchive(archive, contents));
        box = action == "drag" ? "a.txt is no longer in the archive" : "";
        shown = archive + '/';
        rows = QStringList{"b.txt", "c.txt", "d.txt", "e.txt"};
    } else if (change == "folder") {
        QVERIFY(writeArchive(archive, {{"sub/y.txt", "y\n"}, {"top.txt", "t\n"}}));
        box = action == "drag" ? "sub/inner/x.txt is no longer in the archive" : "";
        shown = archive + "/sub";
        rows = QStringList{"y.txt"};
    } else if (change == "bytes") {
        QByteArray noise(4096, '\0');
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        QFile file(archive);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(noise) == noise.size());
        box = QStringLiteral("Cannot open %1: it is not a %2 archive").arg(name, format);
    } else if (change == "same size") {
        Contents contents = Original;
        contents.remove("a.txt");
        contents.insert("e.txt", Original.value("a.txt"));
        QVERIFY(rewriteKeepingSizeAndTime(archive, contents));
        box = action == "drag" ? "a.txt is no longer in the archive" : "";
        shown = archive + '/';
        rows = QStringList{"b.txt", "c.txt", "d.txt", "e.txt"};
    } else if (change == "rights") {
        QVERIFY(QFile::setPermissions(archive, QFileDevice::Permissions()));
        QVERIFY(!QFileInfo(archive).isReadable());
        box = QStringLiteral("Cannot open file %1: Permission denied").arg(archive);
    } else if (change == "removed") {
        QVERIFY(QFile::remove(archive));
        box = "Cannot open file " + archive;
    } else {
        QVERIFY(QFile::remove(archive) && QDir().mkdir(archive));
        box = QStringLiteral("Cannot open %1: it is now a folder").arg(name);
    }

    QStringList texts;
    DialogScript script;
    if (!box.isEmpty())
        script.handle(name, "box", [&texts](QWidget *box) {
            texts << qobject_cast<QMessageBox *>(box)->text();
            DialogScript::pressButton(box, "OK");
        });
    FileTreeView *tree = view(m_window, 0);
    QString url;
    if (action.startsWith("F5")) {
        QTest::keyClick(tree, Qt::Key_F5);
    } else if (action == "Ctrl+R") {
        QTest::keyClick(tree, Qt::Key_R, Qt::ControlModifier);
    } else {
        std::unique_ptr<QMimeData> data(tree->model()->mimeData(tree->selectionModel()->selectedRows(0)));
        QVERIFY(data);
        MainWindow::setDropEventStarted();
        url = data->urls().value(0).toLocalFile();
        MainWindow::setDropEventEnded();
        QVERIFY(!url.isEmpty());
    }
    QTRY_VERIFY(script.pending().isEmpty());
    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));
    QCOMPARE(texts, box.isEmpty() ? QStringList() : QStringList{box});
    QTRY_COMPARE(address(m_window, 0), shown);
    QCOMPARE(m_window->isArchivePanel(0), !rows.isEmpty());
    if (both) {
        QTRY_COMPARE(address(m_window, 1), shown);
        QCOMPARE(script.unexpected, QStringList());
    }
    if (!rows.isEmpty())
        QCOMPARE(shownNames(m_window, 0), rows);
    if (change == "folder")
        QCOMPARE(m_window->statusBar()->currentMessage(),
                 QStringLiteral("The folder %1/sub/inner no longer exists; %1/sub is shown instead.").arg(archive));
    if (!url.isEmpty())
        QVERIFY(!QFileInfo::exists(url));
}

QTEST_MAIN(TestPanelRefresh)
#include "tst_panelrefresh.moc"
