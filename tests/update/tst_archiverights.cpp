// Access rights of what a compress job writes: a changed archive keeps its owner, group,
// permission bits and ACL, a new one gets what any new file in its folder gets, and a read-only
// archive is never changed.

#include "archive/filearchive.h"
#include "core/settings.h"

#include "listedpaths.h"
#include "updatejob.h"
#include "writecases.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace updatetest;
using testhelpers::listedPaths;

class TestArchiveRights : public QObject, private WriteCases
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void readOnlyArchiveIsNeverChanged_data();
    void readOnlyArchiveIsNeverChanged();
    void updateKeepsAccessRights_data();
    void updateKeepsAccessRights();
    void newArchiveGetsNewFileRights_data();
    void newArchiveGetsNewFileRights();

private:
    static int formatNumber(const QString &extension)
    {
        return extension == "7z" ? 0 : extension == "zip" ? 6 : 7;
    }
    // An archive x.<format extension> in a fresh case folder holding a.txt, with c.txt and
    // tree/new beside it for the changes below; empty when it could not be made.
    QString archiveToChange(const QString &name, const QString &format)
    {
        const QString folder = caseFolder(name);
        const QString archive = folder + "/x." + format;
        ScriptedWindow first;
        const bool made = writeFile(folder + "/a.txt", "a") && writeFile(folder + "/c.txt", "c")
                          && QDir().mkpath(folder + "/tree/new")
                          && first.run(job(archive, {folder + "/a.txt"}, formatNumber(format)));
        return made ? archive : QString();
    }
    // One change of an archive made by archiveToChange.
    CompressOptions change(const QString &archive, const QString &operation, const QString &format) const
    {
        const QString folder = QFileInfo(archive).absolutePath();
        CompressOptions options = job(archive, {}, formatNumber(format));
        options.addToExistingArchive = true;
        if (operation == "add") {
            options.files = QStringList{folder + "/c.txt"};
        } else if (operation == "delete") {
            options.itemsToDelete << 0;
        } else if (operation == "rename") {
            options.itemToRename = 0;
            options.newName = "renamed.txt";
        } else {
            options.baseDirectory = folder + "/tree";
            options.files = QStringList{folder + "/tree/new"};
        }
        return options;
    }
};

void TestArchiveRights::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestArchiveRights::init()
{
    CSettings::setSilent(false);
    CSettings::setBoolValue("ArchiveHiddenItems", true, false);
    UserActions::reset();
}

void TestArchiveRights::readOnlyArchiveIsNeverChanged_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("operation");
    for (const char *format : {"7z", "zip", "qz"})
        for (const char *operation : {"add", "delete", "rename", "new folder"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(format, operation))) << format << operation;
}

// An archive without its owner's write permission is refused by every kind of change, also
// when root runs the job: nothing is written, and the message names the archive as read-only.
void TestArchiveRights::readOnlyArchiveIsNeverChanged()
{
    QFETCH(QString, format);
    QFETCH(QString, operation);
    const QString archive = archiveToChange("readonly", format);
    QVERIFY(!archive.isEmpty());
    const QString folder = QFileInfo(archive).path();
    QCOMPARE(::chmod(QFile::encodeName(archive).constData(), 0444), 0);
    const QByteArray before = readFile(archive);
    const QStringList namesBefore = folderNames(folder);

    ScriptedWindow window;
    QVERIFY(!window.run(change(archive, operation, format)));
    QCOMPARE(window.messages, QStringList{"The archive " + archive + " is read-only: it was not changed"});
    QCOMPARE(readFile(archive), before);
    QCOMPARE(folderNames(folder), namesBefore);
}

void TestArchiveRights::updateKeepsAccessRights_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("shared"); // the archive's ACL names a user; else the folder's default ACL does
    for (const char *format : {"7z", "zip", "qz"}) {
        for (const char *operation : {"add", "delete", "rename", "new folder"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(format, operation))) << format << operation << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, no ACL in a folder with a default ACL").arg(format)))
                << format << "add" << false;
    }
}

// Every kind of change leaves the archive's owner, group, permission bits and ACL as they were:
// a private archive shared with one user stays shared with that user alone, and an archive
// without an ACL does not take the default ACL of its folder.
void TestArchiveRights::updateKeepsAccessRights()
{
    QFETCH(QString, format);
    QFETCH(QString, operation);
    QFETCH(bool, shared);
    const QString archive = archiveToChange("rights", format);
    QVERIFY(!archive.isEmpty());
    const QString folder = QFileInfo(archive).path();
    if (!toolSucceeds("setfacl", {"-m", "u:nobody:r", archive}))
        QSKIP("the temporary folder's file system keeps no ACLs");
    QCOMPARE(::chown(QFile::encodeName(archive).constData(), 1, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(archive).constData(), shared ? 0600 : 0640), 0);
    if (shared)
        QVERIFY(toolSucceeds("setfacl", {"-m", "u:nobody:r", archive}));
    else
        QVERIFY(toolSucceeds("setfacl", {"-b", archive}) && toolSucceeds("setfacl", {"-d", "-m", "u:nobody:rw", folder}));
    const auto rightsBefore = tool("getfacl", {"-p", archive});
    QVERIFY(rightsBefore.finished && rightsBefore.exitCode == 0);
    const QByteArray before = readFile(archive);

    ScriptedWindow window;
    QVERIFY2(window.run(change(archive, operation, format)), qPrintable(window.messages.join('\n')));
    QVERIFY(readFile(archive) != before);
    QCOMPARE(listedPaths(archive).isEmpty(), operation == "delete");
    QCOMPARE(tool("getfacl", {"-p", archive}).out, rightsBefore.out);
}

void TestArchiveRights::newArchiveGetsNewFileRights_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("setgid");  // else the folder's default ACL names a user
    QTest::addColumn<bool>("mounted"); // the folder is reached through a FUSE mount
    const QList<QPair<int, QString>> formats{{0, "7z"}, {6, "zip"}, {7, "qz"}, {10, "tar.gz"}};
    for (const auto &format : formats) {
        QTest::addRow("%s, default ACL", qPrintable(format.second)) << format.first << format.second << false << false;
        QTest::addRow("%s, setgid folder", qPrintable(format.second)) << format.first << format.second << true << false;
    }
    QTest::newRow("7z, default ACL through a FUSE mount") << 0 << "7z" << false << true;
    QTest::newRow("qz, setgid folder through a FUSE mount") << 7 << "qz" << true << true;
}

// A new archive ends with the mode, group and ACL of a file that touch makes beside it: the
// folder's default ACL and a setgid folder's group apply, as for any new file.
void TestArchiveRights::newArchiveGetsNewFileRights()
{
    QFETCH(int, format);
    QFETCH(QString, extension);
    QFETCH(bool, setgid);
    QFETCH(bool, mounted);
    QString folder = caseFolder("new-rights");
    if (!toolSucceeds("setfacl", {"-m", "u:nobody:r", folder}))
        QSKIP("the temporary folder's file system keeps no ACLs");
    QVERIFY(toolSucceeds("setfacl", {"-b", folder}));
    if (setgid) {
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 0, 65534), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
        QVERIFY(toolSucceeds("setfacl", {"-d", "-m", "u::rw,g::rw,o::-", folder}));
    } else {
        QVERIFY(toolSucceeds("setfacl", {"-m", "d:u:nobody:rw,d:g::r,d:m::rw,d:o::-", folder}));
    }
    QString mount;
    const auto unmount = qScopeGuard([&mount] {
        if (!mount.isEmpty())
            tool("fusermount", {"-u", mount});
    });
    if (mounted) {
        if (!QFileInfo::exists("/dev/fuse") || QStandardPaths::findExecutable("bindfs").isEmpty())
            QSKIP("needs FUSE and bindfs");
        mount = caseFolder("new-rights-mount");
        if (!toolSucceeds("bindfs", {folder, mount})) {
            mount.clear();
            QSKIP("bindfs cannot mount here");
        }
        folder = mount;
    }
    QVERIFY(writeFile(folder + "/a.txt", "a") && toolSucceeds("touch", {folder + "/touched"}));
    const auto rightsOf = [](const QString &path) {
        return tool("stat", {"-c", "%a %G", path}).out + tool("getfacl", {"--omit-header", path}).out;
    };
    const QString archive = folder + "/x." + extension;

    ScriptedWindow window;
    QVERIFY2(window.run(job(archive, {folder + "/a.txt"}, format)), qPrintable(window.messages.join('\n')));
    QCOMPARE(rightsOf(archive), rightsOf(folder + "/touched"));
    QCOMPARE(listedPaths(archive), QStringList{extension == "tar.gz" ? "x.tar" : "a.txt"});
    QCOMPARE(temporaries(folder), QStringList());
}

QTEST_MAIN(TestArchiveRights)
#include "tst_archiverights.moc"
