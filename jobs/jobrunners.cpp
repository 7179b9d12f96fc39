#include "jobs/jobrunners.h"

#include "core/guiutils.h"
#include "core/utils.h"
#include "core/windowservices.h"
#include "jobs/ArchiveProgressDlg.h"
#include "jobs/compressdialog.h"
#include "jobs/extractdialog.h"

namespace {

// The worker may mark a job failed on its way out of a cancel: the user's cancel comes first.
JobOutcome outcomeOf(const ArchiveProgressDlg &window)
{
    if (window.canceled())
        return JobOutcome::Canceled;
    return window.failed() ? JobOutcome::Failed : JobOutcome::Succeeded;
}

bool report(JobOutcome result, JobOutcome *outcome)
{
    if (outcome)
        *outcome = result;
    return result == JobOutcome::Succeeded || result == JobOutcome::Canceled;
}

// Both panels stop watching their folders while an extraction writes into them.
void setPanelsRefreshEnabled(bool enabled)
{
    WindowServices *window = WindowServices::getInstance();
    if (!window)
        return;
    window->setFileSystemRefreshEnabled(0, enabled);
    window->setFileSystemRefreshEnabled(1, enabled);
}

} // namespace

bool guiCompress(CompressOptions options, bool sendMail, bool showDialog, JobOutcome *outcome)
{
    if (showDialog) {
        CompressDialog dialog;
        dialog.setCompressOptions(options);
        if (dialog.exec() != QDialog::Accepted)
            return report(JobOutcome::DialogRejected, outcome);
        options = dialog.getCompressOptions();
    }

    ArchiveProgressDlg window;
    window.setBlocking(true);
    window.doCompress(options);
    const JobOutcome result = outcomeOf(window);

    // Only a written archive is worth handing on.
    if (sendMail && result == JobOutcome::Succeeded)
        SendMail(options.archivePath);
    return report(result, outcome);
}

bool askExtractOptions(ExtractOptions &options)
{
    if (options.targetDirectory.isEmpty())
        options.targetDirectory = getDirectoryPathFromFilePath(options.archivePath);
    ExtractDialog dialog;
    dialog.setExtractOptions(options);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Accepting has also preset the remembered answer for existing files of this job.
    options = dialog.getExtractOptions();
    return true;
}

bool guiExtract(ExtractOptions &options, bool showDialog, JobOutcome *outcome)
{
    if (options.targetDirectory.isEmpty())
        options.targetDirectory = getDirectoryPathFromFilePath(options.archivePath);
    if (showDialog && !askExtractOptions(options))
        return report(JobOutcome::DialogRejected, outcome);

    ArchiveProgressDlg window;
    window.setBlocking(true);
    setPanelsRefreshEnabled(false);
    window.doExtract(options);
    setPanelsRefreshEnabled(true);
    return report(outcomeOf(window), outcome);
}
