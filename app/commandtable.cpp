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
const CommandRow defaultRow{QString(), false, runDefaultWindowCommand};

int runRemoveSharedDllCounter(const CommandArguments &)
{
    removeSharedDllCounter();
    return EXIT_JOB_DONE;
}

QString shownName(const CommandRow &row)
{
    return row.command.isEmpty() ? QStringLiteral("main window") : row.command;
}

int runRow(const CommandRow &row, const CommandArguments &arguments)
{
    if (row.needsFile && arguments.positional.isEmpty()) {
        printError(QCoreApplication::translate("main", "The command \"%1\" needs a file or an archive to work on.")
                       .arg(row.command));
        return EXIT_JOB_FAILED;
    }
    if (row.needsWindow && runsWithoutScreen()) {
        printError(QCoreApplication::translate("main", "The command \"%1\" needs a display, and there is none "
                                                       "(neither DISPLAY nor WAYLAND_DISPLAY is set).")
                       .arg(shownName(row)));
        return EXIT_JOB_FAILED;
    }
    return row.run(arguments);
}

} // namespace

const QList<CommandRow> &commandTable()
{
    static const QList<CommandRow> rows{
        {"a", true, runCompressCommand},
        {"as", true, runCompressAndMailCommand},
        {"xml", true, runXmlCommand, false},
        {"e", true, runExtractCommand},
        {"eh", true, runExtractHereCommand},
        {"ed", true, runExtractToArchiveDirCommand},
        {"em", true, runExtractManyCommand},
        {"em_here", true, runExtractManyHereCommand},
        {"em_to_archive_dir", true, runExtractManyToArchiveDirCommand},
        {"o", false, runOpenWindowCommand},
        {"t", false, runSavedFoldersWindowCommand},
        {"r", false, runRegisterAssociationsCommand, false},
        {"rc", false, runRemoveSharedDllCounter, false},
        {"ur", false, runUnregisterAssociationsCommand, false},
    };
    return rows;
}

int dispatchCommand(const QString &command, const CommandArguments &arguments)
{
    for (const CommandRow &row : commandTable()) {
        if (row.command == command)
            return runRow(row, arguments);
    }
    return runRow(defaultRow, arguments);
}
