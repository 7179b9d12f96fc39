#include "app/MySortFilterProxyModel.h"

#include <QDir>
#include <QFileSystemModel>

namespace {

const QString Root = QStringLiteral("/");

QFileSystemModel *fileSystemModel(QAbstractItemModel *model)
{
    return qobject_cast<QFileSystemModel *>(model);
}

} // namespace

MySortFilterProxyModel::MySortFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void MySortFilterProxyModel::setSourceModel(QAbstractItemModel *model)
{
    if (QFileSystemModel *old = fileSystemModel(sourceModel()))
        disconnect(old, &QFileSystemModel::rootPathChanged, this, nullptr);
    QSortFilterProxyModel::setSourceModel(model);
    // Which entries below "/" are kept depends on the folder shown.
    if (QFileSystemModel *source = fileSystemModel(model))
        connect(source, &QFileSystemModel::rootPathChanged, this, [this]() { invalidateFilter(); });
}

QString MySortFilterProxyModel::shownFolder() const
{
    const QFileSystemModel *source = fileSystemModel(sourceModel());
    const QString root = source ? source->rootPath() : QString();
    // The toolkit model answers "." for the empty root of the root view.
    if (root.isEmpty() || root == QLatin1String("."))
        return QString();
    return QDir::cleanPath(root);
}

bool MySortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex entry = sourceModel()->index(sourceRow, 0, sourceParent);
    if (!entry.isValid())
        return false;
    const QFileSystemModel *source = fileSystemModel(sourceModel());
    // "/" itself and anything not directly below it stays. Only the toolkit model's top-level
    // rows are file-system roots, so deeper parents need no look at their path.
    if (!source || !sourceParent.isValid() || sourceParent.parent().isValid()
        || source->filePath(sourceParent) != Root)
        return true;
    const QString shown = shownFolder();
    if (shown == Root)
        return true;
    const QString path = source->filePath(entry);
    return shown == path || shown.startsWith(path + Root);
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
