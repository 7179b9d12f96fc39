#include "app/jobcommands.h"

#include "app/terminationsignals.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/utils.h"
#include "jobs/XmlReader.h"
#include "jobs/jobrunners.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <memory>

namespace {

// A job that got its work done before a signal could stop it ends the run as done.
int exitCode(JobOutcome outcome)
{
    if (outcome == JobOutcome::Succeeded)
        TerminationSignals::markRunComplete();
    return outcome == JobOutcome::Failed ? EXIT_JOB_FAILED : EXIT_JOB_DONE;
}

// "docs/", "./docs/." and "docs/deep/.." all name the folder docs: the archive is proposed
// after that name, beside it. A path that still ends in "." or ".." ("." alone, "../..") is
// made absolute to find the folder's own name. The root folder keeps its slash.
QString namedPath(const QString &path)
{
    QString clean = QDir::cleanPath(path);
    const QString last = QFileInfo(clean).fileName();
    if (last == QLatin1String(".") || last == QLatin1String(".."))
        clean = QDir::cleanPath(QFileInfo(clean).absoluteFilePath());
    return clean;
}

int compress(const CommandArguments &arguments, bool sendMail)
{
    CompressOptions options;
    options.files = arguments.positional;
    options.files.first() = namedPath(options.files.first());
    options.baseDirectory = QFileInfo(options.files.first()).absolutePath();
    // Without an extension: the compress dialog adds the one of the chosen format.
    options.archivePath = getSuggestedArchivePath(options.files, options.baseDirectory);
    JobOutcome outcome = JobOutcome::Succeeded;
    guiCompress(options, sendMail, true, &outcome);
    return exitCode(outcome);
}

int extractOne(const QString &archive, const QString &target, bool showDialog)
{
    ExtractOptions options;
    options.archivePath = archive;
    options.targetDirectory = target;
    JobOutcome outcome = JobOutcome::Succeeded;
    guiExtract(options, showDialog, &outcome);
    return exitCode(outcome);
}

// Each archive in turn with its own target; one failure does not stop the others.
int extractEach(const QStringList &archives, QString (*targetOf)(const QString &archive))
{
    ExtractOptions options;
    int result = EXIT_JOB_DONE;
    for (const QString &archive : archives) {
        if (TerminationSignals::received())
            break;
        options.archivePath = archive;
        options.targetDirectory = targetOf(archive);
        JobOutcome outcome = JobOutcome::Succeeded;
        guiExtract(options, false, &outcome);
        if (outcome == JobOutcome::Failed)
            result = EXIT_JOB_FAILED;
    }
    return result;
}

QString archiveFolder(const QString &archive)
{
    return getDirectoryPathFromFilePath(archive);
}

QString folderNamedAfter(const QString &archive)
{
    return directoryToExtractAccordingToArchive(archive, true);
}

} // namespace

int runCompressCommand(const CommandArguments &arguments)
{
    return compress(arguments, false);
}

int runCompressAndMailCommand(const CommandArguments &arguments)
{
    return compress(arguments, true);
}

int runXmlCommand(const CommandArguments &arguments)
{
    // One job file per run: a second one would otherwise be ignored by a run that reports success.
    if (arguments.positional.size() > 1) {
        const QString extra = QLatin1Char('"') + arguments.positional.mid(1).join(QLatin1String("\", \"")) + QLatin1Char('"');
        const QString text = QCoreApplication::translate("main", "The command \"xml\" runs one job file; nothing was "
                                                                 "run. Extra arguments: %1")
                                     .arg(extra);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return EXIT_JOB_FAILED;
    }
    const QString jobFile = arguments.positional.first();
    printTime(QStringLiteral("xml path: ") + jobFile);
    std::unique_ptr<CompressOptions> compressOptions;
    std::unique_ptr<ExtractOptions> extractOptions;
    QString errorText;
    if (!parseXml(jobFile, compressOptions, extractOptions, &errorText)) {
        std::fprintf(stderr, "%s\n", errorText.toLocal8Bit().constData());
        return EXIT_JOB_FAILED;
    }
    CSettings::setSilent(true);
    JobOutcome outcome = JobOutcome::Succeeded;
    const bool done = compressOptions ? guiCompress(*compressOptions, false, false, &outcome)
                                      : guiExtract(*extractOptions, false, &outcome);
    if (outcome == JobOutcome::Succeeded)
        TerminationSignals::markRunComplete();
    return done ? EXIT_JOB_DONE : EXIT_JOB_FAILED;
}

int runExtractCommand(const CommandArguments &arguments)
{
    const QString archive = arguments.positional.first();
    return extractOne(archive, archiveFolder(archive), true);
}

int runExtractHereCommand(const CommandArguments &arguments)
{
    const QString archive = arguments.positional.first();
    return extractOne(archive, archiveFolder(archive), false);
}

int runExtractToArchiveDirCommand(const CommandArguments &arguments)
{
    const QString archive = arguments.positional.first();
    return extractOne(archive, folderNamedAfter(archive), false);
}

// One record for all archives: the first archive's dialog sets the target folder, path mode
// and duplicate-root choice of every job. Its overwrite choice is a remembered answer that
// ends with the first job, so the later archives ask about existing files.
int runExtractManyCommand(const CommandArguments &arguments)
{
    ExtractOptions options;
    int result = EXIT_JOB_DONE;
    for (int i = 0; i < arguments.positional.size() && !TerminationSignals::received(); ++i) {
        options.archivePath = arguments.positional.at(i);
        if (i == 0)
            options.targetDirectory = archiveFolder(options.archivePath);
        else
            options.overwriteMode = UA_Ask;
        JobOutcome outcome = JobOutcome::Succeeded;
        guiExtract(options, i == 0, &outcome);
        if (outcome == JobOutcome::DialogRejected)
            break;
        if (outcome == JobOutcome::Failed)
            result = EXIT_JOB_FAILED;
    }
    return result;
}

int runExtractManyHereCommand(const CommandArguments &arguments)
{
    return extractEach(arguments.positional, archiveFolder);
}

int runExtractManyToArchiveDirCommand(const CommandArguments &arguments)
{
    return extractEach(arguments.positional, folderNamedAfter);
}
