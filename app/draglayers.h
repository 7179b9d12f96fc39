#pragma once
// Where the entries of a drag out of an archive panel are extracted. Entries that extract to
// one place ("a:b.txt" and "a_b.txt", a file "x:y" and a folder "x_y") are different items of
// one name: each one after the first goes into a folder of its own inside the drag's folder,
// so that whoever receives the drop meets them as the name conflict they are, never one file
// in place of the other.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class DragLayers
{
public:
    // The folder (0 the drag's own, 1 the first one below it, ...) that takes the entry whose
    // place ("/"-separated, below the folder) and stored path are given. -1 for an entry of
    // a stored path that already has that place: a name stored twice is extracted once.
    int place(const QString &place, const QString &storedPath, bool isDir);
    int count() const { return m_layers.size(); }
    // The first components of the places in the drag's own folder: the other folders must not
    // be named like one of them.
    QSet<QString> topNames() const;

private:
    struct Taken
    {
        QString key;
        bool isDir = false;
    };
    struct Layer
    {
        QHash<QString, Taken> at;
        // Every folder that some place lies in.
        QSet<QString> folders;
    };
    static bool fits(const Layer &layer, const QString &place, const QString &key, bool isDir);

    QList<Layer> m_layers;
};
