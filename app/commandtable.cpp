/*
 * Maps the command value of a run to a row of a fixed table and runs that row's function after
 * checks on what the row needs. dispatchCommand compares the value with each row in table order,
 * and a match goes through runRow. runRow refuses a row that needs a file when there is no
 * positional argument, a window row when there is no display, and a dialog or main-window row on a
 * platform that shows nothing to anyone. A value that matches no row falls to the default row, the
 * main window, unless nobody could see it; then the value itself is reported along with the known
 * commands.
 */
#include "app/commandtable.h"

#include "app/associationcommands.h"
#include "core/displaycheck.h"
#include "app/jobcommands.h"
#include "app/windowcommands.h"
#include "core/platform.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

void printError(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// Opens the main window on the last raw argument when there is one besides the program path.
const CommandRow defaultRow{QString(), false, runDefaultWindowCommand, WindowUse::MainWindow};

// The "rc" row always reports done: the removal gives no result to check.
int runRemoveSharedDllCounter(const CommandArguments &)
{
    removeSharedDllCounter();
    return EXIT_JOB_DONE;
}

// The default row's command is empty, so messages call it the main window instead of quoting an
// empty name.
QString shownName(const CommandRow &row)
{
    return row.command.isEmpty() ? QStringLiteral("main window") : row.command;
}

// The checks run in order, so a row that lacks both a file and a display reports only the missing
// file. Each refusal prints one line and returns 1 without calling the row. Example: "eh" with a
// file, on a platform that shows nothing, passes every check, since a Progress row is refused only
// when there is no display.
int runRow(const CommandRow &row, const CommandArguments &arguments)
{
    if (row.needsFile && arguments.positional.isEmpty()) {
        printError(QCoreApplication::translate("main", "The command \"%1\" needs a file or an archive to work on.")
                       .arg(row.command));
        return EXIT_JOB_FAILED;
    }
    if (row.window != WindowUse::None && runsWithoutScreen()) {
        printError(QCoreApplication::translate("main", "The command \"%1\" needs a display, and there is none "
                                                       "(neither DISPLAY nor WAYLAND_DISPLAY is set).")
                       .arg(shownName(row)));
        return EXIT_JOB_FAILED;
    }
    if (row.window == WindowUse::MainWindow && nobodyCanAnswer()) {
        printError(QCoreApplication::translate("main", "There is no screen to show the main window on: the "
                                                       "platform \"%1\" shows no window to anyone.")
                       .arg(platformName()));
        return EXIT_JOB_FAILED;
    }
    if (row.window == WindowUse::Dialog && nobodyCanAnswer()) {
        printError(QCoreApplication::translate("main", "The command \"%1\" asks in a dialog, and the platform "
                                                       "\"%2\" shows no window to anyone.")
                       .arg(row.command, platformName()));
        return EXIT_JOB_FAILED;
    }
    return row.run(arguments);
}

// Lists the commands in table order, as "a, as, xml, ...", for the unknown-command message.
QString knownCommands()
{
    QStringList commands;
    for (const CommandRow &row : commandTable())
        commands << row.command;
    return commands.join(QLatin1String(", "));
}

// A command value of no row opens the main window; where nobody would see it, the value
// itself is what went wrong.
int runUnknownCommand(const QString &command, const CommandArguments &arguments)
{
    // An empty value, meaning no -c was given, is never reported as unknown: it goes to the
    // default row, which still makes its own display checks.
    if (!command.isEmpty() && nobodyCanAnswer()) {
        printError(QCoreApplication::translate("main", "The command \"%1\" is unknown; the commands are %2.")
                       .arg(command, knownCommands()));
        return EXIT_JOB_FAILED;
    }
    return runRow(defaultRow, arguments);
}

} // namespace

const QList<CommandRow> &commandTable()
{
    // Built once, on the first call. The first match wins in dispatchCommand, so a second row with
    // the same command could never run. Rows marked as needing a file may read positional.first()
    // unchecked, because runRow has already refused an empty list.
    static const QList<CommandRow> rows{
        {"a", true, runCompressCommand, WindowUse::Dialog},
        {"as", true, runCompressAndMailCommand, WindowUse::Dialog},
        {"xml", true, runXmlCommand, WindowUse::None},
        {"e", true, runExtractCommand, WindowUse::Dialog},
        {"eh", true, runExtractHereCommand, WindowUse::Progress},
        {"ed", true, runExtractToArchiveDirCommand, WindowUse::Progress},
        {"em", true, runExtractManyCommand, WindowUse::Dialog},
        {"em_here", true, runExtractManyHereCommand, WindowUse::Progress},
        {"em_to_archive_dir", true, runExtractManyToArchiveDirCommand, WindowUse::Progress},
        {"o", false, runOpenWindowCommand, WindowUse::MainWindow},
        {"t", false, runSavedFoldersWindowCommand, WindowUse::MainWindow},
        {"r", false, runRegisterAssociationsCommand, WindowUse::None},
        {"rc", false, runRemoveSharedDllCounter, WindowUse::None},
        {"ur", false, runUnregisterAssociationsCommand, WindowUse::None},
    };
    return rows;
}

int dispatchCommand(const QString &command, const CommandArguments &arguments)
{
    // The comparison is exact and case-sensitive: "E" matches no row and goes to
    // runUnknownCommand.
    for (const CommandRow &row : commandTable()) {
        if (row.command == command)
            return runRow(row, arguments);
    }
    return runUnknownCommand(command, arguments);
}
