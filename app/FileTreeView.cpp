#include "app/FileTreeView.h"

#include "app/mainwindow.h"
#include "core/platform.h"

#include <QApplication>
#include <QDateTime>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QTimerEvent>

namespace {

// Both panel models show the name, the size and the modification date in these columns.
constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;
// The name column keeps at least this much however narrow the panel is.
constexpr int kMinimumNameWidth = 80;
// Room around a cell's text: the item margins and the gap to the next column.
constexpr int kCellPadding = 16;

// Texts as wide as the widest a size or date cell shows.
QStringList widestTexts(int column)
{
    if (column == kSizeColumn)
        return {QStringLiteral("1023.99 MB"), QLocale().toString(1023.99, 'f', 2) + QStringLiteral(" MB")};
    if (column == kDateColumn) {
        const QDateTime late(QDate(2000, 12, 28), QTime(23, 58));
        // The archive model's format and the file-system model's short format.
        return {late.toString(QStringLiteral("dd.MM.yyyy hh:mm")), QLocale::system().toString(late, QLocale::ShortFormat),
                QLocale().toString(late, QLocale::ShortFormat)};
    }
    return {};
}

} // namespace

FileTreeView::FileTreeView(QWidget *parent)
    : QTreeView(parent)
{
    // The name column takes what the others leave; nothing stretches past the panel.
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionResized, this, [this](int column) {
        if (!m_fitting && column != kNameColumn)
            scheduleNameFit();
    });
}

void FileTreeView::setModel(QAbstractItemModel *model)
{
    QTreeView::setModel(model);
    fitColumns();
}

// The header reports a resize while it is still laying its sections out (a new model, a
// section shown or hidden): the name is fitted once it is done.
void FileTreeView::scheduleNameFit()
{
    if (m_fitPending)
        return;
    m_fitPending = true;
    QTimer::singleShot(0, this, [this] {
        m_fitPending = false;
        fitNameColumn();
    });
}

void FileTreeView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QScrollBar *bar = horizontalScrollBar();
    const int position = bar->value();
    QTreeView::scrollTo(index, hint);
    bar->setValue(position);
}

int FileTreeView::contentWidth(int column) const
{
    const QFontMetrics metrics(font());
    int width = header()->sectionSizeHint(column);
    for (const QString &text : widestTexts(column))
        width = qMax(width, metrics.horizontalAdvance(text) + kCellPadding);
    return width;
}

void FileTreeView::fitColumns()
{
    if (!model())
        return;
    m_fitting = true;
    for (int column = 0; column < header()->count(); ++column) {
        if (column != kNameColumn && !header()->isSectionHidden(column))
            setColumnWidth(column, contentWidth(column));
    }
    m_fitting = false;
    fitNameColumn();
    scheduleNameFit();
}

void FileTreeView::fitNameColumn()
{
    if (!model() || header()->count() <= kNameColumn)
        return;
    int others = 0;
    for (int column = 0; column < header()->count(); ++column) {
        if (column != kNameColumn && !header()->isSectionHidden(column))
            others += header()->sectionSize(column);
    }
    m_fitting = true;
    setColumnWidth(kNameColumn, qMax(kMinimumNameWidth, viewport()->width() - others));
    m_fitting = false;
}

void FileTreeView::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    fitNameColumn();
    scheduleNameFit();
}

void FileTreeView::setIndex(int index)
{
    m_index = index;
}

int FileTreeView::getIndex() const
{
    return m_index;
}

void FileTreeView::setActivePanel(bool active)
{
    if (m_isActivePanel == active)
        return;
    m_isActivePanel = active;
    viewport()->update();
}

// The toolkit's item views take the inactive colours only while their window is inactive: the
// list of the panel that is not current takes them too. Where the style gives the inactive
// selection the active colours, it is given a grey of its own, so that the user sees which
// panel the keys and commands act on.
QStyleOptionViewItem FileTreeView::viewOptions() const
{
    QStyleOptionViewItem option = QTreeView::viewOptions();
    if (!m_isActivePanel)
        option.state &= ~QStyle::State_Active;
    QPalette &palette = option.palette;
    if (palette.color(QPalette::Inactive, QPalette::Highlight) == palette.color(QPalette::Active, QPalette::Highlight)) {
        palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Inactive, QPalette::Window).darker(120));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Inactive, QPalette::Text));
    }
    return option;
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
