// Copies one file or one folder tree with the copy engine and prints the elapsed time in
// milliseconds and the peak resident memory in KiB: "<ms> <KiB>".
#include "fileops/qtfilecopier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <sys/resource.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: copybench <source file or folder> <destination>\n";
        return 2;
    }
    QtFileCopier copier;
    bool failed = false;
    QObject::connect(&copier, &QtFileCopier::error, [&](int, QtFileCopier::Error, bool stopped) {
        failed = true;
        if (stopped)
            copier.skip();
    });
    QObject::connect(&copier, &QtFileCopier::done, &app, [&](bool error) {
        failed = failed || error;
        app.quit();
    });

    QElapsedTimer timer;
    timer.start();
    const bool queued = QFileInfo(args[1]).isDir() ? !copier.copyDirectory(args[1], args[2]).isEmpty()
                                                   : copier.copy(args[1], args[2]) >= 0;
    if (!queued)
        return 1;
    app.exec();
    const qint64 elapsed = timer.elapsed();

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    QTextStream(stdout) << elapsed << ' ' << usage.ru_maxrss << '\n';
    return failed ? 1 : 0;
}
