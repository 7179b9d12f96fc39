// Every layer that removes, trashes, renames or moves refuses the file-system root, whatever
// name it is given for it. The layers are asked in a copy of this program that runs as the
// user nobody, so that even a fault could not remove what the system's user owns; a canary
// file that nobody may remove would be gone after a recursive removal of "/".
#include "core/FileUtils.h"
#include "core/treeremoval.h"
#include "fileops/FileDeleter.h"
#include "fileops/FileGenericUtils.h"
#include "fileops/qtfilecopier.h"
#include "testhelpers.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// refusedAsNobody sets this to the shared folder's path. A non-empty value is what marks a process
// as the nobody child.
const char *const NobodyVariable = "AMBRELIX_ROOTREFUSAL_NOBODY";

bool isNobodyChild()
{
    return !qEnvironmentVariableIsEmpty(NobodyVariable);
}

// The shared folder of the nobody run: a link to "/" and a canary live there.
QString shared()
{
    return qEnvironmentVariable(NobodyVariable);
}

// Counts as a refusal when the deleter finished its one path without asking: done is 1 and
// cannotAccessFile never fired. If the deleter asks, the run is cancelled and the call counts as
// not refused.
bool runDeleter(const QString &path, bool toTrash)
{
    DeleteProgress progress;
    FileDeleter deleter({path}, toTrash, &progress);
    bool asked = false;
    QObject::connect(&deleter, &FileDeleter::cannotAccessFile, [&](const QString &) {
        asked = true;
        progress.cancel = true;
    });
    deleter.deletePaths();
    return !asked && progress.done == 1;
}

// True when the copier queued nothing. Its worker starts only from the event loop, which never
// runs here, and the destination's parent does not exist: even a queued tree would copy nothing.
bool copierRefuses(const QString &path, bool move)
{
    QtFileCopier copier;
    const QString destination = shared() + "/missing/parent/target";
    const QList<int> ids = move ? copier.moveDirectory(path, destination) : copier.copyDirectory(path, destination);
    const int fileId = move ? copier.move(path, destination) : copier.copy(path, destination);
    copier.cancelAll();
    // Both kinds of call must refuse: the directory call with an empty id list and the single-item
    // call with -1. cancelAll drops anything that was queued.
    return ids.isEmpty() && fileId == -1;
}

} // namespace

class TestRootRefusal : public QObject
{
    Q_OBJECT

private slots:
    void rootIsRecognised_data();
    void rootIsRecognised();
    void refusedAsNobody();
    void layersRefuseRoot_data();
    void layersRefuseRoot();
};

void TestRootRefusal::rootIsRecognised_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("root");
    QTest::newRow("/") << "/" << true;
    QTest::newRow("//") << "//" << true;
    QTest::newRow("/.") << "/." << true;
    QTest::newRow("/./") << "/./" << true;
    QTest::newRow("/tmp/..") << "/tmp/.." << true;
    // "%1" stands for the temporary folder. Through the toroot link, tmp/.. lands on "/" and
    // counts as root. The link alone, with or without a trailing slash, does not.
    QTest::newRow("link to / and ..") << "%1/toroot/tmp/.." << true;
    QTest::newRow("link to /") << "%1/toroot" << false;
    QTest::newRow("link to / with /") << "%1/toroot/" << false;
    QTest::newRow("folder") << "%1" << false;
    // An empty path is not the root.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("/tmp") << "/tmp" << false;
}

void TestRootRefusal::rootIsRecognised()
{
    QFETCH(QString, path);
    QFETCH(bool, root);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QFile::link("/", folder.path() + "/toroot"));
    // replace edits path in place before the check.
    QCOMPARE(isFileSystemRoot(path.replace("%1", folder.path())), root);
}

void TestRootRefusal::layersRefuseRoot_data()
{
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QString>("path");
    // Eleven layers times five names for the root give 55 rows.
    const QStringList layers{"deleteFile",      "deleteFile to trash", "MoveFileToTrash", "removeFileOrDirectory",
                             "deleteFileGeneric", "renameFileGeneric", "FileDeleter",      "FileDeleter to trash",
                             "copier copy",     "copier move",         "removeTree"};
    for (const QString &layer : layers) {
        for (const char *path : {"/", "//", "/.", "/tmp/..", "%1/toroot/tmp/.."})
            QTest::newRow(qPrintable(layer + " " + path)) << layer << QString::fromLatin1(path);
    }
}

void TestRootRefusal::refusedAsNobody()
{
    QTemporaryDir folder(QStringLiteral("/tmp/ambrelix-rootrefusal-XXXXXX"));
    QVERIFY(folder.isValid());
    // QString() stands for the folder itself. 0x7777 sets every read, write and execute flag of
    // QFileDevice, so nobody can use these folders.
    for (const QString &name : {QString(), QString("/home"), QString("/tmp"), QString("/data"), QString("/data/Trash"),
                                QString("/data/Trash/info"), QString("/data/Trash/files")}) {
        QVERIFY(QDir().mkpath(folder.path() + name));
        QVERIFY(QFile::setPermissions(folder.path() + name, QFileDevice::Permissions(0x7777)));
    }
    QVERIFY(QFile::link("/", folder.path() + "/toroot"));
    QFile canary(folder.path() + "/canary.txt");
    QVERIFY(canary.open(QIODevice::WriteOnly) && canary.write("here") == 4);
    canary.close();
    QProcessEnvironment env;
    env.insert(NobodyVariable, folder.path());
    // HOME, XDG_DATA_HOME and TMPDIR point into the folder, so the child's trash and temporary
    // files land where this test can inspect them.
    env.insert("HOME", folder.path() + "/home");
    env.insert("XDG_DATA_HOME", folder.path() + "/data");
    env.insert("TMPDIR", folder.path() + "/tmp");
    // setpriv drops the child to uid and gid 65534 with no extra groups. The last argument limits
    // the child's run to layersRefuseRoot.
    const auto result = testhelpers::runProcess(QStringLiteral("setpriv"),
                                                {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                 QCoreApplication::applicationFilePath(), "layersRefuseRoot"},
                                                env, QString(), 120000);
    QVERIFY2(result.finished && result.exitCode == 0, result.out.constData());
    // Requiring a PASS line and no SKIP proves the rows really ran in the child rather than being
    // skipped.
    QVERIFY2(result.out.contains("PASS   : TestRootRefusal::layersRefuseRoot(") && !result.out.contains("SKIP"),
             result.out.constData());
    QVERIFY(QFileInfo::exists(folder.path() + "/canary.txt"));
    // An empty trash shows that no layer moved anything there.
    QVERIFY(QDir(folder.path() + "/data/Trash/files").isEmpty());
}

void TestRootRefusal::layersRefuseRoot()
{
    QFETCH(QString, layer);
    QFETCH(QString, path);
    // Outside the child the rows are skipped; refusedAsNobody treats a SKIP in the child's output
    // as failure.
    if (!isNobodyChild())
        QSKIP("Runs as nobody, started by refusedAsNobody");
    path.replace("%1", shared());
    // Each entry yields true when its layer refused. map::at throws on an unknown layer name.
    const std::map<QString, std::function<bool()>> refuses{
        {"deleteFile", [&] { return !deleteFile(path, false); }},
        {"deleteFile to trash", [&] { return !deleteFile(path, true); }},
        {"MoveFileToTrash", [&] { return !MoveFileToTrash(path); }},
        {"removeFileOrDirectory", [&] { return !removeFileOrDirectory(path); }},
        {"deleteFileGeneric", [&] { return !deleteFileGeneric(path, false); }},
        {"renameFileGeneric", [&] { return !renameFileGeneric(path, shared() + "/renamed"); }},
        {"FileDeleter", [&] { return runDeleter(path, false); }},
        {"FileDeleter to trash", [&] { return runDeleter(path, true); }},
        {"copier copy", [&] { return copierRefuses(path, false); }},
        {"copier move", [&] { return copierRefuses(path, true); }},
        {"removeTree", [&] { return !removeTree(path, FolderModes::MakeUsable); }},
    };
    QVERIFY(refuses.at(layer)());
    // Checked after every row: the canary still exists and no rename target appeared.
    QVERIFY(QFileInfo::exists(shared() + "/canary.txt"));
    QVERIFY(!QFileInfo::exists(shared() + "/renamed"));
}

QTEST_GUILESS_MAIN(TestRootRefusal)
#include "tst_rootrefusal.moc"
