/*
 * Keeps one process-wide namer in a function-local static. standInName asks it only for a
 * non-empty path and only when one is set; shownName falls back to the display form of the path.
 */
#include "fileops/SourceNames.h"

#include "core/guiutils.h"

namespace sourcenames {

namespace {

Namer &namer()
{
    static Namer theNamer;
    return theNamer;
}

} // namespace

void setNamer(Namer newNamer)
{
    namer() = std::move(newNamer);
}

QString standInName(const QString &path)
{
    return namer() && !path.isEmpty() ? namer()(path) : QString();
}

QString shownName(const QString &path)
{
    const QString name = standInName(path);
    return name.isEmpty() ? correctPathToDisplay(path) : name;
}

} // namespace sourcenames
