#include "app/FileTreeView.h"

#include "app/mainwindow.h"
#include "core/platform.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QTimerEvent>

FileTreeView::FileTreeView(QWidget *parent)
    : QTreeView(parent)
{
}

void FileTreeView::setIndex(int index)
{
    m_index = index;
}

int FileTreeView::getIndex() const
{
    return m_index;
}

void FileTreeView::setEditIndex(const QModelIndex &index)
{
    m_editIndex = index;
}

void FileTreeView::setIsFolderRenamed(bool isFolderRenamed)
{
    m_isFolderRenamed = isFolderRenamed;
}

Qt::DropAction FileTreeView::dropActionFor(Qt::KeyboardModifiers modifiers, Qt::DropActions offered)
{
    // A source that offers no move keeps its originals: copying is all it allowed.
    if (modifiers & Qt::ControlModifier || !(offered & Qt::MoveAction))
        return Qt::CopyAction;
    return Qt::MoveAction;
}

bool FileTreeView::isSelected(const QModelIndex &index) const
{
    return index.isValid() && selectionModel() && selectionModel()->isSelected(index);
}

void FileTreeView::closeEditorOn(const QModelIndex &index)
{
    if (QWidget *editor = indexWidget(index))
        closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void FileTreeView::selectRow(const QModelIndex &index, QItemSelectionModel::SelectionFlags command)
{
    if (selectionModel() && index.isValid())
        selectionModel()->select(index, command | QItemSelectionModel::Rows);
}

void FileTreeView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_renameTimer.timerId()) {
        m_renameTimer.stop();
        // The row may have gone or lost its selection since the click.
        if (m_editIndex.isValid() && isSelected(m_editIndex))
            edit(m_editIndex);
    }
    QTreeView::timerEvent(event);
}

void FileTreeView::mousePressEvent(QMouseEvent *event)
{
    m_pressedOnSelection = false;
    if (event->button() == Qt::LeftButton) {
        setDragEnabled(true);
        const QModelIndex index = indexAt(event->pos());
        if (isControlPressed() && isSelected(index)) {
            QTreeView::mousePressEvent(event);
            selectRow(index, QItemSelectionModel::Select);
            m_pressedOnSelection = true;
            m_pressedIndex = index;
            emit changeCurrentTreeView(m_index);
            return;
        }
        if (index.column() == 0 && isSelected(index)) {
            if (index == m_editIndex || m_isFolderRenamed) {
                closeEditorOn(index);
                m_editIndex = QPersistentModelIndex();
            } else {
                m_pressedOnSelection = true;
            }
        }
    }
    emit changeCurrentTreeView(m_index);
    QTreeView::mousePressEvent(event);
}

void FileTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_pressedOnSelection) {
        const QModelIndex index = indexAt(event->pos());
        if (!isControlPressed()) {
            if (index.column() == 0 && isSelected(index)) {
                if (index == m_editIndex) {
                    closeEditorOn(index);
                    m_editIndex = QPersistentModelIndex();
                } else {
                    m_editIndex = index;
                    m_renameTimer.start(QApplication::doubleClickInterval(), this);
                }
            }
        } else if (isSelected(index) && index == m_pressedIndex) {
            selectRow(index, QItemSelectionModel::Deselect);
        }
    }
    emit changeCurrentTreeView(m_index);
    m_isFolderRenamed = false;
    QTreeView::mouseReleaseEvent(event);
}

void FileTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!(event->mouseButtons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    event->setDropAction(dropActionFor(event->keyboardModifiers(), event->possibleActions()));
    printTime(int(cursor().shape()));
    event->accept();
}

void FileTreeView::dropEvent(QDropEvent *event)
{
    event->setDropAction(dropActionFor(event->keyboardModifiers(), event->possibleActions()));
    MainWindow::setDropEventStarted();
    QTreeView::dropEvent(event);
    MainWindow::setDropEventEnded();
}
