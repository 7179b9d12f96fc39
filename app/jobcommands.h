#pragma once
// The job rows of the command table: compress and extract jobs started from the command line,
// with or without their dialogs, and the XML job file. Each returns the process exit code:
// 1 when a job failed, 0 when it succeeded or the user cancelled it.

#include "app/commandtable.h"

// "a" and "as": the compress dialog for the positional arguments; "as" hands the archive to
// the mail program afterwards.
int runCompressCommand(const CommandArguments &arguments);
int runCompressAndMailCommand(const CommandArguments &arguments);
// "xml": the job file P[0], in silent mode and without dialogs.
int runXmlCommand(const CommandArguments &arguments);
// "e" (with the extract dialog) and "eh" (without): P[0] into its own folder.
int runExtractCommand(const CommandArguments &arguments);
int runExtractHereCommand(const CommandArguments &arguments);
// "ed": P[0] into a new folder named after it.
int runExtractToArchiveDirCommand(const CommandArguments &arguments);
// "em": every archive with the choices made in the extract dialog of the first one.
int runExtractManyCommand(const CommandArguments &arguments);
// "em_here" and "em_to_archive_dir": every archive into its own folder, or into a new folder
// named after it.
int runExtractManyHereCommand(const CommandArguments &arguments);
int runExtractManyToArchiveDirCommand(const CommandArguments &arguments);
