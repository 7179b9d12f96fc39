// Archives updated by jobs of the real program where the archive's rights matter: refused
// archives stay as they were, ACL writers and other users update in place, and the temporary
// archive stays private while it is written.

#include "unattendedjobs.h"

#include <sys/xattr.h>

using namespace unattendedjobs;

namespace {

// An archive to be updated by another user: a folder "box" in a folder that user can reach,
// holding a.txt, packed by this process into x.<format>, b.txt and a job file that adds b.txt,
// all open to everyone to read.
struct UpdateForAnotherUser
{
    QTemporaryDir root{QStringLiteral("/tmp/unattended-XXXXXX")};
    QString work = root.path() + "/box";
    QString archive;
    QString job;

    bool make(const QString &format)
    {
        archive = work + "/x." + format;
        if (!root.isValid() || !testhelpers::writeFileWithFolders(work + "/a.txt", "alpha\n")
            || !testhelpers::writeFileWithFolders(work + "/b.txt", "bravo\n")
            || runWithoutDisplay({"-c", "xml", jobFile(work, compressJob(format, "x." + format, "a.txt"))}).exitCode != 0)
            return false;
        job = jobFile(work, compressJob(format, "x." + format, "b.txt"));
        for (const QString &path : {root.path(), work, work + "/a.txt", work + "/b.txt", job})
            if (::chmod(QFile::encodeName(path).constData(), QFileInfo(path).isDir() ? 0755 : 0644) != 0)
                return false;
        return true;
    }
};

// The umask this test runs under, which the jobs it starts inherit.
mode_t currentUmaskOfTest()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// How another user's update ends.
enum Outcome { Updated, NoRoom, Damaged, TemporaryKept };

// Owner, group, mode, inode and ACL, as the reference tools show them.
QByteArray rightsOf(const QString &path)
{
    return testhelpers::runTool("stat", {"-c", "%u %g %a %i", path}).out + testhelpers::runTool("getfacl", {"-p", path}).out;
}

// "mode owner:group", then whether the file has ACL entries.
QByteArray modeAndAcl(const QString &path)
{
    const QByteArray shown = testhelpers::runTool("stat", {"-c", "%a %U:%G", path}).out.trimmed();
    const bool hasAcl = ::getxattr(QFile::encodeName(path).constData(), "system.posix_acl_access", nullptr, 0) >= 0;
    return shown + (hasAcl ? " with ACL" : " no ACL");
}

QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

} // namespace

using testhelpers::listedPaths;

class TestUpdatedArchiveRights : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedArchiveStaysAsItWas_data();
    void refusedArchiveStaysAsItWas();
    void aclWriterMayUpdate_data();
    void aclWriterMayUpdate();
    void temporaryArchiveStaysPrivate_data();
    void temporaryArchiveStaysPrivate();
    void anotherUsersUpdateKeepsOwnersArchive_data();
    void anotherUsersUpdateKeepsOwnersArchive();
    void inPlaceWriteNeedsRoomForGrowth_data();
    void inPlaceWriteNeedsRoomForGrowth();
    void inPlaceTemporaryStaysPrivate_data();
    void inPlaceTemporaryStaysPrivate();
    void mountRefusingAclsKeepsUsualRights_data();
    void mountRefusingAclsKeepsUsualRights();

private:
    QString freshFolder(const QString &name) const;

    QTemporaryDir m_temp;
};

void TestUpdatedArchiveRights::initTestCase()
{
    QVERIFY(m_temp.isValid());
}

QString TestUpdatedArchiveRights::freshFolder(const QString &name) const
{
    const QString path = m_temp.filePath(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

void TestUpdatedArchiveRights::refusedArchiveStaysAsItWas_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<bool>("folderLocked");
    QTest::addColumn<QString>("message"); // %1 the archive, %2 its folder
    const QString readOnly = QStringLiteral("The archive %1 is read-only: it was not changed");
    QTest::newRow("7z, mode 444") << "7z" << 0444 << false << false << readOnly;
    QTest::newRow("zip, mode 444") << "zip" << 0444 << false << false << readOnly;
    QTest::newRow("qz, mode 444") << "qz" << 0444 << false << false << readOnly;
    QTest::newRow("7z, root's 644, another user") << "7z" << 0644 << true << false << readOnly;
    QTest::newRow("7z, folder not writable, another user")
            << "7z" << 0666 << true << true << "Cannot change the archive %1: the folder %2 cannot be written";
    QTest::newRow("qz, folder not writable, another user")
            << "qz" << 0666 << true << true << "Cannot change the archive %1: the folder %2 cannot be written";
}

// A job file on an archive that must not or cannot be changed: exit 1, the one message on
// standard error, the archive and its folder as they were.
void TestUpdatedArchiveRights::refusedArchiveStaysAsItWas()
{
    QFETCH(QString, format);
    QFETCH(int, mode);
    QFETCH(bool, asNobody);
    QFETCH(bool, folderLocked);
    QFETCH(QString, message);
    if (asNobody && !canRunAsNobody())
        QSKIP("needs root and setpriv to run a job as another user");
    UpdateForAnotherUser update;
    QVERIFY(update.make(format));
    const QString &work = update.work;
    const QString &archive = update.archive;
    const QString &job = update.job;
    if (asNobody && !folderLocked)
        QCOMPARE(::chmod(QFile::encodeName(work).constData(), 0777), 0);
    QCOMPARE(::chmod(QFile::encodeName(archive).constData(), mode_t(mode)), 0);
    const QByteArray before = fileBytes(archive);
    const QStringList names = QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const auto run = runWithoutDisplay({"-c", "xml", job}, asNobody ? Nobody : QStringList());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message.arg(archive, work).toUtf8()), run.err.constData());
    QCOMPARE(fileBytes(archive), before);
    QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), names);
}

void TestUpdatedArchiveRights::aclWriterMayUpdate_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("asNobody"); // else root, on an archive of another owner
    for (const char *format : {"7z", "zip", "qz"})
        QTest::newRow(qPrintable(QStringLiteral("%1, another user").arg(format))) << format << true;
    QTest::newRow("7z, root") << "7z" << false;
}

// A user whom the archive's ACL lets write updates an archive whose owner may only read it
// (root too, whom the owner's bits alone would refuse): the job succeeds, and the new archive
// keeps the old one's permission bits and ACL.
void TestUpdatedArchiveRights::aclWriterMayUpdate()
{
    QFETCH(QString, format);
    QFETCH(bool, asNobody);
    if (!canRunAsNobody())
        QSKIP("needs root and setpriv to run a job as another user");
    UpdateForAnotherUser update;
    QVERIFY(update.make(format));
    const QString &archive = update.archive;
    QCOMPARE(::chmod(QFile::encodeName(update.work).constData(), 0777), 0);
    if (!asNobody)
        QCOMPARE(::chown(QFile::encodeName(archive).constData(), 1, 1), 0);
    QCOMPARE(::chmod(QFile::encodeName(archive).constData(), 0444), 0);
    if (!toolSucceeds("setfacl", {"-m", asNobody ? "u:nobody:rw" : "u:root:rw", archive}))
        QSKIP("the temporary folder's file system keeps no ACLs");
    const auto rightsBefore = testhelpers::runTool("getfacl", {"--omit-header", archive});
    QVERIFY(rightsBefore.finished && rightsBefore.exitCode == 0);
    const QByteArray before = fileBytes(archive);

    const auto run = runWithoutDisplay({"-c", "xml", update.job}, asNobody ? Nobody : QStringList());
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(fileBytes(archive) != before);
    QCOMPARE(listedPaths(archive), (QStringList{"a.txt", "b.txt"}));
    if (format != "qz")
        QVERIFY(toolSucceeds("7z", {"t", archive}));
    QCOMPARE(testhelpers::runTool("getfacl", {"--omit-header", archive}).out, rightsBefore.out);
}

void TestUpdatedArchiveRights::temporaryArchiveStaysPrivate_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("update");
    for (const char *format : {"7z", "qz"}) {
        QTest::addRow("%s, new archive", format) << format << false;
        QTest::addRow("%s, update", format) << format << true;
    }
}

// While it is written, the temporary archive is open to its owner alone; in place, it has the
// old archive's rights, or a new file's.
void TestUpdatedArchiveRights::temporaryArchiveStaysPrivate()
{
    QFETCH(QString, format);
    QFETCH(bool, update);
    if (QStandardPaths::findExecutable("strace").isEmpty())
        QSKIP("strace is not installed");
    const QString work = freshFolder(QStringLiteral("private"));
    QVERIFY(testhelpers::writeFileWithFolders(work + "/d/one.txt", wordSoup(20000, 31)));
    const QString archive = work + "/x." + format;
    const QString job = jobFile(work, compressJob(format, archive, "d"));
    mode_t expected = 0666 & ~currentUmaskOfTest();
    if (update) {
        QCOMPARE(runWithoutDisplay({"-c", "xml", job}).exitCode, 0);
        expected = 0640;
        QVERIFY(::chmod(QFile::encodeName(archive).constData(), expected) == 0);
        QVERIFY(testhelpers::writeFileWithFolders(work + "/d/two.txt", "two\n"));
    }
    const QString temporary = work + "/x_tmp1." + format;
    HeldJob held(job, temporary, "openat", HeldJob::StoppedAfter);
    QTRY_VERIFY_WITH_TIMEOUT(held.isHeld(), JobTimeoutMs);
    struct stat status;
    QVERIFY(::stat(QFile::encodeName(temporary).constData(), &status) == 0);
    QCOMPARE(status.st_mode & 0777, mode_t(0600));
    held.letGo();
    QVERIFY(held.process().waitForFinished(JobTimeoutMs));
    QVERIFY2(held.process().exitCode() == 0, held.process().readAllStandardError().constData());
    QVERIFY(::stat(QFile::encodeName(archive).constData(), &status) == 0);
    QCOMPARE(status.st_mode & 0777, expected);
}

void TestUpdatedArchiveRights::anotherUsersUpdateKeepsOwnersArchive_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("aclRefused"); // root updates through a mount that refuses ACLs
    QTest::addColumn<QString>("fault");   // a failure injected by strace into a call on faultOn
    QTest::addColumn<QString>("faultOn"); // "archive" or "temporary"
    QTest::addColumn<int>("outcome");
    for (const char *format : {"7z", "zip", "qz"}) {
        QTest::addRow("%s, open folder", format) << format << 0777 << false << "" << "" << int(Updated);
        QTest::addRow("%s, sticky folder", format) << format << 01777 << false << "" << "" << int(Updated);
    }
    QTest::newRow("7z, mount that refuses ACLs") << "7z" << 0755 << true << "" << "" << int(Updated);
    for (const char *format : {"7z", "zip", "qz"}) {
        QTest::addRow("%s, no room for the new archive", format)
                << format << 0777 << false << "fallocate:error=ENOSPC" << "archive" << int(NoRoom);
        QTest::addRow("%s, write in place fails", format)
                << format << 0777 << false << "fsync:error=EIO" << "archive" << int(Damaged);
    }
    QTest::newRow("7z, temporary cannot be removed")
            << "7z" << 0777 << false << "unlink:error=EBUSY" << "temporary" << int(TemporaryKept);
}

// An archive of user nobody (mode 640, its ACL lets daemon write) is updated by daemon, or by
// root where the new file could not take its ACL: the archive keeps its inode, and so its owner,
// group, mode and ACL; its owner can still read it. Where there is no room for the new archive,
// the old one stays as it was and the temporary file goes; when the write in place fails after
// it began, the job says the archive is damaged and names the temporary file, which holds the
// whole new archive and is open to its owner alone.
void TestUpdatedArchiveRights::anotherUsersUpdateKeepsOwnersArchive()
{
    QFETCH(QString, format);
    QFETCH(int, folderMode);
    QFETCH(bool, aclRefused);
    QFETCH(QString, fault);
    QFETCH(QString, faultOn);
    QFETCH(int, outcome);
    if (!canRunAsNobody())
        QSKIP("needs root and setpriv to run a job as another user");
    if (!fault.isEmpty() && QStandardPaths::findExecutable("strace").isEmpty())
        QSKIP("strace is not installed");
    UpdateForAnotherUser update;
    QVERIFY(update.make(format));
    QString archive = update.archive;
    QString job = update.job;
    QString mounted;
    const auto unmount = qScopeGuard([&mounted] {
        if (!mounted.isEmpty())
            testhelpers::runTool("fusermount", {"-u", mounted});
    });
    if (aclRefused) {
        if (!QFileInfo::exists("/dev/fuse") || QStandardPaths::findExecutable("bindfs").isEmpty())
            QSKIP("a mount that refuses ACLs needs FUSE and bindfs");
        mounted = update.root.path() + "/mount";
        QVERIFY(QDir().mkpath(mounted));
        if (!toolSucceeds("bindfs", {"--xattr-ro", update.work, mounted})) {
            mounted.clear();
            QSKIP("bindfs cannot mount here");
        }
        job = jobFile(mounted, compressJob(format, mounted + "/x." + format, "b.txt"));
    }
    QCOMPARE(::chmod(QFile::encodeName(update.work).constData(), mode_t(folderMode)), 0);
    QCOMPARE(::chown(QFile::encodeName(archive).constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(archive).constData(), 0640), 0);
    if (!toolSucceeds("setfacl", {"-m", "u:daemon:rw", archive}))
        QSKIP("the temporary folder's file system keeps no ACLs");
    const QByteArray rightsBefore = rightsOf(archive);
    const QByteArray before = fileBytes(archive);
    const QString temporary = update.work + "/x_tmp1." + format;

    const QStringList user = aclRefused ? QStringList() : Daemon;
    const QStringList command = QStringList{AMBRELIX_BIN, "-c", "xml", job};
    testhelpers::ProcessResult run;
    if (fault.isEmpty())
        run = runWithoutDisplay(command.mid(1), user);
    else
        run = testhelpers::runProcess("strace",
                                      QStringList{"-f", "-qq", "-o", "/dev/null", "-P",
                                                  faultOn == "archive" ? archive : temporary, "-e",
                                                  "trace=" + fault.section(':', 0, 0), "-e", "inject=" + fault,
                                                  "/usr/bin/setpriv"}
                                              + user + command,
                                      QProcessEnvironment(), QString(), JobTimeoutMs, DisplayVariables);
    QVERIFY(run.finished);
    QCOMPARE(rightsOf(archive), rightsBefore);
    switch (outcome) {
    case NoRoom:
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("Cannot write file %1: No space left on device").arg(archive).toUtf8()),
                 run.err.constData());
        QCOMPARE(fileBytes(archive), before);
        QCOMPARE(leftovers(update.root.path()), QStringList());
        return;
    case Damaged:
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("The archive %1 is damaged: the new archive could not be written into "
                                                 "it (Input/output error). The whole new archive is kept in %2")
                                          .arg(archive, temporary)
                                          .toUtf8()),
                 run.err.constData());
        QCOMPARE(peerListing(temporary), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(modeAndAcl(temporary), QByteArray("600 daemon:daemon no ACL"));
        return;
    case TemporaryKept:
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("The archive %1 was updated, but its temporary file %2 could not be "
                                                 "removed: Device or resource busy")
                                          .arg(archive, temporary)
                                          .toUtf8()),
                 run.err.constData());
        QCOMPARE(peerListing(archive), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(modeAndAcl(temporary), QByteArray("600 daemon:daemon no ACL"));
        return;
    }
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(peerListing(archive), (QStringList{"a.txt", "b.txt"}));
    const QStringList owner = format == "qz" ? QStringList{"/bin/cat", archive} : QStringList{"7z", "t", archive};
    QVERIFY(toolSucceeds("/usr/bin/setpriv", Nobody + owner));
    QCOMPARE(leftovers(update.root.path()), QStringList());
}

void TestUpdatedArchiveRights::inPlaceWriteNeedsRoomForGrowth_data()
{
    QTest::addColumn<QString>("format");
    for (const char *format : {"7z", "zip", "qz"})
        QTest::newRow(format) << format;
}

// On a disk with room for the temporary archive but not for the old file's growth, another
// user's update fails before the old archive is touched: it stays byte for byte, and so do its
// rights; the temporary archive is gone.
void TestUpdatedArchiveRights::inPlaceWriteNeedsRoomForGrowth()
{
    QFETCH(QString, format);
    if (!canRunAsNobody())
        QSKIP("needs root and setpriv to run a job as another user");
    UpdateForAnotherUser update;
    QVERIFY(update.root.isValid());
    const SmallDisk disk(update.root.path(), QStringLiteral("512k"));
    if (!disk.problem().isEmpty())
        QSKIP(qPrintable(disk.problem()));
    update.work = disk.path();
    QVERIFY(update.make(format));
    const QString &archive = update.archive;
    // Data that does not compress: 200 KiB more for the archive, which has room once, not twice.
    QVERIFY(testhelpers::writeTextFile(update.work + "/b.txt", randomBytes(200 * 1024, 7)));
    QCOMPARE(::chmod(QFile::encodeName(update.work + "/b.txt").constData(), 0644), 0);
    QCOMPARE(::chmod(QFile::encodeName(update.work).constData(), 0777), 0);
    QCOMPARE(::chown(QFile::encodeName(archive).constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(archive).constData(), 0640), 0);
    if (!toolSucceeds("setfacl", {"-m", "u:daemon:rw", archive}))
        QSKIP("tmpfs keeps no ACLs here");
    const QByteArray rightsBefore = rightsOf(archive);
    const QByteArray before = fileBytes(archive);

    const auto run = runWithoutDisplay({"-c", "xml", update.job}, Daemon);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("Cannot write file %1: No space left on device").arg(archive).toUtf8()),
             run.err.constData());
    QCOMPARE(fileBytes(archive), before);
    QCOMPARE(rightsOf(archive), rightsBefore);
    QCOMPARE(peerListing(archive), QStringList{"a.txt"});
    QCOMPARE(leftovers(update.work), QStringList());
}

void TestUpdatedArchiveRights::inPlaceTemporaryStaysPrivate_data()
{
    QTest::addColumn<QString>("format");
    for (const char *format : {"7z", "qz"})
        QTest::newRow(format) << format;
}

// While another user's update writes the new archive over the old file, the temporary archive
// is open to its owner alone: mode 600 and no ACL entries, whatever the old archive's rights.
void TestUpdatedArchiveRights::inPlaceTemporaryStaysPrivate()
{
    QFETCH(QString, format);
    if (!canRunAsNobody())
        QSKIP("needs root and setpriv to run a job as another user");
    if (QStandardPaths::findExecutable("strace").isEmpty())
        QSKIP("strace is not installed");
    UpdateForAnotherUser update;
    QVERIFY(update.make(format));
    const QString &archive = update.archive;
    QCOMPARE(::chmod(QFile::encodeName(update.work).constData(), 0777), 0);
    QCOMPARE(::chown(QFile::encodeName(archive).constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(archive).constData(), 0640), 0);
    if (!toolSucceeds("setfacl", {"-m", "u:daemon:rw", archive}))
        QSKIP("the temporary folder's file system keeps no ACLs");
    const QString temporary = update.work + "/x_tmp1." + format;

    HeldJob held(update.job, archive, "ftruncate", HeldJob::StoppedAfter, Daemon);
    QTRY_VERIFY_WITH_TIMEOUT(held.isHeld(), JobTimeoutMs);
    QCOMPARE(modeAndAcl(temporary), QByteArray("600 daemon:daemon no ACL"));
    held.letGo();
    QVERIFY(held.process().waitForFinished(JobTimeoutMs));
    QVERIFY2(held.process().exitCode() == 0, held.process().readAllStandardError().constData());
    QCOMPARE(peerListing(archive), (QStringList{"a.txt", "b.txt"}));
    QCOMPARE(leftovers(update.root.path()), QStringList());
}

void TestUpdatedArchiveRights::mountRefusingAclsKeepsUsualRights_data()
{
    QTest::addColumn<QString>("format");
    for (const char *format : {"7z", "qz"})
        QTest::newRow(format) << format;
}

// Where the mount refuses every ACL change and no file has an ACL, a new archive gets a new
// file's mode, and an update by the archive's owner puts a new file in place, as anywhere else.
void TestUpdatedArchiveRights::mountRefusingAclsKeepsUsualRights()
{
    QFETCH(QString, format);
    if (::geteuid() != 0 || !QFileInfo::exists("/dev/fuse") || QStandardPaths::findExecutable("bindfs").isEmpty())
        QSKIP("a mount that refuses ACLs needs root, FUSE and bindfs");
    const QString work = freshFolder(QStringLiteral("xattr-ro-") + format);
    const QString source = work + "/bound";
    const QString mounted = work + "/mount";
    QVERIFY(QDir().mkpath(source) && QDir().mkpath(mounted));
    if (!toolSucceeds("bindfs", {"--xattr-ro", source, mounted}))
        QSKIP("bindfs cannot mount here");
    const auto unmount = qScopeGuard([&mounted] { testhelpers::runTool("fusermount", {"-u", mounted}); });
    QVERIFY(testhelpers::writeFileWithFolders(mounted + "/a.txt", "alpha\n"));
    QVERIFY(testhelpers::writeFileWithFolders(mounted + "/b.txt", "bravo\n"));
    QVERIFY(toolSucceeds("touch", {mounted + "/touched"}));
    const QByteArray newFileMode = testhelpers::runTool("stat", {"-c", "%a", mounted + "/touched"}).out;
    const QString archive = mounted + "/x." + format;

    auto run = runWithoutDisplay({"-c", "xml", jobFile(mounted, compressJob(format, archive, "a.txt"))});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(testhelpers::runTool("stat", {"-c", "%a", archive}).out, newFileMode);

    QCOMPARE(::chmod(QFile::encodeName(archive).constData(), 0640), 0);
    struct stat old;
    QCOMPARE(::stat(QFile::encodeName(archive).constData(), &old), 0);
    run = runWithoutDisplay({"-c", "xml", jobFile(mounted, compressJob(format, archive, "b.txt"))});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    struct stat now;
    QCOMPARE(::stat(QFile::encodeName(archive).constData(), &now), 0);
    QVERIFY2(now.st_ino != old.st_ino, "the update wrote over the old file instead of putting a new one in place");
    QCOMPARE(now.st_mode & 07777, mode_t(0640));
    QCOMPARE(peerListing(archive), (QStringList{"a.txt", "b.txt"}));
    QCOMPARE(leftovers(work), QStringList());
}

QTEST_GUILESS_MAIN(TestUpdatedArchiveRights)
#include "tst_updatedarchiverights.moc"
