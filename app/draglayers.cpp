/*
 * Assigns each dragged entry to a layer, a numbered folder, so that entries that land on one place
 * never replace each other. Layers are filled first-fit, and a new layer is appended when none
 * accepts the entry.
 */
#include "app/draglayers.h"

#include "archive/EntrySelection.h"
#include "core/safepath.h"

int DragLayers::place(const QString &place, const QString &storedPath, bool isDir)
{
    // "./a" and "a//b" are spellings of "a" and "a/b"; a file and a folder of one name are two.
    const QString key = entryPathComponents(storedPath, EntrySeparators::Slash).join(QLatin1Char('/'))
                        + (isDir ? QStringLiteral("/") : QString());
    // The same key at the same place in any layer is a duplicate, so nothing is placed.
    for (const Layer &layer : qAsConst(m_layers)) {
        const auto found = layer.at.constFind(place);
        if (found != layer.at.constEnd() && found->key == key)
            return -1;
    }
    int number = 0;
    // The lowest layer whose fits() accepts the entry is used.
    while (number < m_layers.size() && !fits(m_layers.at(number), place, key, isDir))
        ++number;
    if (number == m_layers.size())
        m_layers.append(Layer());
    Layer &layer = m_layers[number];
    // When folders merge at one place, the first entry's key is kept.
    if (!layer.at.contains(place))
        layer.at.insert(place, Taken{key, isDir});
    for (const QString &folder : entryselection::foldersAbove(place))
        layer.folders.insert(folder);
    return number;
}

// Folders of one name merge; a file shares its place with nothing, and nothing lies below it.
bool DragLayers::fits(const Layer &layer, const QString &place, const QString &key, bool isDir)
{
    // A place already held in this layer fits only if it holds the same key or both entries are
    // folders. A file is also refused at a place other entries lie below, and any entry is refused
    // below a file.
    const auto found = layer.at.constFind(place);
    if (found != layer.at.constEnd() && found->key != key && !(found->isDir && isDir))
        return false;
    if (!isDir && layer.folders.contains(place))
        return false;
    for (const QString &folder : entryselection::foldersAbove(place)) {
        const auto above = layer.at.constFind(folder);
        if (above != layer.at.constEnd() && !above->isDir)
            return false;
    }
    return true;
}

QSet<QString> DragLayers::topNames() const
{
    QSet<QString> names;
    if (m_layers.isEmpty())
        return names;
    // Only layer 0 counts. Example: the places "docs/a" and "b.txt" give "docs" and "b.txt".
    for (auto it = m_layers.first().at.constBegin(); it != m_layers.first().at.constEnd(); ++it)
        names.insert(it.key().section(QLatin1Char('/'), 0, 0));
    return names;
}
