#pragma once

#include <QString>
#include <QStringList>

// The entries of one folder as the copy engine expands it, each group sorted by name
// ignoring case: folders (and links that lead to one), other links, everything else.
// Hidden entries are included.
struct CopyFolderEntries
{
    QStringList folders;
    QStringList links;
    QStringList others;
};

// Reads the folder once; the kind of an entry comes from the listing itself where the file
// system gives it, so only links are looked at one by one. An unreadable folder gives no
// entries.
CopyFolderEntries listFolderForCopy(const QString &folder);

// folder + "/" + name, for a clean absolute folder (the root included).
QString joinFolderPath(const QString &folder, const QString &name);
