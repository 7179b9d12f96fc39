// Runs the copy window or the delete window on real files, offscreen, as the main window
// does, and exits: 0 when the window finished its run. Timed from outside by run.sh.
//   filewindowsbench copy <source folder> <destination folder>
//   filewindowsbench delete <folder>   (every entry of the folder is given as its own path)
#include "fileops/CopyProgressDialog.h"
#include "fileops/DeleteProgressDialog.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("copy")) {
        auto *window = new CopyProgressDialog({args[2]}, args[3], nullptr, false);
        return window->exec() == QDialog::Accepted ? 0 : 1;
    }
    if (args.size() == 3 && args[1] == QLatin1String("delete")) {
        QStringList paths;
        const QDir folder(args[2]);
        for (const QString &name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted))
            paths << folder.filePath(name);
        DeleteProgressDialog window(paths, false);
        return window.exec() == QDialog::Accepted ? 0 : 1;
    }
    QTextStream(stderr) << "usage: filewindowsbench copy <source> <destination> | delete <folder>\n";
    return 2;
}
