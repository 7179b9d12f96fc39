/*
 * Converts between QDateTime, Unix seconds with nanoseconds, and Windows FILETIME counts of 100 ns
 * ticks since 1601. Every conversion into ticks is clamped to the range from 0 to kLatestFileTime.
 * Most conversions into file times are cut to whole milliseconds to match QDateTime;
 * exactFileTimeOfUnixTime and fileTimeToTimespec keep the full 100 ns. File times are read with
 * statx and set with utimensat, and file sizes are formatted as IEC size texts.
 */
#include "core/timeutils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <climits>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// 369 years of 365 days plus 89 leap days: 134774 days × 86400 s.
constexpr qint64 kSecondsFrom1601To1970 = 11644473600LL;
constexpr quint64 kTicksPerSecond = 10000000ull;
constexpr quint64 kTicksPerMs = 10000ull;
// The latest moment a file time stands for: readers take it as a signed 64-bit count (the
// year 30828). Later times are stored as this one, at millisecond resolution as the rest.
constexpr quint64 kLatestFileTime = quint64(INT64_MAX) / kTicksPerMs * kTicksPerMs;
// kLatestFileTime is INT64_MAX rounded down to whole milliseconds: 9223372036854770000 ticks. That
// makes this 922337203685 − 11644473600 = 910692730085 seconds.
constexpr qint64 kLatestUnixSecond = qint64(kLatestFileTime / kTicksPerSecond) - kSecondsFrom1601To1970;

FILETIME fileTimeOfTicks(quint64 ticks)
{
    // Low 32 bits first, then high, as FILETIME holds them.
    return FILETIME{quint32(ticks & 0xFFFFFFFFu), quint32(ticks >> 32)};
}

// Ticks since 1601 of a Unix time, without overflow: 0 before 1601, the latest file time after it.
quint64 ticksOfUnixTime(qint64 seconds, qint64 nanoseconds)
{
    // Before 1601 the tick count would be negative, so it becomes 0.
    if (seconds < -kSecondsFrom1601To1970)
        return 0;
    // Checking this before multiplying keeps the product below INT64_MAX: the largest second that
    // gets through gives 922337203684 × 10^7 ticks.
    if (seconds >= kLatestUnixSecond)
        return kLatestFileTime;
    // Out-of-range nanoseconds are clamped, and the remainder below 100 ns is dropped; for
    // example, 1500 ns gives 15 ticks and −5 ns gives 0.
    const quint64 fraction = quint64(qBound<qint64>(0, nanoseconds, 999999999)) / 100;
    return quint64(seconds + kSecondsFrom1601To1970) * kTicksPerSecond + fraction;
}

const QDateTime &winEpoch()
{
    // A function-local static, built once on first use even with several threads.
    static const QDateTime epoch(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
    return epoch;
}

void storeFileTime(const QDateTime &t, FILETIME *target)
{
    const quint64 value = toWinFileTime(t);
    target->dwLowDateTime = quint32(value & 0xFFFFFFFFu);
    target->dwHighDateTime = quint32(value >> 32);
}

timespec toTimespec(qint64 seconds)
{
    timespec whole{};
    whole.tv_sec = time_t(seconds);
    whole.tv_nsec = 0;
    return whole;
}

timespec toTimespec(const QDateTime &t)
{
    // UTIME_OMIT in tv_nsec makes utimensat leave that time as it is; tv_sec is then not looked
    // at.
    if (!t.isValid()) {
        timespec omit{};
        omit.tv_nsec = UTIME_OMIT;
        return omit;
    }
    // Milliseconds are dropped; only whole seconds are set.
    return toTimespec(t.toSecsSinceEpoch());
}

void applyTimes(const QString &path, const timespec &access, const timespec &modification)
{
    // utimensat takes the access time first and the modification time second.
    const timespec times[2] = {access, modification};
    // Like the other callers of this helper, a file whose times cannot be set keeps its own.
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

} // namespace

quint64 toWinFileTime(const QDateTime &t)
{
    if (!t.isValid())
        return 0;
    // For example, 1970-01-01 UTC is 11644473600000 ms after the epoch, which gives
    // 116444736000000000 ticks.
    const qint64 ms = winEpoch().msecsTo(t);
    if (ms < 0)
        return 0;
    // The comparison is made in milliseconds before multiplying, so the product cannot overflow.
    return quint64(ms) >= kLatestFileTime / kTicksPerMs ? kLatestFileTime : quint64(ms) * kTicksPerMs;
}

QDateTime FileTimeToQDateTime(FILETIME ft)
{
    const quint64 value = (quint64(ft.dwHighDateTime) << 32) + ft.dwLowDateTime;
    // Dividing first drops the part below a millisecond.
    return winEpoch().addMSecs(qint64(value / kTicksPerMs));
}

timespec fileTimeToTimespec(FILETIME ft)
{
    constexpr quint64 kUnixEpoch = quint64(kSecondsFrom1601To1970) * kTicksPerSecond;
    const quint64 value = (quint64(ft.dwHighDateTime) << 32) + ft.dwLowDateTime;
    timespec result{};
    if (value >= kUnixEpoch) {
        const quint64 since = value - kUnixEpoch;
        result.tv_sec = time_t(since / kTicksPerSecond);
        // For example, kUnixEpoch + 15 ticks gives 0 s and 1500 ns.
        result.tv_nsec = long(since % kTicksPerSecond) * 100;
    } else {
        // Before 1970: whole seconds round down, so the nanoseconds stay positive.
        const quint64 before = kUnixEpoch - value;
        const quint64 remainder = before % kTicksPerSecond;
        // For example, 15 ticks before 1970 give tv_sec −1 and tv_nsec (10^7 − 15) × 100 =
        // 999998500, which is −1500 ns in all.
        result.tv_sec = -time_t(before / kTicksPerSecond) - (remainder ? 1 : 0);
        result.tv_nsec = remainder ? long(kTicksPerSecond - remainder) * 100 : 0;
    }
    return result;
}

void fileTimeToProp(const QDateTime &t, PROPVARIANT *prop)
{
    prop->vt = VT_FILETIME;
    storeFileTime(t, &prop->filetime);
}

FILETIME fileTimeOfUnixTime(qint64 seconds, qint64 nanoseconds)
{
    const quint64 ticks = ticksOfUnixTime(seconds, nanoseconds);
    // Cut to whole milliseconds, the same resolution as toWinFileTime.
    return fileTimeOfTicks(ticks / kTicksPerMs * kTicksPerMs);
}

FILETIME exactFileTimeOfUnixTime(qint64 seconds, qint64 nanoseconds)
{
    return fileTimeOfTicks(ticksOfUnixTime(seconds, nanoseconds));
}

// One look at the file, and no local time on the way: the times are absolute.
void getFileTimes(const QString &path, FILETIME *creation, FILETIME *access, FILETIME *modification)
{
    struct statx status;
    const unsigned wanted = STATX_ATIME | STATX_MTIME | STATX_BTIME;
    const bool known = ::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, wanted, &status) == 0;
    const auto store = [&](FILETIME *target, const struct statx_timestamp &time, unsigned field) {
        if (target)
            *target = known && (status.stx_mask & field) ? fileTimeOfUnixTime(time.tv_sec, time.tv_nsec) : FILETIME{0, 0};
    };
    store(creation, status.stx_btime, STATX_BTIME);
    store(access, status.stx_atime, STATX_ATIME);
    store(modification, status.stx_mtime, STATX_MTIME);
}

void setFileTimes(const QString &path, qint64 creation, qint64 access, qint64 modification)
{
    // utimensat sets only access and modification times.
    Q_UNUSED(creation)
    applyTimes(path, toTimespec(access), toTimespec(modification));
}

void setFileTimes(const QString &path, const QDateTime &creation, const QDateTime &access,
                  const QDateTime &modification)
{
    Q_UNUSED(creation)
    applyTimes(path, toTimespec(access), toTimespec(modification));
}

QDateTime UnixTimeToQDateTime(int seconds)
{
    // Through quint32, a negative count wraps: −1 becomes 4294967295 seconds, in the year 2106.
    return QDateTime::fromSecsSinceEpoch(qint64(quint32(seconds)), Qt::UTC).toLocalTime();
}

qint64 unixTimeStamp()
{
    // Milliseconds, not seconds.
    return QDateTime::currentMSecsSinceEpoch();
}

void normalizeDataSize(QString &text)
{
    // "bytes" comes before "byte": the other order would turn "12 bytes" into "12 Bs".
    static const char *const units[][2] = {
        {"bytes", QT_TRANSLATE_NOOP("QObject", "B")},
        {"byte", QT_TRANSLATE_NOOP("QObject", "B")},
        {"KiB", QT_TRANSLATE_NOOP("QObject", "KB")},
        {"MiB", QT_TRANSLATE_NOOP("QObject", "MB")},
        {"GiB", QT_TRANSLATE_NOOP("QObject", "GB")},
    };
    for (const auto &unit : units)
        text.replace(QLatin1String(unit[0]), QCoreApplication::translate("QObject", unit[1]), Qt::CaseSensitive);
}

QString getFormattedFileSize(const QString &path)
{
    const QFileInfo info(path);
    const qint64 size = info.exists() ? info.size() : 0;
    QLocale locale;
    // Without the group separator, 1023 bytes reads "1023 B" rather than "1,023 B".
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // Two decimals, base 1024: 1536 bytes give "1.50 KiB", which becomes "1.50 KB".
    QString text = locale.formattedDataSize(size, 2, QLocale::DataSizeIecFormat);
    normalizeDataSize(text);
    return text;
}
