#pragma once
// The window rows of the command table: each creates the single main window, shows it on its
// start path and runs the event loop, whose result becomes the exit code.

#include "app/commandtable.h"

// "o": the window on P[0]; without P[0] on the saved panel folders.
int runOpenWindowCommand(const CommandArguments &arguments);
// "t": the window on the saved panel folders.
int runSavedFoldersWindowCommand(const CommandArguments &arguments);
// Any other command value, or none: the window on the last raw argument when there is one
// besides the program path (the way a desktop opens a file with the program).
int runDefaultWindowCommand(const CommandArguments &arguments);
