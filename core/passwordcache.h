#pragma once
// Passwords that opened an archive, remembered in memory for the rest of the run, so the same
// archive is not asked about twice. Safe to use from any thread; nothing is ever written out.

#include <QString>

// The password cached for the archive, or an empty text.
QString getPasswordFromCache(const QString &archivePath);
// Remembers the password for the archive, replacing an older one.
void setPasswordInTheCache(const QString &archivePath, const QString &password);
