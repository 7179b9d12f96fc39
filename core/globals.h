#pragma once

#include <QString>

// The program path as the entry point received it in the first command-line argument.
void SetApplicationExeName(const QString &path);
QString ApplicationExeName();
// The full path of the running executable file (not its folder).
QString ThisDllDirPath();
// Registered as the process-exit handler; it has nothing to do.
void exiting();
