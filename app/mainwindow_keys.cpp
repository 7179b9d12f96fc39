// The window's keys, the in-program copy and cut lists with paste, and the panels' context
// menu.
#include "app/mainwindow.h"

#include "app/AddressBar.h"
#include "app/archivedatamodel.h"
#include "app/FileTreeView.h"
#include "core/utils.h"
#include "ui_mainwindow.h"

#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>

// Installed as a filter on both panels' tree views: the keys listed below reach handleCommandKey
// instead of the view, and returning true keeps the view from acting on them too.
bool MainWindow::routePanelKey(QObject *watched, QEvent *event)
{
    // Other events and any key before the panels exist go on to the view unchanged.
    if (event->type() != QEvent::KeyPress || !m_panelsBuilt)
        return false;
    if (watched != m_treeView[0] && watched != m_treeView[1])
        return false;
    // The view would copy the current name to the clipboard or open its own editor: these keys
    // are the window's commands.
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    const bool control = keyEvent->modifiers() & Qt::ControlModifier;
    const int key = keyEvent->key();
    // Without Control, C, X and V are left to the view.
    const bool windowKey = key == Qt::Key_Delete || key == Qt::Key_F2
                           || (control && (key == Qt::Key_C || key == Qt::Key_X || key == Qt::Key_V));
    if (!windowKey)
        return false;
    handleCommandKey(keyEvent);
    // The key is consumed even when its command is disabled, because handleCommandKey has a case
    // for each of these keys.
    return true;
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // The base class still gets every key, handled here or not.
    handleCommandKey(event);
    QMainWindow::keyPressEvent(event);
}

// True for every key with a case below, whether or not its command ran; false sends the key back
// to the caller as unhandled.
bool MainWindow::handleCommandKey(QKeyEvent *event)
{
    if (!m_panelsBuilt)
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool control = modifiers & Qt::ControlModifier;
    const int panel = m_currentPanel;
    switch (event->key()) {
    case Qt::Key_C:
        // Copy and cut lists exclude each other: a copy drops a pending cut. The list is emptied
        // when Copy is disabled, so a later paste has nothing to copy.
        if (control)
            m_cutList.clear();
        m_copyList = isCommandEnabled(ui->actCopy) ? getSelectedFiles() : QStringList();
        break;
    case Qt::Key_X:
        if (control)
            m_cutList = isCommandEnabled(ui->actMove) ? getSelectedFiles() : QStringList();
        // A cut drops a pending copy, so paste moves instead of copying.
        m_copyList.clear();
        break;
    case Qt::Key_V:
        if (control)
            paste();
        break;
    case Qt::Key_D:
        // Control+D deletes; Alt+D moves the focus to the current panel's address bar. Both can
        // apply to one press.
        if (control && isCommandEnabled(ui->actDelete))
            doDelete(true);
        if (modifiers & Qt::AltModifier)
            m_addressBar[panel]->addressEdit()->setFocus(Qt::ShortcutFocusReason);
        break;
    case Qt::Key_N:
        if (control && (modifiers & Qt::ShiftModifier) && isCommandEnabled(ui->actCreateDir))
            doCreateDir();
        break;
    case Qt::Key_R:
        if (control)
            doRefreshFileTrees();
        break;
    case Qt::Key_Delete:
        // Shift+Delete passes false, so the items are deleted directly; otherwise they go to the
        // recycle bin when the setting asks for it.
        if (isCommandEnabled(ui->actDelete))
            doDelete(!(modifiers & Qt::ShiftModifier));
        break;
    case Qt::Key_F2:
        if (isCommandEnabled(ui->actRename))
            doRename();
        break;
    case Qt::Key_F5:
        doRefreshFileTrees();
        break;
    case Qt::Key_Backspace:
        // These slots make the named panel current before going up a level.
        if (panel == 0)
            on_pbGoBack_pressed();
        else
            on_pbGoBack2_clicked();
        break;
    case Qt::Key_Return:
        // An address bar with focus navigates to its typed text; otherwise Return opens the
        // current row, if there is one.
        if (m_addressBar[0]->hasFocus())
            setPanelPath(m_addressBar[0]->currentText(), 0, false);
        else if (m_addressBar[1]->hasFocus())
            setPanelPath(m_addressBar[1]->currentText(), 1, false);
        else if (m_treeView[panel]->currentIndex().isValid())
            fileTreeViewDoubleClick();
        break;
    default:
        return false;
    }
    return true;
}

// The copy list is kept after a paste, so the same items can be pasted into several folders; a cut
// is used once.
void MainWindow::paste()
{
    if (isCurrentPanelArchive()) {
        refusePasteIntoArchive();
        return;
    }
    if (m_copyList.isEmpty() && m_cutList.isEmpty())
        return;
    // The root view shows no folder to paste into.
    const QString destination = getIndexPath(getRootIndex(m_currentPanel));
    // An empty path means the root view, which has no folder to hold the items.
    if (destination.isEmpty() || isCurrentPathRoot())
        return;
    if (!m_copyList.isEmpty())
        CopyTo(false, false, m_copyList, destination);
    // A cut is pasted once: its items have left their places. A paste refused before anything
    // moved keeps it for another folder.
    if (!m_cutList.isEmpty() && canCopy(m_cutList, destination)) {
        // The list is emptied before the move starts, so it is already empty while the move's
        // progress dialog runs.
        const QStringList cut = m_cutList;
        m_cutList.clear();
        CopyTo(true, false, cut, destination);
    }
}

// Paste adds nothing to an archive: a drop onto its panel does. Said where the window says
// what a key did not do, without a box to close.
void MainWindow::refusePasteIntoArchive()
{
    QString text = tr("Files cannot be pasted into an archive.");
    if (m_archiveModel[m_currentPanel]->isArchiveUpdateSupported())
        text += QLatin1Char(' ') + tr("Drop them onto the panel to add them.");
    // With no timeout, the message stays until the status bar shows another.
    statusBar()->showMessage(text);
}

// The menu owns the action, so the connection and the copied command end with the menu.
void MainWindow::addContextEntry(QMenu *menu, const QString &text, std::function<void()> command)
{
    QAction *entry = menu->addAction(text);
    connect(entry, &QAction::triggered, this, [command] { command(); });
}

void MainWindow::onCustomContextMenu(QPoint point)
{
    if (!m_panelsBuilt)
        return;
    FileTreeView *view = m_treeView[m_currentPanel];
    const QModelIndex row = view->indexAt(point);
    // A click below the rows, or on a row with no path, gets the menu for the folder area.
    const QString path = row.isValid() ? getIndexPath(row) : QString();
    QMenu menu(this);
    if (path.isEmpty())
        fillFolderAreaMenu(&menu);
    else if (isCurrentPanelArchive())
        fillArchiveRowMenu(&menu);
    else
        fillFolderRowMenu(&menu, path);
    // Nothing is shown when no entry applies, for example in an archive that cannot be changed or
    // in the root view.
    if (menu.actions().isEmpty())
        return;
    // The click position is in the viewport's coordinates, so it is mapped from the viewport, not
    // from the view.
    menu.exec(view->viewport()->mapToGlobal(point));
}

void MainWindow::fillFolderAreaMenu(QMenu *menu)
{
    if (isCurrentPanelArchive()) {
        // An archive that cannot be changed offers nothing here.
        if (!m_archiveModel[m_currentPanel]->isArchiveUpdateSupported())
            return;
        addContextEntry(menu, tr("Create directory"), [this] { doCreateDir(); });
        addContextEntry(menu, tr("Add file(s)..."), [this] { doAddFilesToCurrentArchive(); });
        addContextEntry(menu, tr("Add Directory..."), [this] { doAddFolderToCurrentArchive(); });
    } else if (!isCurrentPathRoot()) {
        addContextEntry(menu, tr("Create directory"), [this] { doCreateDir(); });
    }
}

void MainWindow::fillArchiveRowMenu(QMenu *menu)
{
    // Extracting is offered for every archive; the changing entries only when the archive can be
    // updated.
    addContextEntry(menu, tr("Extract the archive..."), [this] { doExtract(); });
    if (!m_archiveModel[m_currentPanel]->isArchiveUpdateSupported())
        return;
    addContextEntry(menu, tr("Create directory"), [this] { doCreateDir(); });
    addContextEntry(menu, tr("Add file(s)..."), [this] { doAddFilesToCurrentArchive(); });
    addContextEntry(menu, tr("Add directory..."), [this] { doAddFolderToCurrentArchive(); });
    addContextEntry(menu, tr("Delete"), [this] { doDelete(); });
    // Rename is offered only for a single row, the one case doRename acts on.
    if (numOfRowsSelected() == 1)
        addContextEntry(menu, tr("Rename"), [this] { doRename(); });
}

void MainWindow::fillFolderRowMenu(QMenu *menu, const QString &path)
{
    addContextEntry(menu, tr("Add to archive..."), [this] { doAddToArchive(); });
    // A root row gets only Add to archive and Copy: doMove and doDelete refuse a selection that
    // holds a root.
    if (QDir(path).isRoot()) {
        addContextEntry(menu, tr("Copy..."), [this] { doCopy(); });
        return;
    }
    const int selected = numOfRowsSelected();
    // The extract entries appear only for exactly one selected archive file in a folder view.
    if (selected == 1 && isFolderView(m_currentPanel) && isArchive(path)) {
        addContextEntry(menu, tr("Extract the archive..."), [this] { doExtract(); });
        addContextEntry(menu, tr("Extract here"), [this] { doExtractHere(); });
        // The entry's text names the folder that extraction would create for this archive.
        const QString folderName = QFileInfo(directoryToExtractAccordingToArchive(path, true)).fileName();
        addContextEntry(menu, tr("Extract to ") + folderName, [this] { doExtractToDirectory(); });
    }
    menu->addSeparator();
    if (!isCurrentPathRoot())
        addContextEntry(menu, tr("Create directory"), [this] { doCreateDir(); });
    if (selected > 0) {
        addContextEntry(menu, tr("Copy..."), [this] { doCopy(); });
        addContextEntry(menu, tr("Move..."), [this] { doMove(); });
    }
    if (selected == 1)
        addContextEntry(menu, tr("Rename"), [this] { doRename(); });
    // Delete is always listed here; doDelete itself does nothing when no row is selected.
    addContextEntry(menu, tr("Delete"), [this] { doDelete(); });
}
