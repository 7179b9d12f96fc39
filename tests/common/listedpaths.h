#pragma once
// What an archive holds as the program itself lists it (the own format included).

#include "archive/filearchive.h"

#include <QStringList>

namespace testhelpers {

// The entry paths, sorted; empty when the archive cannot be listed.
inline QStringList listedPaths(const QString &archive)
{
    FileArchive lister;
    QStringList paths;
    if (lister.openArchive(archive))
        for (const ArchiveItemInfo &item : qAsConst(lister.m_archiveItems))
            paths << item.path;
    paths.sort();
    return paths;
}

} // namespace testhelpers
