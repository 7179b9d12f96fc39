#pragma once
// Entry times of .qz archives: DOS date and time fields in local time.

#include <cstdint>
#include <ctime>

// The DOS fields as local time, whole seconds since 1970 (daylight saving left to the C library).
time_t qzDosToUnixTime(uint16_t dosTime, uint16_t dosDate);

// The DOS fields of a moment, in local time. Moments the fields cannot hold are clamped to
// 1980-01-01 00:00:00 and 2107-12-31 23:59:58; odd seconds go one second down.
void qzUnixToDosTime(time_t moment, uint16_t &dosTime, uint16_t &dosDate);
