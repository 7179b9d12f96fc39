/*
 * Finds archive entries by path in a listing of the archive, which may differ from the listing the
 * paths came from. Stored paths become the shown form by losing a leading run of "./" and "/", and
 * the compared form by also collapsing repeated "/" and "." components. entriesAtOrBelow matches
 * by shown paths, and followMovedEntries by exact stored paths. lastCopyOfEarlier groups file
 * entries by compared path and feeds earlierCopies and withLastCopies, and earlierCopies decides
 * which entries entriesBlockedByFiles counts as written. No state is kept between calls.
 */
#include "archive/EntrySelection.h"

#include "archive/filearchive.h"

#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <QVector>

namespace entryselection {

int shownOffset(const QString &storedPath)
{
    int offset = 0;
    // One "./" or "/" is taken per turn until neither starts the rest: "././/x" gives 2, 4, then
    // 5, where x starts.
    for (;;) {
        if (storedPath.midRef(offset).startsWith(QLatin1String("./")))
            offset += 2;
        else if (storedPath.midRef(offset).startsWith(QLatin1Char('/')))
            offset += 1;
        else
            return offset;
    }
}

QString shownPath(const QString &storedPath)
{
    const int offset = shownOffset(storedPath);
    // A path that is "." after the strip, such as "." or "./.", is the root and gives an empty
    // text; "/" alone strips to empty by itself.
    if (offset == 0)
        return storedPath == QLatin1String(".") ? QString() : storedPath;
    const QString shown = storedPath.mid(offset);
    return shown == QLatin1String(".") ? QString() : shown;
}

namespace {

// Whether a "/" repeats or a "." component stands anywhere in the path.
bool holdsRedundantParts(const QString &path)
{
    if (path.contains(QLatin1String("//")))
        return true;
    // The bound includes the end, so the last component is checked too: for "x/." the second turn
    // has start 2 and end 3, a lone "." that returns true.
    for (int start = 0; start <= path.size();) {
        int end = path.indexOf(QLatin1Char('/'), start);
        if (end < 0)
            end = path.size();
        if (end - start == 1 && path.at(start) == QLatin1Char('.'))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

QStringList partsOnDisk(const QString &path)
{
    // SkipEmptyParts drops what repeated, leading or trailing "/" leave, so "/x//./f/" gives x and
    // f.
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts;
}

QString comparedPath(const QString &storedPath)
{
    const QString shown = shownPath(storedPath);
    // A path with nothing to collapse is returned as shown, without a split and join.
    if (!holdsRedundantParts(shown))
        return shown;
    QString collapsed = partsOnDisk(shown).join(QLatin1Char('/'));
    // The join loses a trailing "/", which marks a folder, so it is put back: "x/./d/" becomes
    // "x/d/".
    if (!collapsed.isEmpty() && shown.endsWith(QLatin1Char('/')))
        collapsed += QLatin1Char('/');
    return collapsed;
}

QStringList foldersAbove(const QString &path)
{
    QStringList folders;
    // A trailing "/" makes the whole name a folder above, so "a/" gives "a".
    for (int slash = path.indexOf(QLatin1Char('/')); slash > 0; slash = path.indexOf(QLatin1Char('/'), slash + 1))
        folders << path.left(slash);
    return folders;
}

bool isAtOrBelow(const QString &shownEntry, const QString &shownFolder)
{
    // The check after the prefix keeps "ab" from counting as below "a".
    return shownEntry.startsWith(shownFolder)
           && (shownEntry.size() == shownFolder.size() || shownEntry.at(shownFolder.size()) == QLatin1Char('/'));
}

QList<quint32> entriesAtOrBelow(const QList<ArchiveItemInfo> &items, const QStringList &paths, QStringList *missing)
{
    // Each shown path keeps the position of its first occurrence; an empty path, the root, gets no
    // key.
    QHash<QString, int> positionOf;
    for (int i = 0; i < paths.size(); ++i) {
        const QString shown = shownPath(paths.at(i));
        if (!shown.isEmpty() && !positionOf.contains(shown))
            positionOf.insert(shown, i);
    }
    // One walk over the entries, each looked up by its own path and by the paths of the folders
    // above it: choosing every row of a large folder costs one walk, not one per row.
    QVector<QList<quint32>> below(paths.size());
    for (const ArchiveItemInfo &entry : items) {
        const QString path = shownPath(entry.path);
        // Each "/" gives one folder prefix to look up, and the last turn (slash < 0) looks up the
        // whole path: "x/y/f" is looked up as x, x/y and x/y/f.
        for (int slash = path.indexOf(QLatin1Char('/'));; slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
            const auto found = positionOf.constFind(slash < 0 ? path : path.left(slash));
            if (found != positionOf.constEnd())
                below[found.value()].append(entry.index);
            if (slash < 0)
                break;
        }
    }
    QList<quint32> result;
    QSet<quint32> seen;
    // Going position by position groups the result by path, and seen keeps an entry that lies
    // under two given paths at its first place only.
    for (int i = 0; i < below.size(); ++i) {
        // A duplicate path maps to its first position, not i, so it is reported once; an empty
        // path has no key, falls back to i and, matching nothing, is reported.
        if (below.at(i).isEmpty() && missing && positionOf.value(shownPath(paths.at(i)), i) == i)
            missing->append(paths.at(i));
        for (const quint32 index : below.at(i)) {
            if (!seen.contains(index)) {
                seen.insert(index);
                result.append(index);
            }
        }
    }
    return result;
}

QList<qint32> followMovedEntries(const QList<ArchiveItemInfo> &items, const QList<qint32> &indexes,
                                 const QStringList &paths, QStringList *missing)
{
    QHash<quint32, QString> pathOfIndex;
    QMultiHash<QString, quint32> indexesOfPath;
    // Walking backwards lets the first entry of a repeated index win in pathOfIndex, since a later
    // insert replaces the value.
    for (int i = items.size() - 1; i >= 0; --i) {
        pathOfIndex.insert(items.at(i).index, items.at(i).path);
        indexesOfPath.insert(items.at(i).path, items.at(i).index);
    }
    QList<qint32> result;
    QSet<qint32> taken;
    QList<int> moved;
    for (int i = 0; i < indexes.size(); ++i) {
        const qint32 index = indexes.at(i);
        const auto found = index >= 0 ? pathOfIndex.constFind(quint32(index)) : pathOfIndex.constEnd();
        // Stored paths are compared exactly. An index beyond the end of paths has nothing to check
        // and stays; a negative index, or one gone from the listing, counts as moved.
        if (i < paths.size() && (found == pathOfIndex.constEnd() || found.value() != paths.at(i))) {
            moved.append(i);
            continue;
        }
        // taken drops repeats and reserves the indexes that stayed, so no moved entry can take one
        // of them.
        if (!taken.contains(index)) {
            taken.insert(index);
            result.append(index);
        }
    }
    // Entries that moved are placed once those that stayed are taken. The hash gives the
    // entries of one path latest inserted first: the first of the listing comes first.
    for (const int i : qAsConst(moved)) {
        bool placed = false;
        // Only this path's indexes are walked; two moved choices of one path take two different
        // entries when the listing holds two.
        for (auto it = indexesOfPath.constFind(paths.at(i)); it != indexesOfPath.constEnd() && it.key() == paths.at(i);
             ++it) {
            if (taken.contains(qint32(it.value())))
                continue;
            taken.insert(qint32(it.value()));
            result.append(qint32(it.value()));
            placed = true;
            break;
        }
        // A path that finds no free entry is reported once, however many choices named it.
        if (!placed && missing && !missing->contains(paths.at(i)))
            missing->append(paths.at(i));
    }
    return result;
}

namespace {

// The archive index of the last file entry of each path stored more than once, by the index of
// every earlier file entry of that path. "x/f", "/x/f", "./x/f", "x//f" and "x/./f" are one path.
QHash<quint32, quint32> lastCopyOfEarlier(const QList<ArchiveItemInfo> &items)
{
    QHash<QString, quint32> lastOfPath;
    // A later entry replaces an earlier one, so each compared path ends with its last file entry's
    // index.
    for (const ArchiveItemInfo &item : items)
        if (!item.isDir)
            lastOfPath.insert(comparedPath(item.path), item.index);
    QHash<quint32, quint32> lastOf;
    for (const ArchiveItemInfo &item : items) {
        if (item.isDir)
            continue;
        // With file "a" at index 3 and "./a" at 7, 3 maps to 7 and 7 maps to nothing.
        const quint32 last = lastOfPath.value(comparedPath(item.path));
        if (last != item.index)
            lastOf.insert(item.index, last);
    }
    return lastOf;
}

} // namespace

QSet<quint32> earlierCopies(const QList<ArchiveItemInfo> &items)
{
    const QHash<quint32, quint32> lastOf = lastCopyOfEarlier(items);
    QSet<quint32> earlier;
    for (auto it = lastOf.constBegin(); it != lastOf.constEnd(); ++it)
        earlier.insert(it.key());
    return earlier;
}

QList<qint32> withLastCopies(const QList<ArchiveItemInfo> &items, const QList<qint32> &indexes)
{
    const QHash<quint32, quint32> lastOf = lastCopyOfEarlier(items);
    // Without duplicated paths the list comes back as given, repeats included.
    if (lastOf.isEmpty())
        return indexes;
    QList<qint32> result;
    QSet<qint32> taken;
    for (const qint32 index : indexes) {
        // A negative index passes through, and an index that is no earlier copy maps to itself:
        // with 3 an earlier copy of 7, indexes 3, 7 give 7 alone.
        const qint32 chosen = index >= 0 ? qint32(lastOf.value(quint32(index), quint32(index))) : index;
        if (!taken.contains(chosen)) {
            taken.insert(chosen);
            result.append(chosen);
        }
    }
    return result;
}

QHash<quint32, QString> entriesBlockedByFiles(const QList<ArchiveItemInfo> &items, const QList<qint32> &indexes,
                                              const std::function<bool(quint32)> &isLink)
{
    QSet<quint32> chosen;
    for (const qint32 index : indexes)
        if (index >= 0)
            chosen.insert(quint32(index));
    const QSet<quint32> earlier = earlierCopies(items);
    QList<const ArchiveItemInfo *> written;
    QHash<QString, quint32> files;
    for (const ArchiveItemInfo &item : items) {
        // When no index is zero or above, every entry counts; earlier copies are left aside and
        // neither block nor are blocked.
        if (earlier.contains(item.index) || (!chosen.isEmpty() && !chosen.contains(item.index)))
            continue;
        written << &item;
        if (!item.isDir)
            files.insert(comparedPath(item.path), item.index);
    }
    QHash<quint32, QString> blocked;
    if (files.isEmpty())
        return blocked;
    // isLink is asked at most once per file index, only when a path matches that file; without the
    // function every match counts as a file.
    QHash<quint32, bool> linkAnswers;
    const auto isFile = [&](const QString &path) {
        const auto file = files.constFind(path);
        if (file == files.constEnd())
            return false;
        if (!isLink)
            return true;
        if (!linkAnswers.contains(file.value()))
            linkAnswers.insert(file.value(), isLink(file.value()));
        return !linkAnswers.value(file.value());
    };
    for (const ArchiveItemInfo *item : qAsConst(written)) {
        const QString path = comparedPath(item->path);
        // The highest file above the entry is what stands in its way.
        for (const QString &folder : foldersAbove(path)) {
            if (isFile(folder)) {
                blocked.insert(item->index, folder);
                break;
            }
        }
        // A folder at a file's exact compared path is blocked by it unless a file above already
        // took it.
        if (item->isDir && !blocked.contains(item->index) && isFile(path))
            blocked.insert(item->index, path);
    }
    return blocked;
}

} // namespace entryselection
