// Removing trees at any depth: a tree far deeper than any path can name goes completely, with
// files at many levels and names that are not UTF-8; links go as links and what they point to
// stays; names that would reach the folder above or the root are refused.
#include "core/FileUtils.h"
#include "core/treeremoval.h"
#include "testhelpers.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAt(int folderFd, const char *name)
{
    const int fd = ::openat(folderFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, "data", 4) == 4;
    if (fd >= 0)
        ::close(fd);
    return written;
}

// levels folders "dd" in one another below folder/name, made relative to each folder above,
// so that no path is ever longer than one name. Every 100th level holds a file with a name
// that is not UTF-8, the deepest a link to linkTarget and a folder its owner may not write.
bool makeDeepTree(const QString &folder, const QByteArray &name, int levels, const QByteArray &linkTarget)
{
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QByteArray next = name;
    for (int level = 0; fd >= 0 && level <= levels; ++level) {
        if (::mkdirat(fd, next.constData(), 0755) != 0) {
            ::close(fd);
            return false;
        }
        const int child = ::openat(fd, next.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = child;
        if (fd >= 0 && level % 100 == 0 && !writeAt(fd, "file\xff.bin"))
            fd = -1;
        next = "dd";
    }
    if (fd < 0)
        return false;
    const bool done = ::symlinkat(linkTarget.constData(), fd, "link") == 0 && ::mkdirat(fd, "locked", 0500) == 0;
    ::close(fd);
    return done;
}

const char *const NobodyVariable = "AMBRELIX_TREEREMOVAL_NOBODY";

bool existsAt(const QString &folder, const char *name)
{
    struct stat status;
    return ::fstatat(AT_FDCWD, (QFile::encodeName(folder) + '/' + name).constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

class TestTreeRemoval : public QObject
{
    Q_OBJECT

private slots:
    void removesCompletely_data();
    void removesCompletely();
    void refusesNamesAboveAndRoot_data();
    void refusesNamesAboveAndRoot();
    void partlyRemovableAsNobody();
    void removeAsNobody();
};

void TestTreeRemoval::removesCompletely_data()
{
    QTest::addColumn<QString>("remover");
    QTest::addColumn<int>("levels");
    for (const char *remover : {"removeTree", "deleteFile"}) {
        const QString name = QString::fromLatin1(remover);
        QTest::newRow(qPrintable(name + ", 2000 levels")) << name << 2000;
        QTest::newRow(qPrintable(name + ", 40 levels")) << name << 40;
        QTest::newRow(qPrintable(name + ", one folder")) << name << 0;
    }
}

void TestTreeRemoval::removesCompletely()
{
    QFETCH(QString, remover);
    QFETCH(int, levels);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir().mkpath(folder.path() + "/outside/kept"));
    QVERIFY(makeDeepTree(folder.path(), "top", levels, QFile::encodeName(folder.path() + "/outside")));
    const QString top = folder.path() + "/top";
    if (remover == "removeTree")
        QVERIFY(removeTree(top, FolderModes::MakeUsable));
    else
        QVERIFY(deleteFile(top + '/', false));
    QVERIFY(!existsAt(folder.path(), "top"));
    QVERIFY(QFileInfo(folder.path() + "/outside/kept").isDir());
}

void TestTreeRemoval::refusesNamesAboveAndRoot_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("..") << "%1/inner/..";
    QTest::newRow("empty") << "";
}

// The file-system root itself is asked for as the user nobody, with the other layers.
void TestTreeRemoval::refusesNamesAboveAndRoot()
{
    QFETCH(QString, path);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir().mkpath(folder.path() + "/inner/deeper"));
    QVERIFY(!removeTree(path.replace("%1", folder.path())));
    QVERIFY(QFileInfo(folder.path() + "/inner/deeper").isDir());
}

// A tree of nobody's, 60 levels deep, with a folder of root's at level 50 that nobody cannot
// empty: everything else goes, the folders above the kept one stay, and the walk ends.
void TestTreeRemoval::partlyRemovableAsNobody()
{
    QTemporaryDir folder(QStringLiteral("/tmp/ambrelix-treeremoval-XXXXXX"));
    QVERIFY(folder.isValid());
    QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7777)));
    QString level = folder.path() + "/top";
    QString kept;
    for (int depth = 0; depth <= 60; ++depth) {
        QVERIFY(QDir().mkpath(level));
        QFile file(level + "/free.txt");
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
        file.close();
        if (depth == 50)
            kept = level + "/locked";
        level += "/dd";
    }
    QVERIFY(testhelpers::runTool("chown", {"-R", "65534:65534", folder.path() + "/top"}).exitCode == 0);
    QVERIFY(QDir().mkpath(kept));
    QFile lockedFile(kept + "/f");
    QVERIFY(lockedFile.open(QIODevice::WriteOnly));
    lockedFile.close();
    QProcessEnvironment env;
    env.insert(NobodyVariable, folder.path() + "/top");
    const auto result = testhelpers::runProcess(QStringLiteral("setpriv"),
                                                {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                 QCoreApplication::applicationFilePath(), "removeAsNobody"},
                                                env, QString(), 60000);
    QVERIFY2(result.finished && result.exitCode == 0, result.out.constData());
    QVERIFY(result.out.contains("PASS   : TestTreeRemoval::removeAsNobody()"));
    QVERIFY(QFileInfo::exists(kept + "/f"));
    QVERIFY(!QFileInfo::exists(folder.path() + "/top/free.txt"));
    QVERIFY(!QFileInfo::exists(QFileInfo(kept).path() + "/free.txt"));
    QVERIFY(!QFileInfo::exists(QFileInfo(kept).path() + "/dd"));
}

void TestTreeRemoval::removeAsNobody()
{
    if (qEnvironmentVariableIsEmpty(NobodyVariable))
        QSKIP("Runs as nobody, started by partlyRemovableAsNobody");
    QVERIFY(!removeTree(qEnvironmentVariable(NobodyVariable)));
}

QTEST_GUILESS_MAIN(TestTreeRemoval)
#include "tst_treeremoval.moc"
