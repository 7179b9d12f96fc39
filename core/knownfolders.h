#pragma once
// Localised display names of the folders of a Windows-style user profile (Users, Public,
// Desktop, Documents, ...), shown only when the system locale is Russian.

#include <QString>

// True when path is a folder with a localised name or one that leads to one; always false
// outside a Russian system locale.
bool isIncludingSpecialFolders(const QString &path);
bool isIncludingSpecialFolders(const QString &userFolder, const QString &path);

// The localised display name of path, or an empty text.
QString getSpecialFolderName(const QString &path);
QString getSpecialFolderName(const QString &userFolder, const QString &path);

// The path with a leading known folder replaced by the translation of that folder's own name
// (not its display name: Documents stays Documents where no translation of it exists).
QString addSpecialFoldersAwareness(const QString &path);
void addSpecialFolderAwareness(const QString &userFolder, QString &path);
