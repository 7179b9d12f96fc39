// Copies one file or one folder tree into a destination with the copy engine, as the copy
// window does, and exits: 0 when everything was copied. Timed from outside by run.sh, the
// same way as cp -a.
#include "fileops/qtfilecopier.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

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

    const bool queued = QFileInfo(args[1]).isDir() ? !copier.copyDirectory(args[1], args[2]).isEmpty()
                                                   : copier.copy(args[1], args[2]) >= 0;
    if (!queued)
        return 1;
    app.exec();
    return failed ? 1 : 0;
}
