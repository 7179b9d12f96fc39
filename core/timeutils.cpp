#include "core/timeutils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const QDateTime &winEpoch()
{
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
    if (!t.isValid()) {
        timespec omit{};
        omit.tv_nsec = UTIME_OMIT;
        return omit;
    }
    return toTimespec(t.toSecsSinceEpoch());
}

void applyTimes(const QString &path, const timespec &access, const timespec &modification)
{
    const timespec times[2] = {access, modification};
    // Like the other callers of this helper, a file whose times cannot be set keeps its own.
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

} // namespace

quint64 toWinFileTime(const QDateTime &t)
{
    if (!t.isValid())
        return 0;
    const qint64 ms = winEpoch().msecsTo(t);
    if (ms < 0)
        return 0;
    return quint64(ms) * 10000u;
}

QDateTime FileTimeToQDateTime(FILETIME ft)
{
    const quint64 value = (quint64(ft.dwHighDateTime) << 32) + ft.dwLowDateTime;
    return winEpoch().addMSecs(qint64(value / 10000u));
}

timespec fileTimeToTimespec(FILETIME ft)
{
    constexpr quint64 kUnixEpoch = 116444736000000000ull; // 1970-01-01 as a Windows file time
    constexpr quint64 kTicksPerSecond = 10000000ull;
    const quint64 value = (quint64(ft.dwHighDateTime) << 32) + ft.dwLowDateTime;
    timespec result{};
    if (value >= kUnixEpoch) {
        const quint64 since = value - kUnixEpoch;
        result.tv_sec = time_t(since / kTicksPerSecond);
        result.tv_nsec = long(since % kTicksPerSecond) * 100;
    } else {
        // Before 1970: whole seconds round down, so the nanoseconds stay positive.
        const quint64 before = kUnixEpoch - value;
        const quint64 remainder = before % kTicksPerSecond;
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
    constexpr qint64 kMsecsFrom1601To1970 = 11644473600000LL;
    const qint64 ms = seconds * 1000 + nanoseconds / 1000000 + kMsecsFrom1601To1970;
    const quint64 value = ms < 0 ? 0 : quint64(ms) * 10000u;
    return FILETIME{quint32(value & 0xFFFFFFFFu), quint32(value >> 32)};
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
    return QDateTime::fromSecsSinceEpoch(qint64(quint32(seconds)), Qt::UTC).toLocalTime();
}

qint64 unixTimeStamp()
{
    return QDateTime::currentMSecsSinceEpoch();
}

void normalizeDataSize(QString &text)
{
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
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    QString text = locale.formattedDataSize(size, 2, QLocale::DataSizeIecFormat);
    normalizeDataSize(text);
    return text;
}
