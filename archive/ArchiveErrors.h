#pragma once
// What the plug-in's handler found wrong with an archive it opened or extracted: its error and
// warning flags and texts, as one line for the user.

#include "archive/IArchive.h"

#include <QString>

// The problems the archive object reports, translated and joined by ", "; empty when there are
// none. Bytes after the end of the archive's data are no problem: the data itself is whole.
QString archiveErrorText(IInArchive *archive);

// What the handler found wrong with an archive it could not open, beyond its not being one of
// the handler's format; empty when it names nothing more.
QString openFailureText(IInArchive *archive);

// Why the plug-in could not give an item (its operation result), translated.
QString itemResultText(qint32 result);

// Why the plug-in's extraction stopped (the result of Extract), translated.
QString extractResultText(HRESULT result);

// Why a place could not be written for want of rights (EACCES, EPERM, EROFS), translated.
QString accessFailureText(int error);

// Why a call on the file system failed, from its error number: as above for a want of rights,
// the system's own text otherwise.
QString failureReasonText(int error);
