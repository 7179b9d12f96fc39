#pragma once
// Finding and loading the codec plug-in once, and creating its archive handler objects.
// Every function may be called from the GUI thread or from an archive worker's thread.

#include "archive/IArchive.h"

#include <QStringList>

// Loads the plug-in unless that has already happened; true when its object factory is
// available. A failed load is tried again on the next call.
bool InitGetProc();

// Creates the plug-in's reader or writer for a format's handler class identifier.
// 0 on success (out holds the object), 1 when the plug-in or the handler is missing.
int GetIInArchive(GUID classId, CMyComPtr<IInArchive> &out);
int GetIOutArchive(GUID classId, CMyComPtr<IOutArchive> &out);

// The loaded plug-in's version as its module property 1 tells it (major in the high 16 bits,
// minor in the low ones). False when no plug-in loads or it does not tell.
bool GetPluginVersion(quint32 &version);

// Asks the plug-in to use large memory pages, when it offers that.
void SetUseLargePages();

// The plug-in files in the order they are tried: the first that exists is loaded, else the
// last one whether or not it exists. Setting an empty list restores the standard locations.
QStringList pluginSearchPaths();
void setPluginSearchPaths(const QStringList &paths);
