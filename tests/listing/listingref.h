#pragma once
// Listings to compare: what the archive worker lists, and what the reference tool `7z l -slt`
// prints for the same archive, in one plain form.

#include "archive/filearchive.h"

#include "testhelpers.h"

#include <QFile>
#include <QStringList>

namespace listingref {

// One entry as "path|d or f|size|local modification time to the second" (time empty when
// unknown). Sorted lists of these compare whole listings.
inline QString describe(const QString &path, bool isDir, quint64 size, const QString &modified)
{
    return QStringLiteral("%1|%2|%3|%4").arg(path, isDir ? "d" : "f").arg(isDir ? 0 : size).arg(modified);
}

inline QString localSeconds(const QDateTime &time)
{
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

inline QStringList workerListing(const FileArchive &worker)
{
    QStringList entries;
    for (const ArchiveItemInfo &item : worker.m_archiveItems)
        entries << describe(item.path, item.isDir, item.size, localSeconds(item.modified));
    entries.sort();
    return entries;
}

// Tar archives made of "." name their entries "./x"; the worker lists them as "x" and leaves
// "." itself out.
inline QString withoutCurrentFolder(QString path)
{
    while (path.startsWith(QLatin1String("./")))
        path.remove(0, 2);
    return path == QLatin1String(".") ? QString() : path;
}

// The entries `7z l -slt` prints, in the form above; ok is false when the tool failed. The tool
// prints no path for the item of a single stream (xz, bzip2) that keeps no name: it gets
// unnamedItem.
inline QStringList toolListing(const QString &archive, const QStringList &options = {},
                               const QString &unnamedItem = QString(), bool *ok = nullptr)
{
    const auto result = testhelpers::runTool(QStringLiteral("7z"),
                                             QStringList{"l", "-slt", "-sccUTF-8"} + options + QStringList{archive});
    if (ok)
        *ok = result.finished && result.exitCode == 0;
    const QString text = QString::fromUtf8(result.out);
    const int start = text.indexOf(QLatin1String("\n----------\n"));
    QStringList entries;
    if (start < 0)
        return entries;
    const QStringList blocks = text.mid(start + 12).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    for (const QString &block : blocks) {
        QMap<QString, QString> fields;
        for (const QString &line : block.split(QLatin1Char('\n'))) {
            const int equals = line.indexOf(QLatin1String(" = "));
            if (equals > 0)
                fields.insert(line.left(equals), line.mid(equals + 3));
            else if (line.endsWith(QLatin1String(" =")))
                fields.insert(line.left(line.size() - 2), QString());
        }
        const QString path = withoutCurrentFolder(fields.value(QStringLiteral("Path"), unnamedItem));
        if (path.isEmpty())
            continue;
        const bool isDir = fields.value(QStringLiteral("Folder")) == QLatin1String("+")
                           || fields.value(QStringLiteral("Attributes")).startsWith(QLatin1Char('D'));
        const QString modified = fields.value(QStringLiteral("Modified")).section(QLatin1Char('.'), 0, 0);
        entries << describe(path, isDir, fields.value(QStringLiteral("Size")).toULongLong(), modified);
    }
    entries.sort();
    return entries;
}

} // namespace listingref
