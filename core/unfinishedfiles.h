#pragma once
// The files jobs have begun under names of their own (a temporary archive) and not yet put in
// place or removed. A job removes them itself when it stops; only when the process is ended at
// once, from a signal handler, is this list what removes them.

#include <QString>

namespace unfinishedfiles {

// Remembers path for owner (the job). False when it cannot be kept (too long, no room left).
bool add(const void *owner, const QString &path);
// The same for a work folder of the job, which holds files only: it goes with them.
bool addFolder(const void *owner, const QString &path);
// Forgets every path of owner.
void forget(const void *owner);
// Forgets the one path of owner.
void forget(const void *owner, const QString &path);
// Removes every remembered file, then every remembered folder with the files in it. Safe in a
// signal handler: no lock, no allocation.
void removeAll();

} // namespace unfinishedfiles
