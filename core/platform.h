#pragma once
// Questions and actions about the operating environment that the program asks the same way
// everywhere. On Linux most of them have a fixed answer or do nothing; callers rely on exactly
// these answers. Beside them: a millisecond sleep, debug time stamps and the clean-up run by
// the command "rc".

#include <QRect>
#include <QString>

unsigned int getProcessPriority();
void setProcessPriority(unsigned int priority);
bool isControlPressed();
// Reported as always down, so nothing waits for the button's release.
bool isLeftButtonPressed();
bool isReadable(const QString &path);
bool isWritable(const QString &path);
bool IsElevated();
// No privileged file server can be started here.
bool runFileServerElevated();
void terminateFileServer();
bool restartElevated(const QRect &geometry);
bool Is64BitWindows();
// The program's version text; the argument is not looked at.
QString getVersionString(const QString &path);

// Blocks the calling thread for the given milliseconds; a negative value does not sleep.
void qSleep(int milliseconds);
// Debug line with the label and a rolling millisecond stamp (below 100000).
void printTime(const QString &label);
// Debug line with the number, the stamp and the milliseconds since the previous such line.
void printTime(int number);

// Runs the Windows registry tool (found through the environment variable windir) to delete
// the shared-library counter of the program's library, and logs the outcome.
void removeSharedDllCounter();
