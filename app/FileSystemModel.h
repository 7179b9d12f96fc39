#pragma once

#include <QFileInfo>
#include <QFileInfoList>
#include <QFileSystemModel>
#include <QHash>
#include <QString>
#include <QStringList>

class QTimer;

// The model of a panel that shows a folder of the file system: the toolkit's asynchronous
// model with the program's own rules on top. Hidden items follow a setting, sizes use the
// program's units, well-known folders show their localised names, links show their own
// names, renames and drops are handed to the main window as signals instead of being done
// here. A network folder (a path starting with two backslashes) is listed by the model
// itself and re-read twice a second; such paths never reach it on this platform.
class FileSystemModel : public QFileSystemModel
{
    Q_OBJECT

public:
    explicit FileSystemModel(QObject *parent = nullptr);

    // Shows or hides hidden items after the ListHiddenItems setting.
    void reloadFilters();

    // Hides the toolkit's setRootPath: a network path is listed here and gives an invalid index.
    QModelIndex setRootPath(const QString &path);
    // The root as given to setRootPath in network mode, otherwise the toolkit model's root.
    QString rootPathCustom() const;
    bool isUnc() const;
    QFileInfo fileInfo(const QModelIndex &index) const;
    QString filePath1(const QModelIndex &index) const;
    // Lists the network folder again in the stored sort order and announces the new layout.
    void sortProperly();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Column 0 edits are not done here: a valid new name is announced through renameItem.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The name a folder is shown under when the system names it in the user's language,
    // else an empty text. Answers are kept per path for the life of the model.
    QString specialFolderName(const QString &path) const;

    // A name that can be given to an item in its own folder: not empty, not "." or "..",
    // no "/" and no NUL, so that a rename can never move the item elsewhere, and at most 255
    // bytes in UTF-8, the most a file system keeps.
    static bool isValidItemName(const QString &name);
    // The size text of a byte count, in the program's units.
    static QString sizeText(qint64 bytes);

signals:
    void copyFiles(QStringList filesToCopy, QString destinationPath);
    void moveFiles(QStringList filesToCopy, QString destinationPath);
    void transferError(QString fileName);
    void renameItem(QString, QString);

public slots:
    void checkIfDirectoryWasUpdated();

protected:
    QVariant dataUnc(const QModelIndex &index, int role) const;
    QVariant dataNonUnc(const QModelIndex &index, int role) const;

private:
    void listNetworkFolder(QDir::SortFlags sort, bool reversed);
    const QFileInfo *networkEntry(const QModelIndex &index) const;
    QStringList droppedFiles(const QMimeData *data) const;

    QString m_customRootPath;
    // Whether m_customRootPath is a network path; asked on every row, so kept.
    bool m_isUnc = false;
    QFileInfoList m_uncEntries;
    QTimer *m_uncTimer = nullptr;
    int m_sortColumn = 0;
    int m_sortOrder = 0;
    mutable QHash<QString, QString> m_specialNames;
};
