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

// One row of the entry point's command table: the command value, whether it needs a file to
// work on, and the function that runs it. A row shows windows (dialogs, a progress window,
// the main window) unless it says otherwise; without a display such a row refuses to run.
struct CommandRow
{
    QString command;
    bool needsFile;
    int (*run)(const CommandArguments &arguments);
    bool needsWindow = true;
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
