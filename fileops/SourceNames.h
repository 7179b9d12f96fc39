#pragma once
// Names for the sources of a copy whose paths only stand in for something else: a file extracted
// for a drag out of an archive stands for the archive's entry. The copy's questions and its
// progress window name such a source as the user knows it. GUI thread only.

#include <QString>

#include <functional>

namespace sourcenames {

// Gives the name a stand-in path stands for; an empty answer means the path is no stand-in.
using Namer = std::function<QString(const QString &path)>;
void setNamer(Namer namer);

// The name path stands for; empty when it is no stand-in.
QString standInName(const QString &path);

// What the user knows path by: the name it stands for, else the path as shown.
QString shownName(const QString &path);

} // namespace sourcenames
