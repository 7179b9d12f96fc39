#pragma once
// The two job runners: one compress or one extract job from start to end on the GUI thread,
// optionally with its option dialog first, then in a modal archive progress window. They
// block until the job's window has closed, with or without the application's event loop.

#include "archive/CCompressOptions.h"

// How a job handed to a runner ended.
enum class JobOutcome
{
    DialogRejected, // the option dialog was shown and not accepted; no job ran
    Succeeded,
    Canceled, // the user stopped the job, whatever the worker made of it on the way
    Failed
};

// Shows the compress dialog first when asked to, runs the job and, when asked to and the
// archive was written, hands it to the mail program. False when the dialog was not accepted or
// the job failed; a job the user cancelled is no failure.
bool guiCompress(CompressOptions options, bool sendMail, bool showDialog, JobOutcome *outcome = nullptr);

// Fills an empty target folder with the archive's folder and shows the extract dialog; its
// choices are written back into the caller's record, and its overwrite choice is remembered for
// the job that follows (clear the answers when none follows). False when it was not accepted.
bool askExtractOptions(ExtractOptions &options);

// Fills an empty target folder with the archive's folder, shows the extract dialog first when
// asked to (its choices are written back into the caller's record) and runs the job with the
// panels' file-system refresh paused. False when the dialog was not accepted or the job
// failed; a job the user cancelled is no failure.
bool guiExtract(ExtractOptions &options, bool showDialog, JobOutcome *outcome = nullptr);
