#include "BuiltInZipApi/qztime.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

bool isLeapYear(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1970-01-01 to the first day of a year (years from 1 onwards).
int64_t daysBeforeYear(int64_t year)
{
    const auto leapDaysBefore = [](int64_t y) { return (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400; };
    return 365 * (year - 1970) + leapDaysBefore(year) - leapDaysBefore(1970);
}

// Days from 1970-01-01 to a date; months and days outside their range carry over the way the C
// library's calendar functions carry them (month 0 is December of the year before, day 0 the
// last day of the month before).
int64_t daysSinceEpoch(int64_t year, int64_t month, int64_t day)
{
    static const int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int64_t monthIndex = month - 1;
    year += monthIndex / 12;
    monthIndex %= 12;
    if (monthIndex < 0) {
        monthIndex += 12;
        --year;
    }
    const int64_t leap = monthIndex >= 2 && isLeapYear(year) ? 1 : 0;
    return daysBeforeYear(year) + kDaysBeforeMonth[monthIndex] + leap + day - 1;
}

// Seconds east of UTC in force at a moment. localtime_r reads the time zone rules once per
// process and does not look for a changed zone file, unlike mktime, which does at every call.
long localOffsetAt(time_t moment)
{
    struct tm fields = {};
    if (!localtime_r(&moment, &fields))
        return 0;
    return fields.tm_gmtoff;
}

} // namespace

time_t qzDosToUnixTime(uint16_t dosTime, uint16_t dosDate)
{
    const int64_t days = daysSinceEpoch(((dosDate >> 9) & 0x7f) + 1980, (dosDate >> 5) & 0x0f, dosDate & 0x1f);
    const int64_t wall = days * kSecondsPerDay + ((dosTime >> 11) & 0x1f) * 3600 + ((dosTime >> 5) & 0x3f) * 60
                         + ((dosTime << 1) & 0x3e);
    // The offset a day before and a day after: a wall time that fits only one of them lies on
    // that side of a change; one that fits both (the repeated hour when clocks go back) is read
    // as its first occurrence; one that fits neither (skipped when clocks go forward) is read
    // with the offset in force before the change, so it lands after the skip.
    const long before = localOffsetAt(time_t(wall - kSecondsPerDay));
    const long after = localOffsetAt(time_t(wall + kSecondsPerDay));
    const bool fitsBefore = localOffsetAt(time_t(wall - before)) == before;
    const bool fitsAfter = localOffsetAt(time_t(wall - after)) == after;
    if (fitsBefore && fitsAfter)
        return time_t(wall - (before > after ? before : after));
    if (fitsAfter && !fitsBefore)
        return time_t(wall - after);
    return time_t(wall - before);
}

void qzUnixToDosTime(time_t moment, uint16_t &dosTime, uint16_t &dosDate)
{
    struct tm t = {};
    const bool known = localtime_r(&moment, &t) != nullptr;
    if (known ? t.tm_year < 80 : moment < 0) {
        t = tm();
        t.tm_year = 80;
        t.tm_mday = 1;
    } else if (!known || t.tm_year > 207) {
        t = tm();
        t.tm_year = 207;
        t.tm_mon = 11;
        t.tm_mday = 31;
        t.tm_hour = 23;
        t.tm_min = 59;
        t.tm_sec = 58;
    }
    dosTime = uint16_t((t.tm_hour << 11) + (t.tm_min << 5) + (t.tm_sec >> 1));
    dosDate = uint16_t(((t.tm_year - 80) << 9) + ((t.tm_mon + 1) << 5) + t.tm_mday);
}
