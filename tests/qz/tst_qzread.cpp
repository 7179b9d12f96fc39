// Reading .qz archives: the engine against the reference script, volume sets, passwords,
// opening rules, entry times and the input/output layer.

#include "qzfixture.h"

#include "BuiltInZipApi/qzformat.h"
#include "BuiltInZipApi/qztime.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <QTimeZone>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qzfixture;

class TestQzRead : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatTheReferenceWrites_data();
    void readsWhatTheReferenceWrites();
    void endRecordOfThreeEntries();
    void twoReadersAtOnce();
    void passwords_data();
    void passwords();
    void openRules_data();
    void openRules();
    void firstVolumeNamesTheSet();
    void strayNeighbourIsIgnored();
    void offsetsBeyondTheLastVolumeFail();
    void fifoIsRefusedWithoutWaiting();
    void hugeDirectoryClaimOfASparseFile();
    void dosTimes_data();
    void dosTimes();
    void writeFunctionScramblesByLogicalOffset();

private:
    QTemporaryDir m_dir;
    // Every archive and volume of the tests lives in the one temporary folder.
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

void TestQzRead::readsWhatTheReferenceWrites_data()
{
    QTest::addColumn<QByteArray>("layout");
    QTest::addColumn<QString>("openName");
    QTest::addColumn<QString>("password");

    QTest::newRow("plain entries, a folder, an empty file, stored data")
        << QByteArray(R"({"entries":[{"name":"docs/","data":""},
            {"name":"docs/a.txt","data":"alpha alpha alpha alpha beta"},
            {"name":"empty.bin","data":""},
            {"name":"stored.txt","method":0,"data":"kept as it is"},
            {"name":"rand.bin","random":70000,"seed":3},{"name":"attr-folder","data":"","extattr":2175008784}]})")
        << "plain.qz" << "";
    QTest::newRow("ASCII password")
        << QByteArray(R"({"password":"secret","entries":[{"name":"a.txt","data":"some text some text some text"},
            {"name":"b.bin","random":5000},{"name":"c.txt","method":0,"data":"stored is never scrambled"}]})")
        << "ascii.qz" << "secret";
    QTest::newRow("Cyrillic password, every key byte zero")
        << QByteArray(R"({"password":"абв","entries":[{"name":"a.txt","data":"текст текст текст"}]})")
        << "cyr.qz" << "абв";
    QTest::newRow("Cyrillic password with a digit")
        << QByteArray(R"({"password":"пароль1","entries":[{"name":"a.txt","random":3000,"seed":9}]})")
        << "cyr1.qz" << "пароль1";
    QTest::newRow("names outside the Basic Multilingual Plane, Cyrillic, leading slash")
        << QByteArray(R"({"entries":[{"name":"😀/smile.txt","data":"x"},{"name":"папка/файл.txt","data":"y"},
            {"name":"/lead/ing.txt","data":"z"}]})")
        << "names.qz" << "";
    QTest::newRow("password outside the Basic Multilingual Plane")
        << QByteArray(R"({"password":"k😀y1","entries":[{"name":"a.txt","random":3000,"seed":11},
            {"name":"b.txt","data":"text text text text"}]})")
        << "astral.qz" << "k😀y1";
    QTest::newRow("local extra lengths that differ from the directory's")
        << QByteArray(R"({"password":"x","entries":[{"name":"a","data":"after a local extra","local_extra_hex":"0100080001020304050607080a0b"},
            {"name":"b","random":2000,"extra_hex":"010004000a0b0c0d"},
            {"name":"c","method":0,"data":"stored","local_extra_hex":"ff","extra_hex":"0200000003000100ee"}]})")
        << "extras.qz" << "x";
    QTest::newRow("plain and protected entries mixed")
        << QByteArray(R"({"password":"mix","entries":[{"name":"plain1","pwflag":0,"random":4000,"seed":1},
            {"name":"prot1","random":4000,"seed":2},{"name":"plain2","pwflag":0,"data":"hello hello hello"},
            {"name":"prot2","data":"secret secret secret"}]})")
        << "mixed.qz" << "mix";
    QTest::newRow("split, a deflated entry crossing from .001 into .002")
        << QByteArray(R"({"password":"key","volume":1000,"entries":[{"name":"small","data":"first"},
            {"name":"cross.bin","random":3000,"seed":5},{"name":"after","data":"after after after"}]})")
        << "split.qz.001" << "key";
    QTest::newRow("the longest name an entry holds")
        << R"({"entries":[{"name":")" + QByteArray(999, 'n') + R"(/","data":""}]})" << "long.qz" << "";
    QTest::newRow("empty archive") << QByteArray(R"({"entries":[]})") << "none.qz" << "";
    QTest::newRow("times at both ends of the DOS range")
        << QByteArray(R"({"entries":[{"name":"new","data":"n","time":[2107,12,31,23,59,58]},
            {"name":"old","data":"o","time":[1980,1,1,0,0,0]},{"name":"odd","data":"d","time":[2010,12,31,23,59,59]}]})")
        << "times.qz" << "";
}

void TestQzRead::readsWhatTheReferenceWrites()
{
    QFETCH(QByteArray, layout);
    QFETCH(QString, openName);
    QFETCH(QString, password);
    // The reference writes a volume set under the base name and numbers the parts itself. So a
    // .001 row writes without the suffix but reads through the first volume.
    const QString base = path(openName.endsWith(".001") ? openName.chopped(4) : openName);
    QVERIFY(writeReference(layout, base));
    const QJsonObject reference = readReference(path(openName), password);
    QVERIFY2(reference.value("ok").toBool(), qPrintable(reference.value("error").toString()));
    const QJsonArray refEntries = reference.value("entries").toArray();
    const QJsonArray layoutEntries = QJsonDocument::fromJson(layout).object().value("entries").toArray();

    QList<EngineEntry> entries;
    QVERIFY(readWithEngine(path(openName), password, entries));
    QCOMPARE(entries.size(), refEntries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const EngineEntry &got = entries.at(i);
        const QJsonObject ref = refEntries.at(i).toObject();
        const QJsonObject want = layoutEntries.at(i).toObject();
        QCOMPARE(got.name, ref.value("name").toString());
        QCOMPARE(got.name, want.value("name").toString());
        QCOMPARE(got.isDir, ref.value("isdir").toBool());
        QCOMPARE(got.size, quint64(ref.value("usize").toDouble()));
        QCOMPARE(got.crc, quint32(ref.value("crc").toDouble()));
        QCOMPARE(got.encrypted, ref.value("pwflag").toInt() != 0);
        QVERIFY2(got.intact, qPrintable(got.name));
        QCOMPARE(got.data, QByteArray::fromBase64(ref.value("data").toString().toLatin1()));
        // Only rows that give literal text are checked against the layout as well; random rows are
        // checked against the reference's data alone.
        if (want.contains("data"))
            QCOMPARE(got.data, want.value("data").toString().toUtf8());
        // Entries with no time in the layout are expected at 2020-05-17 13:45:30 local time.
        const QJsonArray t = want.contains("time") ? want.value("time").toArray()
                                                   : QJsonArray {2020, 5, 17, 13, 45, 30};
        // DOS times keep seconds in steps of two, so the expected second is rounded down: 59
        // becomes 58, and 30 stays 30.
        const QDateTime local(QDate(t[0].toInt(), t[1].toInt(), t[2].toInt()),
                              QTime(t[3].toInt(), t[4].toInt(), t[5].toInt() / 2 * 2), Qt::LocalTime);
        QCOMPARE(qint64(got.time), local.toSecsSinceEpoch());
    }

    QString openPath = path(openName);
    zip_t *zip = zip_open(openPath, 0, 'r', -1, QString());
    QVERIFY(zip);
    const QJsonObject end = reference.value("end").toObject();
    QCOMPARE(zip->archive.m_archive_size, quint64(end.value("size").toDouble()));
    QCOMPARE(zip->archive.m_central_directory_file_ofs, quint64(end.value("cd_offset").toDouble()));
    QCOMPARE(zip->archive.m_total_files, quint32(end.value("count_total").toInt()));
    // Only the split row opens a set, with 1000-byte volumes. A single archive reports -1.
    QCOMPARE(zip->volumeSize, openName.endsWith(".001") ? qint64(1000) : qint64(-1));
    zip_close(zip);
}

void TestQzRead::endRecordOfThreeEntries()
{
    const QString archive = path("three.qz");
    QVERIFY(writeReference(R"({"entries":[{"name":"a","data":"1"},{"name":"bb/","data":""},
        {"name":"ccc","data":"333"}]})", archive));
    const QJsonObject end = readReference(archive).value("end").toObject();
    QCOMPARE(end.value("count_disk").toInt(), 3);
    QCOMPARE(end.value("count_total").toInt(), 3);
    // Each directory record takes 58 fixed bytes plus four bytes per name character and one
    // terminator. The names "a", "bb/" and "ccc" count 2, 4 and 4 characters: 3 * 58 + 10 * 4 =
    // 214.
    QCOMPARE(end.value("cd_size").toInt(), 3 * 58 + (2 + 4 + 4) * 4);

    QString openPath = archive;
    zip_t *zip = zip_open(openPath, 0, 'r', -1, QString());
    QVERIFY(zip);
    QCOMPARE(zip_entry_openbyindex(zip, 2), 0);
    // The third local header takes 38 fixed bytes plus 16 for "ccc" and its terminator (four
    // characters, four bytes each), then the compressed data. The directory must begin right after
    // that data.
    const quint64 afterThirdData = zip->entry.header_offset + 38 + 4 * 4 + zip->entry.comp_size;
    QCOMPARE(zip->archive.m_central_directory_file_ofs, afterThirdData);
    QCOMPARE(quint64(end.value("cd_offset").toDouble()), afterThirdData);
    // Indexes past either end return -1 rather than opening anything.
    QCOMPARE(zip_entry_openbyindex(zip, 3), -1);
    QCOMPARE(zip_entry_openbyindex(zip, -1), -1);
    zip_close(zip);
}

void TestQzRead::twoReadersAtOnce()
{
    QVERIFY(writeReference(R"({"password":"one","entries":[{"name":"a","random":400000,"seed":1},
        {"name":"b","text":400000}]})", path("one.qz")));
    QVERIFY(writeReference(R"({"password":"two","volume":50000,"entries":[{"name":"c","text":300000,"seed":2},
        {"name":"d","random":300000,"seed":3}]})", path("two.qz")));
    // alone holds each archive read by itself, as the baseline; together holds the same reads run
    // at once.
    QList<EngineEntry> alone[2], together[2];
    QVERIFY(readWithEngine(path("one.qz"), "one", alone[0]));
    QVERIFY(readWithEngine(path("two.qz.001"), "two", alone[1]));
    bool opened[2] = {};
    // Three rounds of parallel reads of a single archive and a 50000-byte volume set. Any state
    // the two open archives shared would show as a failed entry or differing bytes.
    for (int round = 0; round < 3; ++round) {
        together[0].clear();
        together[1].clear();
        std::thread first([&] { opened[0] = readWithEngine(path("one.qz"), "one", together[0]); });
        std::thread second([&] { opened[1] = readWithEngine(path("two.qz.001"), "two", together[1]); });
        first.join();
        second.join();
        for (int i = 0; i < 2; ++i) {
            QVERIFY(opened[i]);
            QCOMPARE(together[i].size(), 2);
            for (int e = 0; e < 2; ++e) {
                QVERIFY(together[i].at(e).intact);
                QCOMPARE(together[i].at(e).data, alone[i].at(e).data);
            }
        }
    }
}

void TestQzRead::passwords_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("intact");
    QTest::newRow("right") << "secret" << true;
    // Differs from the right password only in the case of its last letter.
    QTest::newRow("wrong") << "secreT" << false;
    QTest::newRow("none known") << "" << false;
}

void TestQzRead::passwords()
{
    QFETCH(QString, password);
    QFETCH(bool, intact);
    const QString archive = path("pw.qz");
    QVERIFY(writeReference(R"({"password":"secret","entries":[{"name":"plain","pwflag":0,"data":"open open open"},
        {"name":"p","data":"protected protected protected protected"}]})", archive));
    QList<EngineEntry> entries;
    QVERIFY(readWithEngine(archive, password, entries));
    QCOMPARE(entries.size(), 2);
    // The entry with pwflag 0 must read whole whatever password is set.
    QVERIFY(entries.at(0).intact);
    QCOMPARE(entries.at(0).data, QByteArray("open open open"));
    QVERIFY(entries.at(1).encrypted);
    // The protected entry is still reported as encrypted. Its data comes back whole only with the
    // right password.
    QCOMPARE(entries.at(1).intact, intact);
}

void TestQzRead::openRules_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<char>("mode");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("storedLevel");
    QTest::newRow("level 0") << 0 << 'r' << true << 0;
    // Negative levels are stored as 6. Levels up to 10 are kept as given, while 11 and an unknown
    // mode make zip_open return null.
    QTest::newRow("negative level is 6") << -3 << 'r' << true << 6;
    QTest::newRow("level 10") << 10 << 'r' << true << 10;
    QTest::newRow("level 11") << 11 << 'r' << false << 0;
    QTest::newRow("unknown mode") << 0 << 'x' << false << 0;
}

void TestQzRead::openRules()
{
    QFETCH(int, level);
    QFETCH(char, mode);
    QFETCH(bool, opens);
    QFETCH(int, storedLevel);
    QString archive = path("rules.qz");
    QVERIFY(writeReference(R"({"entries":[{"name":"a","data":"1"}]})", archive));
    zip_t *zip = zip_open(archive, level, mode, -1, QString());
    QCOMPARE(zip != nullptr, opens);
    if (zip)
        QCOMPARE(int(zip->level & 0x0F), storedLevel);
    // zip_close also runs on a null handle in the rows where the open failed.
    zip_close(zip);
    // The query functions answer a null handle with -1, nullptr or 0 instead of touching it.
    QVERIFY(zip_total_entries(nullptr) == -1 && zip_entry_name(nullptr) == nullptr);
    QVERIFY(zip_entry_isdir(nullptr) == -1 && zip_entry_time(nullptr) == -1 && zip_entry_size(nullptr) == 0);
}

void TestQzRead::firstVolumeNamesTheSet()
{
    QVERIFY(writeReference(R"({"volume":64,"entries":[{"name":"a","random":500}]})", path("set.qz")));
    // an unrelated file under the base name is no part of the set
    QFile unrelated(path("set.qz"));
    QVERIFY(unrelated.open(QIODevice::WriteOnly) && unrelated.write("unrelated bytes") > 0);
    unrelated.close();
    QString openPath = path("set.qz.001");
    zip_t *zip = zip_open(openPath, 0, 'r', -1, QString());
    QVERIFY(zip);
    // zip_open takes the path by reference and turns the first volume's name into the set's base
    // name.
    QCOMPARE(openPath, path("set.qz"));
    QCOMPARE(zip->volumeSize, qint64(64));
    zip_close(zip);

    // a truncated last volume or a missing middle one makes the set unreadable
    int volumes = 1;
    // Count the consecutive numbered volumes that follow .001.
    while (QFile::exists(path(QString::asprintf("set.qz.%03d", volumes + 1))))
        ++volumes;
    QVERIFY(volumes > 2);
    QFile last(path(QString::asprintf("set.qz.%03d", volumes)));
    // Cut the last volume by one byte; the set must then fail to open.
    QVERIFY(last.exists() && last.resize(last.size() - 1));
    openPath = path("set.qz.001");
    QVERIFY(!zip_open(openPath, 0, 'r', -1, QString()));
    // The archive holds over 500 bytes, so 64-byte volumes number at least eight and .005 lies
    // between the first and the last. Its size is restored first, so only the missing volume is
    // tested.
    QVERIFY(last.resize(last.size() + 1) && QFile::remove(path("set.qz.005")));
    openPath = path("set.qz.001");
    QVERIFY(!zip_open(openPath, 0, 'r', -1, QString()));
}

void TestQzRead::strayNeighbourIsIgnored()
{
    QVERIFY(writeReference(R"({"entries":[{"name":"a","data":"alone"}]})", path("base.qz")));
    QFile stray(path("base.qz.001"));
    QVERIFY(stray.open(QIODevice::WriteOnly) && stray.write("unrelated bytes") > 0);
    stray.close();
    QList<EngineEntry> entries;
    QVERIFY(readWithEngine(path("base.qz"), QString(), entries));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.at(0).data, QByteArray("alone"));
    // Opened as a first volume, the stray file's bytes are no archive, so the read fails.
    QVERIFY(!readWithEngine(path("base.qz.001"), QString(), entries));

    // a whole archive that merely carries a first volume's name, read as itself (as appending
    // does), ignores the next number beside it
    QVERIFY(writeReference(R"({"entries":[{"name":"b","data":"whole"}]})", path("lone.qz.001")));
    // lone.qz.002 gets the stray bytes; reading lone.qz.001 directly must not join them to it.
    QVERIFY(QFile::copy(path("base.qz.001"), path("lone.qz.002")));
    zip_t zip;
    zip.basePath = path("lone.qz.001");
    QVERIFY(mz_zip_reader_init_file(&zip, 0));
    // The size is that of lone.qz.001 alone, and it lists its one entry, so the numbered neighbour
    // was not taken in.
    QCOMPARE(zip.archive.m_archive_size, quint64(QFileInfo(path("lone.qz.001")).size()));
    QCOMPARE(zip.archive.m_total_files, 1u);
    mz_zip_end(&zip);
}

void TestQzRead::offsetsBeyondTheLastVolumeFail()
{
    zip_t zip;
    zip.basePath = path("far.qz");
    // With 10-byte volumes, offset n falls in volume n / 10 + 1. So 9980 to 9989 are volume 999,
    // the last one a three-digit number allows.
    zip.volumeSize = 10;
    QVERIFY(mz_zip_writer_init_file(&zip));
    char bytes[40] = {};
    // volume 999 is the last: its 10 bytes are written, nothing beyond
    QCOMPARE(qzWriteFunction(&zip, 9980, bytes, 20), size_t(10));
    QCOMPARE(qzWriteFunction(&zip, 9990, bytes, 10), size_t(0));
    QCOMPARE(qzWriteFunction(&zip, quint64(1) << 62, bytes, 10), size_t(0));
    QCOMPARE(qzReadFunction(&zip, 10000, bytes, 10), size_t(0));
    // Volume 999 shows as 998, so this count starts from zero.
    QCOMPARE(zip.archive.m_pState->m_highest_volume, 998);
    mz_zip_end(&zip);
    QVERIFY(QFile::exists(path("far.qz.999")));
    QVERIFY(!QFile::exists(path("far.qz.1000")));
}

void TestQzRead::fifoIsRefusedWithoutWaiting()
{
    const QString fifo = path("p.qz");
    // A named pipe opened for reading would wait for a writer, unless the reader refuses it first.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    // should the open wait for a writer, one comes after a while, so that the test ends
    std::atomic_bool done {false}, hadToUnblock {false};
    std::thread watchdog([&] {
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) {
            hadToUnblock = true;
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    QString openPath = fifo;
    zip_t *zip = zip_open(openPath, 0, 'r', -1, QString());
    // Set before the join, so the watchdog stops early once the open has returned.
    done = true;
    watchdog.join();
    zip_close(zip);
    QVERIFY(!zip);
    QVERIFY(!hadToUnblock);
}

// A 4 GiB file, almost all hole, whose end record claims a directory of 4 GiB: the reader must
// refuse it at its first record, without asking for memory the claim names.
void TestQzRead::hugeDirectoryClaimOfASparseFile()
{
    const QString archive = path("sparse.qz");
    QFile file(archive);
    // The file is grown to 4 GiB and the write position set to its end, so the end record is
    // written after the hole.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(4) << 30) && file.seek(file.size()));
    uint8_t end[26] = {};
    qz::write32(end + qz::EndSignature, qz::kEndSignature);
    qz::write16(end + qz::EndEntriesOnDisk, 1);
    qz::write16(end + qz::EndEntriesTotal, 1);
    // The end record is zero apart from its signature, the counts of 1 and this directory size.
    // The claimed directory therefore spans about 4 GiB.
    qz::write32(end + qz::EndDirectorySize, 0xFFFFFFFFu);
    QVERIFY(file.write(reinterpret_cast<const char *>(end), sizeof end) == qint64(sizeof end));
    file.close();

    struct rlimit saved = {};
    QVERIFY(::getrlimit(RLIMIT_AS, &saved) == 0);
    QFile status("/proc/self/statm");
    QVERIFY(status.open(QIODevice::ReadOnly));
    // The first field of /proc/self/statm is the process size in pages; times the page size it
    // gives the bytes now in use.
    const rlim_t inUse = rlim_t(status.readAll().split(' ').value(0).toULongLong()) * rlim_t(::sysconf(_SC_PAGESIZE));
    struct rlimit limited = saved;
    // The address space is capped at current use plus 512 MiB, never above the old limit. An
    // attempt to allocate the 4 GiB claim would fail instead of quietly succeeding.
    limited.rlim_cur = std::min<rlim_t>(saved.rlim_cur, inUse + (rlim_t(512) << 20));
    QVERIFY(::setrlimit(RLIMIT_AS, &limited) == 0);
    QString openPath = archive;
    zip_t *zip = zip_open(openPath, 0, 'r', -1, QString());
    ::setrlimit(RLIMIT_AS, &saved);
    zip_close(zip);
    QVERIFY(!zip);
}

void TestQzRead::dosTimes_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QDateTime>("stored");
    const auto local = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
    };
    QTest::newRow("even second") << local(2010, 12, 31, 23, 59, 58) << local(2010, 12, 31, 23, 59, 58);
    QTest::newRow("odd second goes down") << local(2010, 12, 31, 23, 59, 59) << local(2010, 12, 31, 23, 59, 58);
    QTest::newRow("1970 clamps to 1980") << local(1970, 1, 2, 0, 0, 0) << local(1980, 1, 1, 0, 0, 0);
    QTest::newRow("first moment") << local(1980, 1, 1, 0, 0, 0) << local(1980, 1, 1, 0, 0, 0);
    QTest::newRow("last moment") << local(2107, 12, 31, 23, 59, 59) << local(2107, 12, 31, 23, 59, 58);
    QTest::newRow("2200 clamps to 2107") << local(2200, 6, 1, 12, 0, 0) << local(2107, 12, 31, 23, 59, 58);
    QTest::newRow("summer") << local(2021, 7, 15, 12, 34, 56) << local(2021, 7, 15, 12, 34, 56);
    QTest::newRow("winter") << local(2021, 1, 15, 12, 34, 56) << local(2021, 1, 15, 12, 34, 56);
    // Around the changes of the zone the tests run in: clocks go forward at 02:00 on
    // 14 March 2021 and back at 02:00 on 7 November 2021, 90 minutes off UTC and more.
    if (QTimeZone::systemTimeZoneId() == "America/St_Johns") {
        const auto utc = [](int d, int mo, int h, int mi) {
            return QDateTime(QDate(2021, mo, d), QTime(h, mi), Qt::UTC);
        };
        QTest::newRow("first hour of summer time") << utc(14, 3, 5, 30) << utc(14, 3, 5, 30);
        QTest::newRow("last hour of winter time") << utc(14, 3, 5, 29) << utc(14, 3, 5, 29);
        QTest::newRow("repeated hour, first time") << utc(7, 11, 4, 0) << utc(7, 11, 4, 0);
        // 04:00 and 05:00 UTC on 7 November are both 01:30 local time. One DOS value cannot tell
        // them apart, and it reads back as the earlier.
        QTest::newRow("repeated hour, second time, read as the first") << utc(7, 11, 5, 0) << utc(7, 11, 4, 0);
        QTest::newRow("after the repeated hour") << utc(7, 11, 5, 31) << utc(7, 11, 5, 31);
    }
}

void TestQzRead::dosTimes()
{
    QFETCH(QDateTime, moment);
    QFETCH(QDateTime, stored);
    uint16_t dosTime = 0, dosDate = 0;
    // Round trip through the DOS fields; stored is the moment the engine gives back.
    qzUnixToDosTime(time_t(moment.toSecsSinceEpoch()), dosTime, dosDate);
    QCOMPARE(qint64(qzDosToUnixTime(dosTime, dosDate)), stored.toSecsSinceEpoch());
}

// Writes the bytes of an unscrambled archive through the write function, in small uneven
// pieces and with scrambling on over the data of its deflated entries, into volumes: the
// result must equal the same archive as the reference scrambles and splits it.
void TestQzRead::writeFunctionScramblesByLogicalOffset()
{
    const QByteArray entries = R"("entries":[{"name":"a.txt","data":"scramble me scramble me"},
        {"name":"s","method":0,"data":"stored bytes"},{"name":"big","random":900,"seed":4}])";
    // ref.qz is the target: scrambled with "Pw7" and split into 100-byte volumes.
    QVERIFY(writeReference("{\"password\":\"Pw7\",\"volume\":100," + entries + "}", path("ref.qz")));
    // clear.qz holds the same entries, each flagged as protected but with an empty password and in
    // one file. Dropping the last character of entries removes its closing "]", which "]}" then
    // restores.
    QVERIFY(writeReference("{\"password\":\"\"," + entries.left(entries.size() - 1)
                               .replace("\"name\"", "\"pwflag\":1,\"name\"") + "]}",
                           path("clear.qz")));
    QFile clearFile(path("clear.qz"));
    QVERIFY(clearFile.open(QIODevice::ReadOnly));
    QByteArray clear = clearFile.readAll();

    QList<QPair<qint64, qint64>> scrambled; // data ranges of deflated entries
    for (const QJsonValue &v : readReference(path("clear.qz")).value("entries").toArray()) {
        const QJsonObject e = v.toObject();
        // Only deflated entries (method 8) are scrambled; the stored entry "s" is written as it
        // is.
        if (e.value("method").toInt() == 8) {
            // Data starts after the 38-byte local header and the name's characters plus
            // terminator, four bytes each. For "a.txt" at offset 0 that is 38 + 24 = 62.
            const qint64 start = qint64(e.value("offset").toDouble()) + 38 + 4 * (e.value("name").toString().toUcs4().size() + 1);
            scrambled << qMakePair(start, start + qint64(e.value("csize").toDouble()));
        }
    }
    zip_t zip;
    zip.basePath = path("engine.qz");
    zip.volumeSize = 100;
    zip.key = qzScrambleKey("Pw7");
    QVERIFY(mz_zip_writer_init_file(&zip));
    // Piece sizes cycle through these values. 101 is longer than a volume, so some writes must
    // cross into the next volume.
    const int pieces[] = {7, 1, 13, 64, 101, 3};
    qint64 pos = 0;
    for (int n = 0; pos < clear.size(); ++n) {
        qint64 piece = qMin<qint64>(pieces[n % 6], clear.size() - pos);
        bool inData = false;
        // A piece is cut at the next start or end of a data range, so each write lies wholly
        // inside or wholly outside scrambled data.
        for (const auto &range : scrambled) {
            if (pos >= range.first && pos < range.second) {
                inData = true;
                piece = qMin(piece, range.second - pos);
            } else if (pos < range.first) {
                piece = qMin(piece, range.first - pos);
            }
        }
        QByteArray buffer = clear.mid(int(pos), int(piece));
        // Scrambling is switched per write, on only for bytes of a deflated entry's data.
        zip.scrambleNow = inData ? 1 : 0;
        // The offset passed is the position in the whole archive, not in a volume. The output must
        // match the reference, which scrambles the data by that logical offset.
        QCOMPARE(qzWriteFunction(&zip, quint64(pos), buffer.data(), size_t(piece)), size_t(piece));
        pos += piece;
    }
    QCOMPARE(zip.archive.m_bytes_written, quint64(clear.size()));
    mz_zip_end(&zip);
    // Ceiling division: every 100-byte volume, including a short last one, is compared byte for
    // byte with the reference.
    for (int volume = 1; volume <= (clear.size() + 99) / 100; ++volume) {
        QFile mine(path(QString::asprintf("engine.qz.%03d", volume)));
        QFile theirs(path(QString::asprintf("ref.qz.%03d", volume)));
        QVERIFY(mine.open(QIODevice::ReadOnly) && theirs.open(QIODevice::ReadOnly));
        QCOMPARE(mine.readAll(), theirs.readAll());
    }
}

QTEST_GUILESS_MAIN(TestQzRead)
#include "tst_qzread.moc"
