#pragma once

#include <QString>
#include <QStringList>

// What a command row is handed: its positional arguments (P[0], P[1], ...) and the raw
// argument list, the program path first.
struct CommandArguments
{
    QStringList positional;
    QStringList raw;
};

// What a row shows. Without a display every row that shows a window refuses to run; on a
// platform that shows nothing to anyone a row that asks in a dialog first or opens the main
// window refuses as well, since nobody could answer or close it, while a progress window's job
// runs and asks nothing.
enum class WindowUse
{
    None,
    Progress,
    Dialog,
    MainWindow
};

// One row of the entry point's command table: the command value, whether it needs a file to
// work on, the function that runs it and what it shows.
struct CommandRow
{
    QString command;
    bool needsFile;
    int (*run)(const CommandArguments &arguments);
    WindowUse window;
};

// Exit codes of the command dispatch.
enum CommandExitCode
{
    EXIT_JOB_DONE = 0,
    EXIT_JOB_FAILED = 1
};

const QList<CommandRow> &commandTable();

// Runs the first row whose command equals the value exactly, else the default row.
int dispatchCommand(const QString &command, const CommandArguments &arguments);
