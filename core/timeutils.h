#pragma once
// Conversions between the toolkit's date-times, Unix seconds and Windows file times, setting
// a file's times, and the size texts shown to the user.

#include "core/wintypes.h"

#include <QDateTime>
#include <QString>

#include <ctime>

// Windows file time (100-nanosecond steps since 1601-01-01 UTC) of t, at millisecond
// resolution; 0 for an invalid date-time or one before 1601. A time beyond the latest file
// time (the year 30828) gives that latest one, here and in the other conversions to file times.
quint64 toWinFileTime(const QDateTime &t);
// The UTC date-time a Windows file time stands for (sub-millisecond part dropped).
QDateTime FileTimeToQDateTime(FILETIME ft);
// The moment a Windows file time stands for, to its 100 ns, as utimensat takes it: seconds
// since the Unix epoch (negative before 1970) and nanoseconds.
timespec fileTimeToTimespec(FILETIME ft);
// Makes prop a file-time variant holding t.
void fileTimeToProp(const QDateTime &t, PROPVARIANT *prop);
// The Windows file time of a Unix time, at millisecond resolution like the toolkit's
// date-times; 0 before 1601.
FILETIME fileTimeOfUnixTime(qint64 seconds, qint64 nanoseconds);
// The same to the 100 ns.
FILETIME exactFileTimeOfUnixTime(qint64 seconds, qint64 nanoseconds);
// Fills every non-null pointer with the file's birth, last access and last modification
// time; a time the file system does not keep comes back as 0.
void getFileTimes(const QString &path, FILETIME *creation, FILETIME *access, FILETIME *modification);

// Sets the file's access and modification times, in seconds since the Unix epoch. The
// creation time cannot be set here and is ignored.
void setFileTimes(const QString &path, qint64 creation, qint64 access, qint64 modification);
// The same from date-times; a null or invalid date-time leaves that time of the file as it is.
void setFileTimes(const QString &path, const QDateTime &creation, const QDateTime &access,
                  const QDateTime &modification);

// Local date-time of a 32-bit Unix time, read as an unsigned count of seconds.
QDateTime UnixTimeToQDateTime(int seconds);
// Current time in milliseconds since the Unix epoch.
qint64 unixTimeStamp();

// Rewrites the toolkit's unit names in a size text: "bytes"/"byte" -> "B", "KiB" -> "KB",
// "MiB" -> "MB", "GiB" -> "GB" (translated).
void normalizeDataSize(QString &text);
// The file's size as a size text ("1023 B", "1.50 KB"); 0 B for a missing file.
QString getFormattedFileSize(const QString &path);
