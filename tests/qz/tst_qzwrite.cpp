// Writing new .qz archives from files on disk: what the engine writes, the reference reader
// reads back entry by entry; sources and limits it must refuse are refused with a message, and
// a job that fails or is cancelled leaves no file of the archive behind.

#include "qzjob.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace qzfixture;
using namespace qzjob;

class TestQzWrite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newArchives_data();
    void newArchives();
    void entryNames_data();
    void entryNames();
    void refusedSources_data();
    void refusedSources();
    void writeFailures_data();
    void writeFailures();
    void cancelStopsWithinOnePiece();
    void entryLimit();
    void localHeadersBelow4GiB();

private:
    QTemporaryDir m_dir;
    // Every path this test writes lies under the one temporary folder, which QTemporaryDir removes
    // when the test object is destroyed.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // A fresh folder for one test row.
    QString rowFolder(const QString &what) const
    {
        // The test function and its data tag, with spaces made underscores, keep each row's
        // folders apart. For example, the "gone" row of refusedSources gets
        // "refusedSources-gone-src" and "refusedSources-gone-out". A test without rows has an
        // empty tag, which gives "cancelStopsWithinOnePiece--src".
        const QString folder = path(QString::fromLatin1(QTest::currentTestFunction()) + '-'
                                    + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + '-' + what);
        QDir().mkpath(folder);
        return folder;
    }
};

namespace {
// Packs a time of day in the DOS form: hour from bit 11, minute from bit 5, and seconds halved in
// the low five bits. For example, 14:30:12 gives 14*2048 + 30*32 + 6 = 29638. Local time is used,
// so the expected value follows the machine's time zone.
uint16_t dosTimeOf(const QDateTime &moment)
{
    const QTime t = moment.toLocalTime().time();
    return uint16_t(t.hour() * 2048 + t.minute() * 32 + t.second() / 2);
}

// Packs a date in the DOS form: years since 1980 from bit 9, month from bit 5, day in the low five
// bits. For example, 2021-07-15 gives 41*512 + 7*32 + 15 = 21231.
uint16_t dosDateOf(const QDateTime &moment)
{
    const QDate d = moment.toLocalTime().date();
    return uint16_t((d.year() - 1980) * 512 + d.month() * 32 + d.day());
}
}

void TestQzWrite::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // a write past the file size limit is to fail, not to end the process
    std::signal(SIGXFSZ, SIG_IGN);
}

void TestQzWrite::newArchives_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<qint64>("volumeSize");
    QTest::addColumn<int>("bigFile"); // bytes of random data; negative: of text
    QTest::newRow("plain") << "" << qint64(-1) << 0;
    QTest::newRow("ASCII password") << "secret" << qint64(-1) << 0;
    QTest::newRow("Cyrillic password") << "пароль" << qint64(-1) << 0;
    QTest::newRow("password outside the Basic Multilingual Plane") << "k😀y" << qint64(-1) << 0;
    QTest::newRow("split at 1000 bytes, with a password") << "key" << qint64(1000) << 0;
    // 5 << 19 is 2,621,440 random bytes, which barely compress, so the archive cannot fit in one 1
    // MiB volume and the check that it is split has something to see.
    QTest::newRow("split at 1 MiB") << "" << qint64(1 << 20) << (5 << 19);
    QTest::newRow("2 MB of text at 1000-byte volumes") << "" << qint64(1000) << -2000000;
}

void TestQzWrite::newArchives()
{
    QFETCH(QString, password);
    QFETCH(qint64, volumeSize);
    QFETCH(int, bigFile);
    const QString src = rowFolder("src");
    // The two moments differ in every DOS field, and rand.bin alone gets the winter one. A time or
    // date taken from the wrong file would then fail the comparison.
    const QDateTime summer(QDate(2021, 7, 15), QTime(14, 30, 12));
    const QDateTime winter(QDate(2021, 1, 5), QTime(9, 15, 21));
    QMap<QString, QByteArray> contents {
        {"docs/a.txt", QByteArray("alpha beta gamma ").repeated(300)},
        {"empty.bin", QByteArray()},
        {"rand.bin", randomBytes(70000, 5)},
        {"😀/smile.txt", "smile"},
        {"папка/файл.txt", "файл"},
    };
    if (bigFile)
        contents.insert("big.bin", bigFile > 0 ? randomBytes(bigFile, 9) : randomText(-bigFile, 9));
    QStringList files;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        QVERIFY(!makeFile(src + '/' + it.key(), it.value(), it.key() == "rand.bin" ? winter : summer).isEmpty());
    QVERIFY(QDir().mkpath(src + "/docs/sub"));
    // This order is the order the entries must come out in, because the check below pairs entry i
    // with files[i]. big.bin exists only in the rows that ask for it; otherwise the exists test
    // leaves it out.
    for (const QString &name : {"docs", "docs/a.txt", "docs/sub", "empty.bin", "rand.bin", "😀", "😀/smile.txt",
                                "папка", "папка/файл.txt", "big.bin"})
        if (QFileInfo::exists(src + '/' + name))
            files << src + '/' + name;

    const QString out = rowFolder("out");
    CompressOptions options = optionsFor(out + "/new.qz", src, files, password, volumeSize);
    Job job;
    QString result;
    QVERIFY(job.update(options, {}, &result));
    QCOMPARE(result, options.archivePath);
    QCOMPARE(job.messages, QStringList());
    QCOMPARE(job.questions, 0);

    // nothing but the archive, and every volume but the last full
    const QStringList written = QDir(out).entryList(QDir::Files, QDir::Name);
    // With volumes, the names must run new.qz.001, new.qz.002 and so on with no gap. Each volume
    // but the last must hold exactly volumeSize bytes.
    if (volumeSize > 0) {
        QVERIFY(written.size() > 1);
        for (int i = 0; i < written.size(); ++i) {
            QCOMPARE(written.at(i), QString::asprintf("new.qz.%03d", i + 1));
            if (i + 1 < written.size())
                QCOMPARE(QFileInfo(out + '/' + written.at(i)).size(), volumeSize);
        }
    } else {
        QCOMPARE(written, QStringList {"new.qz"});
    }

    // A split archive is opened from its first volume.
    const QString openName = out + (volumeSize > 0 ? "/new.qz.001" : "/new.qz");
    QString problem;
    const QJsonObject reference = validated(openName, password, problem);
    QVERIFY2(!reference.isEmpty(), qPrintable(problem));
    const QJsonArray entries = reference.value("entries").toArray();
    QCOMPARE(entries.size(), files.size());
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        const QString file = files.at(i);
        const bool folder = QFileInfo(file).isDir();
        // A folder's entry name ends with a slash, and no name keeps the source folder's prefix.
        QCOMPARE(entry.value("name").toString(), file.mid(src.size() + 1) + (folder ? "/" : ""));
        QCOMPARE(entry.value("method").toInt(), 8);
        QCOMPARE(entry.value("pwflag").toInt(), password.isEmpty() ? 0 : 1);
        QCOMPARE(entry.value("extattr").toDouble(), double(0x81A40000u));
        QCOMPARE(entryData(entry), folder ? QByteArray() : fileBytes(file));
        const QDateTime modified = QFileInfo(file).lastModified();
        QCOMPARE(entry.value("time").toInt(), int(dosTimeOf(modified)));
        QCOMPARE(entry.value("date").toInt(), int(dosDateOf(modified)));
    }

    // The archive is also read back by the engine itself, which must find every entry intact. The
    // reference reader alone would not show that the engine can read its own output.
    QList<EngineEntry> engineEntries;
    QVERIFY(readWithEngine(openName, password, engineEntries));
    QCOMPARE(engineEntries.size(), files.size());
    for (const EngineEntry &entry : engineEntries)
        QVERIFY2(entry.intact, qPrintable(entry.name));
}

void TestQzWrite::entryNames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("inArchive");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("name"); // empty: refused
    // An empty name column means qzEntryNameOf must return false; made is then not compared.
    QTest::newRow("below the base") << "/s/docs/a.txt" << "/s" << "" << false << "docs/a.txt";
    QTest::newRow("base with a slash") << "/s/a.txt" << "/s/" << "" << false << "a.txt";
    QTest::newRow("into a folder of the archive") << "/s/a.txt" << "/s" << "inner" << false << "inner/a.txt";
    QTest::newRow("folder of the archive written with slashes") << "/s/a.txt" << "/s" << "/in/ner/" << false << "in/ner/a.txt";
    QTest::newRow("a folder") << "/s/docs/" << "/s" << "" << true << "docs/";
    QTest::newRow("no base folder") << "/s/a.txt" << "" << "" << false << "s/a.txt";
    QTest::newRow("the root as base") << "/s/a.txt" << "/" << "" << false << "s/a.txt";
    // "/s2" begins with the text "/s" but is not below it, so the base has to be matched as a
    // whole folder and not as a string prefix.
    QTest::newRow("a neighbour whose name begins like the base") << "/s2/a.txt" << "/s" << "" << false << "";
    QTest::newRow("the base itself") << "/s" << "/s" << "" << true << "";
    // The path is refused even though it starts with the base, because ".." climbs out of it.
    QTest::newRow("out of the base through ..") << "/s/../etc/passwd" << "/s" << "" << false << "";
}

void TestQzWrite::entryNames()
{
    QFETCH(QString, file);
    QFETCH(QString, base);
    QFETCH(QString, inArchive);
    QFETCH(bool, folder);
    QFETCH(QString, name);
    QString made;
    QCOMPARE(qzEntryNameOf(file, base, inArchive, folder, made), !name.isEmpty());
    if (!name.isEmpty())
        QCOMPARE(made, name);
}

void TestQzWrite::refusedSources_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // %1 the bad source, %2 the base folder, %3 the output folder
    QTest::newRow("a file that is gone") << "gone" << "Cannot open file %1";
    QTest::newRow("a FIFO") << "fifo" << "Cannot open file %1";
    QTest::newRow("a file whose reading fails") << "unreadable" << "Cannot read file %1";
    QTest::newRow("outside the base folder") << "outside" << "Cannot add %1: it is not inside the folder %2";
    QTest::newRow("a name longer than 999 characters")
        << "long" << "Cannot add %1: its name in the archive is longer than 999 characters";
    QTest::newRow("a first volume that exists") << "volume" << "Error: cannot add to multi-volume archive %3/new.qz.001";
}

void TestQzWrite::refusedSources()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // src is not const because the "unreadable" row points the base folder at /proc/self.
    QString src = rowFolder("src");
    const QString out = rowFolder("out");
    QStringList files {makeFile(src + "/good.txt", "good")};
    QString bad = src + "/bad";
    qint64 volumeSize = -1;
    if (kind == "gone") {
        files << bad;
    } else if (kind == "fifo") {
        // A FIFO is created but nothing ever writes to it, and the expected outcome is a refusal
        // to open it.
        QVERIFY(::mkfifo(QFile::encodeName(bad).constData(), 0600) == 0);
        files << bad;
    } else if (kind == "unreadable") {
        // a regular file whose first read fails
        src = "/proc/self";
        bad = "/proc/self/mem";
        files = QStringList {bad};
    } else if (kind == "outside") {
        bad = makeFile(path("elsewhere.txt"), "x");
        files << bad;
    } else if (kind == "long") {
        // Five folders of 200 characters each, plus five slashes and "f.txt", make a name of 1000
        // + 5 + 5 = 1010 characters, just past the 999 limit.
        QString folder = src;
        for (int i = 0; i < 5; ++i)
            folder += '/' + QString(200, QChar('a' + i));
        bad = makeFile(folder + "/f.txt", "deep");
        files << bad;
    } else if (kind == "volume") {
        volumeSize = 1000;
        // The first volume already exists, and only good.txt is to be added. The job must refuse
        // and leave that file's bytes exactly as they were.
        QVERIFY(!makeFile(out + "/new.qz.001", "someone's file").isEmpty());
    }
    CompressOptions options = optionsFor(out + "/new.qz", src, files, QString(), volumeSize);
    Job job;
    QVERIFY(!job.update(options, {}));
    QCOMPARE(job.messages, QStringList {QString(message).replace("%1", bad).replace("%2", src).replace("%3", out)});
    // Apart from the "volume" row, no file of the new archive may remain after a refusal, not even
    // a partial one.
    QCOMPARE(filesStartingWith(out, "new.qz"), kind == "volume" ? QStringList {"new.qz.001"} : QStringList());
    if (kind == "volume")
        QCOMPARE(fileBytes(out + "/new.qz.001"), QByteArray("someone's file"));
}

void TestQzWrite::writeFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("volumeSize");
    QTest::addColumn<int>("dataSize");
    QTest::addColumn<QString>("message"); // %1 the output folder
    // With a 64 KiB limit, 300,000 random bytes cannot fit. The write fails with EFBIG because
    // SIGXFSZ is ignored in initTestCase.
    QTest::newRow("the file size limit is reached") << "limit" << qint64(-1) << 300000 << "Cannot write file %1/new.qz: File too large";
    // The first two volumes are written by the job. Creating the third finds "not ours" in the
    // way, so the job stops and removes the two volumes it made, while the foreign file stays
    // unchanged.
    QTest::newRow("a later volume is someone else's")
        << "foreign" << qint64(1000) << 5000 << "Cannot create file %1/new.qz.003";
    QTest::newRow("more than 999 volumes needed")
        << "" << qint64(1000) << 2000000 << "Cannot write %1/new.qz: an archive has at most 999 volumes";
}

void TestQzWrite::writeFailures()
{
    QFETCH(QString, kind);
    QFETCH(qint64, volumeSize);
    QFETCH(int, dataSize);
    QFETCH(QString, message);
    const QString src = rowFolder("src");
    const QString out = rowFolder("out");
    const QStringList files {makeFile(src + "/data.bin", randomBytes(dataSize, 3)), makeFile(src + "/b.txt", "b")};
    if (kind == "foreign")
        QVERIFY(!makeFile(out + "/new.qz.003", "not ours").isEmpty());
    // The limit is restored right after the update and before any QVERIFY can return, so later
    // rows and tests write without it.
    struct rlimit saved = {};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    if (kind == "limit") {
        struct rlimit limited = saved;
        limited.rlim_cur = 64 * 1024;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &limited) == 0);
    }
    CompressOptions options = optionsFor(out + "/new.qz", src, files, "pw", volumeSize);
    Job job;
    const bool written = job.update(options, {});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    QVERIFY(!written);
    // message.arg(out) fills %1, the only marker in these messages.
    QCOMPARE(job.messages, QStringList {message.arg(out)});
    QCOMPARE(filesStartingWith(out, "new.qz"), kind == "foreign" ? QStringList {"new.qz.003"} : QStringList());
    if (kind == "foreign")
        QCOMPARE(fileBytes(out + "/new.qz.003"), QByteArray("not ours"));
}

// The job pauses at its first progress report; cancelling then stops it there, so no more than
// one piece of 1,000,000 bytes was read, and nothing of the archive stays.
void TestQzWrite::cancelStopsWithinOnePiece()
{
    const QString src = rowFolder("src");
    const QString out = rowFolder("out");
    const QStringList files {makeFile(src + "/big.bin", randomBytes(5000000, 2))};
    CompressOptions options = optionsFor(out + "/new.qz", src, files);
    Job job;
    // The pause makes the job stop at its first progress report. That gives this thread a fixed
    // point at which to cancel.
    job.progress.pauseRequest = true;
    std::atomic_bool finished {false};
    bool written = true;
    std::thread runner([&] {
        written = job.update(options, {});
        finished = true;
    });
    // Waits up to 1000 × 10 ms, ten seconds, for the first report. After that it cancels anyway,
    // and the checks below then fail instead of hanging.
    for (int i = 0; i < 1000 && job.progress.completed == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    job.progress.cancelRequest = true;
    runner.join();
    QVERIFY(finished);
    QVERIFY(!written);
    // Exactly one piece of 1,000,000 bytes counted means the cancel took effect at the pause,
    // before the second piece was read.
    QCOMPARE(quint64(job.progress.completed), quint64(1000000));
    QCOMPARE(QString(job.progress.currentFile), files.first());
    QVERIFY(job.progress.packed > 0);
    QCOMPARE(job.messages, QStringList());
    // A cancel is not an error, so no message is expected, and the archive file is removed all the
    // same.
    QCOMPARE(filesStartingWith(out, "new.qz"), QStringList());
}

// 65,535 entries fit; the next is refused, by the entry writer and with a message by the job.
void TestQzWrite::entryLimit()
{
    QString archive = path("full.qz");
    zip_t *zip = zip_open(archive, 0, 'w', -1, QString());
    QVERIFY(zip);
    int failures = 0;
    // The names run e0 to e65534; the last of them is what the reference reader must report below.
    // Each open and close that does not return 0 is counted, so one total shows that all of them
    // succeeded.
    for (int i = 0; i < 65535; ++i) {
        const std::wstring name = L"e" + std::to_wstring(i);
        failures += zip_entry_open_last_access(zip, name.c_str(), 1600000000) != 0;
        failures += zip_entry_close(zip) != 0;
    }
    QCOMPARE(failures, 0);
    // At 65,535 entries the entry writer itself returns -1. The job-level call below must turn
    // that into its own message.
    QCOMPARE(zip_entry_open_last_access(zip, L"one more", 0), -1);
    const QString file = makeFile(path("more/one.txt"), "one more");
    Job job;
    QVERIFY(!job.runOffGuiThread([&] { return writeFileToZipArchive(zip, file, path("more"), QString(), &job.worker); }));
    QCOMPARE(job.messages, QStringList {"Cannot add " + file + ": an archive holds at most 65535 entries"});
    // The archive is finalized with the 65,535 entries already in it. This shows that the refused
    // entry left nothing that spoils the archive.
    QVERIFY(mz_zip_writer_finalize_archive(zip));
    zip_close(zip);

    QString problem;
    const QJsonObject reference = validated(archive, QString(), problem);
    QVERIFY2(!reference.isEmpty(), qPrintable(problem));
    QCOMPARE(reference.value("end").toObject().value("count_total").toInt(), 65535);
    QCOMPARE(reference.value("entries").toArray().last().toObject().value("name").toString(), QString("e65534"));
}

// An entry starts only while its local header stays below 4 GiB (the file is sparse).
void TestQzWrite::localHeadersBelow4GiB()
{
    QString archive = path("large.qz");
    zip_t *zip = zip_open(archive, 0, 'w', -1, QString());
    QVERIFY(zip);
    // lastStart is the highest offset at which this entry's local header may begin. lastStart + 1
    // is the first offset that must be refused, so the two opens below check both sides of the
    // limit.
    const uint64_t lastStart = 0xFFFFFFFFULL - 96 - 8; // with the 8 bytes of the name "x"
    // Setting the archive's size directly moves the write position without writing bytes. The file
    // only becomes sparse once data is written at that offset.
    zip->archive.m_archive_size = lastStart + 1;
    QCOMPARE(zip_entry_open_last_access(zip, L"x", 0), -1);
    const QString file = makeFile(path("big/x"), "x");
    Job job;
    QVERIFY(!job.runOffGuiThread([&] { return writeFileToZipArchive(zip, file, path("big"), QString(), &job.worker); }));
    QCOMPARE(job.messages, QStringList {"Cannot add " + file + ": no entry of this archive can start beyond 4 GiB"});

    // Back at lastStart, the same entry is accepted and written in full.
    zip->archive.m_archive_size = lastStart;
    QCOMPARE(zip_entry_open_last_access(zip, L"x", 0), 0);
    QCOMPARE(zip_entry_write(zip, "data", 4), 0);
    QCOMPARE(zip_entry_close(zip), 0);
    QCOMPARE(zip->archive.m_total_files, 1u);
    // The first entry's bytes have moved the end of the archive past lastStart, so no further
    // entry may start.
    QCOMPARE(zip_entry_open_last_access(zip, L"y", 0), -1);
    // Removes what was written for this unfinished archive, so the closed archive must no longer
    // exist on disk.
    qzDiscardWrittenFiles(zip);
    zip_close(zip);
    QVERIFY(!QFile::exists(archive));
}

QTEST_GUILESS_MAIN(TestQzWrite)
#include "tst_qzwrite.moc"
