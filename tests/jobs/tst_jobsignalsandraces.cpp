// Jobs of the real program stopped by a signal in the middle of their work, and jobs that run at
// once on one target, some held at a chosen system call.

#include "unattendedjobs.h"

using namespace unattendedjobs;

namespace {

constexpr int SignalRounds = 10; // per row: two rows make the twenty runs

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

} // namespace

using testhelpers::listedPaths;

class TestJobSignalsAndRaces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signalStopsJobAndCleansUp_data();
    void signalStopsJobAndCleansUp();
    void ignoredHangupStaysIgnored();
    void jobsOnOneTargetAtOnce_data();
    void jobsOnOneTargetAtOnce();
    void jobsRacingForOneNewArchive_data();
    void jobsRacingForOneNewArchive();

private:
    QString freshFolder(const QString &name) const;

    QTemporaryDir m_temp;
};

void TestJobSignalsAndRaces::initTestCase()
{
    QVERIFY(m_temp.isValid());
}

QString TestJobSignalsAndRaces::freshFolder(const QString &name) const
{
    const QString path = m_temp.filePath(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

void TestJobSignalsAndRaces::signalStopsJobAndCleansUp_data()
{
    QTest::addColumn<bool>("update");
    QTest::newRow("7z update") << true;
    QTest::newRow("tar.gz extraction") << false;
}

// SIGTERM at a random moment of the job: the worker's own cancel removes what it began, so no
// temporary or private file stays; the archive is the old one or the complete new one, and
// every extracted file is whole. The process ends with 128 + 15 (or 0 when the job was done).
void TestJobSignalsAndRaces::signalStopsJobAndCleansUp()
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
void TestJobSignalsAndRaces::ignoredHangupStaysIgnored()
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

void TestJobSignalsAndRaces::jobsOnOneTargetAtOnce_data()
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
void TestJobSignalsAndRaces::jobsOnOneTargetAtOnce()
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

void TestJobSignalsAndRaces::jobsRacingForOneNewArchive_data()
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
void TestJobSignalsAndRaces::jobsRacingForOneNewArchive()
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

QTEST_GUILESS_MAIN(TestJobSignalsAndRaces)
#include "tst_jobsignalsandraces.moc"
