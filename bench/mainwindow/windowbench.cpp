// Opens a folder in the main window and ends as soon as panel 0 shows all of its rows.
// Usage: windowbench <folder> <rows>; prints the rows shown.
#include "app/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeView>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int expected = QString::fromLatin1(argv[2]).toInt();
    MainWindow *window = MainWindow::getInstance();
    window->show(folder);
    QTreeView *view = window->findChild<QTreeView *>(QStringLiteral("fileTreeView"));
    QElapsedTimer clock;
    clock.start();
    int rows = 0;
    while ((rows = view->model()->rowCount(view->rootIndex())) < expected && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("%d\n", rows);
    MainWindow::destroyInstance();
    return 0;
}
