#include "BuiltInZipApi/qztime.h"

time_t qzDosToUnixTime(uint16_t dosTime, uint16_t dosDate)
{
    struct tm t = {};
    t.tm_year = ((dosDate >> 9) & 0x7f) + 80;
    t.tm_mon = ((dosDate >> 5) & 0x0f) - 1;
    t.tm_mday = dosDate & 0x1f;
    t.tm_hour = (dosTime >> 11) & 0x1f;
    t.tm_min = (dosTime >> 5) & 0x3f;
    t.tm_sec = (dosTime << 1) & 0x3e;
    t.tm_isdst = -1;
    return mktime(&t);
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
