// Damaged and hostile .qz archives, made by the reference script at test time: each must be
// refused cleanly (this program is built with AddressSanitizer) and the reference must agree.

#include "qzfixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace qzfixture;

class TestQzMalformed : public QObject
{
    Q_OBJECT

private slots:
    void refused_data();
    void refused();
    void emptyFirstVolume();

private:
    QTemporaryDir m_dir;
};

namespace {
// Two-entry body shared by the rows that damage only the end record or add bytes after it, so the
// entries themselves stay sound.
const char kTwo[] = R"("entries":[{"name":"a.txt","data":"first first first"},{"name":"b.txt","data":"second"}])";

QByteArray layout(const QByteArray &body)
{
    return "{" + body + "}";
}

// firstEntryExtra is spliced inside the object of a.txt, so its fields override only the first
// entry; b.txt stays sound. extra goes after the entries array, at the top level of the layout.
QByteArray withEntries(const QByteArray &firstEntryExtra, const QByteArray &extra = QByteArray())
{
    return "{\"entries\":[{\"name\":\"a.txt\",\"data\":\"first first first\"" + firstEntryExtra
           + "},{\"name\":\"b.txt\",\"data\":\"second\"}]" + extra + "}";
}
}

void TestQzMalformed::refused_data()
{
    // stage: "open" refuses the whole archive, "data" lists it but refuses the first entry's
    // data, "limit" is a sound archive beyond what the engine holds, refused when opened
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("stage");

    QTest::newRow("a trailing byte") << layout(QByteArray(kTwo) + R"(,"trailing":"00")") << "open";
    QTest::newRow("unequal counts") << layout(QByteArray(kTwo) + R"(,"end":{"count_disk":1})") << "open";
    QTest::newRow("multi-disk") << layout(QByteArray(kTwo) + R"(,"end":{"disk":1})") << "open";
    QTest::newRow("short directory") << layout(QByteArray(kTwo) + R"(,"end":{"cd_size":115})") << "open";
    QTest::newRow("more entries than records") << layout(QByteArray(kTwo) + R"(,"end":{"count_disk":3,"count_total":3,"cd_size":174})") << "open";
    QTest::newRow("directory past the end") << layout(QByteArray(kTwo) + R"(,"end":{"cd_offset":100000})") << "open";
    QTest::newRow("record longer than the remaining directory") << withEntries(R"(,"comment_len":300)") << "open";
    QTest::newRow("name length 8000") << withEntries(R"(,"name_len":8000)") << "open";
    QTest::newRow("name length 6") << withEntries(R"(,"name_len":6)") << "open";
    QTest::newRow("name length 0") << withEntries(R"(,"name_len":0)") << "open";
    QTest::newRow("unterminated name") << withEntries(R"(,"unterminated":true)") << "open";
    // The name carries a zero code point before its final slash, and its entry holds 100000 random
    // bytes.
    QTest::newRow("zero code point inside a name")
        << layout(R"("entries":[{"name":"a.txt\u0000/","random":100000}])") << "open";
    QTest::newRow("name longer than an entry holds")
        << layout(R"("entries":[{"name":")" + QByteArray(1999, 'n') + R"(","data":"x"}])") << "limit";
    // The longest name accepted is 1000 characters (999 plus "/" in the reading tests), so 1001 is
    // the first length the engine refuses while the reference still reads it.
    QTest::newRow("name one character longer than an entry holds")
        << layout(R"("entries":[{"name":")" + QByteArray(1001, 'n') + R"(","data":"x"}])") << "limit";
    QTest::newRow("data past the end") << withEntries(R"(,"csize":5000)") << "open";
    QTest::newRow("extra fields overrunning a record marked 0xFFFFFFFF")
        << withEntries(R"(,"usize":4294967295,"extra_hex":"0100050000")") << "open";
    QTest::newRow("extra field header cut short in a record marked 0xFFFFFFFF")
        << withEntries(R"(,"usize":4294967295,"extra_hex":"0100")") << "open";
    // Unlike the two rows above with the same size mark, these extra fields fit the record: the
    // archive opens, and only the entry's data is refused.
    QTest::newRow("extra fields filling a record marked 0xFFFFFFFF")
        << withEntries(R"(,"usize":4294967295,"extra_hex":"0100010000")") << "data";
    QTest::newRow("flag 0x2000") << withEntries(R"(,"flags":8192)") << "open";
    QTest::newRow("disk 0xFFFF") << withEntries(R"(,"disk":65535)") << "open";
    QTest::newRow("bad local signature") << withEntries(R"(,"local_sig":1234)") << "data";
    QTest::newRow("encrypted flag") << withEntries(R"(,"flags":1)") << "data";
    QTest::newRow("unknown method") << layout(R"("entries":[{"name":"m","method":12,"data":"abc"}])") << "data";
    QTest::newRow("corrupt Deflate stream") << layout(R"("entries":[{"name":"z","data":"abc","comp_hex":"ffffffff"}])") << "data";
    QTest::newRow("Deflate stream cut short") << layout(R"("entries":[{"name":"z","random":5000,"truncate":2000}])") << "data";
    QTest::newRow("more output than the size says") << layout(R"("entries":[{"name":"z","data":"hello hello hello","usize":4}])") << "data";
    QTest::newRow("less output than the size says") << layout(R"("entries":[{"name":"z","data":"hello","usize":40}])") << "data";
    // Differs from the last row only in its time fields (month and day 0), yet it is refused at
    // open rather than at data.
    QTest::newRow("stored sizes differ, time 0")
        << layout(R"("entries":[{"name":"z","method":0,"data":"hello","usize":4,"time":[1980,0,0,0,0,0]}])") << "open";
    QTest::newRow("stored data with a wrong CRC")
        << layout(R"("entries":[{"name":"z","method":0,"data":"hello","comp_hex":"68656c6c70"}])") << "data";
    QTest::newRow("deflated data with a wrong CRC")
        << layout(R"("entries":[{"name":"z","data":"hello","comp_hex":"cb48cdc9290000"}])") << "data";
    QTest::newRow("stored sizes differ") << layout(R"("entries":[{"name":"z","method":0,"data":"hello","usize":4}])") << "data";
}

void TestQzMalformed::refused()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, stage);
    // Each row gets its own archive, named after its data tag with spaces turned into underscores,
    // so files of different rows never collide.
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".qz");
    QVERIFY(writeReference(archive, path));
    const QJsonObject reference = readReference(path);

    QList<EngineEntry> entries;
    // Read with no password. An encrypted flag alone must still fail at the data stage, not at
    // open.
    const bool opened = readWithEngine(path, QString(), entries);
    if (stage != "data") {
        QVERIFY(!opened);
        // For "open" rows the reference reader must refuse too. For "limit" rows it must accept
        // the archive, since only the engine's limit is exceeded.
        QCOMPARE(reference.value("ok").toBool(), stage == "limit");
        // a refused archive leaves nothing of itself in the record
        zip_t zip;
        zip.basePath = path;
        QVERIFY(!mz_zip_reader_init_file(&zip, 0));
        QVERIFY(!zip.archive.m_pState && !zip.archive.m_pRead);
        QCOMPARE(int(zip.archive.m_zip_mode), int(MZ_ZIP_MODE_INVALID));
        QCOMPARE(zip.archive.m_total_files, 0u);
        QCOMPARE(zip.archive.m_archive_size, quint64(0));
        QCOMPARE(zip.archive.m_central_directory_file_ofs, quint64(0));
        return;
    }
    QVERIFY(opened);
    // Opening must succeed, and at least the first entry must be listed before its data is judged.
    QVERIFY(!entries.isEmpty());
    QVERIFY(!entries.at(0).intact);
    QVERIFY(reference.value("ok").toBool());
    const QJsonObject first = reference.value("entries").toArray().at(0).toObject();
    // The reference must agree that the first entry is bad, by an error of its own or a failed CRC
    // or size check.
    QVERIFY(first.contains("error") || !first.value("crc_ok").toBool());
}

void TestQzMalformed::emptyFirstVolume()
{
    // A zero-length file carrying a first volume's name; zip_open must refuse it.
    QFile empty(m_dir.filePath("empty.qz.001"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QString path = empty.fileName();
    QVERIFY(!zip_open(path, 0, 'r', -1, QString()));

    // a first file that cannot be made leaves the writer's record fresh
    zip_t zip;
    // The folder "missing" is never made, so the writer cannot create its first file.
    zip.basePath = m_dir.filePath("missing/new.qz");
    QVERIFY(!mz_zip_writer_init_file(&zip));
    QVERIFY(!zip.archive.m_pState && !zip.archive.m_pWrite);
    QCOMPARE(int(zip.archive.m_zip_mode), int(MZ_ZIP_MODE_INVALID));
}

QTEST_GUILESS_MAIN(TestQzMalformed)
#include "tst_qzmalformed.moc"
