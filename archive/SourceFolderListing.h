#pragma once
// One folder of a compress job's sources, listed as the collection of the sources needs it:
// its entries in name order, each with its kind as the folder listing itself tells it (a look
// at the entry only where the file system leaves the kind open). Links are never followed;
// special files (FIFOs, sockets, devices) are listed with their kind, for the collection to
// name them as left out.

#include <QString>
#include <QVector>

struct SourceFolderEntry
{
    enum class Kind { File, Folder, Link, Fifo, Socket, Device };
    QString name;
    Kind kind = Kind::File;
};

enum class SourceListing {
    Listed,
    // The path is no folder (nor a link to one), or is gone: nothing to collect.
    NotAFolder,
    // A folder that cannot be opened.
    Unreadable,
    // A name that the file-name encoding does not read back to the same bytes: it could not be
    // named again to be read, nor stored.
    UnstorableName,
};

// Lists folder (a link to a folder is followed). Names starting with "." are left out unless
// withHidden. On UnstorableName, unstorable is the path of the first such entry.
SourceListing listSourceFolder(const QString &folder, bool withHidden, QVector<SourceFolderEntry> &entries,
                               QString &unstorable);
