#pragma once

#include <QFileInfo>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QItemSelection>
#include <QList>
#include <QMainWindow>
#include <QModelIndex>
#include <QMutex>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <functional>

#include "core/windowservices.h"

namespace Ui {
class MainWindow;
}
class AddressBar;
class CArchiveDataModel;
class FileSystemModel;
class FileTreeView;
class MySortFilterProxyModel;
class QAbstractItemModel;
class QAction;
class QPushButton;
class QTemporaryDir;
class QMenu;
class QKeyEvent;
class CompressOptions;

// The program's single main window: two panels, each showing a folder, a folder inside an
// archive, or the root view. Code outside the window reaches it through the static services
// below; the long-operation pair and the refresh switch may be called from any thread and
// always act on the GUI thread. Layers below reach the same services through WindowServices.
class MainWindow : public QMainWindow, public WindowServices
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Creates the window on first use. Only the GUI thread may create it: another thread
    // asks isMainDialogUsed() first and gets null when no window exists.
    static MainWindow *getInstance();
    // True while the window exists, i.e. the program runs in window mode.
    static bool isMainDialogUsed();
    // Deletes the window at the end of a window run; isMainDialogUsed() is false afterwards.
    static void destroyInstance();

    // Builds the panels, shows the window and opens the start path (the saved folders when
    // it is empty).
    bool show(const QString &path);

    // Wait cursor and no clicks or keys until setEndedLongOperation; the calls do not nest.
    void setStartedLongOperation();
    // Removes every override cursor and the input filter.
    void setEndedLongOperation();
    // Pauses (false) or resumes (true) the file-system refresh of panel 0 or 1.
    void setFileSystemRefreshEnabled(int panel, bool enabled);

    static void setDropEventStarted();
    static void setDropEventEnded();
    static bool isDropEventHappenning();
    static qint64 lastTimeLeftButtonWasPressed();
    qint64 getLastDragExtractionTime() const;
    qint64 getLastDragCancelationTime() const;

    // The file-system model and view of a panel that the refresh switch acts on.
    void setPanelFileSystemView(int panel, QFileSystemModel *model, QTreeView *view);

    // --- Panel building
    void initPanelModelsAndViews(int panel, const QString &path);
    void resetFileModel(int panel);
    void setTreeViewModel(int panel, QAbstractItemModel *model);
    void setToolBar();
    void setToolbarTooltips();
    void applySettings();
    void refreshMenuItems(int panel);
    void refreshAddressBar(int panel);

    // --- Queries about the panels (the current one unless a panel is given)
    int currentPanel() const;
    bool isArchivePanel(int panel) const;
    bool isCurrentPanelArchive() const;
    static bool isArchiveIndex(const QModelIndex &index);
    QString getCurrentPath() const;
    bool isCurrentPathRoot() const;
    QString currentPath() const;
    QModelIndex getModelIndex(const QModelIndex &index) const;
    QModelIndex getRootIndex(int panel) const;
    QString getIndexPath(const QModelIndex &index) const;
    QString getCurrentIndexPath() const;
    QModelIndex getItemIndexInView(const QString &path, int panel) const;
    bool isDriveIndex(const QModelIndex &index) const;
    int numOfRowsSelected() const;
    QModelIndexList getSelectedIndexes() const;
    QStringList getSelectedFiles() const;
    int getPanelForSuggestedPath() const;
    QString getSuggestedPath() const;
    void updateFileModelFilter();

    // The boxes that refuse a new name: one that cannot be an item's name, one in use.
    static void showInvalidName(const QString &name);
    static void showNameInUse(const QString &name);
    // The name proposed for a new folder, before any number is added.
    static QString newFolderName();

    // Opens the current item; kept beside fileTreeViewDoubleClick for callers by name.
    void on_openArchive();

    static bool m_isDropEventHappenning;
    static qint64 m_lastTimeLeftButtonWasPressed;

signals:
    void doRenameSignal(QString fileName);

public slots:
    // --- Navigation
    void setPanelPath(QString path, int panel, bool isSilent);
    void setPanelPath(QString path, int panel);
    void setPanelPath2(QString path, int panel);
    void goToPath(QString path, int panel);
    void archiveFileChanged(QString path);
    void goBack();
    void goHome(int panel);
    void fileTreeViewDoubleClick();
    void setCurrentPanel(int panel);
    void doRefreshFileTrees();
    void refreshFileTree(int panel);
    void doFileRenamed(QString path, QString oldName, QString newName);
    void doResetFileTrees();
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void mySelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void refreshPanelItemsVisibility();

    // --- Commands
    void doAddToArchive();
    void doExtract();
    void doExtractHere();
    void doExtractToDirectory();
    void doDelete(bool isToRecycleBin);
    void doDelete();
    void doRename();
    void renameItem(QString fileName, QString newFileName);
    void doCreateDir();
    void createFolder(QString path);
    void doAddFilesToCurrentArchive();
    void doAddFolderToCurrentArchive();
    void doAddToCurrentArchive(bool isFolderMode);
    void doCopy();
    void doMove();
    void CopyTo(bool isMove, bool showDialog, QStringList files, QString destination);
    void copyFiles(QStringList files, QString destination);
    void moveFiles(QStringList files, QString destination);
    void transferError(QString fileName);
    bool addFilesToArchive(QString archivePath, QString archiveFolder, QStringList filesToAdd,
                           bool shouldClearTheSoure);
    void doOpen(QString fileName);
    void doSettings();
    void doAbout();
    bool canCopy(QStringList sources, QString destination);
    void refreshArchiveModels();
    // Lists again the archive of each panel whose archive file changed since it was listed.
    void refreshChangedArchiveModels();
    void clearArchiveModels();
    void onCustomContextMenu(QPoint point);
    // A panel's archive no longer reads as an archive: every panel showing it leaves it for
    // the folder that holds the file, and reason, when there is one, is told.
    void leaveUnreadableArchive(QString archivePath, QString reason);

private slots:
    void on_fileTreeView_clicked(const QModelIndex &index);
    void on_fileTreeView2_clicked(const QModelIndex &index);
    void on_fileTreeView_doubleClicked(const QModelIndex &index);
    void on_fileTreeView2_doubleClicked(const QModelIndex &index);
    void on_pbGoBack_pressed();
    void on_pbGoBack2_clicked();
    void on_pbGoHome_pressed();
    void on_pbGoHome2_pressed();
    void on_fileTreeView_customContextMenuRequested(const QPoint &point);
    void on_fileTreeView2_customContextMenuRequested(const QPoint &point);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    static bool isValidPanel(int panel);
    // The panel a widget of the window belongs to (its list, address bar, Up or Home button or
    // anything inside them), or -1.
    int panelOf(const QWidget *widget) const;
    // Whichever way the keyboard focus enters a panel, that panel becomes the current one.
    void followFocus(QWidget *old, QWidget *now);
    // Runs work at once on the GUI thread; from another thread it is queued there, in call
    // order, and the caller goes on without waiting.
    void runOnGuiThread(std::function<void()> work);
    void runPostedCalls();
    void applyFileSystemRefresh(int panel, bool enabled);

    void wireActions();
    void syncToolbarActions();
    void changeFileModelIfNeeded(int panel, bool special);
    void showFolderInModel(const QString &path, int panel);
    void keepShownFolder(int panel);
    // A folder panel whose folder is gone shows its nearest existing parent instead, and the
    // status bar says why; true when the panel had to leave.
    bool leaveVanishedFolder(int panel);
    void rereadChangedArchive(int panel);
    // Opens an existing file named by a panel path: an archive in the panel, a plain file
    // with the desktop. Returns false when it did not open.
    bool openFileInPanel(const QString &file, const QString &inArchivePath, int panel, bool showFolderOnFailure);
    bool openArchiveInPanel(const QString &archive, const QString &inArchivePath, int panel,
                            bool showFolderOnFailure);
    // The worker's words in a box titled title, or "Error" when title is empty.
    void tellArchiveRefusal(const QString &reason, const QString &title = QString());
    void showArchiveFolderGone(int panel, const QString &folder, const QString &shownInstead);
    // An archive is refused before anything is asked about changing it when the job would
    // refuse it (a file or folder that may not be written): true, after the message.
    bool refuseReadOnlyArchive(const QString &archivePath);
    // The file information of a row of a folder panel, through the proxy when the index is
    // the proxy's; empty for an index of any other model.
    QFileInfo fileInfoOf(const QModelIndex &index) const;
    bool isFolderView(int panel) const;
    // Navigation asked for while the panel's archive is being listed waits until the listing
    // has returned; true when the call was put off.
    bool deferWhileListing(int panel, std::function<void()> call);
    bool deferWhileAnyListing(std::function<void()> call);
    void runWaitingNavigation();

    static std::atomic<MainWindow *> instance;
    // Per panel, the folder shown when its refresh was last switched off.
    static QString savedRootPath[2];

    // Calls posted from other threads, oldest first. The refresh switch processes events,
    // so a later call could otherwise run nested inside an earlier one.
    QMutex m_postedMutex;
    QQueue<std::function<void()>> m_postedCalls;
    bool m_runningPostedCalls = false; // GUI thread only

    QPointer<QFileSystemModel> m_panelFileModel[2];
    QPointer<QTreeView> m_panelView[2];

    Ui::MainWindow *ui = nullptr;
    QAction *m_toolAdd = nullptr;
    QAction *m_toolExtract = nullptr;
    QAction *m_toolDelete = nullptr;
    QAction *m_toolCreateDir = nullptr;
    QAction *m_toolCopy = nullptr;
    QAction *m_toolMove = nullptr;
    QAction *m_toolRename = nullptr;
    FileSystemModel *m_fileModel[2] = {nullptr, nullptr};
    CArchiveDataModel *m_archiveModel[2] = {nullptr, nullptr};
    MySortFilterProxyModel *m_proxyModel[2] = {nullptr, nullptr};
    FileTreeView *m_treeView[2] = {nullptr, nullptr};
    QPushButton *m_goBack[2] = {nullptr, nullptr};
    QPushButton *m_goHome[2] = {nullptr, nullptr};
    AddressBar *m_addressBar[2] = {nullptr, nullptr};
    QFileSystemWatcher m_archiveWatcher;
    QString m_lastOpenedArchive;
    QString m_folderToEdit;
    // The folder the last new-folder command made, until it takes the name the user typed.
    QString m_newFolder;
    QTimer m_refreshTimer;
    QList<QTemporaryDir *> m_temporaryDirs;
    bool m_isDualPanel = false;
    int m_currentPanel = 0;
    bool m_isApplicationActive = false;
    QStringList m_cutList;
    QStringList m_copyList;
    QString m_lastOpenedItemPath;
    bool m_savedListHiddenItems = false;
    bool m_savedArchiveHiddenItems = false;
    int m_savedLanguage = -1;
    int m_pollTimerId = 0;
    QMetaObject::Connection m_focusConnection;

    bool m_panelsBuilt = false;
    bool m_listing[2] = {false, false};
    QList<std::function<void()>> m_waitingNavigation;
    // Per panel, the item just renamed, selected as soon as its row is listed.
    QString m_pathToSelect[2];
    // How many links of an archive are being followed one through another.
    int m_linkDepth = 0;
    // The link the user chose and what it points to, while links are followed from it.
    QPair<QString, QString> m_chosenLink;

    // --- Commands, keys and context menu: helpers of the command files
    // (mainwindow_filecommands.cpp, mainwindow_archivecommands.cpp, mainwindow_keys.cpp)
private:
    // Keys that a panel's tree view would keep for itself but that are the window's commands.
    bool routePanelKey(QObject *watched, QEvent *event);
    bool handleCommandKey(QKeyEvent *event);
    // Whether a command may run now, by the rules that enable it in the menu.
    bool isCommandEnabled(QAction *command);
    // A selected row of the current panel is a file-system root: nothing may delete, rename
    // or move it.
    bool selectionHoldsRoot() const;
    void paste();
    void refusePasteIntoArchive();
    // The delete question; true when it was answered Yes.
    bool confirmDelete(int count, const QString &singleName);
    void deleteInFolder(bool toTrash);
    void deleteInArchive();
    void createFolderInArchive();
    void showInvalidFileName(const QString &fileName, const QString &newFileName);
    static bool isNameTaken(const QString &fileName, const QString &newFileName);
    void selectRenamedItem(const QString &path);
    // Opens what a link entry of the open archive leads to, or says why it cannot.
    void followArchiveLink(const QString &linkPath, const QString &target);
    void showChosenLink();
    void nameNewFolderAgain(const QString &fileName);
    void selectPendingRow(int panel);
    static void setCustomEditIndex(QAbstractItemView *view, const QModelIndex &index);
    static void setCustomIsFolderRenamed(QAbstractItemView *view, bool renamed);
    // Runs one archive change in a modal progress window without parent; true when it succeeded.
    bool runArchiveJob(const CompressOptions &options);
    // The file an archive item was opened into, or an empty text when it cannot lie inside folder.
    static QString openedItemPath(const QString &folder, const QString &inArchivePath);
    void addContextEntry(QMenu *menu, const QString &text, std::function<void()> command);
    void fillFolderAreaMenu(QMenu *menu);
    void fillArchiveRowMenu(QMenu *menu);
    void fillFolderRowMenu(QMenu *menu, const QString &path);
};
