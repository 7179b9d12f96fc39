#pragma once

#include <QSortFilterProxyModel>
#include <QString>

// Stands between a panel's file-system model and its view for the root view (the empty
// path) and for folders shown with localised names. It hides the entries directly below "/"
// that neither lead to the folder shown nor lie in it, and orders names by the source
// model's own order, which keeps the file-system model's sort.
class MySortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit MySortFilterProxyModel(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *sourceModel) override;

    // What the name order looks at for one entry.
    struct NameKey
    {
        bool read = false;   // the file information of the entry has been read
        bool folder = false;
        QString lowerText;
        int row = 0;
    };
    // Entries already read first, in source order; entries not read yet after them, folders
    // first, then by lower-case text; ties by row. A strict weak ordering.
    static bool nameLess(const NameKey &left, const NameKey &right);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    NameKey nameKey(const QModelIndex &index) const;
    QString shownFolder() const;
};
