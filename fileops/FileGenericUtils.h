#pragma once
// The single entry points for creating, deleting and renaming files and folders, wherever the
// user may have asked to work with raised rights. Each acts in the process, or asks the
// privileged file server when the elevated mode is on or "as administrator" was answered.
// All return true on success and may be called on any thread.
//
// Paths must be absolute: the process and the file server do not share a working folder, so a
// relative path is refused rather than read against either. A relative new path of a rename
// names an item in the old item's folder.

#include <QString>

// Whether the actions below go through the file server now. Decided afresh at every call, so
// that an "as administrator" answer given for one item takes effect at the next action, before
// the elevated mode is switched on.
bool fileActionsThroughServer();

// Creates the file empty when it is missing; an existing file keeps its content.
bool createFileGeneric(QString path);
// Moves the item to the desktop trash, or removes a file, a link or a folder with its contents.
bool deleteFileGeneric(QString path, bool toRecycleBin);
// Creates the folder with every missing parent folder.
bool createFolderGeneric(QString path);
// Renames an item. An existing item at the new path is never removed to make room: the rename
// then fails. Renaming an item to itself succeeds without doing anything.
bool renameFileGeneric(QString oldPath, QString newPath);
