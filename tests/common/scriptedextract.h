#pragma once
// Extract jobs of a real archive worker on a thread of its own, with the worker's questions
// answered here on the GUI thread from scripts.

#include "archive/filearchive.h"
#include "fileops/UserActions.h"

#include "storedanswers.h"
#include "testhelpers.h"

#include <QFileInfo>
#include <QObject>
#include <QStringList>

namespace extracttest {

using testhelpers::storeAnswer;

// One extract job of a real worker on a thread of its own; its questions are answered here on
// the GUI thread from the scripts.
class ScriptedJob : public QObject
{
public:
    QStringList conflictAnswers; // in turn; the last one repeats; none: the question is closed
    QStringList passwords;       // typed at the prompts in turn; none left: the prompt is refused
    QStringList messages;
    QStringList conflicts;       // paths asked about
    int prompts = 0;
    bool failed = false;

    void run(const ExtractOptions &options, const QString &presetAnswer = QString())
    {
        if (!presetAnswer.isEmpty())
            storeAnswer(presetAnswer);
        ArchiveProgress progress;
        FileArchive worker(&progress);
        worker.setExtractOptions(options);
        connect(&worker, &FileArchive::fileExists, this, [this](const QString &path) {
            conflicts << QFileInfo(path).fileName();
            storeAnswer(conflictAnswers.isEmpty() ? QStringLiteral("close")
                                                  : conflictAnswers.size() > 1 ? conflictAnswers.takeFirst()
                                                                               : conflictAnswers.first());
        }, Qt::BlockingQueuedConnection);
        connect(&worker, &FileArchive::cannotAccessFile, this, [] { storeAnswer(QStringLiteral("close")); },
                Qt::BlockingQueuedConnection);
        connect(&worker, &FileArchive::progressError, this, [this](const QString &text) { messages << text; },
                Qt::BlockingQueuedConnection);
        connect(&worker, &FileArchive::getPassword, this, [this](QString &password, bool &cancel) {
            ++prompts;
            cancel = passwords.isEmpty();
            password = cancel ? QString() : passwords.takeFirst();
        }, Qt::BlockingQueuedConnection);
        testhelpers::runOffGuiThread([&] { worker.process(); });
        failed = worker.failed();
        UserActions::reset();
    }
};

inline ExtractOptions optionsFor(const QString &archive, const QString &target)
{
    ExtractOptions options;
    options.archivePath = archive;
    options.targetDirectory = target;
    options.removeDuplicatesRoot = false;
    return options;
}

} // namespace extracttest
