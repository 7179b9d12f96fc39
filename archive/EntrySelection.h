#pragma once
// Entries of an archive named by their stored paths. A choice made in one listing of an archive
// is carried to a job by paths, and the job finds the entries in its own listing of the archive,
// which may differ from the one the choice was made in: another job or another program may have
// changed the archive since.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

struct ArchiveItemInfo;

namespace entryselection {

// Paths as the archive panel shows them: a stored path without its leading run of "./" and "/",
// so that "/x/f", "./x/f" and "x/f" all lie in the folder x; "." alone is the root. Every
// command on the chosen entries and every folder shown goes by this form, and letter case
// always counts.
int shownOffset(const QString &storedPath);
QString shownPath(const QString &storedPath);
// The parts of a "/"-separated path as the disk takes them: a repeated "/" counts once, a "."
// component not at all.
QStringList partsOnDisk(const QString &path);
// The shown path in which a repeated "/" counts once and a "." component not at all, as on the
// disk: "x//f" and "x/./f" are x/f. Copies of one path, and an entry and the source that
// replaces it, are found by this form.
QString comparedPath(const QString &storedPath);
// Whether the entry's shown path is the folder's or lies below it (folder in the shown form).
bool isAtOrBelow(const QString &shownEntry, const QString &shownFolder);
// The folders a "/"-separated path lies in, outermost first: "a/b/c" gives "a" and "a/b".
QStringList foldersAbove(const QString &path);

// The archive indexes of the entries at each path or below it (the path followed by "/"), both
// compared in the shown form, path by path in the order given, each entry once. A path that
// selects no entry goes to missing as it was given.
QList<quint32> entriesAtOrBelow(const QList<ArchiveItemInfo> &items, const QStringList &paths,
                                QStringList *missing = nullptr);

// The entries that indexes named in a listing where paths were their stored paths (the two
// lists side by side), found in items: an index whose entry still has its path stays; any
// other takes the first entry of its path not taken yet. A path no entry has goes to missing.
QList<qint32> followMovedEntries(const QList<ArchiveItemInfo> &items, const QList<qint32> &indexes,
                                 const QStringList &paths, QStringList *missing);

// An archive appended to by another program may hold a file's path twice, in one spelling or
// in two (comparedPath); its last copy is the file, as every tool that reads the archive from
// start to end leaves it on disk. These are the archive indexes of the earlier copies. A folder
// stored twice is one folder: neither copy hides the other.
QSet<quint32> earlierCopies(const QList<ArchiveItemInfo> &items);

// The indexes with each earlier copy replaced by the last copy of its path, each once, in the
// order given.
QList<qint32> withLastCopies(const QList<ArchiveItemInfo> &items, const QList<qint32> &indexes);

// Of the entries an extraction writes (those indexes name, or all when there are none, the
// earlier copies left aside), those that a file entry of the same extraction keeps from being
// written: the entries below the file's path and a folder entry at that very path. Nothing can
// be written below a file, so the file is written and these are left out. By archive index,
// the shown path of the file in their way. A symbolic link (isLink, asked by archive index only
// about entries that stand in another's way) is no such file: the extraction makes links last,
// where nothing else was written.
QHash<quint32, QString> entriesBlockedByFiles(const QList<ArchiveItemInfo> &items, const QList<qint32> &indexes,
                                              const std::function<bool(quint32)> &isLink = {});

} // namespace entryselection
