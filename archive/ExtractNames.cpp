/*
 * Builds the plan in two passes: the constructor reserves in m_taken every kept name and its
 * folders, then claim places the paths holding ":", in their given order. below and numberedAbove
 * only read the resulting tables.
 */
#include "archive/ExtractNames.h"

#include "archive/EntrySelection.h"
#include "core/utils.h"

namespace {

QString joined(const QString &folder, const QString &name)
{
    // An empty folder is the top of the target, so no leading "/" is added.
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

QString written(QString name)
{
    return name.replace(QLatin1Char(':'), QLatin1Char('_'));
}

// The name with "_" and the number before its extension, as a renamed new file is named.
QString numberedName(const QString &name, int number)
{
    const QString extension = getExtensionOfFile(name);
    // The stem drops the extension and its dot: "a_b.txt" with extension "txt" and number 2 gives
    // "a_b_2.txt".
    const QString stem = extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
    QString result = stem + QLatin1Char('_') + QString::number(number);
    if (!extension.isEmpty())
        result += QLatin1Char('.') + extension;
    return result;
}

} // namespace

ExtractNames::ExtractNames(const QStringList &paths)
{
    // Names that need no change are kept, whatever comes first; so are the folders they lie in.
    QList<QStringList> changed;
    for (const QString &path : paths) {
        const QStringList parts = entryselection::partsOnDisk(path);
        QString place;
        for (const QString &part : parts) {
            if (part.contains(QLatin1Char(':')))
                break;
            place = joined(place, part);
            m_taken.insert(place);
        }
        // Paths with ":" are claimed only after all kept names are reserved, so a later "a_b"
        // keeps its name over an earlier "a:b".
        if (path.contains(QLatin1Char(':')))
            changed << parts;
    }
    for (const QStringList &parts : qAsConst(changed))
        claim(parts);
}

void ExtractNames::claim(const QStringList &parts)
{
    QString path;
    QString place;
    for (const QString &part : parts) {
        path = joined(path, part);
        // A prefix placed by an earlier path is reused, so the items below one changed folder stay
        // together.
        const auto known = m_changed.constFind(path);
        if (known != m_changed.constEnd()) {
            place = known.value();
            continue;
        }
        const QString folder = place;
        place = joined(folder, written(part));
        if (!path.contains(QLatin1Char(':')))
            continue; // a part of a kept name
        // Only a part holding ":" itself is numbered: "a:b" beside a kept "a_b" tries "a_b_1"
        // first.
        if (part.contains(QLatin1Char(':')) && m_taken.contains(place)) {
            for (int number = 1; m_taken.contains(place); ++number)
                place = joined(folder, numberedName(written(part), number));
            m_numberedOf.insert(path, place);
        }
        m_taken.insert(place);
        m_changed.insert(path, place);
    }
}

QString ExtractNames::below(const QString &path) const
{
    if (!path.contains(QLatin1Char(':')))
        return path;
    const QStringList parts = entryselection::partsOnDisk(path);
    QString place;
    QString given;
    for (const QString &part : parts) {
        given = joined(given, part);
        const auto known = m_changed.constFind(given);
        // A prefix not in the plan is written part by part, so a path the constructor never saw
        // still has ":" turned into "_", though never numbered.
        place = known != m_changed.constEnd() ? known.value() : joined(place, written(part));
    }
    return place;
}

QList<QPair<QString, QString>> ExtractNames::numberedAbove(const QString &path) const
{
    QList<QPair<QString, QString>> found;
    if (m_numberedOf.isEmpty() || !path.contains(QLatin1Char(':')))
        return found;
    QString given;
    for (const QString &part : entryselection::partsOnDisk(path)) {
        given = joined(given, part);
        const auto numbered = m_numberedOf.constFind(given);
        if (numbered != m_numberedOf.constEnd())
            found << qMakePair(given, numbered.value());
    }
    return found;
}
