#include "core/passwordcache.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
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

QString normalizedPath(QString path)
{
    if (path.isEmpty())
        return path;
    if (path.endsWith(QLatin1Char(':'))) {
        path += QLatin1Char('\\');
    } else if (!(path.size() >= 3 && path.startsWith(QLatin1String("\\\\")))) {
        path.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    }
    return QDir::toNativeSeparators(path);
}

// The creation time belongs to the key, so a different file put under the same name does
// not inherit the password of the old one.
QDateTime creationTime(const QString &path)
{
    const QFileInfo info(path);
    QDateTime time = info.birthTime();
    if (!time.isValid())
        time = info.metadataChangeTime();
    if (!time.isValid())
        time = info.lastModified();
    return time;
}

QString cacheKey(const QString &archivePath)
{
    return normalizedPath(archivePath) + QLatin1String("___") + creationTime(archivePath).toString(Qt::TextDate);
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
