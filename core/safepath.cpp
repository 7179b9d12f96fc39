#include "core/safepath.h"

#include <QDir>
#include <QStringList>

QString safeJoinPath(const QString &targetFolder, const QString &entryPath)
{
    QString entry = entryPath;
    entry.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList components;
    for (const QString &component : entry.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String(".."))
            return QString();
        if (component != QLatin1String("."))
            components.append(component);
    }

    if (components.isEmpty())
        return QString();

    QString target = QDir::cleanPath(targetFolder);
    if (target == QLatin1String("."))
        target.clear();
    QString joined = components.join(QLatin1Char('/'));
    if (target.endsWith(QLatin1Char('/')))
        joined = target + joined;
    else if (!target.isEmpty())
        joined = target + QLatin1Char('/') + joined;

    const QString cleaned = QDir::cleanPath(joined);
    const QString prefix = target.isEmpty() || target.endsWith(QLatin1Char('/')) ? target
                                                                                  : target + QLatin1Char('/');
    if (!cleaned.startsWith(prefix) || cleaned.startsWith(QLatin1String("../")) || cleaned == QLatin1String(".."))
        return QString();
    return cleaned;
}
