#pragma once

#include <QSortFilterProxyModel>
#include <QString>

// Stands between a panel's file-system model and its view for the root view (the empty
// path) and for folders shown with localised names. It keeps every entry of its source: the
// root view lists "/" as its one entry, and a folder shown through it lists what it holds,
// whatever root the source model has for a moment (a refresh sets it to the empty path and
// back). Names are ordered by the source model's own order, which keeps that model's sort.
class MySortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit MySortFilterProxyModel(QObject *parent = nullptr);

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
};
