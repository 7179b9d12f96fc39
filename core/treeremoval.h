#pragma once
// Removal of a file, link or folder with everything below it, at any depth.
//
// Paths of deep trees pass the system's length limit, so nothing here names an entry by its
// full path: each entry is removed by its own name relative to the open folder that holds it
// (one unlinkat per file). Names are the bytes the folder lists, whatever their encoding.
// Links are removed as links, never followed. Only a few folders are kept open at a time, so
// the depth is not bounded by the number of open descriptors either. The file-system root is
// refused.

#include <QByteArray>
#include <QString>

// How folders that deny their owner writing or listing are met.
enum class FolderModes
{
    Respect,    // they stay, with what is in them: the user's own files
    MakeUsable  // the owner's rights are added first: the program's own temporary data
};

// Removes the item at path (a folder with all its contents). True when it is gone; otherwise
// everything that could be removed is gone and the rest is left.
bool removeTree(const QString &path, FolderModes modes = FolderModes::Respect);

// The same for the entry name of the open folder folderFd; the descriptor stays the caller's.
bool removeTreeAt(int folderFd, const QByteArray &name, FolderModes modes = FolderModes::Respect);
