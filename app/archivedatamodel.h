#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

#include "archive/ExtractNames.h"
#include "archive/filearchive.h"
#include "core/fileidentity.h"

#include "app/MimeData.h"

class QCollator;

// The table model of a panel that shows one folder of an archive. It keeps the archive worker
// that listed the archive and builds each folder from the worker's flat entry list.
//
// A row is an ArchiveItemInfo: path is the row's name as shown, inArchivePath the row's path as
// the archive stores it in the first entry that made the row, size, modified and index those of
// that entry, isDir whether the row is a folder, marked whether the row has an entry of its own
// and tag that entry's index.
//
// Folders are shown without the leading "./" and "/" that some archives store; m_currentDir is
// always in that shown form. A row stands for every entry whose shown path is the row's or lies
// below it (entryselection::shownPath): "/x/f" and "x/g" are both in the row x, while Dir and
// dir are two rows, letter case counting everywhere. The listing inside a row and every command
// on it go by that one set. A name such as ".." is an ordinary folder name here: entering it
// lists the entries stored below it, never the parent.
class CArchiveDataModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn = 0, SizeColumn = 1, HiddenColumn = 2, DateColumn = 3, ColumnCount = 4 };

    explicit CArchiveDataModel(QObject *parent = nullptr);
    ~CArchiveDataModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Renames the row's entry inside the archive through an archive job. False when the name
    // is refused (nothing changes), when it is the row's own name, and when the job failed.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Lists the archive with a fresh worker and shows the folder of inArchivePath. When that
    // path names a file, the main window is asked to open it once its folder is shown. False
    // when the archive could not be listed (the listing is then empty) or while a listing runs.
    bool openArchive(const QString &archivePath, const QString &inArchivePath);
    // Why the last openArchive failed, as the worker said it; empty when it said nothing (a
    // password prompt the user cancelled).
    QString openFailure() const;
    // Lists the same archive again and shows the same folder, or its nearest parent that the
    // archive still holds.
    void refresh();
    void setCurrentDir(const QString &dir);
    void setCurrentDir(const QModelIndex &index);
    void goLevelUp();
    QString getCurrentDir() const;
    QString getArchiveName() const;

    bool isDir(const QModelIndex &index) const;
    quint32 getInArchiveIndex(int row) const;
    quint32 getInArchiveIndex(const QModelIndex &index) const;
    QString getInArchiveName(const QModelIndex &index) const;
    // The first row of that name (letter case counts); row 0 when there is none.
    int getIndexHavingFileName(const QString &name) const;
    // The row whose stored or shown full path inside the archive is path; invalid when none.
    QModelIndex getIndexHavingPath(const QString &path) const;
    bool itemExists(const QString &name) const;
    // Whether the archive holds something at this full path (shown form, letter case counts):
    // an entry, or a folder known only through the paths below it. The root is a folder.
    bool holdsPath(const QString &path, bool &isFolder) const;
    // Entry indexes of the chosen rows (column 0) and of everything stored below them, each
    // once. An empty result for a non-empty choice means there is nothing to act on; it never
    // stands for the whole archive.
    QList<int> getInArchiveIndexesWithSubdir(const QList<QModelIndex> &indexes);
    // The stored paths of the chosen rows (column 0), in the order chosen.
    QStringList chosenPaths(const QList<QModelIndex> &indexes) const;
    // Entry indexes of the entries at the stored paths and below them, each once.
    QList<int> getInArchiveIndexesOfPaths(const QStringList &paths);
    // The stored paths of the entries of these indexes, side by side with them.
    QStringList entryPaths(const QList<int> &indexes) const;
    // Whether the archive file is still the one that was listed: the same file, size and
    // modification time, and no change of its status since (rights, or a time set back).
    bool isListingCurrent() const;
    // The last listing of the archive failed: the file does not read as an archive.
    bool listingFailed() const { return m_listingFailed; }
    // Lists the archive again when its file changed since the listing shown.
    void refreshIfChanged();
    // The same, and false when the file no longer reads as an archive: the panel is then asked
    // to leave it (archiveUnreadable, with the worker's reason).
    bool confirmReadable();
    // Makes sure the chosen entries (stored paths of rows) are in the archive as it is now,
    // listing it again when it changed. False, after a message naming it, when one is no
    // longer there (the rows are then those of the archive as it is), and when the file no
    // longer reads as an archive (archiveUnreadable); then nothing may be done with the choice.
    bool confirmChosenEntries(const QStringList &paths);
    // The same for a folder in the shown form; the root is there while the archive reads.
    bool confirmFolder(const QString &folder);
    // Single-stream archives, their tar combinations and RAR archives are read-only here.
    bool isArchiveUpdateSupported() const;
    // A name no entry can be renamed to: no item's name (FileSystemModel::isValidItemName), or
    // holding a character that other systems cannot extract.
    static bool isNameRefused(const QString &name);

    // True when path lies inside a folder that a drag out of an archive panel made and that is
    // still there, in either panel.
    static bool isInDragFolder(const QString &path);
    // The entry a file of a live drag was extracted from, or that the file lies below, named
    // as a place inside its archive ("/x/a.zip/dir/a:b.txt"); empty for any other path.
    static QString dragEntryName(const QString &path);

    int getSortColumn() const;
    int getSortOrder() const;
    qint64 getLastDragExtractionTime() const;
    qint64 getLastDragCancelationTime() const;
    void clearTemporaryData();
    void clearArchiveItems();

    // The rows of one folder (shown form, no leading or trailing "/") built from a flat entry
    // list in list order, one row per name. breathe runs every 10,000 entries.
    static QList<ArchiveItemInfo> listFolder(const QList<ArchiveItemInfo> &entries, const QString &folder,
                                             const std::function<void()> &breathe = {});
    // Orders two rows for a column: negative when a goes first in ascending order. Names tie
    // only with themselves: equal collation is broken by the raw text.
    static int compareRows(const ArchiveItemInfo &a, const ArchiveItemInfo &b, int column, const QCollator &collator);
    // The permutation that sorts rows: result[i] is the old position of the row that goes to i.
    static QList<int> sortedOrder(const QList<ArchiveItemInfo> &rows, int column, Qt::SortOrder order);
    // The shown form of a stored path: without its leading "./" and "/".
    static QString shownPath(const QString &storedPath);

signals:
    // Asks for filesToAdd to be added into archiveFolder of the archive; shouldRemoveSource is
    // true for a move, which the add job does not act on: the drag's source removes moved
    // originals itself once the drop reports success. The receiver (connected directly) returns
    // whether the files were added; a drop is reported as done only then.
    bool addToArchive(QString archivePath, QString archiveFolder, QStringList filesToAdd, bool shouldRemoveSource);
    void renameArchiveItem(QString archivePath, QString from, QString to);
    // This model changed its archive: other panels showing it list it again.
    void archiveChanged(QString archivePath);
    // The archive no longer reads as an archive: a panel showing it leaves it; reason, the
    // worker's words, is told when it is not empty.
    void archiveUnreadable(QString archivePath, QString reason);
    // The folder shown is no longer in the archive: shownInstead, its nearest parent that is,
    // is shown in its place.
    void shownFolderGone(QString folder, QString shownInstead);

protected:
    // Runs one archive job in a modal progress window; true when it succeeded.
    virtual bool runArchiveJob(const CompressOptions &options);
    // Hands the full stored path of an entry to the main window, which opens it.
    virtual void openEntry(const QString &inArchivePath);
    // Tells the user what the plug-in found wrong with the archive just listed, which is shown
    // as far as it can be read.
    virtual void warnAboutArchiveErrors(const QString &problems);
    // Tells the user that an entry chosen is no longer in the archive.
    virtual void warnEntryGone(const QString &entry);

private slots:
    bool isCurrentArchiveIndexValid(int row) const;
    void createData(QString mimeType);

private:
    class FlagScope;

    bool listArchive(const QString &archivePath);
    void showFolder(const QString &dir);
    // Shows a folder given in the shown form; dir is the path as the caller gave it.
    void enterFolder(const QString &folder, const QString &dir);
    void sortRows();
    QString rowPath(const ArchiveItemInfo &row) const;
    const ArchiveItemInfo *rowAt(const QModelIndex &index) const;
    bool isNameUsedInFolder(const QString &name) const;

    void showInvalidName(const QString &newName) const;
    QString folderOfPath(const QString &path, QString &file) const;
    QString nearestFolder(const QString &folder) const;

    // Drag and drop.
    MimeData *startDrag(const QModelIndexList &indexes);
    QString dragTargetPath(const QString &folder, const QString &entryPath) const;
    struct DragLayer;
    QList<int> planDragLayers(const QString &root, const QStringList &rowPaths, QList<DragLayer> &layers,
                              QList<QUrl> &urls);
    void nameDragFile(const QString &path, const QString &entryPath);
    // The files of a drop into folder, those of a drag out of an archive renamed where two
    // would be stored under one name.
    QStringList withDistinctDraggedNames(const QStringList &files, const QString &folder) const;
    bool isDropInPlace() const;
    bool extractDraggedEntries();
    void endDrag(quint64 drag);
    void removeDragFolder(const QString &path);

    QList<QUrl> m_dragUrls;
    QString m_currentDir;
    FileArchive *m_archive = nullptr;
    QList<ArchiveItemInfo> m_items;
    // The names of the rows shown, gathered when first asked about.
    mutable QSet<QString> m_rowNames;
    int m_sortOrder = Qt::AscendingOrder;
    int m_sortColumn = NameColumn;
    // The order m_items is in; -1 while it is in listing order.
    int m_sortedColumn = -1;
    int m_sortedOrder = Qt::AscendingOrder;
    qint64 m_lastDragExtractionTime = 0;
    QString m_archivePath;
    // The state of the archive file when it was last listed.
    FileIdentity m_listedIdentity;
    QPointer<MimeData> m_mimeData;
    QList<int> m_draggedIndexes;
    QString m_dragTempDir;
    bool m_updateSupported = false;
    qint64 m_lastDragCancelationTime = 0;
    bool m_dragStartedHere = false;
    QString m_openFailure;
    // The last listing of m_archivePath failed.
    bool m_listingFailed = false;
    // The last drag: its number (drags are counted), the archive it came from, the stored paths
    // of its rows, and whether its entries were extracted or the extraction failed.
    quint64 m_dragNumber = 0;
    QString m_dragArchivePath;
    QStringList m_draggedRowPaths;
    // The extractions of the last drag: a folder, the entry indexes that go there and their
    // stored paths. The first is the drag's folder; entries of a place taken go below it.
    struct DragLayer
    {
        QString folder;
        QList<int> indexes;
        QStringList entryPaths;
    };
    QList<DragLayer> m_dragLayers;
    // The names the dragged entries take in the drag's folder, as their extraction gives them.
    ExtractNames m_dragNames;
    bool m_dragExtracted = false;
    bool m_dragFailed = false;
    // Every folder made for a drag and not removed yet, one private folder per drag.
    std::vector<std::unique_ptr<QTemporaryDir>> m_dragFolders;

    // The last drop into an archive panel, either panel.
    static QString m_archivePathDataDroppedIn;
    static QString m_archiveFolderDataDroppedIn;
    static qint64 m_timeDataDroppedIn;
    // Set while the worker lists, a folder is built, chosen rows are resolved or a job of this
    // model runs: the events processed meanwhile must not start another listing, which would
    // delete the worker in use or replace the rows.
    bool m_busy = false;
    // Set while the rows are rebuilt (between the reset's begin and end): no sort then.
    bool m_listing = false;
};
