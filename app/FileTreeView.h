#pragma once

#include <QBasicTimer>
#include <QPersistentModelIndex>
#include <QTreeView>

// The list of one panel. It tells the main window which panel the user works in, opens the
// name editor on a slow second click of a selected name, picks copy or move for drops and
// marks the time during which a drop is handed to its model. The list of the panel that is
// not current keeps its selection but draws it as inactive. Its columns fit the panel: the
// other columns are as wide as their contents and the name takes the rest, and making a row
// current never scrolls the list sideways, so the names stay in view.
class FileTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit FileTreeView(QWidget *parent = nullptr);

    void setIndex(int index);
    int getIndex() const;
    // The row whose name the slow second click edits (the rename command sets it too).
    void setEditIndex(const QModelIndex &index);
    // Set while a just-created folder gets its name; cleared at every mouse release.
    void setIsFolderRenamed(bool isFolderRenamed);
    // Whether this list belongs to the current panel, the one the commands act on.
    void setActivePanel(bool active);

    // The action a drop takes: copy with Ctrl held, move when the drag offers it, else copy.
    static Qt::DropAction dropActionFor(Qt::KeyboardModifiers modifiers, Qt::DropActions offered);

    void setModel(QAbstractItemModel *model) override;
    // Scrolls up or down only: the horizontal position stays where the user left it.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    // Gives every shown column but the name the width of its contents, then the name the rest.
    void fitColumns();

signals:
    void changeCurrentTreeView(int);

protected:
    QStyleOptionViewItem viewOptions() const override;
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int contentWidth(int column) const;
    void fitNameColumn();
    void scheduleNameFit();

    bool isSelected(const QModelIndex &index) const;
    void closeEditorOn(const QModelIndex &index);
    void selectRow(const QModelIndex &index, QItemSelectionModel::SelectionFlags command);

    QPersistentModelIndex m_editIndex;
    QPersistentModelIndex m_pressedIndex;
    QBasicTimer m_renameTimer;
    bool m_pressedOnSelection = false;
    int m_index = 0;
    bool m_isFolderRenamed = false;
    bool m_isActivePanel = true;
    // Set while the view itself changes column widths.
    bool m_fitting = false;
    bool m_fitPending = false;
};
