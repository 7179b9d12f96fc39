// Compresses one folder into a new archive through the archive worker, as a compress job does:
// compressbench <archive> <format number> <level> <method number> <folder>. The entries are named
// by the folder's name and the paths below it. Exits with 1 when the job failed.
#include "archive/filearchive.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Debug lines would only add terminal time to the measurement.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        QTextStream(stderr) << "usage: compressbench <archive> <format> <level> <method> <folder>\n";
        return 2;
    }
    CompressOptions options;
    options.archivePath = QFileInfo(args[1]).absoluteFilePath();
    options.format = args[2].toInt();
    options.level = args[3].toInt();
    options.method = args[4].toInt();
    const QFileInfo folder(args[5]);
    options.baseDirectory = folder.absolutePath();
    options.files = QStringList{folder.absoluteFilePath()};
    ArchiveProgress progress;
    FileArchive worker(&progress);
    worker.updateArchive(options);
    return worker.failed() ? 1 : 0;
}
