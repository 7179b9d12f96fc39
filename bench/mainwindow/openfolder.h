// Shared by the window drivers: opens a folder in panel 0 of the main window and waits until
// the panel shows at least the expected rows, or the time is up.
#pragma once

#include "app/mainwindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTreeView>

// The panel's view; *rows gets the rows it shows at the end.
inline QTreeView *openFolderAndWait(MainWindow *window, const QString &folder, int expected, qint64 limitMs,
                                    int *rows)
{
    window->show(folder);
    auto *view = window->findChild<QTreeView *>(QStringLiteral("fileTreeView"));
    QElapsedTimer clock;
    clock.start();
    while ((*rows = view->model()->rowCount(view->rootIndex())) < expected && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return view;
}
