/*
 * Tests the time conversions between Qt date-times, Windows FILETIME values (100 ns units since
 * 1601), Unix seconds and timespecs, plus file time reading and writing and the formatting of file
 * sizes. Table-driven slots feed rows into each check, and several checks push one value through
 * more than one converter. A toFileTime result is packed into a PROPVARIANT and read back through
 * FileTimeToQDateTime, and times written to a real file are read back both through stat and
 * through getFileTimes. The locale is fixed in initTestCase before any size text is compared.
 */
#include "core/resources.h"
#include "core/timeutils.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <limits>

#include <fcntl.h>
#include <sys/stat.h>

// The latest time a file time stands for, to the millisecond.
constexpr quint64 kLatestFileTime = 9223372036854770000ull;

class TimeUtilsTest : public QObject
{
    Q_OBJECT

private:
    // Shared temporary directory for every file the tests create; initTestCase checks it was made,
    // and its files are removed with the test object.
    QTemporaryDir m_dir;

    // Opening WriteOnly truncates, so a name reused across rows starts empty; resize then grows
    // the file with zero bytes to exactly size. Returns an empty string if either step fails,
    // which callers check.
    QString makeFile(const QString &name, qint64 size = 0)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            return QString();
        return path;
    }

    // Access and modification seconds as the system reports them.
    static QList<qint64> statTimes(const QString &path)
    {
        struct stat info {};
        // A failed stat yields an empty list, so any comparison against two expected times fails
        // instead of reading an unset struct.
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return {};
        return {qint64(info.st_atime), qint64(info.st_mtime)};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Size texts are compared literally, so the default locale is fixed here to give "." as
        // the decimal separator whatever the machine is set to.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void winFileTime_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<quint64>("fileTime");
        QTest::addColumn<bool>("roundTrips");
        const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
        };
        // 11644473600 seconds separate 1601 from 1970, so the epoch is 11644473600 × 10^7 units of
        // 100 ns.
        QTest::newRow("unix epoch") << utc(1970, 1, 1, 0, 0, 0, 0) << quint64(116444736000000000ull) << true;
        QTest::newRow("windows epoch") << utc(1601, 1, 1, 0, 0, 0, 0) << quint64(0) << true;
        QTest::newRow("2040 with ms") << utc(2040, 6, 1, 12, 34, 56, 789) << quint64(138666404967890000ull) << true;
        // 2^32 seconds after 1970; the row checks that the conversion does not wrap at 32 bits.
        QTest::newRow("after 32-bit unsigned") << utc(2106, 2, 7, 6, 28, 16, 0) << quint64(159394408960000000ull) << true;
        // Invalid and pre-1601 times both map to 0, and 0 would read back as 1601, so these rows
        // skip the round trip.
        QTest::newRow("invalid") << QDateTime() << quint64(0) << false;
        QTest::newRow("before 1601") << utc(1500, 1, 1, 0, 0, 0, 0) << quint64(0) << false;
        // A time past the latest file time saturates at kLatestFileTime, which is INT64_MAX
        // rounded down to a whole millisecond (922337203685477 ms × 10000).
        QTest::newRow("beyond the latest file time") << utc(100000, 1, 1, 0, 0, 0, 0) << kLatestFileTime << false;
    }

    void winFileTime()
    {
        QFETCH(QDateTime, time);
        QFETCH(quint64, fileTime);
        QFETCH(bool, roundTrips);
        QCOMPARE(toWinFileTime(time), fileTime);

        // Value-initialised so vt and both halves start at zero; fileTimeToProp must set all three
        // for the checks to pass.
        PROPVARIANT prop{};
        fileTimeToProp(time, &prop);
        QCOMPARE(prop.vt, VARTYPE(VT_FILETIME));
        // The 64-bit value is stored split into two 32-bit words, low word first.
        QCOMPARE(prop.filetime.dwLowDateTime, quint32(fileTime & 0xFFFFFFFFu));
        QCOMPARE(prop.filetime.dwHighDateTime, quint32(fileTime >> 32));

        // Only rows whose time a file time can hold are expected to come back equal and in UTC.
        if (roundTrips) {
            const QDateTime back = FileTimeToQDateTime(prop.filetime);
            QCOMPARE(back.timeSpec(), Qt::UTC);
            QCOMPARE(back, time);
        }
    }

    void fileTimeToDateTime_data()
    {
        QTest::addColumn<quint32>("high");
        QTest::addColumn<quint32>("low");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime winEpoch(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("zero") << 0u << 0u << winEpoch;
        // 9999 units is 0.9999 ms, and the conversion truncates to whole milliseconds.
        QTest::newRow("below one ms is dropped") << 0u << 9999u << winEpoch;
        QTest::newRow("one ms") << 0u << 10000u << winEpoch.addMSecs(1);
        // 0xFFFFFFFF units / 10000 = 429496 ms. This only holds if the low word is read as
        // unsigned; read signed it would be −1.
        QTest::newRow("low half only, unsigned") << 0u << 0xFFFFFFFFu << winEpoch.addMSecs(429496);
        // Both words full gives 0xFFFFFFFFFFFFFFFF / 10000 milliseconds after 1601, so the high
        // word must also be taken unsigned.
        QTest::newRow("largest value")
            << 0xFFFFFFFFu << 0xFFFFFFFFu << winEpoch.addMSecs(qint64(0xFFFFFFFFFFFFFFFFull / 10000));
    }

    void fileTimeToDateTime()
    {
        QFETCH(quint32, high);
        QFETCH(quint32, low);
        QFETCH(QDateTime, expected);
        QCOMPARE(FileTimeToQDateTime(FILETIME{low, high}), expected);
    }

    // What utimensat is given: every 100 ns step kept, the nanoseconds never negative.
    void fileTimeToTimespec_data()
    {
        QTest::addColumn<quint64>("fileTime");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("nanoseconds");
        const quint64 unixEpoch = 116444736000000000ull;
        QTest::newRow("unix epoch") << unixEpoch << 0ll << 0ll;
        // 16000000001234567 units split into 1600000000 s and a remainder of 1234567 units, which
        // is 123456700 ns.
        QTest::newRow("100 ns steps kept") << unixEpoch + 16000000001234567ull << 1600000000ll << 123456700ll;
        // One unit (100 ns) before 1970 is rounded toward negative infinity, giving second −1 plus
        // 999999900 ns, so tv_nsec stays in [0, 1e9).
        QTest::newRow("one step before 1970") << unixEpoch - 1 << -1ll << 999999900ll;
        QTest::newRow("whole second before 1970") << unixEpoch - 10000000 << -1ll << 0ll;
        // The 1601 epoch is −11644473600 seconds from 1970 with nothing left over.
        QTest::newRow("windows epoch") << 0ull << -11644473600ll << 0ll;
    }

    void fileTimeToTimespec()
    {
        QFETCH(quint64, fileTime);
        QFETCH(qint64, seconds);
        QFETCH(qint64, nanoseconds);
        // FILETIME is aggregate-initialised low word first, then high.
        const timespec result = ::fileTimeToTimespec(FILETIME{quint32(fileTime), quint32(fileTime >> 32)});
        QCOMPARE(qint64(result.tv_sec), seconds);
        QCOMPARE(qint64(result.tv_nsec), nanoseconds);
    }

    // Unix times from stat that no file time holds saturate instead of overflowing.
    void fileTimeOfUnixTime_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("nanoseconds");
        QTest::addColumn<quint64>("exact");
        QTest::addColumn<quint64>("toTheMillisecond");
        const quint64 unixEpoch = 116444736000000000ull;
        const qint64 largest = std::numeric_limits<qint64>::max();
        const qint64 smallest = std::numeric_limits<qint64>::min();
        QTest::newRow("unix epoch") << 0ll << 0ll << unixEpoch << unixEpoch;
        // 123456789 ns drops to 1234567 units in the exact form, since a unit is 100 ns. The
        // millisecond form keeps only 1230000 units, which is 123 ms.
        QTest::newRow("below a millisecond") << 1600000000ll << 123456789ll << unixEpoch + 16000000001234567ull
                                             << unixEpoch + 16000000001230000ull;
        QTest::newRow("windows epoch") << -11644473600ll << 0ll << 0ull << 0ull;
        // Still before 1601 even with almost a full extra second, so both forms saturate at zero.
        QTest::newRow("before 1601") << -11644473601ll << 999999999ll << 0ull << 0ull;
        // The most negative value must saturate at zero without the multiplication by 10^7
        // overflowing.
        QTest::newRow("most negative") << smallest << 0ll << 0ull << 0ull;
        // (910692730084 + 11644473600) × 10^7 = 9223372036840000000 is kept as computed. The next
        // row, one second later, is asserted to be clamped to kLatestFileTime, so the pair pins
        // where saturation starts.
        QTest::newRow("last second not clamped") << 910692730084ll << 0ll << 9223372036840000000ull
                                                 << 9223372036840000000ull;
        QTest::newRow("first second clamped") << 910692730085ll << 0ll << kLatestFileTime << kLatestFileTime;
        QTest::newRow("2^60 seconds") << (1ll << 60) << 0ll << kLatestFileTime << kLatestFileTime;
        QTest::newRow("largest") << largest << 999999999ll << kLatestFileTime << kLatestFileTime;
    }

    void fileTimeOfUnixTime()
    {
        QFETCH(qint64, seconds);
        QFETCH(qint64, nanoseconds);
        QFETCH(quint64, exact);
        QFETCH(quint64, toTheMillisecond);
        // Rebuilds the 64-bit value from the two words so both converters can be compared against
        // plain integers.
        const auto value = [](FILETIME ft) { return (quint64(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; };
        QCOMPARE(value(::exactFileTimeOfUnixTime(seconds, nanoseconds)), exact);
        QCOMPARE(value(::fileTimeOfUnixTime(seconds, nanoseconds)), toTheMillisecond);
    }

    void unixTime_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("epoch") << 0 << QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
        // 2222222222 does not fit in int and arrives negative. The expected 2040 date shows the
        // argument is taken as an unsigned 32-bit count.
        QTest::newRow("2040 arrives negative") << int(2222222222u)
                                               << QDateTime(QDate(2040, 6, 2), QTime(3, 57, 2), Qt::UTC);
        // −1 read as unsigned is 2^32 − 1 seconds, one second before the "after 32-bit unsigned"
        // time above.
        QTest::newRow("largest unsigned") << -1 << QDateTime(QDate(2106, 2, 7), QTime(6, 28, 15), Qt::UTC);
    }

    void unixTime()
    {
        QFETCH(int, seconds);
        QFETCH(QDateTime, expected);
        const QDateTime result = UnixTimeToQDateTime(seconds);
        // The result is local time while the expected value is UTC; QDateTime equality compares
        // the instant, so both checks can hold together.
        QCOMPARE(result.timeSpec(), Qt::LocalTime);
        QCOMPARE(result, expected);
    }

    // Times set on a real file are read back independently; a missing time keeps the file's own.
    void setTimes_data()
    {
        QTest::addColumn<QDateTime>("access");
        QTest::addColumn<QDateTime>("modification");
        const QDateTime t2040(QDate(2040, 2, 29), QTime(23, 59, 58), Qt::UTC);
        const QDateTime t1999(QDate(1999, 12, 31), QTime(10, 0, 0), Qt::UTC);
        QTest::newRow("both 2040") << t2040 << t2040;
        QTest::newRow("before 1970") << t1999 << QDateTime(QDate(1969, 7, 20), QTime(20, 17), Qt::UTC);
        QTest::newRow("invalid modification kept") << t2040 << QDateTime();
        QTest::newRow("invalid access kept") << QDateTime() << t1999;
        QTest::newRow("local time zone 2040")
            << t2040.toLocalTime() << QDateTime(QDate(2041, 1, 1), QTime(0, 0, 1), Qt::LocalTime);
    }

    void setTimes()
    {
        QFETCH(QDateTime, access);
        QFETCH(QDateTime, modification);
        // Each row runs twice on a fresh file, once through the seconds overload and once through
        // the QDateTime overload of setFileTimes.
        for (bool asSeconds : {false, true}) {
            const QString path = makeFile(QString("times%1").arg(asSeconds));
            const qint64 previousAccess = 1000000000, previousModification = 1100000000;
            // Sets known times first, so a missing time in the row has a definite value it must
            // keep.
            setFileTimes(path, 0, previousAccess, previousModification);
            QCOMPARE(statTimes(path), (QList<qint64>{previousAccess, previousModification}));

            if (asSeconds) {
                // An invalid QDateTime has no second count to pass, so the seconds pass skips rows
                // that lack a time.
                if (!access.isValid() || !modification.isValid())
                    continue; // only the date-time form knows a missing time
                setFileTimes(path, 0, access.toSecsSinceEpoch(), modification.toSecsSinceEpoch());
            } else {
                setFileTimes(path, QDateTime(), access, modification);
            }
            // A missing time must leave the previously set second untouched.
            const qint64 expectedAccess = access.isValid() ? access.toSecsSinceEpoch() : previousAccess;
            const qint64 expectedModification =
                modification.isValid() ? modification.toSecsSinceEpoch() : previousModification;
            QCOMPARE(statTimes(path), (QList<qint64>{expectedAccess, expectedModification}));

            // creationTime starts at a non-zero value, so the later comparison only passes if
            // getFileTimes really writes it.
            FILETIME creationTime{1, 1}, accessTime{}, modificationTime{};
            // A null creation pointer must be skipped while the other two times are still filled
            // in.
            getFileTimes(path, nullptr, &accessTime, &modificationTime);
            QCOMPARE(FileTimeToQDateTime(accessTime).toSecsSinceEpoch(), expectedAccess);
            QCOMPARE(FileTimeToQDateTime(modificationTime).toSecsSinceEpoch(), expectedModification);
            getFileTimes(path, &creationTime, nullptr, nullptr);
            const QDateTime birth = QFileInfo(path).birthTime();
            // Where the file system reports no birth time, the creation time is expected to be the
            // zero file time (1601).
            QCOMPARE(FileTimeToQDateTime(creationTime), birth.isValid() ? birth.toUTC() : FileTimeToQDateTime({}));
        }
    }

    // The file times come at millisecond resolution, the same whether the time lies in or out
    // of daylight saving time, as the toolkit's own file information gives them.
    void fileTimesToTheMillisecond_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<long>("nanoseconds");
        QTest::newRow("summer, sub-millisecond part dropped") << qint64(1720000000) << 123456789L;
        QTest::newRow("winter") << qint64(1700000000) << 999999999L;
        QTest::newRow("the hour repeated at the end of summer time") << qint64(1699159500) << 500000000L;
        QTest::newRow("before 1970") << qint64(-86400) << 1000000L;
    }

    void fileTimesToTheMillisecond()
    {
        QFETCH(qint64, seconds);
        QFETCH(long, nanoseconds);
        const QString path = makeFile("precise");
        // Access and modification get the same nanosecond-precise time, and the row checks both
        // come back equal.
        const timespec times[2] = {{time_t(seconds), nanoseconds}, {time_t(seconds), nanoseconds}};
        QVERIFY(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
        FILETIME accessTime{}, modificationTime{};
        getFileTimes(path, nullptr, &accessTime, &modificationTime);
        // Milliseconds are taken by truncating integer division; every row has non-negative
        // nanoseconds, so truncation and flooring agree.
        const quint64 expected = toWinFileTime(QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanoseconds / 1000000, Qt::UTC));
        QCOMPARE((quint64(modificationTime.dwHighDateTime) << 32) | modificationTime.dwLowDateTime, expected);
        QCOMPARE((quint64(accessTime.dwHighDateTime) << 32) | accessTime.dwLowDateTime, expected);
        // The value must match what QFileInfo reports for the same file, converted to UTC.
        QCOMPARE(FileTimeToQDateTime(modificationTime), QFileInfo(path).lastModified().toUTC());
    }

    void normalizeUnits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one byte") << "1 byte" << "1 B";
        QTest::newRow("bytes") << "5 bytes" << "5 B";
        QTest::newRow("KiB") << "1.50 KiB" << "1.50 KB";
        QTest::newRow("MiB") << "2.25 MiB" << "2.25 MB";
        QTest::newRow("GiB") << "3.00 GiB" << "3.00 GB";
        QTest::newRow("TiB stays") << "4.00 TiB" << "4.00 TiB";
        // Matching is case-sensitive, so "Bytes" and "KIB" are left as they are.
        QTest::newRow("case respected") << "7 Bytes, 1 KIB" << "7 Bytes, 1 KIB";
        // Every occurrence is replaced, not only the first.
        QTest::newRow("every occurrence") << "1 byte of 2 bytes" << "1 B of 2 B";
    }

    void normalizeUnits()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        normalizeDataSize(text);
        QCOMPARE(text, expected);
    }

    void formattedFileSize_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("russian");
        QTest::newRow("empty") << qint64(0) << "0 B" << "0 Б";
        QTest::newRow("below KB") << qint64(1023) << "1023 B" << "1023 Б";
        QTest::newRow("one KB") << qint64(1024) << "1.00 KB" << "1.00 КБ";
        QTest::newRow("one and a half KB") << qint64(1536) << "1.50 KB" << "1.50 КБ";
        // 1048575 / 1024 = 1023.999 rounds to 1024.00 and stays in KB, printed with no thousands
        // separator.
        QTest::newRow("no group separator") << qint64(1048575) << "1024.00 KB" << "1024.00 КБ";
        // 1053819 / 1048576 = 1.005 rounds up to two decimals as 1.01.
        QTest::newRow("rounded MB") << qint64(1048576 + 5243) << "1.01 MB" << "1.01 МБ";
        QTest::newRow("one GB") << qint64(1073741824) << "1.00 GB" << "1.00 ГБ";
    }

    void formattedFileSize()
    {
        QFETCH(qint64, size);
        QFETCH(QString, english);
        QFETCH(QString, russian);
        const QString path = makeFile("sized", size);
        QVERIFY(!path.isEmpty());
        QCOMPARE(getFormattedFileSize(path), english);

        // The resources are registered before the translation is loaded from the ":/lang" resource
        // path.
        initAmbrelixResources();
        QTranslator translator;
        QVERIFY(translator.load(":/lang/Ambrelix_ru"));
        QCoreApplication::installTranslator(&translator);
        const QString translated = getFormattedFileSize(path);
        // The translator is removed before comparing, so a failed comparison cannot leave later
        // rows formatted in Russian.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(translated, russian);
    }

    void formattedSizeOfMissingFile()
    {
        // A file that does not exist is formatted as size zero rather than as an error text.
        QCOMPARE(getFormattedFileSize(m_dir.filePath("missing")), QString("0 B"));
    }
};

// Runs the slots without a GUI, using a QCoreApplication.
QTEST_GUILESS_MAIN(TimeUtilsTest)
#include "tst_timeutils.moc"
