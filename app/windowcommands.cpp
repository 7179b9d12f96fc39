#include "app/windowcommands.h"

#include "app/mainwindow.h"

#include <QApplication>
#include <QDebug>

namespace {

int runWindow(const QString &startPath)
{
    qDebug() << "archive to open: " << startPath;
    MainWindow *window = MainWindow::getInstance();
    if (!window->show(startPath)) {
        MainWindow::destroyInstance();
        return 1;
    }
    const int result = QApplication::exec();
    // The window removes the temporary folders of items opened out of archives, which may
    // hold decrypted copies.
    MainWindow::destroyInstance();
    return result;
}

} // namespace

int runOpenWindowCommand(const CommandArguments &arguments)
{
    return runWindow(arguments.positional.value(0));
}

int runSavedFoldersWindowCommand(const CommandArguments &)
{
    return runWindow(QString());
}

int runDefaultWindowCommand(const CommandArguments &arguments)
{
    return runWindow(arguments.raw.size() >= 2 ? arguments.raw.last() : QString());
}
