// The user commands of the window. The menus, the toolbar and the panels' models are wired to
// these slots; each command is filled in with the dialogs and jobs it runs.
#include "app/mainwindow.h"

#include <QKeyEvent>

void MainWindow::doAddToArchive() {}

void MainWindow::doExtract() {}

void MainWindow::doExtractHere() {}

void MainWindow::doExtractToDirectory() {}

void MainWindow::doDelete(bool) {}

void MainWindow::doDelete()
{
    doDelete(true);
}

void MainWindow::doRename() {}

void MainWindow::renameItem(QString, QString) {}

void MainWindow::doCreateDir() {}

void MainWindow::createFolder(QString) {}

void MainWindow::doAddFilesToCurrentArchive()
{
    doAddToCurrentArchive(false);
}

void MainWindow::doAddFolderToCurrentArchive()
{
    doAddToCurrentArchive(true);
}

void MainWindow::doAddToCurrentArchive(bool) {}

void MainWindow::doCopy() {}

void MainWindow::doMove() {}

void MainWindow::CopyTo(bool, bool, QStringList, QString) {}

void MainWindow::copyFiles(QStringList, QString) {}

void MainWindow::moveFiles(QStringList, QString) {}

void MainWindow::transferError(QString) {}

void MainWindow::addFilesToArchive(QString, QString, QStringList, bool) {}

void MainWindow::doOpen(QString) {}

void MainWindow::doSettings() {}

void MainWindow::doAbout() {}

// Nothing is copied yet, so nothing may be.
bool MainWindow::canCopy(QStringList, QString)
{
    return false;
}

void MainWindow::refreshArchiveModels() {}

void MainWindow::clearArchiveModels() {}

void MainWindow::onCustomContextMenu(QPoint) {}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    QMainWindow::keyPressEvent(event);
}
