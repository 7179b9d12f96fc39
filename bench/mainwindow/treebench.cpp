// The reference: a bare tree view on the toolkit's file-system model, ended as soon as it
// shows all of the folder's rows. Usage: treebench <folder> <rows>; prints the rows shown.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QTreeView>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int expected = QString::fromLatin1(argv[2]).toInt();
    QFileSystemModel model;
    QTreeView view;
    view.setModel(&model);
    model.setRootPath(folder);
    view.setRootIndex(model.index(folder));
    view.show();
    QElapsedTimer clock;
    clock.start();
    int rows = 0;
    while ((rows = model.rowCount(view.rootIndex())) < expected && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("%d\n", rows);
    return 0;
}
