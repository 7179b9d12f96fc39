#pragma once
// The files jobs have begun under names of their own (a temporary archive) and not yet put in
// place or removed. A job removes them itself when it stops; only when the process is ended at
// once, from a signal handler, is this list what removes them.

#include <QString>

namespace unfinishedfiles {

// Remembers path for owner (the job). False when it cannot be kept (too long, no room left).
bool add(const void *owner, const QString &path);
// Forgets every path of owner.
void forget(const void *owner);
// Removes every remembered file. Safe in a signal handler: no lock, no allocation.
void removeAll();

} // namespace unfinishedfiles
