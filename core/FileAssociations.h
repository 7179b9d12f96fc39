#pragma once
// Registration of the program as the handler of the archive MIME types in the user's
// MIME-applications list. The "global" and "local" variants edit the same per-user list;
// the global one differs only in the flag that asks every user's next start to register.
// Functions that change the list answer whether the list could be written.

#include "core/formats.h"

#include <QList>
#include <QMap>

// The formats associated by default: every format except the combined tar formats.
QList<ZipFormat> getListOfExtensionsToRegister();
// The ids of every SupportedFormats row whose MIME type lists the program; the argument
// makes no difference. Empty when the list cannot be read.
QList<ZipFormat> GetRegisteredExtensions(bool useGlobal);
QList<ZipFormat> GetRegisteredExtensions_local();

// Associates every editable format in the list and unassociates every other one.
bool SetRegisteredExtensions(const QList<ZipFormat> &formatsToRegister, bool useGlobal);
bool SetRegisteredExtensions_local(const QList<ZipFormat> &formatsToRegister);
bool SetRegisteredExtensions_global(const QList<ZipFormat> &formatsToRegister);
bool UnregisterExtensions_local();
bool UnregisterExtensions_global();

// Edits only the given formats (id -> associate), reading and writing the list once.
bool editDefaultHandlerForExtensions(const QMap<ZipFormat, bool> &changes, bool useGlobal);
bool editDefaultHandlerForExtension(bool useGlobal, const ZipFormatInfo &format, bool associate);
bool editDefaultHandlerForExtension_Linux(const ZipFormatInfo &format, bool associate);

// The formats that take part in editing: the combined tar formats and RAR4 share their
// MIME types with others.
bool isEditableAssociation(ZipFormat format);

// Writes the default associations for this user once after each system-wide registration.
void registerLocalAssociationsIfNeeded();
// Records a system-wide registration for every user's next start; false when the
// system-wide settings could not be written.
bool markGlobalRegistration();

// Ends a pending system-wide registration, so that no later start registers for its user;
// false when one is pending and the system-wide settings could not be written.
bool clearGlobalRegistration();

// Clears the registry-style settings file in the working folder, when there is one.
void removeSettings();
