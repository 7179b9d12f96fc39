// Extracts one archive into a folder through the archive worker, as an extract job does, and
// prints the milliseconds the job took: "<ms>". The worker's fixed pause at the start of a job
// is not counted. Exits with 1 when the job failed.
#include "archive/filearchive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

// The pause every job makes before it starts.
constexpr qint64 kJobStartPauseMs = 200;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Debug lines would only add terminal time to the measurement.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: extractbench <archive> <target folder>\n";
        return 2;
    }
    ExtractOptions options;
    options.archivePath = args[1];
    options.targetDirectory = args[2];
    options.removeDuplicatesRoot = false;
    ArchiveProgress progress;
    FileArchive worker(&progress);
    worker.setExtractOptions(options);
    QElapsedTimer timer;
    timer.start();
    worker.process();
    const qint64 took = timer.elapsed() - kJobStartPauseMs;
    if (worker.failed())
        return 1;
    QTextStream(stdout) << took << '\n';
    return 0;
}
