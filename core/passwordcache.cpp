/*
 * Keeps archive passwords in one process-wide map, guarded by a mutex and created on first use.
 * Both public functions build the key outside the lock, from the path passed through
 * normalizeFilePath plus the archive's creation time as text. They then read or write the map
 * under the lock.
 */
#include "core/passwordcache.h"

#include "core/FileUtils.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct PasswordCache
{
    QMutex m_mutex;
    QMap<QString, QString> m_passwords;
};

PasswordCache &cache()
{
    static PasswordCache instance;
    return instance;
}

// The creation time belongs to the key, so a different file put under the same name does
// not inherit the password of the old one.
QDateTime creationTime(const QString &path)
{
    const QFileInfo info(path);
    // Falls back from birth time to metadata change time to last modification, because not every
    // file system reports a birth time.
    QDateTime time = info.birthTime();
    if (!time.isValid())
        time = info.metadataChangeTime();
    if (!time.isValid())
        time = info.lastModified();
    return time;
}

QString cacheKey(const QString &archivePath)
{
    QString key = archivePath;
    normalizeFilePath(key);
    return key + QLatin1String("___") + creationTime(archivePath).toString(Qt::TextDate);
}

} // namespace

QString getPasswordFromCache(const QString &archivePath)
{
    const QString key = cacheKey(archivePath);
    qDebug() << "getPasswordFromCache" << key;
    PasswordCache &passwords = cache();
    QMutexLocker lock(&passwords.m_mutex);
    return passwords.m_passwords.value(key);
}

void setPasswordInTheCache(const QString &archivePath, const QString &password)
{
    const QString key = cacheKey(archivePath);
    qDebug() << "setPasswordInTheCache" << key;
    PasswordCache &passwords = cache();
    QMutexLocker lock(&passwords.m_mutex);
    passwords.m_passwords.insert(key, password);
}
