// Sources that do not read like a plain file standing still: a /proc file (about a page per
// read, a size of 0), a listed file replaced by a link before it is read, and a modification
// time beyond what the formats hold.

#include "BuiltInZipApi/zip.h"
#include "archive/filearchive.h"
#include "core/settings.h"
#include "fileops/UserActions.h"

#include "procsource.h"
#include "updatejob.h"

#include <QDateTime>
#include <QDirIterator>
#include <QtTest>

#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace updatetest;

namespace {

constexpr int kJobTimeoutMs = 120000;

// A worker that lets the test act right after the writer has taken the stream of a file.
class SteppedWorker : public FileArchive
{
public:
    using FileArchive::FileArchive;
    std::function<void(const QString &)> onStreamTaken;

    void SetFileIndex(quint32 index) override
    {
        FileArchive::SetFileIndex(index);
        if (onStreamTaken && m_progress)
            onStreamTaken(m_progress->currentFile);
    }
};

testhelpers::ProcessResult runJob(const QString &folder, const QString &body)
{
    const QString job = folder + QStringLiteral("/job.xml");
    if (!writeFile(job, body.toUtf8()))
        return {};
    return testhelpers::runAmbrelix({QStringLiteral("-c"), QStringLiteral("xml"), job}, QProcessEnvironment(),
                                    kJobTimeoutMs);
}

QString compressJob(const QString &format, const QString &target, const QString &file)
{
    return QStringLiteral("<Main><operation>Compress</operation><format>%1</format><pathsMode>absolute</pathsMode>"
                          "<target>%2</target><files><file>%3</file></files></Main>")
        .arg(format, target, file);
}

QString extractJob(const QString &archive, const QString &target)
{
    return QStringLiteral("<Main><target>%1</target><files><file>%2</file></files></Main>").arg(target, archive);
}

// Unpacks with the peer, or with the program itself for its own format.
bool unpack(const QString &folder, const QString &archive, const QString &target)
{
    if (!archive.endsWith(QLatin1String(".qz")))
        return toolSucceeds(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-o") + target, archive});
    const testhelpers::ProcessResult run = runJob(folder, extractJob(archive, target));
    return run.finished && run.exitCode == 0;
}

// The one file below folder with that name; empty when there is none or more.
QString findFile(const QString &folder, const QString &name)
{
    QStringList found;
    QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found.size() == 1 ? found.first() : QString();
}

} // namespace

class TestUnusualSources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void procFilePackedWhole_data();
    void procFilePackedWhole();
    void listedFileReplacedByLinkFails_data();
    void listedFileReplacedByLinkFails();
    void farFutureTimeIsClamped_data();
    void farFutureTimeIsClamped();

private:
    QString caseFolder() const
    {
        const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char('-')
                                              + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return folder;
    }

    QTemporaryDir m_dir;
};

void TestUnusualSources::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestUnusualSources::init()
{
    CSettings::setSilent(false);
    UserActions::reset();
}

void TestUnusualSources::procFilePackedWhole_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("extension");
    QTest::newRow("tar") << "tar" << "tar";
    QTest::newRow("zip") << "zip" << "zip";
    QTest::newRow("wim") << "wim" << "wim";
    QTest::newRow("own format") << "qz" << "qz";
}

// A /proc file gives about a page per read and says its size is 0; all of it is stored.
void TestUnusualSources::procFilePackedWhole()
{
    QFETCH(QString, format);
    QFETCH(QString, extension);
    const QString folder = caseFolder();
    testhelpers::ProcSource proc;
    QVERIFY2(!proc.path().isEmpty(), "the child holding the /proc file did not start");
    const testhelpers::ProcessResult cat = tool(QStringLiteral("cat"), {proc.path()});
    QCOMPARE(cat.exitCode, 0);
    QVERIFY(cat.out.size() > 4 * 4096);

    const QString archive = folder + QStringLiteral("/out.") + extension;
    const testhelpers::ProcessResult run = runJob(folder, compressJob(format, archive, proc.path()));
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(unpack(folder, archive, folder + QStringLiteral("/unpacked")));
    const QString unpacked = findFile(folder + QStringLiteral("/unpacked"), QStringLiteral("maps"));
    QVERIFY(!unpacked.isEmpty());
    const QByteArray stored = readFile(unpacked);
    QCOMPARE(stored.size(), cat.out.size());
    QCOMPARE(stored, cat.out);
}

void TestUnusualSources::listedFileReplacedByLinkFails_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("extension");
    QTest::newRow("7z") << 0 << "7z";
    QTest::newRow("zip") << 6 << "zip";
    QTest::newRow("tar") << 3 << "tar";
    QTest::newRow("own format") << 7 << "qz";
}

// A file listed in a source folder and replaced by a link before the writer reaches it is not
// the file that was listed: the job fails with its name and stores nothing of the link's target.
// The swap comes right after the writer took the file ahead of it (the plug-in), or while the
// own format's writer waits, paused, inside the file ahead.
void TestUnusualSources::listedFileReplacedByLinkFails()
{
    QFETCH(int, format);
    QFETCH(QString, extension);
    const QString folder = caseFolder();
    const QString big = folder + QStringLiteral("/src/a_big");
    const QString victim = folder + QStringLiteral("/src/z_victim");
    const QString target = folder + QStringLiteral("/target.txt");
    // More than one read piece of the own format's writer, so that it pauses inside.
    QVERIFY(writeFile(big, noise(3 << 20, 1)));
    QVERIFY(writeFile(victim, "listed file"));
    QVERIFY(writeFile(target, "contents of the link's target"));
    bool swapped = false;
    const auto swap = [&] {
        swapped = ::unlink(QFile::encodeName(victim).constData()) == 0
                  && ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(victim).constData()) == 0;
    };

    CompressOptions options;
    options.archivePath = folder + QStringLiteral("/out.") + extension;
    options.format = format;
    options.method = format == 6 ? 4 : 0;
    options.baseDirectory = folder;
    options.files = QStringList{folder + QStringLiteral("/src")};
    ArchiveProgress progress;
    SteppedWorker worker(&progress);
    QStringList messages;
    connect(&worker, &FileArchive::progressError, &worker, [&](const QString &message) { messages << message; },
            Qt::DirectConnection);
    worker.onStreamTaken = [&](const QString &file) {
        if (!swapped && file == big)
            swap();
    };
    const bool ownFormat = format == 7;
    progress.pauseRequest = ownFormat;
    std::thread job([&] { worker.updateArchive(options); });
    if (ownFormat) {
        const bool reached = QTest::qWaitFor([&] { return progress.currentFile.get() == big; }, kJobTimeoutMs);
        if (reached)
            swap();
        else
            progress.cancelRequest = true;
        progress.pauseRequest = false;
    }
    job.join();

    QVERIFY(swapped);
    QVERIFY(worker.failed());
    QCOMPARE(messages, QStringList{QStringLiteral("Cannot open file ") + victim});
    QVERIFY(!QFileInfo::exists(options.archivePath));
}

void TestUnusualSources::farFutureTimeIsClamped_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("extension");
    QTest::newRow("7z") << "7z" << "7z";
    QTest::newRow("zip") << "zip" << "zip";
    QTest::newRow("tar") << "tar" << "tar";
    QTest::newRow("own format") << "qz" << "qz";
}

// A modification time of 2^60 seconds (tmpfs keeps it) is stored as the latest time the
// format holds, and the job ends cleanly: for the plug-in's formats the latest file time (the
// year 30828), for the own format the latest its DOS fields hold.
void TestUnusualSources::farFutureTimeIsClamped()
{
    QFETCH(QString, format);
    QFETCH(QString, extension);
    QTemporaryDir tmpfs(QStringLiteral("/dev/shm/unusualsources-XXXXXX"));
    if (!tmpfs.isValid())
        QSKIP("no tmpfs at /dev/shm here");
    const QString file = tmpfs.filePath(QStringLiteral("future.txt"));
    QVERIFY(writeFile(file, "from the far future"));
    const qint64 seconds = 1ll << 60;
    struct stat status;
    if (!toolSucceeds(QStringLiteral("touch"), {QStringLiteral("-d"), QStringLiteral("@%1").arg(seconds), file})
        || ::stat(QFile::encodeName(file).constData(), &status) != 0 || qint64(status.st_mtim.tv_sec) != seconds)
        QSKIP("the file system here does not keep a time of 2^60 seconds");

    const QString folder = caseFolder();
    const QString archive = folder + QStringLiteral("/out.") + extension;
    const testhelpers::ProcessResult run = runJob(folder, compressJob(format, archive, file));
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    if (extension == QLatin1String("qz")) {
        QString path = archive;
        zip_t *zip = zip_open(path, 0, 'r', -1, QString());
        QVERIFY(zip);
        QCOMPARE(zip_total_entries(zip), 1);
        QCOMPARE(zip_entry_openbyindex(zip, 0), 0);
        const int64_t stored = zip_entry_time(zip);
        zip_close(zip);
        QCOMPARE(stored, QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58)).toSecsSinceEpoch());
        return;
    }
    // The peer prints local times; in UTC the latest file time reads as below.
    QProcessEnvironment utc;
    utc.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    const testhelpers::ProcessResult listing = testhelpers::runProcess(
        QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), archive}, utc, QString(), kJobTimeoutMs);
    QCOMPARE(listing.exitCode, 0);
    const QString text = QString::fromUtf8(listing.out);
    QVERIFY2(text.contains(QLatin1String("future.txt")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("\nModified = 30828-09-14 02:48:05")), qPrintable(text));
}

QTEST_MAIN(TestUnusualSources)
#include "tst_unusualsources.moc"
