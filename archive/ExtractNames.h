#pragma once
// The names the items of one extraction take below its target folder. A ":" is written as "_",
// and so two items can come to one name ("a:b" and "a_b"). A name that needs no change is kept;
// a changed one that would land on the name of another item of the same extraction takes the
// first numbered name that no item of it has ("a_b_1"), and everything below it follows. The
// plan goes by the items alone, never by what is on the disk, so that the same archive extracted
// again meets its own files under the same names.

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

class ExtractNames
{
public:
    ExtractNames() = default;
    // The paths below the target folder of the items written, in the order they are written,
    // with "/" between their parts.
    explicit ExtractNames(const QStringList &paths);

    // Where an item at the path goes below the target folder, ":" written as "_".
    QString below(const QString &path) const;
    // The paths (the path itself or the folders it lies in, in the parts given) whose own last
    // part took a numbered name, outermost first, each with the path it took.
    QList<QPair<QString, QString>> numberedAbove(const QString &path) const;

private:
    void claim(const QStringList &parts);

    QSet<QString> m_taken;            // every place an item or a folder of one takes
    QHash<QString, QString> m_changed; // a path holding ":" -> its place
    QHash<QString, QString> m_numberedOf; // a path whose own part was numbered -> its place
};
