// Lists one archive through the archive worker, as a panel does, and prints the number of
// entries listed: "<entries>". Exits with 1 when the archive cannot be listed.
#include "archive/filearchive.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Debug lines would only add terminal time to the measurement.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: listbench <archive>\n";
        return 2;
    }
    FileArchive lister(nullptr);
    if (!lister.openArchive(args[1]))
        return 1;
    QTextStream(stdout) << lister.getArchiveItemsCount() << '\n';
    return 0;
}
