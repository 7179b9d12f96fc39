/*
 * Checks the contained-path helpers against a real folder tree. safeJoinPath must refuse any entry
 * that could leave the target, or even climb inside it. fileSystemName and shownName map names to
 * bytes and to display text. The contained operations must succeed only on paths reached without
 * following a link or passing through a file. init rebuilds the same tree before every row, with
 * links in the target pointing outside. actions then compares the target's listing with the row's
 * expected one and the whole outside folder with its earlier state, so a write, time or mode
 * change made through a link fails the row.
 */
#include "core/safepath.h"

#include "core/bytenames.h"

#include "diskstate.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything about a folder tree that a write, a time or a mode could change.
QString fullState(const QString &root)
{
    // Starts from the helper's listing of names and contents. Each entry then adds a line with its
    // mode in octal and its modification seconds, read with lstat so that a link's own status is
    // taken, not that of what it points to.
    QStringList lines{testhelpers::describeTree(root)};
    // Hidden and System as well as AllEntries, so that every kind of entry below root is visited,
    // recursively.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status;
        // An entry that cannot be stat-ed, for instance one gone since the walk listed it, adds no
        // line of its own.
        if (::lstat(QFile::encodeName(path).constData(), &status) == 0)
            lines << QString("%1 %2 %3").arg(path).arg(status.st_mode, 0, 8).arg(status.st_mtim.tv_sec);
    }
    // Sorted, so the result does not depend on the order in which the listing and the walk produce
    // their lines.
    lines.sort();
    return lines.join('\n');
}

bool writeAll(int fd, const QByteArray &data)
{
    // A negative descriptor is false, so a failed open flows straight through as a failed action.
    // A short write also counts as a failure, with no retry.
    return fd >= 0 && ::write(fd, data.constData(), size_t(data.size())) == data.size();
}

} // namespace

class TestSafePath : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole test object; init empties and rebuilds root inside it for
    // every row.
    QTemporaryDir m_dir;
    QString m_root;
    QString m_target;
    // A fixed UTC time, different from the old times init gives the outside entries, so a time
    // that really was set can be told apart.
    const QDateTime m_time = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);

    // Links are shown relative to the root, so that one pointing outside reads "outside/...".
    QString targetTree() const { return testhelpers::describeFolder(m_root, m_target, QString()); }

private slots:
    void join_data();
    void join();
    void joinByArchiveSeparators_data();
    void joinByArchiveSeparators();
    void fileSystemNames_data();
    void fileSystemNames();

    void init();
    void contained_data();
    void contained();
    void actions_data();
    void actions();
    void discardedFileLeavesNothing();
};

void TestSafePath::join_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("entry");
    // The rows refuse an entry with any ".." component, even one that would end inside (a/../b).
    // They also refuse an entry that leaves no name once "." and empty components are dropped.
    // Absolute paths and drive letters are kept below the target, and by default "\" separates
    // components like "/".
    QTest::addColumn<QString>("expected"); // empty: refused
    const QString t = QStringLiteral("/t/out");
    QTest::newRow("parent") << t << "../x" << "";
    QTest::newRow("climbs out midway") << t << "a/../../x" << "";
    QTest::newRow("stays inside but climbs") << t << "a/../b" << "";
    QTest::newRow("backslash parent") << t << "\\..\\x" << "";
    QTest::newRow("only parent") << t << ".." << "";
    QTest::newRow("trailing parent") << t << "a/.." << "";
    QTest::newRow("mixed separators") << t << "a\\..//..\\x" << "";
    QTest::newRow("absolute") << t << "/etc/x" << "/t/out/etc/x";
    QTest::newRow("dots") << t << "./a/./b" << "/t/out/a/b";
    QTest::newRow("backslashes") << t << "a\\b\\c.txt" << "/t/out/a/b/c.txt";
    QTest::newRow("empty components") << t << "//a///b/" << "/t/out/a/b";
    QTest::newRow("three dots is a name") << t << ".../x" << "/t/out/.../x";
    QTest::newRow("dotted names") << t << "..a/b.." << "/t/out/..a/b..";
    QTest::newRow("drive letter") << t << "C:\\x" << "/t/out/C:/x";
    QTest::newRow("empty") << t << "" << "";
    QTest::newRow("dot") << t << "." << "";
    QTest::newRow("separator") << t << "/" << "";
    QTest::newRow("nothing left") << t << ".\\/./" << "";
    // The target is normalized too: "/t/./out/" joins as "/t/out", and "/t/x/../out" as "/t/out".
    QTest::newRow("unclean target") << "/t/./out/" << "a" << "/t/out/a";
    QTest::newRow("target with parent") << "/t/x/../out" << "a" << "/t/out/a";
    // With "/" as the target the same ".." rule holds: nothing may climb even above the root.
    QTest::newRow("root target") << "/" << "../etc/x" << "";
    QTest::newRow("root target inside") << "/" << "etc/x" << "/etc/x";
    QTest::newRow("relative target") << "out" << "a/b" << "out/a/b";
    // The "." target vanishes, so "./" joined with "./a/b" gives the relative "a/b" rather than
    // "./a/b".
    QTest::newRow("working folder") << "./" << "./a/b" << "a/b";
    QTest::newRow("working folder parent") << "." << "../b" << "";
    QTest::newRow("relative target parent") << "out" << "../b" << "";
    // The system would read "..<NUL>x" as "..".
    QTest::newRow("NUL in a component") << t << QString("..") + QChar(0) + "x/y" << "";
}

void TestSafePath::join()
{
    QFETCH(QString, target);
    QFETCH(QString, entry);
    QFETCH(QString, expected);
    // An empty expected value means the join must return an empty string.
    QCOMPARE(safeJoinPath(target, entry), expected);
}

// The plug-in gives an entry's path with "/" between its components; a "\" there is part of a
// name (in cp932 the second byte of a character may be 0x5C).
void TestSafePath::joinByArchiveSeparators_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("expected"); // empty: refused
    // A non-ASCII character followed by a backslash, the way such a character's second byte would
    // appear; with Slash separators that backslash must stay inside the name.
    const QString cp932Hyou = QString(QChar(0xEF95)) + "\\";
    QTest::newRow("cp932 second byte") << cp932Hyou + ".txt" << "/t/out/" + cp932Hyou + ".txt";
    QTest::newRow("folder and name") << cp932Hyou + "/" + cp932Hyou + ".txt"
                                     << "/t/out/" + cp932Hyou + "/" + cp932Hyou + ".txt";
    // Under Slash separators "..\x" is one component, not a parent, so it joins unrefused; only a
    // "/"-separated ".." is refused.
    QTest::newRow("backslash parent is a name") << "..\\x" << "/t/out/..\\x";
    QTest::newRow("slash parent") << "a/../x" << "";
    QTest::newRow("only a backslash") << "\\" << "/t/out/\\";
}

void TestSafePath::joinByArchiveSeparators()
{
    QFETCH(QString, entry);
    QFETCH(QString, expected);
    // The same target as join's rows, but with EntrySeparators::Slash, so only "/" splits
    // components.
    QCOMPARE(safeJoinPath(QStringLiteral("/t/out"), entry, EntrySeparators::Slash), expected);
}

// Bytes the plug-in kept as U+EF80 to U+EFFF go to the file system as themselves; nothing
// else turns into a single byte, so no "/" or NUL can come of a name.
void TestSafePath::fileSystemNames_data()
{
    QTest::addColumn<QString>("name");
    // bytes is what fileSystemName must return and shown what shownName must return for the same
    // name.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    const QChar replacement = QChar::ReplacementCharacter;
    QTest::newRow("UTF-8") << QString::fromUtf8("\xc3\xbc.txt") << QByteArray("\xc3\xbc.txt")
                           << QString::fromUtf8("\xc3\xbc.txt");
    // Each character in the kept range becomes exactly one byte on disk and shows as one
    // replacement character.
    QTest::newRow("cp866 bytes") << QString(QChar(0xEF8F)) + QChar(0xEFE0) + ".txt" << QByteArray("\x8f\xe0.txt")
                                 << QString(2, replacement) + ".txt";
    QTest::newRow("mixed") << QString::fromUtf8("\xc3\xbc") + QChar(0xEFFF) + "/" + QChar(0xEF80)
                           << QByteArray("\xc3\xbc\xff/\x80") << QString::fromUtf8("\xc3\xbc") + replacement + "/" + replacement;
    // U+EF2F, whose low byte equals that of "/", lies below the range, so it is encoded as
    // ordinary three-byte UTF-8 and shows as itself.
    QTest::newRow("no slash below the range") << QString(QChar(0xEF2F)) << QByteArray("\xee\xbc\xaf")
                                              << QString(QChar(0xEF2F));
    // The same for U+EF00 and NUL: only the range starting at U+EF80 turns into single bytes.
    QTest::newRow("no NUL below the range") << QString(QChar(0xEF00)) << QByteArray("\xee\xbc\x80")
                                            << QString(QChar(0xEF00));
}

void TestSafePath::fileSystemNames()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(fileSystemName(name), bytes);
    QCOMPARE(shownName(name), shown);
}

// root/outside holds what must never change; root/target holds a folder, a file, a link to the
// outside folder, a relative link from a sub-folder to it, and a link to an outside file.
void TestSafePath::init()
{
    // Runs before every row. The removal and rebuild undo whatever the previous row created,
    // replaced or changed.
    QVERIFY(m_dir.isValid());
    m_root = m_dir.path() + "/root";
    m_target = m_root + "/target";
    QDir(m_root).removeRecursively();
    QVERIFY(QDir().mkpath(m_root + "/outside") && QDir().mkpath(m_target + "/dir"));
    QVERIFY(testhelpers::writeTextFile(m_root + "/outside/secret", "s"));
    QVERIFY(testhelpers::writeTextFile(m_target + "/file", "f"));
    // An absolute link to the outside folder, so "out/..." reaches outside directly.
    QVERIFY(QFile::link(m_root + "/outside", m_target + "/out"));
    // Relative to target/dir: ".." is target and "../.." is root, so "dir/up" resolves to
    // root/outside.
    QVERIFY(QFile::link("../../outside", m_target + "/dir/up"));
    QVERIFY(QFile::link(m_root + "/outside/secret", m_target + "/leaf"));
    // Times in the past, so that a time set through a link would show.
    const timespec old[2] = {{1000000, 0}, {1000000, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(m_root + "/outside/secret").constData(), old, 0) == 0);
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(m_root + "/outside").constData(), old, 0) == 0);
}

void TestSafePath::contained_data()
{
    // expected is what isContainedPath must return for the path under the target.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expected");
    QTest::newRow("existing folder") << "dir/x" << true;
    QTest::newRow("folders still to make") << "new/a/x" << true;
    QTest::newRow("directly inside") << "x" << true;
    // Only the folders leading to the last component are checked here, so a link as the last name
    // still counts as contained.
    QTest::newRow("the link itself is last") << "leaf" << true;
    QTest::newRow("through a link") << "out/x" << false;
    QTest::newRow("through a relative link") << "dir/up/x" << false;
    QTest::newRow("below a file") << "file/x" << false;
    // An empty path makes "target/", which is the target itself and so not contained in it.
    QTest::newRow("the target itself") << "" << false;
    QTest::newRow("climbs out") << "../outside/x" << false;
    QTest::newRow("elsewhere") << "/elsewhere/x" << false;
}

void TestSafePath::contained()
{
    QFETCH(QString, path);
    QFETCH(bool, expected);
    // Rows starting with "/" are used as they are; the others are put below the target, so
    // "../outside/x" names the real outside folder.
    const QString full = path.startsWith('/') ? path : m_target + '/' + path;
    QCOMPARE(isContainedPath(m_target, full), expected);
}

void TestSafePath::actions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("tree"); // of the target afterwards

    // The unchanged target as describeFolder lists it: a trailing "/" marks a folder, "=" a file's
    // contents and "->" a link's destination relative to root.
    const QString base = "dir/ dir/up->outside file=f leaf->outside/secret out->outside";
    QTest::newRow("folders made") << "mkdir" << "a/b" << true << "a/ a/b/ " + base;
    QTest::newRow("folder there") << "mkdir" << "dir" << true << base;
    QTest::newRow("folder through a link") << "mkdir" << "out/a" << false << base;
    QTest::newRow("folder through a relative link") << "mkdir" << "dir/up/a" << false << base;
    QTest::newRow("folder below a file") << "mkdir" << "file/a" << false << base;
    QTest::newRow("folder outside") << "mkdir" << "../a" << false << base;
    // A component that starts with ".." and continues after a NUL; every action on it must fail
    // and leave both trees as they were.
    const QString nulParent = QString("..") + QChar(0) + "x/outside/";
    QTest::newRow("folder outside through a NUL") << "mkdir" << nulParent + "a" << false << base;
    QTest::newRow("file outside through a NUL") << "create" << nulParent + "n" << false << base;
    QTest::newRow("new file outside through a NUL") << "new" << nulParent + "n" << false << base;

    QTest::newRow("file made") << "create" << "a/n" << true << "a/ a/n=n " + base;
    // O_TRUNC on the existing file: its contents "f" are replaced by "n" and nothing else changes.
    QTest::newRow("file truncated") << "create" << "file" << true << "dir/ dir/up->outside file=n leaf->outside/secret out->outside";
    QTest::newRow("file through a link") << "create" << "out/secret" << false << base;
    // Unlike isContainedPath, opening refuses a link in the last place rather than writing to what
    // it points to.
    QTest::newRow("file in a link's place") << "create" << "leaf" << false << base;

    QTest::newRow("times set") << "times" << "file" << true << base;
    QTest::newRow("times of a folder") << "times" << "dir" << true << base;
    QTest::newRow("times of a link") << "times" << "leaf" << false << base;
    QTest::newRow("times through a link") << "times" << "out/secret" << false << base;
    // The "at" actions first open the parent folder, then act on the bare name inside it.
    QTest::newRow("times in an opened folder") << "times at" << "file" << true << base;
    QTest::newRow("times of a link in an opened folder") << "times at" << "leaf" << false << base;
    // The parent "out" is itself a link, so opening the folder fails and the action with it.
    QTest::newRow("times in a folder behind a link") << "times at" << "out/secret" << false << base;
    QTest::newRow("mode set") << "mode" << "file" << true << base;
    QTest::newRow("mode of a link") << "mode" << "leaf" << false << base;
    QTest::newRow("mode through a link") << "mode" << "dir/up/secret" << false << base;
    QTest::newRow("mode in an opened folder") << "mode at" << "file" << true << base;
    QTest::newRow("mode of a link in an opened folder") << "mode at" << "leaf" << false << base;

    QTest::newRow("new file replaces a file") << "new" << "file" << true << "dir/ dir/up->outside file=n leaf->outside/secret out->outside";
    // "new" replaces the link itself with a new file; the outside secret it pointed to must stay
    // as it was.
    QTest::newRow("new file replaces a link") << "new" << "leaf" << true << "dir/ dir/up->outside file=f leaf=n out->outside";
    QTest::newRow("new file in new folders") << "new" << "a/b/n" << true << "a/ a/b/ a/b/n=n " + base;
    // An existing folder is not replaced, and the target itself cannot become a file.
    QTest::newRow("new file onto a folder") << "new" << "dir" << false << base;
    QTest::newRow("new file through a link") << "new" << "out/n" << false << base;
    QTest::newRow("new file as the target") << "new" << "" << false << base;
    QTest::newRow("new file in an opened folder") << "new at" << "dir/n" << true << "dir/ dir/n=n dir/up->outside file=f leaf->outside/secret out->outside";
    QTest::newRow("new file in an opened folder replaces a link") << "new at" << "leaf" << true << "dir/ dir/up->outside file=f leaf=n out->outside";
    QTest::newRow("new file behind a link") << "new at" << "out/n" << false << base;
    // "in place" writes under the final name only where the name is free. Over a file or a link it
    // still ends with the new contents there.
    QTest::newRow("new file in a free place") << "in place" << "dir/n" << true << "dir/ dir/n=n dir/up->outside file=f leaf->outside/secret out->outside";
    QTest::newRow("new file in place of a file") << "in place" << "file" << true << "dir/ dir/up->outside file=n leaf->outside/secret out->outside";
    QTest::newRow("new file in place of a link") << "in place" << "leaf" << true << "dir/ dir/up->outside file=f leaf=n out->outside";
    // "only if free" must fail on any existing entry, file, link or folder alike.
    QTest::newRow("only if free: a free place") << "only if free" << "dir/n" << true << "dir/ dir/n=n dir/up->outside file=f leaf->outside/secret out->outside";
    QTest::newRow("only if free: a file there") << "only if free" << "file" << false << base;
    QTest::newRow("only if free: a link there") << "only if free" << "leaf" << false << base;
    QTest::newRow("only if free: a folder there") << "only if free" << "dir" << false << base;

    // Second names of "file" (of the link "leaf" for the last row).
    QTest::newRow("second name in new folders") << "link" << "a/n" << true << "a/ a/n=f " + base;
    QTest::newRow("second name replaces a link") << "link" << "leaf" << true << "dir/ dir/up->outside file=f leaf=f out->outside";
    // Giving "file" the name it already has succeeds and leaves the tree as it was.
    QTest::newRow("second name that it has already") << "link" << "file" << true << base;
    QTest::newRow("second name through a link") << "link" << "out/n" << false << base;
    // A link is not given a second name.
    QTest::newRow("second name of a link") << "link to leaf" << "n" << false << base;
}

void TestSafePath::actions()
{
    QFETCH(QString, action);
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QFETCH(QString, tree);

    // Taken before the action, so anything the action changed outside shows in the last
    // comparison.
    const QString outsideBefore = fullState(m_root + "/outside");
    // An empty path makes the target with a trailing "/".
    const QString full = m_target + '/' + path;
    bool done = false;
    if (action == "mkdir") {
        QStringList created;
        done = makeContainedFolder(m_target, full, &created);
        // The folders made are reported in order, outer first; only the "a/b" row checks them.
        if (path == "a/b")
            QCOMPARE(created, QStringList({m_target + "/a", m_target + "/a/b"}));
    } else if (action == "create") {
        const int fd = openContainedFile(m_target, full, O_WRONLY | O_CREAT | O_TRUNC);
        done = writeAll(fd, "n");
        if (fd >= 0)
            ::close(fd);
    } else if (action == "times") {
        done = setContainedFileTimes(m_target, full, m_time, m_time);
        // The time is checked only on success; on failure the tree and outside comparisons are
        // what matter.
        if (done)
            QCOMPARE(QFileInfo(full).lastModified().toUTC(), m_time);
    } else if (action == "mode") {
        done = setContainedFileMode(m_target, full, 0600);
        // 0600 gives read and write to the owner only. The test user owns the file, so Qt reports
        // the User flags along with the Owner ones.
        if (done)
            QCOMPARE(QFileInfo(full).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    } else if (action == "in place") {
        // Opens the parent folder of full, for instance target/dir for "dir/n".
        const int folder = openContainedFolder(m_target, QFileInfo(full).path(), false);
        ContainedNewFile file;
        done = folder >= 0 && file.openInPlaceIfFree(folder, full);
        // isInPlace must be true only where the name was free; over an existing entry the file is
        // written elsewhere until commit.
        QCOMPARE(file.isInPlace(), path == QLatin1String("dir/n"));
        // Nothing reaches the final name unless commit also succeeds.
        done = done && writeAll(file.descriptor(), "n") && file.commit();
        if (folder >= 0)
            ::close(folder);
    } else if (action == "only if free") {
        const int folder = openContainedFolder(m_target, QFileInfo(full).path(), false);
        ContainedNewFile file;
        done = folder >= 0 && file.createInPlace(folder, full);
        // A refusal from createInPlace must come with errno EEXIST.
        QCOMPARE(done || errno == EEXIST, true);
        done = done && writeAll(file.descriptor(), "n") && file.commit();
        if (folder >= 0)
            ::close(folder);
    } else if (action == "times at" || action == "mode at" || action == "new at") {
        const int folder = openContainedFolder(m_target, QFileInfo(full).path(), false);
        if (action == "times at") {
            done = folder >= 0 && setContainedFileTimesAt(folder, QFileInfo(full).fileName(), m_time, m_time);
            if (done)
                QCOMPARE(QFileInfo(full).lastModified().toUTC(), m_time);
        } else if (action == "mode at") {
            // 0640 is 0600 plus read for the group, hence the extra ReadGroup flag.
            done = folder >= 0 && setContainedFileModeAt(folder, QFileInfo(full).fileName(), 0640);
            if (done)
                QCOMPARE(QFileInfo(full).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                                            | QFile::WriteUser | QFile::ReadGroup);
        } else {
            ContainedNewFile file;
            done = folder >= 0 && file.open(folder, full) && writeAll(file.descriptor(), "n") && file.commit();
        }
        if (folder >= 0)
            ::close(folder);
    } else if (action.startsWith("link")) {
        // "link" gives the regular "file" a second name; "link to leaf" tries the same for the
        // link.
        const QString existing = m_target + (action == "link" ? "/file" : "/leaf");
        done = linkOrCopyContainedFile(m_target, existing, full);
        struct stat first, second;
        if (done)
            QVERIFY(::lstat(QFile::encodeName(existing).constData(), &first) == 0
                    && ::lstat(QFile::encodeName(full).constData(), &second) == 0 && first.st_ino == second.st_ino);
    } else if (action == "new") {
        ContainedNewFile file;
        // Unlike "new at", this opens by the target and the full path rather than through a folder
        // descriptor.
        done = file.open(m_target, full) && writeAll(file.descriptor(), "n") && file.commit();
    }
    QCOMPARE(done, ok);
    QCOMPARE(targetTree(), tree);
    QCOMPARE(fullState(m_root + "/outside"), outsideBefore);
}

void TestSafePath::discardedFileLeavesNothing()
{
    // Each of the three new files below ends without commit, so the target must end exactly as it
    // began.
    const QString before = targetTree();
    {
        ContainedNewFile kept;
        QVERIFY(kept.open(m_target, m_target + "/file"));
        QVERIFY(writeAll(kept.descriptor(), "half"));
        // takeDescriptor hands the open descriptor to the caller, who closes it, and leaves the
        // object with -1.
        const int fd = kept.takeDescriptor();
        QCOMPARE(kept.descriptor(), -1);
        ::close(fd);
        // Not committed: the old file stays and the temporary one goes with the object.
    }
    ContainedNewFile discarded;
    QVERIFY(discarded.open(m_target, m_target + "/x"));
    // discard drops the unfinished file before the object is destroyed.
    discarded.discard();
    const int folder = openContainedFolder(m_target, m_target, false);
    QVERIFY(folder >= 0);
    {
        ContainedNewFile inPlace;
        QVERIFY(inPlace.openInPlaceIfFree(folder, m_target + "/y") && inPlace.isInPlace());
        QVERIFY(writeAll(inPlace.descriptor(), "half"));
        // An in-place file is visible under its own name while it is written. It must still be
        // gone once the object is destroyed without commit.
        QVERIFY(QFileInfo::exists(m_target + "/y"));
    }
    ::close(folder);
    QCOMPARE(targetTree(), before);
}

QTEST_GUILESS_MAIN(TestSafePath)
#include "tst_safepath.moc"
