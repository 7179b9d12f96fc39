// Opens one archive in an archive panel's model and hands it to a sorting tree view, as the main
// window does, and prints the number of rows the view shows: "<rows>". Exits with 1 when the
// archive cannot be listed.
#include "app/archivedatamodel.h"

#include <QApplication>
#include <QTextStream>
#include <QTreeView>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: panelbench <archive>\n";
        return 2;
    }
    QTreeView view;
    view.setSortingEnabled(true);
    view.sortByColumn(0, Qt::AscendingOrder);
    view.setUniformRowHeights(true);
    CArchiveDataModel model;
    if (!model.openArchive(args[1], QString()))
        return 1;
    view.setModel(&model);
    view.show();
    QCoreApplication::processEvents();
    QTextStream(stdout) << model.rowCount() << '\n';
    return 0;
}
