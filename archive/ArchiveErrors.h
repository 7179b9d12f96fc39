#pragma once
// What the plug-in's handler found wrong with an archive it opened or extracted: its error and
// warning flags and texts, as one line for the user.

#include "archive/IArchive.h"

#include <QString>

// The problems the archive object reports, translated and joined by ", "; empty when there are
// none. Bytes after the end of the archive's data are no problem: the data itself is whole.
QString archiveErrorText(IInArchive *archive);
