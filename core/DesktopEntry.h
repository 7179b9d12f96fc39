#pragma once
// The desktop entry "Ambrelix.desktop" that the program's lines in the MIME-applications list
// name. An entry installed in any data folder is used as it stands; where there is none,
// registering writes one for the user that runs the running program, marked as written by
// the program, so that unregistering removes that one and never an entry someone else made.

#include <QByteArray>
#include <QString>

// The entry's file name, as the MIME-applications list names it.
QString desktopEntryFileName();
// The entry a desktop would use: the first one in $XDG_DATA_HOME/applications or
// $XDG_DATA_DIRS/*/applications; empty when there is none.
QString findDesktopEntry();
// Where the program writes its own entry: $XDG_DATA_HOME/applications.
QString userDesktopEntryPath();

// The entry's text for a program path: Exec runs the program on the opened files.
QByteArray desktopEntryText(const QString &programPath, bool writtenByProgram);

// Makes sure an entry exists, writing the user's own one for the running program where none
// does; an own entry that names another program is written anew. False when no entry exists
// afterwards.
bool ensureDesktopEntry();
// Removes the user's entry when the program wrote it; false when that entry stays.
bool removeOwnDesktopEntry();
