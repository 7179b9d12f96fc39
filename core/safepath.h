#pragma once

#include <QString>

// Joins an archive entry's path to the folder it is extracted into, so that the result can
// never lie outside that folder. "\" counts as a separator; empty and "." components and a
// leading separator are dropped. An entry with a ".." component is refused: the result is
// then an empty text, and so is an entry with no name left ("", ".", "/"): it would name
// the target folder itself.
QString safeJoinPath(const QString &targetFolder, const QString &entryPath);
