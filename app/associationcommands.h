#pragma once
// The association rows of the command table. Each returns 0, or 1 with a line on stderr
// when the MIME-applications list (or, for "r" run where the system-wide settings may be
// written, the system-wide flag) could not be written.

#include "app/commandtable.h"

// "r": associates the default formats for this user and, where the system-wide settings may
// be written, asks every user's next start to do the same.
int runRegisterAssociationsCommand(const CommandArguments &arguments);
// "ur": removes the program's associations, the registry-style settings file and the log folder.
int runUnregisterAssociationsCommand(const CommandArguments &arguments);
