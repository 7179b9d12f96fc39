// Opens a folder in the main window and ends as soon as panel 0 shows all of its rows.
// Usage: windowbench <folder> <rows>; prints the rows shown.
#include "openfolder.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int expected = QString::fromLatin1(argv[2]).toInt();
    MainWindow *window = MainWindow::getInstance();
    int rows = 0;
    openFolderAndWait(window, folder, expected, 60000, &rows);
    std::printf("%d\n", rows);
    MainWindow::destroyInstance();
    return 0;
}
