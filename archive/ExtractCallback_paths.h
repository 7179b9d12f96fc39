#pragma once
// The folder and the name of a clean absolute path, as the parts of the extract callback split
// an item's target path.

#include <QString>

namespace ExtractCallbackPaths {

inline QString folderOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

inline QString nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace ExtractCallbackPaths
