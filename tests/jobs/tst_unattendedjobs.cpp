// Jobs of the real program where nobody can answer: started without a display (the program
// picks the offscreen platform itself), and stopped by a signal in the middle of their work.

#include "diskstate.h"
#include "extractedtree.h"
#include "listedpaths.h"
#include "testhelpers.h"
#include "../qz/qzfixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr int JobTimeoutMs = 60000;
constexpr int SignalRounds = 10; // per row: two rows make the twenty runs

// The program as a script or a service starts it: no display, no platform chosen.
const QStringList DisplayVariables{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : DisplayVariables)
        env.remove(name);
    return env;
}

bool toolSucceeds(const QString &program, const QStringList &arguments, const QString &workingDirectory = QString())
{
    const auto result = testhelpers::runTool(program, arguments, workingDirectory);
    return result.finished && result.exitCode == 0;
}

testhelpers::ProcessResult runWithoutDisplay(const QStringList &arguments, const QStringList &asUser = {},
                                             const QProcessEnvironment &extra = QProcessEnvironment())
{
    if (asUser.isEmpty())
        return testhelpers::runProcess(QStringLiteral(AMBRELIX_BIN), arguments, extra, QString(), JobTimeoutMs,
                                       DisplayVariables);
    return testhelpers::runProcess(QStringLiteral("/usr/bin/setpriv"), asUser + QStringList{AMBRELIX_BIN} + arguments,
                                   extra, QString(), JobTimeoutMs, DisplayVariables);
}

// The interface language follows the system's where none is stored.
QProcessEnvironment inLanguage(const QString &language)
{
    QProcessEnvironment env;
    const QString locale = language == QLatin1String("ru") ? QStringLiteral("ru_RU.UTF-8") : QStringLiteral("en_US.UTF-8");
    env.insert(QStringLiteral("LANG"), locale);
    env.insert(QStringLiteral("LC_ALL"), locale);
    return env;
}

const QStringList Nobody{"--reuid=65534", "--regid=65534", "--clear-groups"};
const QStringList Daemon{"--reuid=1", "--regid=1", "--clear-groups"};

bool canRunAsNobody()
{
    return ::geteuid() == 0 && QFileInfo::exists(QStringLiteral("/usr/bin/setpriv"));
}

// The same small tree as a 7z, a zip (the reference tools) or a .qz (the reference script).
bool writeArchiveOf(const QString &source, const QStringList &files, const QString &format, const QString &archive,
                    const QString &password = QString())
{
    if (format == QLatin1String("qz")) {
        QJsonArray entries;
        for (const QString &file : files) {
            QFile data(source + '/' + file);
            if (!data.open(QIODevice::ReadOnly))
                return false;
            entries.append(QJsonObject{{"name", file}, {"data", QString::fromUtf8(data.readAll())}});
        }
        const QJsonObject layout{{"entries", entries}, {"password", password}};
        return qzfixture::writeReference(QJsonDocument(layout).toJson(), archive);
    }
    QStringList arguments{"a", "-t" + format};
    if (!password.isEmpty())
        arguments << "-p" + password;
    return toolSucceeds("7z", arguments + QStringList{archive} + files, source);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

// Text that compresses slowly enough for a job to take a moment.
QByteArray wordSoup(int words, quint32 seed)
{
    static const char *const vocabulary[] = {"archive", "update", "signal", "stream", "folder", "entry",
                                             "volume", "packed", "header", "window", "cancel", "worker"};
    QRandomGenerator random(seed);
    QByteArray text;
    text.reserve(words * 8);
    for (int i = 0; i < words; ++i) {
        text += vocabulary[random.bounded(12)];
        text += (i % 13 == 12) ? '\n' : ' ';
        text += QByteArray::number(random.bounded(1000));
    }
    return text;
}

QString jobFile(const QString &folder, const QString &body)
{
    const QString path = folder + QStringLiteral("/job.xml");
    return testhelpers::writeTextFile(path, body.toUtf8()) ? path : QString();
}

QString extractJob(const QString &archive, const QString &target, const QString &password = QString())
{
    const QString secret = password.isEmpty() ? QString() : QStringLiteral("<password>%1</password>").arg(password);
    return QStringLiteral("<Main>%1<target>%2</target><files><file>%3</file></files></Main>").arg(secret, target, archive);
}

// What a stopped job may leave: files of its temporary and private names.
QStringList leftovers(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (name.contains(QLatin1String("_tmp")) || name.contains(QLatin1String("_backup"))
            || name.startsWith(QLatin1String(".ambrelix-")))
            found << it.filePath();
    }
    return found;
}

QString compressJob(const QString &format, const QString &target, const QString &file)
{
    return QStringLiteral("<Main><operation>Compress</operation><format>%1</format><target>%2</target>"
                          "<files><file>%3</file></files></Main>")
            .arg(format, target, file);
}

// A FUSE mount of a folder of its own through bindfs, unmounted at the end; why it cannot be had
// otherwise. On such a mount renameat2 cannot rename without replacing.
class BindMount
{
public:
    explicit BindMount(const QString &root) : m_source(root + "/bound"), m_path(root + "/mount")
    {
        QDir().mkpath(m_source);
        QDir().mkpath(m_path);
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
            m_problem = QStringLiteral("FUSE cannot be mounted here: no /dev/fuse");
        else if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty())
            m_problem = QStringLiteral("FUSE cannot be mounted here: bindfs is not installed");
        else if (!toolSucceeds(QStringLiteral("bindfs"), {m_source, m_path}))
            m_problem = QStringLiteral("FUSE cannot be mounted here: bindfs failed");
        else
            m_mounted = true;
        if (m_mounted && renamesWithoutReplacing())
            m_problem = QStringLiteral("this FUSE mount renames without replacing by itself");
    }
    ~BindMount()
    {
        if (m_mounted)
            testhelpers::runTool(QStringLiteral("fusermount"), {QStringLiteral("-u"), m_path});
    }
    QString path() const { return m_path; }
    QString problem() const { return m_problem; }

private:
    bool renamesWithoutReplacing() const
    {
        const QByteArray from = QFile::encodeName(m_path + "/probe-from");
        const QByteArray to = QFile::encodeName(m_path + "/probe-to");
        testhelpers::writeTextFile(QFile::decodeName(from), "probe");
        const bool renamed = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
        QFile::remove(QFile::decodeName(from));
        QFile::remove(QFile::decodeName(to));
        return renamed;
    }

    QString m_source;
    QString m_path;
    QString m_problem;
    bool m_mounted = false;
};

// A file system of its own, of 256 KiB, mounted at root/small and unmounted at the end; why it
// cannot be had otherwise.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &root) : m_path(root + "/small")
    {
        QDir().mkpath(m_path);
        if (::geteuid() != 0)
            m_problem = QStringLiteral("mounting a small file system needs root");
        else if (!toolSucceeds(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=256k", "tmpfs", m_path}))
            m_problem = QStringLiteral("a tmpfs cannot be mounted here");
        else
            m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            testhelpers::runTool(QStringLiteral("umount"), {m_path});
    }
    QString path() const { return m_path; }
    QString problem() const { return m_problem; }

private:
    QString m_path;
    QString m_problem;
    bool m_mounted = false;
};

// strace's options that give the traced program its environment: the leak checker of a
// sanitizer build cannot work in a traced program and would end it with an error of its own,
// so the traced program goes without it.
QStringList tracedEnvironment()
{
    const QString sanitizer = QString::fromLocal8Bit(qgetenv("ASAN_OPTIONS"));
    if (sanitizer.isEmpty())
        return {};
    return {"-E", "ASAN_OPTIONS=" + sanitizer + ":detect_leaks=0"};
}

// A job of the program run under strace, held at the first call of the chosen system calls on
// the path: stopped right after it until it is let go, or slowed down before it.
class HeldJob
{
public:
    enum Hold { StoppedAfter, SlowedBefore };

    HeldJob(const QString &jobFile, const QString &path, const QString &call, Hold hold)
        : m_trace(jobFile + ".trace")
    {
        QFile::remove(m_trace);
        const QString how = hold == StoppedAfter ? QStringLiteral("signal=STOP") : QStringLiteral("delay_enter=5000000");
        m_process.setProcessEnvironment(withoutDisplay());
        m_process.start(QStringLiteral("strace"),
                        tracedEnvironment()
                                + QStringList{"-f", "-qq", "-o", m_trace, "-P", path, "-e", "trace=" + call, "-e",
                                              "inject=" + call + ":" + how + ":when=1", AMBRELIX_BIN, "-c", "xml",
                                              jobFile});
    }
    ~HeldJob()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        signal(SIGKILL);
        if (!m_process.waitForFinished(JobTimeoutMs))
            m_process.kill();
        m_process.waitForFinished();
    }
    // The call was made and the job stopped, or the call is being slowed.
    bool isHeld() const
    {
        const QByteArray trace = fileBytes(m_trace);
        return trace.contains("stopped by SIGSTOP") || trace.contains("(AT_FDCWD");
    }
    void letGo() const { signal(SIGCONT); }
    QProcess &process() { return m_process; }

private:
    // The traced thread's number leads the trace's lines; a signal to it reaches its process.
    void signal(int number) const
    {
        const pid_t traced = pid_t(fileBytes(m_trace).split(' ').value(0).toInt());
        if (traced > 0)
            ::kill(traced, number);
    }

    QString m_trace;
    QProcess m_process;
};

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

// The entry paths of an archive as the reference tools read it, sorted, without the "/" of a
// folder; empty when a tool finds the archive damaged.
QStringList peerListing(const QString &archive)
{
    QStringList paths;
    if (archive.endsWith(QLatin1String(".qz"))) {
        const QJsonObject read = qzfixture::readReference(archive);
        for (const QJsonValue &value : read.value(QStringLiteral("entries")).toArray()) {
            const QJsonObject entry = value.toObject();
            if (!entry.value(QStringLiteral("crc_ok")).toBool())
                return {};
            paths << entry.value(QStringLiteral("name")).toString();
        }
    } else if (archive.contains(QLatin1String(".tar"))) {
        const auto listing = testhelpers::runTool(QStringLiteral("tar"), {"tf", archive});
        if (!listing.finished || listing.exitCode != 0)
            return {};
        paths = QString::fromUtf8(listing.out).split('\n', Qt::SkipEmptyParts);
    } else {
        if (!toolSucceeds(QStringLiteral("7z"), {"t", archive}))
            return {};
        const auto listing = testhelpers::runTool(QStringLiteral("7z"), {"l", "-slt", "-ba", "-sccUTF-8", archive});
        for (const QString &line : QString::fromUtf8(listing.out).split('\n'))
            if (line.startsWith(QLatin1String("Path = ")))
                paths << line.mid(7);
    }
    for (QString &path : paths) {
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
    }
    paths.sort();
    return paths;
}

// The umask this test runs under, which the jobs it starts inherit.
mode_t currentUmaskOfTest()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

} // namespace

using testhelpers::listedPaths;

class TestUnattendedJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void jobsRunWithoutDisplay();
    void windowCommandsNeedDisplay_data();
    void windowCommandsNeedDisplay();
    void questionsWithoutDisplayFailTheItem_data();
    void questionsWithoutDisplayFailTheItem();
    void unwritableEntriesAreLeftOut_data();
    void unwritableEntriesAreLeftOut();
    void unpackableFilesAreLeftOut_data();
    void unpackableFilesAreLeftOut();
    void wrongPasswordIsNamed_data();
    void wrongPasswordIsNamed();
    void unreadableArchiveIsNamed_data();
    void unreadableArchiveIsNamed();
    void fullDiskIsNamed_data();
    void fullDiskIsNamed();
    void signalStopsJobAndCleansUp_data();
    void signalStopsJobAndCleansUp();
    void ignoredHangupStaysIgnored();
    void refusedArchiveStaysAsItWas_data();
    void refusedArchiveStaysAsItWas();
    void aclWriterMayUpdate_data();
    void aclWriterMayUpdate();
    void jobsOnOneTargetAtOnce_data();
    void jobsOnOneTargetAtOnce();
    void jobsRacingForOneNewArchive_data();
    void jobsRacingForOneNewArchive();
    void jobCasesSayWhatHappened_data();
    void jobCasesSayWhatHappened();
    void temporaryArchiveStaysPrivate_data();
    void temporaryArchiveStaysPrivate();
    void anotherUsersUpdateKeepsOwnersArchive_data();
    void anotherUsersUpdateKeepsOwnersArchive();

private:
    QString freshFolder(const QString &name) const;

    QTemporaryDir m_temp;
    QString m_source;
};

void TestUnattendedJobs::initTestCase()
{
    QVERIFY(m_temp.isValid());
    m_source = m_temp.filePath(QStringLiteral("src"));
    QVERIFY(testhelpers::writeFileWithFolders(m_source + "/a.txt", "alpha\n"));
    QVERIFY(testhelpers::writeFileWithFolders(m_source + "/docs/b.txt", "bravo\n"));
}

QString TestUnattendedJobs::freshFolder(const QString &name) const
{
    const QString path = m_temp.filePath(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

// A compress and an extract job file run to their end and say nothing.
void TestUnattendedJobs::jobsRunWithoutDisplay()
{
    const QString work = freshFolder(QStringLiteral("plain"));
    const QString compress = jobFile(work, QStringLiteral("<Main><operation>Compress</operation><format>7z</format>"
                                                          "<target>out.7z</target><files><file>%1</file></files></Main>")
                                                   .arg(m_source));
    auto run = runWithoutDisplay({"-c", "xml", compress});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QVERIFY(toolSucceeds("7z", {"t", work + "/out.7z"}));

    run = runWithoutDisplay({"-c", "xml", jobFile(work, extractJob(work + "/out.7z", "unpacked"))});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(testhelpers::describeTree(work + "/unpacked/src"), testhelpers::describeTree(m_source));
}

void TestUnattendedJobs::windowCommandsNeedDisplay_data()
{
    QTest::addColumn<QString>("command"); // empty: the main window on the path
    QTest::newRow("eh") << "eh";
    QTest::newRow("a") << "a";
    QTest::newRow("main window") << "";
}

// One line on standard error, exit code 1, nothing touched.
void TestUnattendedJobs::windowCommandsNeedDisplay()
{
    QFETCH(QString, command);
    const QString work = freshFolder(QStringLiteral("window"));
    QVERIFY(toolSucceeds("7z", {"a", work + "/x.7z", m_source}));
    const QStringList before = testhelpers::fullSnapshot(work);
    const QStringList path{work + "/x.7z"};
    const auto run = runWithoutDisplay(command.isEmpty() ? path : QStringList{"-c", command} + path);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY2(run.err.contains("needs a display"), run.err.constData());
    QCOMPARE(testhelpers::fullSnapshot(work), before);
}

void TestUnattendedJobs::questionsWithoutDisplayFailTheItem_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("named"); // what standard error must name
    QTest::newRow("two entries of one name, a file there") << "duplicate" << "dup.txt";
    QTest::newRow("existing file in the target") << "existing" << "a.txt";
    QTest::newRow("wrong password, encrypted names") << "wrong password" << "locked.7z";
    QTest::newRow("no password, encrypted names") << "no password" << "locked.7z";
    QTest::newRow("read-only target") << "read-only" << "/target/";
}

// Each question that would wait for an answer is answered at once (skip the file, cancel the
// password or access question): the job ends with 1 and names what it left out.
void TestUnattendedJobs::questionsWithoutDisplayFailTheItem()
{
    QFETCH(QString, kind);
    QFETCH(QString, named);
    QTemporaryDir root(QStringLiteral("/tmp/unattended-XXXXXX")); // reachable for user nobody
    QVERIFY(root.isValid());
    const QString work = root.path();
    const QString target = work + "/target";
    QString archive = work + "/t.7z";
    QString password;
    QStringList asUser;
    QByteArray keptContent;
    QVERIFY(toolSucceeds("7z", {"a", archive, "a.txt", "docs"}, m_source));

    if (kind == QLatin1String("duplicate")) {
        archive = work + "/dup.zip";
        QVERIFY(toolSucceeds("python3", {"-c",
                                         "import sys, zipfile, warnings\n"
                                         "warnings.simplefilter('ignore')\n"
                                         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                         "    z.writestr('dup.txt', 'first')\n"
                                         "    z.writestr('dup.txt', 'second')\n",
                                         archive}));
        // The two copies raise no question between them; the later one meets the file there.
        QVERIFY(testhelpers::writeFileWithFolders(target + "/dup.txt", "mine"));
    } else if (kind == QLatin1String("existing")) {
        keptContent = "mine";
        QVERIFY(testhelpers::writeFileWithFolders(target + "/a.txt", keptContent));
    } else if (kind.endsWith(QLatin1String("password"))) {
        archive = work + "/locked.7z";
        QVERIFY(toolSucceeds("7z", {"a", "-psesame", "-mhe=on", archive, "a.txt"}, m_source));
        if (kind.startsWith(QLatin1String("wrong")))
            password = QStringLiteral("wrong");
    } else {
        if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")))
            QSKIP("needs root and setpriv to run a job as another user");
        QVERIFY(QDir().mkpath(target));
        QCOMPARE(::chmod(QFile::encodeName(work).constData(), 0755), 0);
        asUser = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    const QString job = jobFile(work, extractJob(archive, "target", password));
    QCOMPARE(::chmod(QFile::encodeName(job).constData(), 0644), 0);

    const auto run = runWithoutDisplay({"-c", "xml", job}, asUser);
    QVERIFY2(run.finished, "the job waits for an answer");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(named.toUtf8()), run.err.constData());
    if (!keptContent.isEmpty())
        QCOMPARE(fileBytes(target + "/a.txt"), keptContent);
    if (kind == QLatin1String("duplicate")) {
        QCOMPARE(fileBytes(target + "/dup.txt"), QByteArray("mine"));
        QCOMPARE(run.err.count("dup.txt"), 1);
    }
}

void TestUnattendedJobs::unwritableEntriesAreLeftOut_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("reason");
    QTest::newRow("7z") << "7z" << "en" << "Permission denied";
    QTest::newRow("zip") << "zip" << "en" << "Permission denied";
    QTest::newRow("qz") << "qz" << "en" << "Permission denied";
    QTest::newRow("7z, Russian") << "7z" << "ru" << QString::fromUtf8("Отказано в доступе");
}

// Run as an ordinary user into a target whose docs folder it may not write: every other entry
// is extracted as the reference tool extracts it, each entry left out is named with the
// reason, and the job exits with 1.
void TestUnattendedJobs::unwritableEntriesAreLeftOut()
{
    QFETCH(QString, format);
    QFETCH(QString, language);
    QFETCH(QString, reason);
    if (!canRunAsNobody())
        QSKIP("needs root and setpriv to run a job as another user");
    QTemporaryDir root(QStringLiteral("/tmp/unwritable-XXXXXX")); // reachable for user nobody
    QVERIFY(root.isValid());
    const QString work = root.path();
    QCOMPARE(::chmod(QFile::encodeName(work).constData(), 0755), 0);
    const QStringList files{"docs/d1.txt", "docs/d2.txt", "notes.txt", "sub/a.txt"};
    for (const QString &file : files)
        QVERIFY(testhelpers::writeFileWithFolders(work + "/src/" + file, file.toUtf8() + "\n"));
    const QString archive = work + "/t." + format;
    QVERIFY(writeArchiveOf(work + "/src", files, format, archive));
    QVERIFY(writeArchiveOf(work + "/src", files, "7z", work + "/reference.7z"));
    QVERIFY(testhelpers::referenceExtract(work + "/reference.7z", work + "/reference"));
    QVERIFY(QFile::remove(work + "/reference/docs/d1.txt") && QFile::remove(work + "/reference/docs/d2.txt"));

    const QString target = work + "/target";
    QVERIFY(QDir().mkpath(target + "/docs"));
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0777), 0);
    QCOMPARE(::chmod(QFile::encodeName(target + "/docs").constData(), 0555), 0);
    const QString job = jobFile(work, extractJob(archive, "target"));
    QCOMPARE(::chmod(QFile::encodeName(job).constData(), 0644), 0);
    QCOMPARE(::chmod(QFile::encodeName(archive).constData(), 0644), 0);

    const auto run = runWithoutDisplay({"-c", "xml", job}, Nobody, inLanguage(language));
    QVERIFY2(run.finished, "the job waits for an answer");
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(testhelpers::describeTree(target), testhelpers::describeTree(work + "/reference"));
    const QString err = QString::fromUtf8(run.err);
    for (const QString &left : {QStringLiteral("docs/d1.txt"), QStringLiteral("docs/d2.txt")}) {
        const QString line = QStringLiteral("%1 .*%2: %3").arg(QRegularExpression::escape(left),
                                                               QRegularExpression::escape(target + '/' + left),
                                                               QRegularExpression::escape(reason));
        QVERIFY2(err.contains(QRegularExpression(line)), qPrintable(err));
    }
    QVERIFY2(!err.contains(QLatin1String("notes.txt")) && !err.contains(QLatin1String("sub/a.txt")), qPrintable(err));
}

void TestUnattendedJobs::unpackableFilesAreLeftOut_data()
{
    QTest::addColumn<QString>("format"); // as the job file names it
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("keepsLinks");
    QTest::addColumn<bool>("named"); // the files are the job's sources, not in a source folder
    const struct { const char *format, *extension; bool keepsLinks; } formats[] = {
        {"qz", "qz", false}, {"wim", "wim", false}, {"7z", "7z", true},
        {"zip", "zip", true}, {"tar", "tar", true}, {"tar_gzip", "tar.gz", true}};
    for (const auto &row : formats) {
        QTest::addRow("%s", row.extension) << row.format << row.extension << row.keepsLinks << false;
        QTest::addRow("%s, named as sources", row.extension) << row.format << row.extension << row.keepsLinks << true;
    }
}

// A source folder holding a FIFO, a socket, a device and a symbolic link, or those files named
// as the job's sources: the archive is written with everything it can keep, each file left out
// is named on standard error, and the job exits with 1. A link named as a source stands for
// its file.
void TestUnattendedJobs::unpackableFilesAreLeftOut()
{
    QFETCH(QString, format);
    QFETCH(QString, extension);
    QFETCH(bool, keepsLinks);
    QFETCH(bool, named);
    const QString work = freshFolder(QStringLiteral("left-out-") + extension + (named ? "-named" : ""));
    const QString in = work + "/in";
    QVERIFY(testhelpers::writeFileWithFolders(in + "/a.txt", "alpha\n"));
    QVERIFY(QFile::link("a.txt", in + "/link"));
    QCOMPARE(::mkfifo(QFile::encodeName(in + "/fifo").constData(), 0644), 0);
    QVERIFY(toolSucceeds("python3", {"-c", "import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])",
                                     in + "/socket"}));
    const QString leftOut = QStringLiteral("%1/%2 is a %3, which cannot be packed: it is left out");
    QStringList expected{leftOut.arg(in, "fifo", "FIFO"), leftOut.arg(in, "socket", "socket")};
    // A container may refuse to make device nodes.
    if (::mknod(QFile::encodeName(in + "/device").constData(), S_IFCHR | 0644, makedev(1, 3)) == 0)
        expected << leftOut.arg(in, "device", "device");
    if (!keepsLinks && !named)
        expected << QStringLiteral("%1/link is a symbolic link, which the %2 format cannot keep: it is left out")
                            .arg(in, format);

    const QString archive = work + "/out." + extension;
    QString job = compressJob(format, archive, in);
    if (named) {
        QString files;
        for (const QString &name : QDir(in).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            files += QStringLiteral("<file>%1/%2</file>").arg(in, name);
        job.replace(QStringLiteral("<file>%1</file>").arg(in), files);
    }
    const auto run = runWithoutDisplay({"-c", "xml", jobFile(work, job)});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QStringList errors = QString::fromUtf8(run.err).split('\n', Qt::SkipEmptyParts);
    errors.sort();
    expected.sort();
    QCOMPARE(errors, expected);
    QStringList kept{"in", "in/a.txt"};
    if (keepsLinks)
        kept << "in/link";
    if (named)
        kept = QStringList{"a.txt", "link"};
    QCOMPARE(peerListing(archive), kept);
}

void TestUnattendedJobs::wrongPasswordIsNamed_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("options"); // of the reference tool
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("message"); // %1: the archive's name
    const QString english = QStringLiteral("The password given for \\S*%1 is wrong");
    QTest::newRow("7z, encrypted names") << "7z" << QStringList{"-mhe=on"} << "en" << english;
    QTest::newRow("7z, encrypted data") << "7z" << QStringList() << "en" << english;
    QTest::newRow("zip") << "zip" << QStringList() << "en" << english;
    QTest::newRow("qz") << "qz" << QStringList() << "en" << english;
    QTest::newRow("7z, Russian") << "7z" << QStringList{"-mhe=on"} << "ru"
                                 << QString::fromUtf8("Указанный пароль для \\S*%1 неверен");
}

// A job file whose password is wrong says so, naming the archive, and extracts nothing.
void TestUnattendedJobs::wrongPasswordIsNamed()
{
    QFETCH(QString, format);
    QFETCH(QStringList, options);
    QFETCH(QString, language);
    QFETCH(QString, message);
    const QString work = freshFolder(QStringLiteral("password"));
    const QString name = "locked." + format;
    if (format == QLatin1String("qz"))
        QVERIFY(writeArchiveOf(m_source, {"a.txt"}, format, work + '/' + name, "sesame"));
    else
        QVERIFY(toolSucceeds("7z", QStringList{"a", "-t" + format, "-psesame"} + options + QStringList{work + '/' + name, "a.txt"},
                             m_source));

    const auto run = runWithoutDisplay({"-c", "xml", jobFile(work, extractJob(name, "target", "wrong"))}, {},
                                       inLanguage(language));
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.contains(QRegularExpression(message.arg(QRegularExpression::escape(name)))), qPrintable(err));
    QVERIFY2(!err.contains(QLatin1String("no display")), qPrintable(err));
    QVERIFY(!QFileInfo::exists(work + "/target/a.txt"));
}

void TestUnattendedJobs::unreadableArchiveIsNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("message");
    const QByteArray junk = QByteArray("\x01 no signature of any format ").repeated(50);
    QTest::newRow("damaged zip") << "corrupt.zip" << QByteArray("PK\x03\x04", 4) + junk << "en"
                                 << "Cannot open corrupt.zip: the zip archive is damaged";
    QTest::newRow("empty 7z") << "empty.7z" << QByteArray() << "en" << "Cannot open empty.7z: the file is empty";
    QTest::newRow("text named zip") << "text.zip" << QByteArray("a line of text\n") << "en"
                                    << "Cannot open text.zip: it is not a zip archive";
    QTest::newRow("junk named qz") << "bad.qz" << junk << "en" << "Cannot open bad.qz: it is not a qz archive";
    QTest::newRow("empty 7z, Russian") << "empty.7z" << QByteArray() << "ru"
                                       << QString::fromUtf8("Не удаётся открыть empty.7z: файл пуст");
}

// An extract job on a file that is no readable archive names the file and the reason.
void TestUnattendedJobs::unreadableArchiveIsNamed()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, language);
    QFETCH(QString, message);
    const QString work = freshFolder(QStringLiteral("unreadable"));
    QVERIFY(testhelpers::writeTextFile(work + '/' + name, content));
    const auto run = runWithoutDisplay({"-c", "xml", jobFile(work, extractJob(name, "target"))}, {},
                                       inLanguage(language));
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QString::fromUtf8(run.err).trimmed(), message);
}

void TestUnattendedJobs::fullDiskIsNamed_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("extract");
    for (const char *format : {"7z", "qz", "tar_gzip"})
        QTest::addRow("%s, packing", format) << format << false;
    for (const char *format : {"7z", "qz"})
        QTest::addRow("%s, extraction", format) << format << true;
}

// Packing into, or extracting into, a file system that fills up: the job exits with 1 and says
// so in the system's words, naming the archive as the user chose it (never its temporary name),
// or the file being extracted; nothing of it stays.
void TestUnattendedJobs::fullDiskIsNamed()
{
    QFETCH(QString, format);
    QFETCH(bool, extract);
    const QString work = freshFolder(QStringLiteral("full-disk-") + format + (extract ? "-x" : ""));
    const SmallDisk disk(work);
    if (!disk.problem().isEmpty())
        QSKIP(qPrintable(disk.problem()));
    const QString small = disk.path();
    QString job;
    QString said;
    if (extract) {
        QVERIFY(testhelpers::writeFileWithFolders(work + "/in/data.txt", wordSoup(60000, 21)));
        QVERIFY(writeArchiveOf(work + "/in", {"data.txt"}, format, work + "/in." + format));
        job = extractJob(work + "/in." + format, small);
        said = small + "/data.txt: No space left on device";
    } else {
        QRandomGenerator random(23);
        QByteArray noise(1 << 20, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        QVERIFY(testhelpers::writeFileWithFolders(work + "/data.bin", noise));
        job = compressJob(format, small + "/out." + format, "data.bin");
        said = "Cannot write file " + small + "/out." + format + ": No space left on device";
    }
    const auto run = runWithoutDisplay({"-c", "xml", jobFile(work, job)}, {}, inLanguage("en"));
    QVERIFY(run.finished);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(run.exitCode == 1, qPrintable(QString::number(run.exitCode) + ": " + err));
    QVERIFY2(err.contains(said), qPrintable(err));
    QVERIFY2(!err.contains(QLatin1String("_tmp")) && !err.contains(QLatin1String("Unknown error")), qPrintable(err));
    QCOMPARE(QDir(small).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestUnattendedJobs::signalStopsJobAndCleansUp_data()
{
    QTest::addColumn<bool>("update");
    QTest::newRow("7z update") << true;
    QTest::newRow("tar.gz extraction") << false;
}

// SIGTERM at a random moment of the job: the worker's own cancel removes what it began, so no
// temporary or private file stays; the archive is the old one or the complete new one, and
// every extracted file is whole. The process ends with 128 + 15 (or 0 when the job was done).
void TestUnattendedJobs::signalStopsJobAndCleansUp()
{
    QFETCH(bool, update);
    const QString data = freshFolder(QStringLiteral("signal-data"));
    QVERIFY(testhelpers::writeFileWithFolders(data + "/big/one.txt", wordSoup(300000, 1)));
    QVERIFY(testhelpers::writeFileWithFolders(data + "/big/two.txt", wordSoup(150000, 2)));
    const QString original = data + "/original" + (update ? ".7z" : ".tar.gz");
    if (update) {
        QVERIFY(testhelpers::writeFileWithFolders(data + "/keep.txt", "kept\n"));
        QVERIFY(toolSucceeds("7z", {"a", original, "keep.txt"}, data));
    } else {
        QVERIFY(toolSucceeds("tar", {"czf", original, "big"}, data));
    }
    const QByteArray originalBytes = fileBytes(original);

    qint64 jobMs = 0;
    for (int round = 0; round <= SignalRounds; ++round) {
        const QString work = freshFolder(QStringLiteral("signal-work"));
        const QString archive = work + (update ? "/a.7z" : "/a.tar.gz");
        QVERIFY(QFile::copy(original, archive));
        const QString job =
                update ? jobFile(work, QStringLiteral("<Main><operation>Compress</operation><format>7z</format>"
                                                      "<target>a.7z</target><files><file>%1</file></files></Main>")
                                               .arg(data + "/big"))
                       : jobFile(work, extractJob(archive, "out"));

        // The first round runs to the end and tells how long a job takes.
        const int delayMs = round == 0 ? -1 : QRandomGenerator::global()->bounded(int(qMax<qint64>(jobMs, 1)));
        QProcess process;
        process.setProcessEnvironment(withoutDisplay());
        QElapsedTimer clock;
        clock.start();
        process.start(QStringLiteral(AMBRELIX_BIN), {"-c", "xml", job});
        QVERIFY(process.waitForStarted());
        if (delayMs >= 0) {
            QThread::msleep(ulong(delayMs));
            ::kill(pid_t(process.processId()), SIGTERM);
        }
        QVERIFY(process.waitForFinished(JobTimeoutMs));
        if (round == 0)
            jobMs = clock.elapsed();
        const QString context = QStringLiteral("SIGTERM after %1 ms: ").arg(delayMs);
        // A signal before the program could take it ends the process the default way.
        const bool stoppedEarly = process.exitStatus() == QProcess::CrashExit;
        QVERIFY2(stoppedEarly || process.exitCode() == 0 || process.exitCode() == 128 + SIGTERM,
                 qPrintable(context + QString::number(process.exitCode())));
        QVERIFY2(leftovers(work).isEmpty(), qPrintable(context + leftovers(work).join(' ')));

        if (update) {
            const QByteArray now = fileBytes(archive);
            // The exit code tells what is on disk: 0 the new archive, 143 the old one.
            if (!stoppedEarly)
                QVERIFY2((process.exitCode() == 0) == (now != originalBytes),
                         qPrintable(context + QString::number(process.exitCode())));
            if (now != originalBytes) {
                QVERIFY2(toolSucceeds("7z", {"t", archive}), qPrintable(context + "new archive broken"));
                const auto listing = testhelpers::runTool("7z", {"l", archive});
                QVERIFY2(listing.out.contains("two.txt") && listing.out.contains("keep.txt"), qPrintable(context));
            }
            continue;
        }
        QDirIterator it(work + "/out", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(work.size() + 5);
            QVERIFY2(fileBytes(path) == fileBytes(data + '/' + relative), qPrintable(context + "partial " + relative));
        }
    }
}

// Started with SIGHUP ignored (as nohup starts it), the job is not ended by that signal: it
// completes and exits with 0.
void TestUnattendedJobs::ignoredHangupStaysIgnored()
{
    const QString work = freshFolder(QStringLiteral("nohup"));
    QVERIFY(testhelpers::writeFileWithFolders(work + "/big/one.txt", wordSoup(300000, 4)));
    QVERIFY(testhelpers::writeFileWithFolders(work + "/keep.txt", "kept\n"));
    QVERIFY(toolSucceeds("7z", {"a", work + "/a.7z", "keep.txt"}, work));
    const QString job = jobFile(work, compressJob("7z", "a.7z", "big"));
    QProcess process;
    process.setProcessEnvironment(withoutDisplay());
    process.start(QStringLiteral("nohup"), {AMBRELIX_BIN, "-c", "xml", job});
    QVERIFY(process.waitForStarted());
    // The update is under way: the program has long set up its handlers.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(work).entryList({"a_tmp*"}, QDir::Files).isEmpty() || process.state() == QProcess::NotRunning,
                             JobTimeoutMs);
    ::kill(pid_t(process.processId()), SIGHUP);
    ::kill(pid_t(process.processId()), SIGHUP);
    QVERIFY(process.waitForFinished(JobTimeoutMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(toolSucceeds("7z", {"t", work + "/a.7z"}));
    QCOMPARE(listedPaths(work + "/a.7z"), (QStringList{"big", "big/one.txt", "keep.txt"}));
}

void TestUnattendedJobs::refusedArchiveStaysAsItWas_data()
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
void TestUnattendedJobs::refusedArchiveStaysAsItWas()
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

void TestUnattendedJobs::aclWriterMayUpdate_data()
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
void TestUnattendedJobs::aclWriterMayUpdate()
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

void TestUnattendedJobs::jobsOnOneTargetAtOnce_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("existing");
    for (const char *format : {"7z", "qz"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, existing archive").arg(format))) << format << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, new archive").arg(format))) << format << false;
    }
}

// Two job files with one target, started together, a few times over: every job that exits
// with 0 has its files in the archive; a job that lost says that another job or program changed
// the archive and exits with 1.
void TestUnattendedJobs::jobsOnOneTargetAtOnce()
{
    QFETCH(QString, format);
    QFETCH(bool, existing);
    constexpr int Rounds = 3;
    const QString work = freshFolder(QStringLiteral("together"));
    QVERIFY(testhelpers::writeFileWithFolders(work + "/d1/one.txt", wordSoup(200000, 11)));
    QVERIFY(testhelpers::writeFileWithFolders(work + "/d2/two.txt", wordSoup(200000, 12)));
    QVERIFY(testhelpers::writeFileWithFolders(work + "/seed.txt", "seed\n"));
    const QString target = "same." + format;
    const QString archive = work + "/" + target;
    const QStringList jobs{jobFile(work, compressJob(format, target, "d1")),
                           QString(work + "/job2.xml")};
    QVERIFY(testhelpers::writeTextFile(jobs.at(1), compressJob(format, target, "d2").toUtf8()));
    const QString seedJob = work + "/seed.xml";
    QVERIFY(testhelpers::writeTextFile(seedJob, compressJob(format, target, "seed.txt").toUtf8()));
    const QStringList files{"d1/one.txt", "d2/two.txt"};

    for (int round = 0; round < Rounds; ++round) {
        QFile::remove(archive);
        if (existing)
            QCOMPARE(runWithoutDisplay({"-c", "xml", seedJob}).exitCode, 0);
        QProcess processes[2];
        for (int i = 0; i < 2; ++i) {
            processes[i].setProcessEnvironment(withoutDisplay());
            processes[i].start(QStringLiteral(AMBRELIX_BIN), {"-c", "xml", jobs.at(i)});
        }
        const QStringList paths = [&] {
            for (QProcess &process : processes)
                process.waitForFinished(JobTimeoutMs);
            return listedPaths(archive);
        }();
        int done = 0;
        for (int i = 0; i < 2; ++i) {
            const QString context = QStringLiteral("round %1, job %2: ").arg(round).arg(i + 1);
            QCOMPARE(processes[i].exitStatus(), QProcess::NormalExit);
            const QByteArray err = processes[i].readAllStandardError();
            if (processes[i].exitCode() == 0) {
                ++done;
                QVERIFY2(paths.contains(files.at(i)), qPrintable(context + paths.join(' ')));
            } else {
                QCOMPARE(processes[i].exitCode(), 1);
                QVERIFY2(err.contains("was changed by another job or program"), qPrintable(context + err));
            }
        }
        QVERIFY(done >= 1);
        QCOMPARE(paths.contains("seed.txt"), existing);
        QCOMPARE(QDir(work).entryList({"same_tmp*"}), QStringList());
    }
}

void TestUnattendedJobs::jobsRacingForOneNewArchive_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("fuse");
    QTest::addColumn<QString>("race");
    for (const char *format : {"7z", "qz"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, temporary names").arg(format))) << format << false << "names";
        QTest::newRow(qPrintable(QStringLiteral("%1, temporary names on FUSE").arg(format))) << format << true << "names";
        QTest::newRow(qPrintable(QStringLiteral("%1, placing on FUSE").arg(format))) << format << true << "placing";
    }
}

// Two jobs create one new archive, one of them held at a chosen system call while the other goes
// on. Temporary names: the first job is slowed down just before it takes the first temporary
// name, the second takes that name meanwhile and is stopped right after; the first finishes,
// then the second. Placing: the first job is stopped right after renameat2 refused to put its
// archive in place without replacing (a FUSE mount cannot), and the second runs from start to end
// meanwhile. Either way exactly one job puts its archive in place and exits with 0; the other
// exits with 1, says why, and leaves no temporary file; the archive holds the winner's file, whole.
void TestUnattendedJobs::jobsRacingForOneNewArchive()
{
    QFETCH(QString, format);
    QFETCH(bool, fuse);
    QFETCH(QString, race);
    if (QStandardPaths::findExecutable("strace").isEmpty())
        QSKIP("strace is not installed");
    const QString root = freshFolder(QStringLiteral("racing"));
    std::unique_ptr<BindMount> mount;
    if (fuse) {
        mount.reset(new BindMount(root));
        if (!mount->problem().isEmpty())
            QSKIP(qPrintable(mount->problem()));
    }
    const QString work = fuse ? mount->path() : root;
    const QStringList files{"d1/one.txt", "d2/two.txt"};
    QVERIFY(testhelpers::writeFileWithFolders(work + "/" + files.at(0), wordSoup(20000, 21)));
    QVERIFY(testhelpers::writeFileWithFolders(work + "/" + files.at(1), wordSoup(20000, 22)));
    const QString archive = work + "/same." + format;
    QStringList jobs;
    for (const char *source : {"d1", "d2"}) {
        jobs << work + "/" + source + ".xml";
        QVERIFY(testhelpers::writeTextFile(jobs.last(), compressJob(format, archive, source).toUtf8()));
    }

    QProcess *winner = nullptr;
    QProcess *loser = nullptr;
    QString winnersFile;
    std::unique_ptr<HeldJob> first, second;
    QProcess free;
    if (race == QLatin1String("names")) {
        const QString temporary = work + "/same_tmp1." + format;
        first.reset(new HeldJob(jobs.at(0), temporary, "openat", HeldJob::SlowedBefore));
        QTRY_VERIFY_WITH_TIMEOUT(first->isHeld(), JobTimeoutMs);
        second.reset(new HeldJob(jobs.at(1), temporary, "openat", HeldJob::StoppedAfter));
        QTRY_VERIFY_WITH_TIMEOUT(second->isHeld(), JobTimeoutMs);
        QVERIFY(first->process().waitForFinished(JobTimeoutMs));
        second->letGo();
        QVERIFY(second->process().waitForFinished(JobTimeoutMs));
        winner = &first->process();
        loser = &second->process();
        winnersFile = files.at(0);
    } else {
        first.reset(new HeldJob(jobs.at(0), archive, "renameat2", HeldJob::StoppedAfter));
        QTRY_VERIFY_WITH_TIMEOUT(first->isHeld(), JobTimeoutMs);
        free.setProcessEnvironment(withoutDisplay());
        free.start(QStringLiteral(AMBRELIX_BIN), {"-c", "xml", jobs.at(1)});
        QVERIFY(free.waitForFinished(JobTimeoutMs));
        first->letGo();
        QVERIFY(first->process().waitForFinished(JobTimeoutMs));
        winner = &free;
        loser = &first->process();
        winnersFile = files.at(1);
    }

    QVERIFY2(winner->exitCode() == 0, winner->readAllStandardError().constData());
    QCOMPARE(loser->exitCode(), 1);
    const QByteArray said = loser->readAllStandardError();
    QVERIFY2(said.contains(QByteArray("The archive " + archive.toUtf8() + " was changed by another job or program")),
             said.constData());
    QCOMPARE(QDir(work).entryList({"same*"}), QStringList{"same." + format});
    QCOMPARE(listedPaths(archive), (QStringList{QFileInfo(winnersFile).path(), winnersFile}));
    if (format == QLatin1String("7z"))
        QVERIFY(toolSucceeds("7z", {"t", archive}));
    const QString unpacked = root + "/unpacked";
    QCOMPARE(runWithoutDisplay({"-c", "xml", jobFile(root, extractJob(archive, unpacked))}).exitCode, 0);
    QCOMPARE(fileBytes(unpacked + "/" + winnersFile), fileBytes(work + "/" + winnersFile));
}

void TestUnattendedJobs::temporaryArchiveStaysPrivate_data()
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
void TestUnattendedJobs::temporaryArchiveStaysPrivate()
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

void TestUnattendedJobs::anotherUsersUpdateKeepsOwnersArchive_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("aclRefused"); // root updates through a mount that refuses ACLs
    QTest::addColumn<QString>("fault");   // a failure of the write in place, injected by strace
    for (const char *format : {"7z", "zip", "qz"}) {
        QTest::addRow("%s, open folder", format) << format << 0777 << false << "";
        QTest::addRow("%s, sticky folder", format) << format << 01777 << false << "";
    }
    QTest::newRow("7z, mount that refuses ACLs") << "7z" << 0755 << true << "";
    QTest::newRow("7z, write in place fails") << "7z" << 0777 << false << "ftruncate:error=ENOSPC";
    QTest::newRow("qz, write in place fails") << "qz" << 0777 << false << "ftruncate:error=ENOSPC";
}

// An archive of user nobody (mode 640, its ACL lets daemon write) is updated by daemon, or by
// root where the new file could not take its ACL: the archive keeps its inode, and so its owner,
// group, mode and ACL; its owner can still read it. When the write in place fails, the job
// says so and names the temporary file, which holds the whole new archive.
void TestUnattendedJobs::anotherUsersUpdateKeepsOwnersArchive()
{
    QFETCH(QString, format);
    QFETCH(int, folderMode);
    QFETCH(bool, aclRefused);
    QFETCH(QString, fault);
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
    const auto rightsOf = [](const QString &path) {
        return testhelpers::runTool("stat", {"-c", "%u %g %a %i", path}).out
               + testhelpers::runTool("getfacl", {"-p", path}).out;
    };
    const QByteArray rightsBefore = rightsOf(archive);
    const QByteArray before = fileBytes(archive);

    const QStringList user = aclRefused ? QStringList() : Daemon;
    const QStringList command = QStringList{AMBRELIX_BIN, "-c", "xml", job};
    testhelpers::ProcessResult run;
    if (fault.isEmpty())
        run = runWithoutDisplay(command.mid(1), user);
    else
        run = testhelpers::runProcess("strace",
                                      QStringList{"-f", "-qq", "-o", "/dev/null", "-P", archive, "-e",
                                                  "trace=" + fault.section(':', 0, 0), "-e", "inject=" + fault,
                                                  "/usr/bin/setpriv"}
                                              + user + command,
                                      QProcessEnvironment(), QString(), JobTimeoutMs, DisplayVariables);
    QVERIFY(run.finished);
    QCOMPARE(rightsOf(archive), rightsBefore);
    const QString temporary = update.work + "/x_tmp1." + format;
    if (!fault.isEmpty()) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("Cannot write the new archive into %1: No space left on device. "
                                                 "The whole new archive is kept in %2")
                                          .arg(archive, temporary)
                                          .toUtf8()),
                 run.err.constData());
        QCOMPARE(fileBytes(archive), before);
        QCOMPARE(peerListing(temporary), (QStringList{"a.txt", "b.txt"}));
        return;
    }
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(peerListing(archive), (QStringList{"a.txt", "b.txt"}));
    const QStringList owner = format == "qz" ? QStringList{"/bin/cat", archive} : QStringList{"7z", "t", archive};
    QVERIFY(toolSucceeds("/usr/bin/setpriv", Nobody + owner));
    QCOMPARE(leftovers(update.root.path()), QStringList());
}

void TestUnattendedJobs::jobCasesSayWhatHappened_data()
{
    QTest::addColumn<QString>("platform"); // empty: no display at all
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<QByteArray>("job");        // written to %1/job.xml
    QTest::addColumn<QStringList>("arguments"); // %1: the work folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("said");  // on standard error; %1: the work folder
    QTest::addColumn<QString>("notSaid");   // a line of the old behaviour
    QTest::addColumn<QString>("archive");   // below %1: whole after exit 0, absent otherwise
    const QStringList xml{"-c", "xml", "%1/job.xml"};
    const auto compress = [](const QString &target, const QString &file) {
        return compressJob("7z", target, file).toUtf8();
    };

    QTest::newRow("offscreen platform, a file to replace")
            << "offscreen" << false << extractJob("x.7z", "target").toUtf8() << xml << 1
            << QStringList{"%1/target/a.txt exists and was skipped"} << "" << "";
    QTest::newRow("minimal platform, a command that asks first")
            << "minimal" << false << QByteArray() << QStringList{"-c", "e", "%1/x.7z"} << 1
            << QStringList{"The command \"e\" asks in a dialog", "\"minimal\""} << "" << "";
    QTest::newRow("nested target folders") << "" << false << compress("new2/deeper/a.7z", "src") << xml << 0
                                           << QStringList() << "" << "new2/deeper/a.7z";
    QTest::newRow("target folder that cannot be made")
            << "" << false << compress("src/a.txt/deeper/a.7z", "src/b.txt") << xml << 1
            << QStringList{"Cannot create folder %1/src/a.txt/deeper: Not a directory"} << "Cannot create directory"
            << "src/a.txt/deeper/a.7z";
    QTest::newRow("not UTF-8 on line 4")
            << "" << false
            << QByteArray("<Main>\n<operation>Compress</operation>\n<format>7z</format>\n<target>o\xe9.7z</target>\n"
                          "<files><file>src</file></files>\n</Main>\n")
            << xml << 1 << QStringList{"job.xml:4:10: ", "a job file must be UTF-8"} << "job.xml:1:" << "";
    QTest::newRow("two job files") << "" << false << compress("two.7z", "src") << xml + QStringList{"%1/other.xml"}
                                   << 1 << QStringList{"The command \"xml\" runs one job file", "\"%1/other.xml\""}
                                   << "" << "two.7z";
    QTest::newRow("new archive in a folder nobody may write")
            << "" << true << compress("locked/new.7z", "src/b.txt") << xml << 1
            << QStringList{"Cannot create the archive %1/locked/new.7z: the folder %1/locked cannot be written"}
            << "Cannot create file" << "locked/new.7z";
    QTest::newRow("source the user may not read")
            << "" << true << compress("open/out.7z", "src") << xml << 1
            << QStringList{"Cannot open file %1/src/secret.txt: Permission denied"} << "" << "open/out.7z";
    QTest::newRow("unknown command") << "" << false << QByteArray() << QStringList{"-c", "zz", "%1/x.7z"} << 1
                                     << QStringList{"The command \"zz\" is unknown"} << "needs a display" << "";
    QTest::newRow("root element other than Main")
            << "" << false << QByteArray("<Job><files><file>x.7z</file></files></Job>") << xml << 1
            << QStringList{"begins with the element \"Job\"", "\"Main\""} << "names no file" << "";
}

// Each case of a job run as a script runs it: it ends (no question waits on a window nobody
// sees), with the exit code and the words that say what happened, and a file of the user's is
// never replaced without an answer.
void TestUnattendedJobs::jobCasesSayWhatHappened()
{
    QFETCH(QString, platform);
    QFETCH(bool, asNobody);
    QFETCH(QByteArray, job);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, said);
    QFETCH(QString, notSaid);
    QFETCH(QString, archive);
    if (asNobody && !canRunAsNobody())
        QSKIP("needs root and setpriv to run a job as another user");
    QTemporaryDir root(QStringLiteral("/tmp/jobcases-XXXXXX")); // reachable for user nobody
    QVERIFY(root.isValid());
    const QString work = root.path();
    QCOMPARE(::chmod(QFile::encodeName(work).constData(), 0755), 0);
    QVERIFY(testhelpers::writeFileWithFolders(work + "/pack/a.txt", "new\n"));
    QVERIFY(toolSucceeds("7z", {"a", work + "/x.7z", "a.txt"}, work + "/pack"));
    QVERIFY(testhelpers::writeFileWithFolders(work + "/target/a.txt", "mine"));
    QVERIFY(testhelpers::writeFileWithFolders(work + "/src/a.txt", "alpha\n"));
    QVERIFY(testhelpers::writeFileWithFolders(work + "/src/b.txt", "bravo\n"));
    QVERIFY(testhelpers::writeFileWithFolders(work + "/src/secret.txt", "secret\n"));
    QVERIFY(QDir().mkpath(work + "/locked") && QDir().mkpath(work + "/open"));
    QCOMPARE(::chmod(QFile::encodeName(work + "/src/secret.txt").constData(), 0600), 0);
    QCOMPARE(::chmod(QFile::encodeName(work + "/open").constData(), 0777), 0);
    if (!job.isEmpty())
        QVERIFY(testhelpers::writeTextFile(work + "/job.xml", job));
    for (QString &argument : arguments)
        argument.replace(QLatin1String("%1"), work);

    QProcessEnvironment environment = inLanguage("en");
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    const auto run = runWithoutDisplay(arguments, asNobody ? Nobody : QStringList(), environment);
    QVERIFY2(run.finished, "the job waits for an answer");
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(run.exitCode == exitCode, qPrintable(QString::number(run.exitCode) + ": " + err));
    for (const QString &words : qAsConst(said))
        QVERIFY2(err.contains(QString(words).replace(QLatin1String("%1"), work)), qPrintable(err));
    if (!notSaid.isEmpty())
        QVERIFY2(!err.contains(notSaid), qPrintable(err));
    if (!archive.isEmpty())
        QCOMPARE(exitCode == 0 ? toolSucceeds("7z", {"t", work + '/' + archive}) : QFileInfo::exists(work + '/' + archive),
                 exitCode == 0);
    QCOMPARE(fileBytes(work + "/target/a.txt"), QByteArray("mine"));
}

QTEST_GUILESS_MAIN(TestUnattendedJobs)
#include "tst_unattendedjobs.moc"
