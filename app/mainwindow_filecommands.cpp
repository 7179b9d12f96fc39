// The window's commands on files and folders of a folder panel: copy, move, delete, rename
// and new folder, and the drops a folder panel hands over.
#include "app/mainwindow.h"

#include "app/archivedatamodel.h"
#include "app/FileSystemModel.h"
#include "app/FileTreeView.h"
#include "archive/MyWindows.h"
#include "core/FileUtils.h"
#include "core/guiutils.h"
#include "core/settings.h"
#include "core/utils.h"
#include "fileops/ConflictDialog.h"
#include "fileops/CopyDialog.h"
#include "fileops/CopyProgressDialog.h"
#include "fileops/DeleteProgressDialog.h"
#include "fileops/FileGenericUtils.h"
#include "fileops/UserActions.h"

#include <QDir>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTimer>

namespace {

const int AccessDenied = 1;

// How an access question about a file action was answered.
enum class AccessAnswer
{
    Retry,
    Stop
};

// The question names what failed when the caller knows it; else the generic access text.
AccessAnswer askAccess(QWidget *parent, const QString &path, const QString &headline = QString())
{
    ConflictDialog question(parent);
    if (headline.isEmpty())
        question.setAccessDeniedException(path, true, false);
    else
        question.setAccessDeniedInfo(path, true, headline);
    if (question.exec() != QDialog::Accepted)
        return AccessAnswer::Stop;
    if (UserActions::m_actions[UA_AsAdministrator].selected)
        CSettings::setElevated(true);
    if (UserActions::m_actions[UA_Skip].selected)
        return AccessAnswer::Stop;
    return AccessAnswer::Retry;
}

} // namespace

void MainWindow::doCopy()
{
    if (!isCurrentPanelArchive())
        CopyTo(false, true, QStringList(), QString());
}

void MainWindow::doMove()
{
    if (!isCurrentPanelArchive() && !selectionHoldsRoot())
        CopyTo(true, true, QStringList(), QString());
}

void MainWindow::CopyTo(bool isMove, bool showDialog, QStringList files, QString destination)
{
    QString suggestion = destination;
    if (files.isEmpty()) {
        files = getSelectedFiles();
        suggestion = getSuggestedPath();
        if (suggestion.isEmpty())
            suggestion = getIndexPath(getRootIndex(m_currentPanel));
    }
    if (files.isEmpty())
        return;
    QString target = destination;
    if (showDialog) {
        CopyDialog dialog(suggestion, isMove ? FM_Move : FM_Copy, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        target = dialog.getDestinationPath();
    }
    if (canCopy(files, target))
        (new CopyProgressDialog(files, target, this, isMove))->exec();
}

void MainWindow::copyFiles(QStringList files, QString destination)
{
    if (canCopy(files, destination))
        (new CopyProgressDialog(files, destination, this, false))->exec();
    clearArchiveModels();
}

void MainWindow::moveFiles(QStringList files, QString destination)
{
    if (!canCopy(files, destination))
        return;
    if ((new CopyProgressDialog(files, destination, this, true))->exec() != 0)
        clearArchiveModels();
}

void MainWindow::transferError(QString fileName)
{
    QMessageBox::warning(this, tr("Error"), tr("Source and destination files are the same. %1").arg(fileName));
}

bool MainWindow::canCopy(QStringList sources, QString destination)
{
    const QString intoItself = tr("Source and its subsidiary folders cannot be destination folders.");
    // Compared in clean form, so that "." and ".." steps cannot hide the source in the target.
    const QString target = QDir::cleanPath(destination);
    for (const QString &source : qAsConst(sources)) {
        const QFileInfo info(source);
        const QString cleanSource = QDir::cleanPath(correctPathToDisplay(source));
        QString refusal;
        // The texts first; then the folders themselves, which links and other names reach too.
        const bool intoOwnFolder = QDir::cleanPath(target + QLatin1Char('/') + info.fileName()) == cleanSource
                                   || isSameExistingItem(target, info.absolutePath());
        const bool intoOwnTree = (target + QLatin1Char('/')).startsWith(cleanSource + QLatin1Char('/'))
                                 || isFolderInChainOf(source, target);
        if (info.isRoot() && isDirectoryAncestorOfFile(source, destination))
            refusal = intoItself;
        else if (intoOwnFolder)
            refusal = info.isDir() ? intoItself : tr("Source and destination files are the same. %1").arg(source);
        else if (info.isDir() && intoOwnTree)
            refusal = intoItself;
        if (!refusal.isEmpty()) {
            QMessageBox::warning(this, tr("Error"), refusal);
            return false;
        }
    }
    return true;
}

void MainWindow::doDelete()
{
    doDelete(true);
}

void MainWindow::doDelete(bool isToRecycleBin)
{
    if (!m_panelsBuilt)
        return;
    const bool toTrash = isToRecycleBin && CSettings::getBoolValue(QStringLiteral("RecycleBin"), false);
    if (numOfRowsSelected() > 0 && !selectionHoldsRoot()) {
        if (isCurrentPanelArchive())
            deleteInArchive();
        else
            deleteInFolder(toTrash);
    }
    refreshMenuItems(m_currentPanel);
}

bool MainWindow::confirmDelete(int count, const QString &singleName)
{
    const QString what = count == 1 ? singleName : tr("%1 item(s)").arg(count);
    QMessageBox question(QMessageBox::Question, tr("Delete"),
                         tr("Are you sure you want to delete ") + what + QStringLiteral(" ?"));
    QPushButton *yes = question.addButton(tr("Yes"), QMessageBox::YesRole);
    question.addButton(tr("No"), QMessageBox::NoRole);
    question.exec();
    return question.clickedButton() == yes;
}

void MainWindow::deleteInFolder(bool toTrash)
{
    const QModelIndexList rows = getSelectedIndexes();
    // An item whose name is empty is named by its whole path.
    const QFileInfo first = fileInfoOf(rows.value(0));
    const QString firstName = first.fileName().isEmpty() ? correctPathToDisplay(first.filePath()) : first.fileName();
    if (!confirmDelete(rows.size(), firstName))
        return;
    QStringList paths;
    paths.reserve(rows.size());
    QSet<QString> seen;
    seen.reserve(rows.size());
    for (const QModelIndex &row : rows) {
        const QString path = fileInfoOf(row).filePath();
        if (!path.isEmpty() && !seen.contains(path)) {
            seen.insert(path);
            paths << path;
        }
    }
    m_treeView[m_currentPanel]->selectionModel()->clearSelection();
    if (paths.isEmpty())
        return;
    const int panel = m_currentPanel;
    setFileSystemRefreshEnabled(panel, false);
    {
        DeleteProgressDialog progress(paths, toTrash, nullptr);
        progress.exec();
    }
    setFileSystemRefreshEnabled(panel, true);
}

void MainWindow::doRename()
{
    if (!m_panelsBuilt)
        return;
    if (isCurrentPanelArchive() && !m_archiveModel[m_currentPanel]->isArchiveUpdateSupported())
        return;
    if (selectionHoldsRoot())
        return;
    FileTreeView *view = m_treeView[m_currentPanel];
    const QModelIndexList rows = view->selectionModel()->selectedRows(0);
    if (rows.size() != 1)
        return;
    if (isCurrentPanelArchive() && refuseReadOnlyArchive(m_archiveModel[m_currentPanel]->getArchiveName()))
        return;
    view->scrollTo(rows.first());
    view->edit(rows.first());
    setCustomEditIndex(view, rows.first());
}

void MainWindow::renameItem(QString fileName, QString newFileName)
{
    if (fileName == newFileName) {
        UserActions::reset();
        return;
    }
    // A new name keeps the item in its folder and names exactly one item there.
    const QString folder = QFileInfo(fileName).path();
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const QString newName = newFileName.mid(prefix.size());
    if (!newFileName.startsWith(prefix) || !FileSystemModel::isValidItemName(newName)) {
        showInvalidFileName(fileName, newFileName);
        nameNewFolderAgain(fileName);
        UserActions::reset();
        return;
    }
    if (isNameTaken(fileName, newFileName)) {
        showNameInUse(newName);
        nameNewFolderAgain(fileName);
        UserActions::reset();
        return;
    }
    for (;;) {
        if (renameFileGeneric(fileName, newFileName)) {
            if (fileName == m_newFolder)
                m_newFolder.clear();
            selectRenamedItem(newFileName);
            break;
        }
        if (GetLastError() != AccessDenied) {
            showInvalidFileName(fileName, newFileName);
            nameNewFolderAgain(fileName);
            break;
        }
        if (askAccess(this, fileName) == AccessAnswer::Stop)
            break;
    }
    UserActions::reset();
}

// A new folder whose first name was refused keeps its proposed name, and the user types
// another on the same folder: one attempt makes one folder, however many names it takes.
// Escape leaves the proposed name.
void MainWindow::nameNewFolderAgain(const QString &fileName)
{
    if (fileName != m_newFolder || !QFileInfo(fileName).isDir())
        return;
    const int panel = m_currentPanel;
    // Once the editor that held the refused name has closed.
    QTimer::singleShot(0, this, [this, panel, fileName] {
        if (!m_panelsBuilt || isArchivePanel(panel) || fileName != m_newFolder)
            return;
        const QModelIndex index = getItemIndexInView(fileName, panel);
        if (!index.isValid())
            return;
        FileTreeView *view = m_treeView[panel];
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view->edit(index);
    });
}

// Another item, or a link, already has the name; a change of letter case alone on a file
// system that ignores case names the item itself.
bool MainWindow::isNameTaken(const QString &fileName, const QString &newFileName)
{
    const QFileInfo target(newFileName);
    if (!target.exists() && !target.isSymLink())
        return false;
    const QString canonical = QFileInfo(fileName).canonicalFilePath();
    return canonical.isEmpty() || canonical != target.canonicalFilePath() || target.isSymLink();
}

// The renamed item is a new row of the model: once the model lists it by itself, in its sorted
// place, it becomes the current and only selected row.
void MainWindow::selectRenamedItem(const QString &path)
{
    if (isArchivePanel(m_currentPanel))
        return;
    m_pathToSelect[m_currentPanel] = QDir::cleanPath(path);
    selectPendingRow(m_currentPanel);
}

void MainWindow::selectPendingRow(int panel)
{
    if (!m_panelsBuilt || m_pathToSelect[panel].isEmpty() || isArchivePanel(panel))
        return;
    FileTreeView *view = m_treeView[panel];
    const QModelIndex root = view->rootIndex();
    // Only rows the model has: asking it for the path would add the row out of its order.
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        const QModelIndex index = view->model()->index(row, 0, root);
        if (QDir::cleanPath(fileInfoOf(index).filePath()) == m_pathToSelect[panel]) {
            m_pathToSelect[panel].clear();
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                               | QItemSelectionModel::Rows);
            return;
        }
    }
}

void MainWindow::showInvalidFileName(const QString &fileName, const QString &newFileName)
{
    QString shownName = newFileName.mid(QFileInfo(fileName).path().size());
    chopFirstCharIfSlash(shownName);
    showInvalidName(shownName);
}

void MainWindow::showInvalidName(const QString &name)
{
    const QString text = QStringLiteral("<b>") + tr("The name \"%1\" can not be used.").arg(name.toHtmlEscaped())
                         + QStringLiteral("</b><p>")
                         + tr("Try using another name, with fewer characters or no punctuation marks.");
    QMessageBox::information(nullptr, QFileSystemModel::tr("Invalid filename"), text);
}

void MainWindow::showNameInUse(const QString &name)
{
    QMessageBox box(QMessageBox::Information, tr("Name in use"),
                    tr("The name \"%1\" is already used here. Try using another name.").arg(name), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Only a panel's own tree view keeps the index being renamed and the new-folder flag.
void MainWindow::setCustomEditIndex(QAbstractItemView *view, const QModelIndex &index)
{
    if (auto *tree = qobject_cast<FileTreeView *>(view))
        tree->setEditIndex(index);
}

void MainWindow::setCustomIsFolderRenamed(QAbstractItemView *view, bool renamed)
{
    if (auto *tree = qobject_cast<FileTreeView *>(view))
        tree->setIsFolderRenamed(renamed);
}

void MainWindow::doCreateDir()
{
    if (!m_panelsBuilt)
        return;
    setCustomIsFolderRenamed(m_treeView[m_currentPanel], true);
    if (isCurrentPanelArchive()) {
        if (m_archiveModel[m_currentPanel]->isArchiveUpdateSupported())
            createFolderInArchive();
        return;
    }
    // The root view has no folder to make one in, nor has a folder that is gone.
    if (!isFolderView(m_currentPanel) || isCurrentPathRoot() || leaveVanishedFolder(m_currentPanel))
        return;
    QString path = getCurrentPath() + QLatin1Char('/') + newFolderName();
    if (itemExists(path))
        path = getRenameFileName(path, QStringLiteral(" (%1)"), true);
    m_folderToEdit = path;
    createFolder(path);
}

QString MainWindow::newFolderName()
{
    return tr("New folder");
}

void MainWindow::createFolder(QString path)
{
    normalizeFilePath(path);
    for (;;) {
        m_folderToEdit = path;
        // Made means there afterwards, whatever the action reported.
        if (createFolderGeneric(path) && QFileInfo(path).isDir()) {
            m_newFolder = path;
            refreshFileTree(m_currentPanel);
            break;
        }
        if (askAccess(this, path, tr("The folder could not be created:")) == AccessAnswer::Stop)
            break;
    }
    UserActions::reset();
}
