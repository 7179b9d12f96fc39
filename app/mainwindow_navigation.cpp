// Moving the panels through folders and archives, and what the commands ask about them.
#include "app/mainwindow.h"

#include "app/AddressBar.h"
#include "app/archivedatamodel.h"
#include "app/FileSystemModel.h"
#include "app/FileTreeView.h"
#include "app/MySortFilterProxyModel.h"
#include "core/FileUtils.h"
#include "core/guiutils.h"
#include "core/knownfolders.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/utils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStatusBar>
#include <QUrl>

#include <cerrno>
#include <dirent.h>

namespace {

QString folderHolding(const QString &file)
{
    return QFileInfo(file).absolutePath();
}

// A folder whose entries cannot be listed would show as empty: the user hears why instead, and
// the panel stays where it was. True when the folder was refused.
bool refuseUnreadableFolder(QWidget *parent, const QString &path)
{
    DIR *folder = ::opendir(QFile::encodeName(path).constData());
    if (folder) {
        ::closedir(folder);
        return false;
    }
    if (errno != EACCES && errno != EPERM)
        return false;
    QMessageBox::warning(parent, QCoreApplication::translate("MainWindow", "Error"),
                         QCoreApplication::translate("MainWindow", "The folder %1 cannot be read").arg(path));
    return true;
}

// The program is the desktop's handler for archives: handing it a file it cannot open would
// start the program again on the same file. Only regular files that neither by name nor by
// the type the desktop reads from their contents claim an archive format go to the desktop.
bool isForDesktop(const QFileInfo &file)
{
    if (!file.isFile() || hasArchiveExtension(file.fileName()))
        return false;
    if (file.isSymLink() && hasArchiveExtension(file.symLinkTarget()))
        return false;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    for (const ZipFormatInfo &format : SupportedFormats) {
        if (type.inherits(format.mimeType))
            return false;
    }
    return true;
}

// The full path inside the archive that a link at linkPath leads to, its target taken relative
// to the link's folder. False for a target that leaves the archive: absolute, or above its root.
bool linkedPath(const QString &linkPath, const QString &target, QString &path)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    QStringList parts = linkPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        parts.removeLast();
    for (const QString &part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part != QLatin1String("..")) {
            parts << part;
        } else if (parts.isEmpty()) {
            return false;
        } else {
            parts.removeLast();
        }
    }
    path = parts.join(QLatin1Char('/'));
    return true;
}

// Links that lead through more links than this are taken for a loop.
constexpr int kMaxLinksFollowed = 8;

} // namespace

// --- Deferred navigation

bool MainWindow::deferWhileListing(int panel, std::function<void()> call)
{
    if (!isValidPanel(panel) || !m_listing[panel])
        return false;
    m_waitingNavigation.append(std::move(call));
    return true;
}

bool MainWindow::deferWhileAnyListing(std::function<void()> call)
{
    if (!m_listing[0] && !m_listing[1])
        return false;
    m_waitingNavigation.append(std::move(call));
    return true;
}

void MainWindow::runWaitingNavigation()
{
    while (!m_listing[0] && !m_listing[1] && !m_waitingNavigation.isEmpty())
        m_waitingNavigation.takeFirst()();
}

// --- Navigation

void MainWindow::setPanelPath(QString path, int panel)
{
    setPanelPath(path, panel, false);
}

void MainWindow::setPanelPath2(QString path, int panel)
{
    setPanelPath(path, panel, false);
}

void MainWindow::setPanelPath(QString path, int panel, bool isSilent)
{
    if (!m_panelsBuilt || !isValidPanel(panel))
        return;
    if (deferWhileListing(panel, [this, path, panel, isSilent]() { setPanelPath(path, panel, isSilent); }))
        return;
    setCurrentPanel(panel);
    m_treeView[panel]->setFocus();

    if (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    // Panels store what they show: a path relative to where the program was started would
    // name another folder at the next start.
    if (!path.isEmpty() && QDir::isRelativePath(path))
        path = QDir::current().absoluteFilePath(path);
    printTime(QStringLiteral("going to: ") + path);
    if (!itemExists(path) && path.startsWith(QLatin1Char('\\')))
        tryToConnectToNetworkDrive(path);

    if (QFileInfo(path).isDir()) {
        if (!isSilent && refuseUnreadableFolder(this, path))
            return;
        goToPath(QDir::cleanPath(path + QLatin1Char('/')), panel);
        return;
    }
    QString inArchivePath;
    const QString file = getFileFromPath(path, inArchivePath);
    // A link that leads nowhere (dangling, or round in a loop) names nothing to show.
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        openFileInPanel(file, inArchivePath, panel, true);
        return;
    }
    if (!isSilent)
        QMessageBox::warning(this, tr("Error"), tr("The specified path does not exist"));
    goToPath(QDir::homePath(), panel);
}

bool MainWindow::openFileInPanel(const QString &file, const QString &inArchivePath, int panel,
                                 bool showFolderOnFailure)
{
    if (isArchive(file))
        return openArchiveInPanel(file, inArchivePath, panel, showFolderOnFailure);
    const QFileInfo info(file);
    if (isForDesktop(info)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
        return true;
    }
    // Unreadable, damaged or not a regular file: as an archive that did not open.
    if (showFolderOnFailure)
        goToPath(folderHolding(file), panel);
    return false;
}

bool MainWindow::openArchiveInPanel(const QString &archive, const QString &inArchivePath, int panel,
                                    bool showFolderOnFailure)
{
    bool opened = false;
    {
        const QScopedValueRollback<bool> listing(m_listing[panel], true);
        opened = m_archiveModel[panel]->openArchive(archive, inArchivePath);
    }
    if (opened) {
        if (!m_archiveWatcher.files().contains(archive))
            m_archiveWatcher.addPath(archive);
        m_lastOpenedArchive = archive;
        setTreeViewModel(panel, m_archiveModel[panel]);
        refreshAddressBar(panel);
        refreshMenuItems(panel);
    } else {
        if (showFolderOnFailure)
            goToPath(folderHolding(archive), panel);
        tellArchiveRefusal(m_archiveModel[panel]->openFailure(), QFileInfo(archive).fileName());
    }
    runWaitingNavigation();
    return opened;
}

// Every panel that shows the archive leaves it for the folder that holds the file.
void MainWindow::leaveUnreadableArchive(QString archivePath, QString reason)
{
    for (int panel = 0; m_panelsBuilt && panel < 2; ++panel) {
        CArchiveDataModel *model = m_archiveModel[panel];
        if (!isArchivePanel(panel) || model->getArchiveName() != archivePath)
            continue;
        model->refreshIfChanged();
        if (!model->isListingCurrent() || model->listingFailed())
            goToPath(folderHolding(archivePath), panel);
    }
    tellArchiveRefusal(reason, QFileInfo(archivePath).fileName());
}

// As a folder panel does when its folder is gone.
void MainWindow::showArchiveFolderGone(int panel, const QString &folder, const QString &shownInstead)
{
    if (!m_panelsBuilt || !isArchivePanel(panel))
        return;
    refreshAddressBar(panel);
    refreshMenuItems(panel);
    const QString archive = m_archiveModel[panel]->getArchiveName();
    const auto address = [&archive](const QString &dir) {
        return QDir::toNativeSeparators(dir.isEmpty() ? archive : archive + QLatin1Char('/') + dir);
    };
    statusBar()->showMessage(tr("The folder %1 no longer exists; %2 is shown instead.")
                                     .arg(address(folder), address(shownInstead)));
}

// The worker's own words, as a job that cannot open or change the archive prints them.
void MainWindow::tellArchiveRefusal(const QString &reason, const QString &title)
{
    if (reason.isEmpty() || CSettings::isSilent())
        return;
    QMessageBox box(QMessageBox::Warning, title.isEmpty() ? tr("Error") : title, reason, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void MainWindow::changeFileModelIfNeeded(int panel, bool special)
{
    if (special)
        setTreeViewModel(panel, m_proxyModel[panel]);
    else
        setTreeViewModel(panel, m_fileModel[panel]);
}

void MainWindow::goToPath(QString path, int panel)
{
    if (!m_panelsBuilt || !isValidPanel(panel))
        return;
    if (deferWhileListing(panel, [this, path, panel]() { goToPath(path, panel); }))
        return;
    const bool special = isIncludingSpecialFolders(path);
    changeFileModelIfNeeded(panel, special);
    normalizeFilePath(path);
    normalizeFilePath(path);
    CSettings::setPanelPath(panel, path);
    showFolderInModel(path, panel);
    m_pathToSelect[panel].clear();
    m_treeView[panel]->clearSelection();
    // A current row left from the folder shown before would be opened by the next Return.
    m_treeView[panel]->selectionModel()->clearCurrentIndex();
    refreshAddressBar(panel);
    refreshMenuItems(panel);
}

void MainWindow::showFolderInModel(const QString &path, int panel)
{
    FileSystemModel *model = m_fileModel[panel];
    FileTreeView *view = m_treeView[panel];
    if (path.isEmpty() || isIncludingSpecialFolders(path)) {
        if (view->model() != m_proxyModel[panel])
            setTreeViewModel(panel, m_proxyModel[panel]);
        model->setRootPath(path);
        view->setRootIndex(m_proxyModel[panel]->mapFromSource(model->index(path)));
        return;
    }
    QString folder = path;
    const QFileInfo info(folder);
    if (info.isSymLink())
        folder = info.symLinkTarget();
    if (isUncPath(folder)) {
        const QString drive = QStringLiteral("c:");
        model->setRootPath(drive);
        view->setRootIndex(model->index(drive));
        QCoreApplication::processEvents();
        model->setRootPath(folder);
        return;
    }
    model->setRootPath(folder);
    view->setRootIndex(model->index(folder));
    model->setRootPath(folder);
}

// The toolkit model lists a folder on its own thread and, when the listing arrives, drops the
// rows it did not see. A folder made after that listing began and entered before it arrived
// loses its row, and the view its root: it would show the top of the file system under the
// folder's address. The panel is shown its folder again; a folder that is really gone is not.
void MainWindow::keepShownFolder(int panel)
{
    if (!m_panelsBuilt || !isValidPanel(panel) || isArchivePanel(panel) || m_treeView[panel]->rootIndex().isValid())
        return;
    const QString folder = m_fileModel[panel]->rootPathCustom();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    showFolderInModel(folder, panel);
}

void MainWindow::refreshAddressBar(int panel)
{
    QString text = isArchivePanel(panel)
                       ? m_archiveModel[panel]->getArchiveName() + QLatin1Char('/')
                             + m_archiveModel[panel]->getCurrentDir()
                       : m_fileModel[panel]->rootPathCustom();
    text = QDir::toNativeSeparators(text);
    normalizeFilePath(text);
    m_goBack[panel]->setEnabled(!text.isEmpty());
    m_goHome[panel]->setEnabled(text.compare(QDir::toNativeSeparators(QDir::homePath()), Qt::CaseInsensitive) != 0);
    m_addressBar[panel]->setCurrentAddress(text);
    CSettings::setPanelPath(panel, text);
}

void MainWindow::archiveFileChanged(QString path)
{
    if (deferWhileAnyListing([this, path]() { archiveFileChanged(path); }))
        return;
    // A rewrite replaces the file within moments; only a file that stays away counts as gone.
    qSleep(200);
    if (QFileInfo::exists(path)) {
        if (!m_archiveWatcher.files().contains(path))
            m_archiveWatcher.addPath(path);
        return;
    }
    for (int panel = 0; panel < 2; ++panel) {
        if (m_archiveModel[panel] && m_archiveModel[panel]->getArchiveName() == path)
            goToPath(folderHolding(path), panel);
    }
}

void MainWindow::goBack()
{
    const int panel = m_currentPanel;
    if (!m_panelsBuilt || deferWhileListing(panel, [this]() { goBack(); }))
        return;
    FileTreeView *view = m_treeView[panel];
    if (isArchivePanel(panel)) {
        CArchiveDataModel *model = m_archiveModel[panel];
        if (!model->getCurrentDir().isEmpty()) {
            model->goLevelUp();
            refreshAddressBar(panel);
            refreshMenuItems(panel);
            return;
        }
        // The panel's own archive: the other panel may have opened another one since.
        const QString archive = model->getArchiveName();
        goToPath(folderHolding(archive), panel);
        view->selectionModel()->setCurrentIndex(getItemIndexInView(archive, panel),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
    }
    const QString current = getCurrentPath();
    QString parent = current.isEmpty() ? QString() : QFileInfo(current).path();
    if (parent == current || parent == QLatin1String("/") || !QFileInfo(parent).isDir())
        parent.clear();
    goToPath(parent, panel);
    view->clearSelection();
}

void MainWindow::goHome(int panel)
{
    if (!m_panelsBuilt || !isValidPanel(panel))
        return;
    if (deferWhileListing(panel, [this, panel]() { goHome(panel); }))
        return;
    setCurrentPanel(panel);
    goToPath(QDir::homePath(), panel);
}

void MainWindow::fileTreeViewDoubleClick()
{
    const int panel = m_currentPanel;
    if (!m_panelsBuilt || deferWhileListing(panel, [this]() { fileTreeViewDoubleClick(); }))
        return;
    FileTreeView *view = m_treeView[panel];
    if (isArchivePanel(panel)) {
        const QModelIndex index = view->currentIndex();
        if (!index.isValid())
            return;
        CArchiveDataModel *model = m_archiveModel[panel];
        if (model->isDir(index)) {
            model->setCurrentDir(index);
            refreshAddressBar(panel);
            refreshMenuItems(panel);
        } else {
            doOpen(QString());
        }
        return;
    }
    const QString path = getCurrentIndexPath();
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.isDir() && refuseUnreadableFolder(this, path))
        return;
    if (info.isDir() && !info.isSymLink()) {
        printTime(QStringLiteral("current Index Is Directory: ") + path);
        goToPath(path, panel);
        return;
    }
    if (info.isDir()) {
        printTime(QStringLiteral("current Index Is isSymlink: ") + path);
        const QString target = info.symLinkTarget();
        printTime(QStringLiteral("targetPath: ") + target);
        if (target.startsWith(QLatin1String("//"))) {
            const QUrl url = QUrl::fromLocalFile(target + QLatin1Char('/'));
            printTime(QStringLiteral("Opening target: ") + url.toString());
            QDesktopServices::openUrl(url);
        } else {
            goToPath(target, panel);
        }
        return;
    }
    // The panel already shows the item's folder, which is where a file that does not open leaves it.
    openFileInPanel(path, QString(), panel, false);
}

// A link to a folder of the archive shows that folder; a link to a file shows the file's folder
// and opens the file there, as a path typed into the address bar does.
void MainWindow::followArchiveLink(const QString &linkPath, const QString &target)
{
    const int panel = m_currentPanel;
    CArchiveDataModel *model = m_archiveModel[panel];
    // A chain is named by the link the user chose, wherever along it the limit was reached.
    if (m_linkDepth == 0)
        m_chosenLink = {linkPath, target};
    QString path;
    bool isFolder = false;
    QString refusal;
    if (!linkedPath(linkPath, target, path) || !model->holdsPath(path, isFolder))
        refusal = tr("The link %1 points to %2, which is not an item of this archive.").arg(linkPath, target);
    else if (m_linkDepth >= kMaxLinksFollowed)
        refusal = tr("The link %1 points to %2 through too many other links.")
                          .arg(m_chosenLink.first, m_chosenLink.second);
    if (!refusal.isEmpty()) {
        // The links followed so far moved the selection along the chain; a refused open
        // leaves it where the user put it, for the next command to act on.
        showChosenLink();
        QMessageBox box(QMessageBox::Information, tr("Symbolic link"), refusal, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = isFolder ? path : path.left(qMax(slash, 0));
    if (folder != model->getCurrentDir()) {
        model->setCurrentDir(folder);
        refreshAddressBar(panel);
        refreshMenuItems(panel);
    }
    if (isFolder)
        return;
    const QModelIndex row = model->getIndexHavingPath(path);
    m_treeView[panel]->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect
                                                                  | QItemSelectionModel::Rows);
    const QScopedValueRollback<int> hop(m_linkDepth, m_linkDepth + 1);
    doOpen(path);
}

// The link the user chose, selected and current in its own folder.
void MainWindow::showChosenLink()
{
    const int panel = m_currentPanel;
    CArchiveDataModel *model = m_archiveModel[panel];
    const QString &link = m_chosenLink.first;
    const int slash = link.lastIndexOf(QLatin1Char('/'));
    const QString folder = link.left(qMax(slash, 0));
    if (folder != model->getCurrentDir()) {
        model->setCurrentDir(folder);
        refreshAddressBar(panel);
        refreshMenuItems(panel);
    }
    const QModelIndex row = model->getIndexHavingPath(link);
    if (row.isValid())
        m_treeView[panel]->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect
                                                                      | QItemSelectionModel::Rows);
}

void MainWindow::on_openArchive()
{
    fileTreeViewDoubleClick();
}

void MainWindow::setCurrentPanel(int panel)
{
    if (!isValidPanel(panel) || !m_panelsBuilt)
        return;
    if (panel == 1 && !m_isDualPanel)
        panel = 0;
    m_currentPanel = panel;
    // The other panel keeps its selection, drawn as inactive.
    for (int each = 0; each < 2; ++each)
        m_treeView[each]->setActivePanel(each == panel);
    // Keys go where the focus is: a panel made current while the focus lies in the other one
    // takes the focus, so that the keys act on the panel the commands act on.
    if (panelOf(focusWidget()) == 1 - panel)
        m_treeView[panel]->setFocus(Qt::OtherFocusReason);
    CSettings::setIntValue(QStringLiteral("CurrentPanel"), panel);
    refreshMenuItems(panel);
}

int MainWindow::panelOf(const QWidget *widget) const
{
    // Parents, not ancestors within one window: the address bar's drop-down is a window of
    // its own.
    for (; widget; widget = widget->parentWidget()) {
        for (int panel = 0; panel < 2; ++panel) {
            if (widget == m_treeView[panel] || widget == m_addressBar[panel] || widget == m_goBack[panel]
                || widget == m_goHome[panel])
                return panel;
        }
    }
    return -1;
}

void MainWindow::followFocus(QWidget *, QWidget *now)
{
    const int panel = panelOf(now);
    if (panel >= 0 && panel != m_currentPanel)
        setCurrentPanel(panel);
}

// --- Refresh

void MainWindow::refreshFileTree(int panel)
{
    if (!m_panelsBuilt || !isValidPanel(panel))
        return;
    if (deferWhileListing(panel, [this, panel]() { refreshFileTree(panel); }))
        return;
    if (leaveVanishedFolder(panel))
        return;
    FileSystemModel *model = m_fileModel[panel];
    FileTreeView *view = m_treeView[panel];
    model->reloadFilters();
    if (isArchivePanel(panel)) {
        rereadChangedArchive(panel);
    } else {
        const QString root = model->rootPathCustom();
        model->setRootPath(QString());
        QCoreApplication::processEvents();
        model->setRootPath(root);
        model->reloadFilters();
        QCoreApplication::processEvents();
        if (!m_folderToEdit.isEmpty()) {
            // The new folder alone is selected, whatever keys are held while it is made.
            const QModelIndex index = getItemIndexInView(m_folderToEdit, panel);
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                               | QItemSelectionModel::Rows);
            view->edit(index);
        }
    }
    view->scrollTo(view->currentIndex());
}

// An archive changed on disk is read again, as a command that finds it changed does. Both
// panels may show one archive: the second says nothing the first has just said.
void MainWindow::rereadChangedArchive(int panel)
{
    CArchiveDataModel *model = m_archiveModel[panel];
    const CArchiveDataModel *other = m_archiveModel[1 - panel];
    if (isArchivePanel(1 - panel) && other->getArchiveName() == model->getArchiveName() && other->listingFailed())
        model->refreshIfChanged();
    else
        model->confirmReadable();
}

bool MainWindow::leaveVanishedFolder(int panel)
{
    if (isArchivePanel(panel))
        return false;
    const QString folder = m_fileModel[panel]->rootPathCustom();
    if (folder.isEmpty() || isUncPath(folder) || QFileInfo(folder).isDir())
        return false;
    QString parent = folder;
    do
        parent = QFileInfo(parent).path();
    while (!QFileInfo(parent).isDir() && parent != QFileInfo(parent).path());
    goToPath(parent, panel);
    statusBar()->showMessage(tr("The folder %1 no longer exists; %2 is shown instead.")
                                     .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(parent)));
    return true;
}

void MainWindow::doRefreshFileTrees()
{
    if (!m_panelsBuilt || deferWhileAnyListing([this]() { doRefreshFileTrees(); }))
        return;
    refreshFileTree(1 - m_currentPanel);
    refreshFileTree(m_currentPanel);
    m_folderToEdit.clear();
}

void MainWindow::doFileRenamed(QString, QString, QString)
{
    m_refreshTimer.start();
}

void MainWindow::doResetFileTrees()
{
    if (!m_panelsBuilt || m_isApplicationActive)
        return;
    if (deferWhileAnyListing([this]() { doResetFileTrees(); }))
        return;
    int scroll[2];
    for (int panel = 0; panel < 2; ++panel)
        scroll[panel] = m_treeView[panel]->verticalScrollBar()->value();
    for (int panel : {1 - m_currentPanel, m_currentPanel})
        resetFileModel(panel);
    for (int panel = 0; panel < 2; ++panel)
        goToPath(CSettings::getPanelPath(panel), panel);
    QCoreApplication::processEvents();
    for (int panel = 0; panel < 2; ++panel)
        m_treeView[panel]->verticalScrollBar()->setValue(scroll[panel]);
    m_folderToEdit.clear();
}

// --- Form slots

void MainWindow::on_fileTreeView_clicked(const QModelIndex &)
{
    setCurrentPanel(0);
}

void MainWindow::on_fileTreeView2_clicked(const QModelIndex &)
{
    setCurrentPanel(1);
}

void MainWindow::on_fileTreeView_doubleClicked(const QModelIndex &)
{
    setCurrentPanel(0);
    fileTreeViewDoubleClick();
}

void MainWindow::on_fileTreeView2_doubleClicked(const QModelIndex &)
{
    setCurrentPanel(1);
    fileTreeViewDoubleClick();
}

void MainWindow::on_pbGoBack_pressed()
{
    setCurrentPanel(0);
    goBack();
}

void MainWindow::on_pbGoBack2_clicked()
{
    setCurrentPanel(1);
    goBack();
}

void MainWindow::on_pbGoHome_pressed()
{
    goHome(0);
}

void MainWindow::on_pbGoHome2_pressed()
{
    goHome(1);
}

void MainWindow::on_fileTreeView_customContextMenuRequested(const QPoint &point)
{
    if (m_currentPanel != 0)
        setCurrentPanel(0);
    onCustomContextMenu(point);
}

void MainWindow::on_fileTreeView2_customContextMenuRequested(const QPoint &point)
{
    if (m_currentPanel != 1)
        setCurrentPanel(1);
    onCustomContextMenu(point);
}
