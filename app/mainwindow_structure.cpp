// The window's form, panels, toolbar, view switches and command states.
#include "app/mainwindow.h"

#include "app/AddressBar.h"
#include "app/archivedatamodel.h"
#include "app/FileSystemModel.h"
#include "app/FileTreeView.h"
#include "app/MySortFilterProxyModel.h"
#include "app/settingsdialog.h"
#include "core/platform.h"
#include "core/resources.h"
#include "core/settings.h"
#include "core/treeremoval.h"
#include "core/utils.h"
#include "fileops/UserActions.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QTemporaryDir>

#include <algorithm>

// Builds the main window and its two panels, connects the menu and toolbar commands, and keeps the
// command states in step with the selection. The constructor only sets up the form and a 100 ms
// poll timer. show must be called afterwards: it fills the per-panel widget arrays, creates each
// panel's archive model, proxy and file model, sets m_panelsBuilt, then loads the view settings,
// connects the actions and opens the starting paths. refreshMenuItems works out which commands are
// enabled from the selection and from what the panel shows, and syncToolbarActions copies those
// states onto the toolbar buttons. The destructor detaches the models from the views before
// deleting them.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    initAmbrelixResources();
    // ui stays null until the form is whole: a language change during its set-up has
    // nothing to translate yet.
    auto *form = new Ui::MainWindow;
    form->setupUi(this);
    ui = form;
    setWindowIcon(QIcon(QStringLiteral(":ico/Ambrelix.ico")));
    // This coarse 100 ms timer drives timerEvent, which refreshes network roots and records
    // left-button presses on each tick.
    m_pollTimerId = startTimer(100, Qt::CoarseTimer);
    // The central widget refuses drops; show later turns drops on for the window itself and for
    // each tree view.
    ui->centralWidget->setAcceptDrops(false);
}

MainWindow::~MainWindow()
{
    MainWindow *self = this;
    // The shared instance pointer is cleared only if it still points at this window; a pointer to
    // any other window is left as it is.
    instance.compare_exchange_strong(self, nullptr);
    withdrawInstance(this);
    qApp->removeEventFilter(this);
    // The panels' widgets hand the focus on while they are destroyed.
    disconnect(m_focusConnection);
    m_refreshTimer.stop();
    // The views give up their models before those models are deleted below, so no view keeps
    // pointing at a freed model.
    ui->fileTreeView->setModel(nullptr);
    ui->fileTreeView2->setModel(nullptr);
    // What was opened out of an archive may lie deeper than any path can name.
    for (QTemporaryDir *folder : qAsConst(m_temporaryDirs))
        removeTree(folder->path(), FolderModes::MakeUsable);
    // The QTemporaryDir objects are deleted only after their trees have been removed.
    qDeleteAll(m_temporaryDirs);
    m_temporaryDirs.clear();
    for (int panel = 0; panel < 2; ++panel) {
        // Each panel's three models are deleted and their slots set to null, so code that checks
        // the slots for null finds no model.
        delete m_archiveModel[panel];
        delete m_proxyModel[panel];
        delete m_fileModel[panel];
        m_archiveModel[panel] = nullptr;
        m_proxyModel[panel] = nullptr;
        m_fileModel[panel] = nullptr;
    }
    // The form is deleted last, after everything that reached the widgets through it.
    delete ui;
}

bool MainWindow::show(const QString &path)
{
    // The arrays indexed by panel number are filled first, because every later step looks up
    // widgets through them.
    m_treeView[0] = ui->fileTreeView;
    m_treeView[1] = ui->fileTreeView2;
    m_goBack[0] = ui->pbGoBack;
    m_goBack[1] = ui->pbGoBack2;
    m_goHome[0] = ui->pbGoHome;
    m_goHome[1] = ui->pbGoHome2;
    m_addressBar[0] = ui->addressBar;
    m_addressBar[1] = ui->addressBar1;
    m_refreshTimer.setSingleShot(true);
    // The timer is single-shot with a 100 ms interval: each time it is started, doRefreshFileTrees
    // (connected in wireActions) runs once after it expires.
    m_refreshTimer.setInterval(100);

    // Panel 1 is built even while the dual-panel view is off, so both slots of every per-panel
    // array are filled.
    initPanelModelsAndViews(0, path);
    initPanelModelsAndViews(1, QString());
    // This is set only once both panels exist. The queries and refreshMenuItems return early until
    // then.
    m_panelsBuilt = true;
    connect(&m_archiveWatcher, &QFileSystemWatcher::fileChanged, this, &MainWindow::archiveFileChanged);

    setToolBar();
    // Each view starts on its file model, not on the proxy.
    setTreeViewModel(0, m_fileModel[0]);
    setTreeViewModel(1, m_fileModel[1]);
    // applySettings sets m_isDualPanel, which decides below whether the second panel's path is
    // loaded.
    applySettings();
    wireActions();

    refreshMenuItems(m_currentPanel);
    setAcceptDrops(true);
    // The application-wide filter lets eventFilter route the panel keys and track whether the
    // application is active.
    qApp->installEventFilter(this);
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &MainWindow::followFocus);
    UserActions::reset();

    QMainWindow::show();
    // Pending events are handled so that the window is drawn before the panel paths are set.
    QCoreApplication::processEvents();

    // The second panel gets its saved path only while it is shown. The first panel gets the given
    // path, or its saved path when none is given.
    if (m_isDualPanel)
        setPanelPath(CSettings::getPanelPath(1), 1, true);
    const QString startPath = path.isEmpty() ? CSettings::getPanelPath(0) : path;
    printTime(QStringLiteral("Setting panel path: ") + startPath);
    setPanelPath(startPath, 0, true);
    return true;
}

void MainWindow::initPanelModelsAndViews(int panel, const QString &)
{
    m_archiveModel[panel] = new CArchiveDataModel(this);
    m_proxyModel[panel] = new MySortFilterProxyModel(this);
    // With dynamic sorting on, the proxy sorts and filters again whenever its source model
    // changes.
    m_proxyModel[panel]->setDynamicSortFilter(true);

    FileTreeView *view = m_treeView[panel];
    view->setIndex(panel);
    view->setDefaultDropAction(Qt::MoveAction);
    connect(view, &FileTreeView::changeCurrentTreeView, this, &MainWindow::setCurrentPanel);
    // Direct: the model reads the add job's outcome as the signal's return value.
    connect(m_archiveModel[panel], &CArchiveDataModel::addToArchive, this, &MainWindow::addFilesToArchive,
            Qt::DirectConnection);
    connect(m_archiveModel[panel], &CArchiveDataModel::archiveChanged, this,
            &MainWindow::refreshChangedArchiveModels);
    // Queued: the panel leaves the archive once the command that found it unreadable is done
    // with the model.
    connect(m_archiveModel[panel], &CArchiveDataModel::archiveUnreadable, this, &MainWindow::leaveUnreadableArchive,
            Qt::QueuedConnection);
    // The lambda captures the panel number because the signal carries only the two folder names,
    // not the panel.
    connect(m_archiveModel[panel], &CArchiveDataModel::shownFolderGone, this,
            [this, panel](const QString &folder, const QString &shownInstead) {
                showArchiveFolderGone(panel, folder, shownInstead);
            });

    m_addressBar[panel]->setIndex(panel);
    connect(m_addressBar[panel], &AddressBar::addressChanged, this,
            QOverload<QString, int>::of(&MainWindow::setPanelPath));

    // This column is hidden here and again whenever a view gets a new model, since each model
    // brings new header sections.
    view->hideColumn(2);
    view->setAcceptDrops(true);
    view->setDropIndicatorShown(true);
    view->sortByColumn(0, Qt::AscendingOrder);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setUniformRowHeights(true);

    const QIcon upIcon(QStringLiteral(":ico/GoUp.png"));
    m_goBack[panel]->setIcon(upIcon);
    // The button takes the icon's first available size, or 16 by 16 when the icon lists no sizes.
    m_goBack[panel]->setIconSize(upIcon.availableSizes().value(0, QSize(16, 16)));
    m_goBack[panel]->setEnabled(false);
    const QIcon homeIcon(QStringLiteral(":ico/GoHome.png"));
    m_goHome[panel]->setIcon(homeIcon);
    m_goHome[panel]->setIconSize(homeIcon.availableSizes().value(0, QSize(16, 16)));
    m_goHome[panel]->setEnabled(true);

    // The proxy must already exist here, because resetFileModel hands it the new file model as its
    // source.
    resetFileModel(panel);
}

void MainWindow::resetFileModel(int panel)
{
    delete m_fileModel[panel];
    FileSystemModel *model = new FileSystemModel(this);
    m_fileModel[panel] = model;
    model->setReadOnly(false);
    connect(model, &QFileSystemModel::fileRenamed, this, &MainWindow::doFileRenamed);
    setTreeViewModel(panel, model);
    m_treeView[panel]->hideColumn(2);
    m_proxyModel[panel]->setSourceModel(model);
    connect(model, &FileSystemModel::copyFiles, this, &MainWindow::copyFiles);
    connect(model, &FileSystemModel::moveFiles, this, &MainWindow::moveFiles);
    connect(model, &FileSystemModel::renameItem, this, &MainWindow::renameItem);
    connect(model, &FileSystemModel::transferError, this, &MainWindow::transferError);
    // Queued: keepShownFolder runs from the event loop after the removal has been processed, not
    // inside the model's own notification.
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this, panel]() { keepShownFolder(panel); },
            Qt::QueuedConnection);
    // Direct: selectPendingRow runs as soon as the rows have been inserted.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this, panel]() { selectPendingRow(panel); });
    setPanelFileSystemView(panel, model, m_treeView[panel]);
}

void MainWindow::setTreeViewModel(int panel, QAbstractItemModel *model)
{
    FileTreeView *view = m_treeView[panel];
    if (view->model() != model) {
        // The view makes a new selection model for every model and leaves the old one to us.
        QItemSelectionModel *previous = view->selectionModel();
        // The root index belongs to the old model: the new one must never be asked about it.
        view->setRootIndex(QModelIndex());
        view->setModel(model);
        if (previous)
            previous->deleteLater();
        // A new model brings new header sections: the type column is hidden again.
        view->hideColumn(2);
    }
    // The connection sits outside the check above because this method also runs for an unchanged
    // model; UniqueConnection keeps a second call from connecting twice.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &MainWindow::selectionChanged,
            Qt::UniqueConnection);
}

void MainWindow::setToolBar()
{
    // Each action is owned by the window and has no text, only an icon; its tooltip is set
    // afterwards.
    const auto add = [this](const char *icon) {
        QAction *action = new QAction(QIcon(QString::fromLatin1(icon)), QString(), this);
        ui->toolBar->addAction(action);
        return action;
    };
    m_toolAdd = add(":ico/Add.png");
    m_toolExtract = add(":ico/Extract.png");
    ui->toolBar->addSeparator();
    m_toolCreateDir = add(":ico/Folder.png");
    m_toolCopy = add(":ico/Copy.png");
    m_toolMove = add(":ico/Move.png");
    m_toolRename = add(":ico/Rename.png");
    m_toolDelete = add(":ico/Delete.png");
    // Tooltips are set in a separate step so that changeEvent can set them again when the language
    // changes.
    setToolbarTooltips();
}

void MainWindow::setToolbarTooltips()
{
    // Before setToolBar has run, the actions do not exist yet, so a language change has nothing to
    // set here.
    if (!m_toolAdd)
        return;
    m_toolAdd->setToolTip(tr("Add to archive..."));
    m_toolExtract->setToolTip(tr("Extract the archive..."));
    m_toolCreateDir->setToolTip(tr("Create directory"));
    m_toolCopy->setToolTip(tr("Copy..."));
    m_toolMove->setToolTip(tr("Move..."));
    m_toolRename->setToolTip(tr("Rename"));
    m_toolDelete->setToolTip(tr("Delete"));
}

void MainWindow::wireActions()
{
    // The same lambda serves both the menu command and the toolbar button.
    const auto deleteWithTrashSetting = [this]() { doDelete(); };
    connect(ui->actDelete, &QAction::triggered, this, deleteWithTrashSetting);
    connect(ui->actClose, &QAction::triggered, this, &QWidget::close);
    connect(ui->actAddToArchive, &QAction::triggered, this, &MainWindow::doAddToArchive);
    connect(ui->actExtract, &QAction::triggered, this, &MainWindow::doExtract);
    connect(ui->actAbout, &QAction::triggered, this, &MainWindow::doAbout);
    connect(ui->actSettings, &QAction::triggered, this, &MainWindow::doSettings);
    connect(ui->actRename, &QAction::triggered, this, &MainWindow::doRename);
    connect(ui->actCreateDir, &QAction::triggered, this, &MainWindow::doCreateDir);
    connect(ui->actCopy, &QAction::triggered, this, &MainWindow::doCopy);
    connect(ui->actMove, &QAction::triggered, this, &MainWindow::doMove);
    connect(ui->actExtractHere_2, &QAction::triggered, this, &MainWindow::doExtractHere);
    connect(ui->addFilesToCurrentArchive, &QAction::triggered, this, &MainWindow::doAddFilesToCurrentArchive);
    connect(ui->addFolderToCurrentArchive, &QAction::triggered, this, &MainWindow::doAddFolderToCurrentArchive);
    // Each of the four view switches writes all the view settings again and shows or hides the
    // panel parts.
    for (QAction *viewSwitch : {ui->actViewPath, ui->actViewUp, ui->actViewToolbar, ui->actDualPanel})
        connect(viewSwitch, &QAction::triggered, this, &MainWindow::refreshPanelItemsVisibility);

    // Each toolbar button triggers the same slot as its matching menu command.
    connect(m_toolAdd, &QAction::triggered, this, &MainWindow::doAddToArchive);
    connect(m_toolExtract, &QAction::triggered, this, &MainWindow::doExtract);
    connect(m_toolCreateDir, &QAction::triggered, this, &MainWindow::doCreateDir);
    connect(m_toolCopy, &QAction::triggered, this, &MainWindow::doCopy);
    connect(m_toolMove, &QAction::triggered, this, &MainWindow::doMove);
    connect(m_toolRename, &QAction::triggered, this, &MainWindow::doRename);
    connect(m_toolDelete, &QAction::triggered, this, deleteWithTrashSetting);

    connect(&m_refreshTimer, &QTimer::timeout, this, &MainWindow::doRefreshFileTrees);
}

void MainWindow::applySettings()
{
    // Every view switch defaults to off when its setting has not been stored.
    ui->actViewUp->setChecked(CSettings::getBoolValue(QStringLiteral("ViewUp"), false));
    ui->actViewPath->setChecked(CSettings::getBoolValue(QStringLiteral("ViewPath"), false));
    ui->actViewToolbar->setChecked(CSettings::getBoolValue(QStringLiteral("ViewToolbar"), false));
    ui->actDualPanel->setChecked(CSettings::getBoolValue(QStringLiteral("DualPanel"), false));
    // This applies the check states just loaded and writes them back to the settings.
    refreshPanelItemsVisibility();
}

void MainWindow::refreshPanelItemsVisibility()
{
    const bool viewUp = ui->actViewUp->isChecked();
    const bool viewPath = ui->actViewPath->isChecked();
    const bool viewToolbar = ui->actViewToolbar->isChecked();
    m_isDualPanel = ui->actDualPanel->isChecked();
    CSettings::setBoolValue(QStringLiteral("ViewUp"), viewUp, false);
    CSettings::setBoolValue(QStringLiteral("ViewPath"), viewPath, false);
    CSettings::setBoolValue(QStringLiteral("ViewToolbar"), viewToolbar, false);
    CSettings::setBoolValue(QStringLiteral("DualPanel"), m_isDualPanel, false);

    ui->secondPanel->setVisible(m_isDualPanel);
    ui->pbGoBack->setVisible(viewUp);
    ui->addressBar->setVisible(viewPath);
    ui->toolBar->setVisible(viewToolbar);
    // The second panel's button and address bar are changed only while that panel is shown; while
    // it is hidden, the whole panel is hidden with them.
    if (m_isDualPanel) {
        ui->pbGoBack2->setVisible(viewUp);
        ui->addressBar1->setVisible(viewPath);
    }
    // Keys and commands act on the current panel: it must be one the user can see.
    if (!m_isDualPanel && m_currentPanel == 1 && m_panelsBuilt)
        setCurrentPanel(0);
}

bool MainWindow::isFolderView(int panel) const
{
    const FileTreeView *view = m_treeView[panel];
    // True only for a file-model or proxy view whose root index is valid. An invalid root index
    // means the view lists the top level of the file system rather than a folder.
    return view->model() != m_archiveModel[panel] && view->rootIndex().isValid();
}

void MainWindow::syncToolbarActions()
{
    // Each toolbar button takes the enabled state of its matching menu command.
    m_toolAdd->setEnabled(ui->actAddToArchive->isEnabled());
    m_toolExtract->setEnabled(ui->actExtract->isEnabled());
    m_toolDelete->setEnabled(ui->actDelete->isEnabled());
    m_toolCreateDir->setEnabled(ui->actCreateDir->isEnabled());
    m_toolCopy->setEnabled(ui->actCopy->isEnabled());
    m_toolMove->setEnabled(ui->actMove->isEnabled());
    m_toolRename->setEnabled(ui->actRename->isEnabled());
}

void MainWindow::refreshMenuItems(int panel)
{
    if (!m_panelsBuilt || !isValidPanel(panel))
        return;
    const int selected = numOfRowsSelected();
    // The selection changes before the current index follows it: the one selected row is
    // what the user just picked.
    if (selectionHoldsRoot()) {
        // A file-system root can be packed or copied, never changed.
        const QList<QAction *> changing{ui->actExtract, ui->actExtractHere_2, ui->actDelete, ui->actRename,
                                        ui->actCreateDir, ui->actMove, ui->addFilesToCurrentArchive,
                                        ui->addFolderToCurrentArchive};
        for (QAction *action : changing)
            action->setEnabled(false);
        // Only a single selected root row can be added to an archive or copied; two selected roots
        // disable both commands.
        ui->actAddToArchive->setEnabled(selected == 1);
        ui->actCopy->setEnabled(selected == 1);
        syncToolbarActions();
        return;
    }

    const CArchiveDataModel *archiveModel = m_archiveModel[panel];
    const bool archiveView = m_treeView[panel]->model() == archiveModel;
    const bool folderView = isFolderView(panel);
    // Whether the archive's format allows changes; the commands that change an archive depend on
    // it.
    const bool updatable = archiveModel->isArchiveUpdateSupported();

    ui->actAddToArchive->setEnabled(folderView && selected > 0 && !archiveView);

    bool oneArchiveSelected = false;
    if (folderView && selected == 1) {
        const QModelIndexList rows = getSelectedIndexes();
        // isArchive decides from the path alone whether the one selected file is an archive, which
        // enables extraction from a folder view.
        oneArchiveSelected = !rows.isEmpty() && isArchive(fileInfoOf(rows.first()).filePath());
    }
    // Extraction works on any selected rows inside an archive, or on exactly one archive file in a
    // folder. Two selected archive files in a folder view leave it off.
    const bool extract = (archiveView && selected > 0) || oneArchiveSelected;
    ui->actExtract->setEnabled(extract);
    ui->actExtractHere_2->setEnabled(extract);

    // Inside an archive, deleting, renaming and creating folders also need the archive to support
    // updates.
    if (isCurrentPanelArchive()) {
        ui->actDelete->setEnabled(selected > 0 && updatable);
        ui->actRename->setEnabled(selected == 1 && updatable);
        ui->actCreateDir->setEnabled(updatable);
    } else if (folderView) {
        ui->actDelete->setEnabled(selected > 0);
        ui->actRename->setEnabled(selected == 1);
        // A new folder can be made in any folder view whose current path is not empty.
        ui->actCreateDir->setEnabled(!isCurrentPathRoot());
    } else {
        ui->actDelete->setEnabled(false);
        ui->actRename->setEnabled(false);
        ui->actCreateDir->setEnabled(false);
    }

    ui->addFilesToCurrentArchive->setEnabled(archiveView && updatable);
    ui->addFolderToCurrentArchive->setEnabled(archiveView && updatable);

    // Copying and moving are offered only in a folder view with at least one selected row, never
    // inside an archive.
    const bool copyOrMove = folderView && !archiveView && selected > 0;
    ui->actCopy->setEnabled(copyOrMove);
    ui->actMove->setEnabled(copyOrMove);
    syncToolbarActions();
}

bool MainWindow::selectionHoldsRoot() const
{
    const QModelIndexList rows = getSelectedIndexes();
    // True when any selected row is a drive or file-system root; rows from an archive never count.
    return std::any_of(rows.cbegin(), rows.cend(), [this](const QModelIndex &row) { return isDriveIndex(row); });
}

bool MainWindow::isCommandEnabled(QAction *command)
{
    // The states are worked out again first, so the answer reflects the selection as it is now.
    refreshMenuItems(m_currentPanel);
    return command->isEnabled();
}

void MainWindow::selectionChanged(const QItemSelection &, const QItemSelection &)
{
    refreshMenuItems(m_currentPanel);
}

void MainWindow::mySelectionChanged(const QItemSelection &, const QItemSelection &)
{
    refreshMenuItems(m_currentPanel);
}

void MainWindow::timerEvent(QTimerEvent *event)
{
    // Until the panels exist, only the base class handles the timer.
    if (!m_panelsBuilt) {
        QMainWindow::timerEvent(event);
        return;
    }
    if (event->timerId() == m_pollTimerId && m_fileModel[0] && m_fileModel[1]) {
        for (FileSystemModel *model : m_fileModel) {
            // The toolkit's own root, not the model's custom one: a network folder is listed anew.
            const QString root = model->QFileSystemModel::rootPath();
            // Roots that start with a backslash or a double slash are network paths. Setting the
            // root to empty and back makes the model list them again on every 100 ms tick.
            if (root.startsWith(QLatin1Char('\\')) || root.startsWith(QLatin1String("//"))) {
                model->setRootPath(QString());
                model->setRootPath(root);
            }
        }
    }
    if (isLeftButtonPressed())
        m_lastTimeLeftButtonWasPressed = QDateTime::currentMSecsSinceEpoch();
    QMainWindow::timerEvent(event);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Events that routePanelKey handles are consumed and go no further.
    if (routePanelKey(watched, event))
        return true;
    if (event->type() == QEvent::ApplicationStateChange) {
        const auto *change = static_cast<QApplicationStateChangeEvent *>(event);
        // Tracks whether the application is active from its state-change events.
        m_isApplicationActive = change->applicationState() == Qt::ApplicationActive;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent *event)
{
    // When the system locale changes, the interface language follows the system's language.
    if (event->type() == QEvent::LocaleChange)
        SettingsDialog::setLanguage(QLocale::system().language());
    // ui stays null while setupUi runs in the constructor, so any language change sent during that
    // set-up is skipped.
    if (event->type() == QEvent::LanguageChange && ui) {
        ui->retranslateUi(this);
        setToolbarTooltips();
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The close is always accepted, once terminateFileServer has been called.
    terminateFileServer();
    event->accept();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
}
