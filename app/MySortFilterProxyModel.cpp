#include "app/MySortFilterProxyModel.h"

#include <QFileSystemModel>

namespace {

QFileSystemModel *fileSystemModel(QAbstractItemModel *model)
{
    return qobject_cast<QFileSystemModel *>(model);
}

} // namespace

MySortFilterProxyModel::MySortFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

bool MySortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // Only rows that are gone are left out. Entries directly below "/" may not be hidden: on
    // this platform every folder lies below "/", and which of them leads to the folder shown
    // changes with the source's root, which a refresh empties for a moment.
    return sourceModel()->index(sourceRow, 0, sourceParent).isValid();
}

bool MySortFilterProxyModel::nameLess(const NameKey &left, const NameKey &right)
{
    if (left.read != right.read)
        return left.read;
    if (!left.read) {
        if (left.folder != right.folder)
            return left.folder;
        const int byText = left.lowerText.compare(right.lowerText);
        if (byText != 0)
            return byText < 0;
    }
    return left.row < right.row;
}

MySortFilterProxyModel::NameKey MySortFilterProxyModel::nameKey(const QModelIndex &index) const
{
    const QFileSystemModel *source = fileSystemModel(sourceModel());
    NameKey key;
    key.row = index.row();
    key.read = !source->fileInfo(index).filePath().isEmpty();
    if (!key.read) {
        key.folder = source->isDir(index);
        key.lowerText = index.data(Qt::DisplayRole).toString().toLower();
    }
    return key;
}

bool MySortFilterProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QFileSystemModel *source = fileSystemModel(sourceModel());
    if (!source)
        return QSortFilterProxyModel::lessThan(left, right);
    switch (left.column()) {
    case 0: return nameLess(nameKey(left), nameKey(right));
    case 1: return source->fileInfo(left).size() < source->fileInfo(right).size();
    default: return false;
    }
}
