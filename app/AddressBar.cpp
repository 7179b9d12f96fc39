/*
 * Runs an editable combo box whose shown text lives in a separate line edit, kept over the box's
 * own edit field at every show and resize. Each opening of the drop-down builds a fresh
 * QStandardItemModel from m_currentAddress, the standard folders and the drives, and shows it
 * fully expanded in a QTreeView. Picking a row reads its path from PathRole, empties the model,
 * writes the path into both edit fields and emits addressChanged together with m_index.
 */
#include "app/AddressBar.h"

#include "core/FileUtils.h"
#include "core/platform.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

namespace {

// A path that exists gets its own system icon; one that does not gets the generic folder icon.
QIcon iconOfPath(const QString &path)
{
    QFileIconProvider provider;
    const QFileInfo info(path);
    return info.exists() ? provider.icon(info) : provider.icon(QFileIconProvider::Folder);
}

// The shown text and the stored path can differ: a path level shows only its last part, and a
// drive shows without slashes.
QStandardItem *pathItem(const QString &text, const QIcon &icon, const QString &path)
{
    auto *item = new QStandardItem(icon, text);
    item->setData(path, AddressBar::PathRole);
    item->setEditable(false);
    return item;
}

} // namespace

AddressBar::AddressBar(QWidget *parent)
    : QComboBox(parent)
{
    // Editable so that lineEdit() exists; placeAddressEdit copies its geometry.
    setEditable(true);
    // Return is the main window's to act on; the combo box must not turn the text into an item.
    setInsertPolicy(QComboBox::NoInsert);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setStyleSheet(QStringLiteral("QTreeView::branch {  border-image: url(none.png); }"));

    m_view = new QTreeView(this);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setRootIsDecorated(false);
    m_view->setWordWrap(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->setItemsExpandable(false);
    m_view->setIndentation(10);
    m_view->header()->hide();
    setView(m_view);

    // The slot ignores the row number it gets and reads the tree view's selection instead, which
    // also covers nested rows.
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &AddressBar::onEntryActivated,
            Qt::DirectConnection);
    m_addressEdit = new QLineEdit(this);
}

QLineEdit *AddressBar::addressEdit() const
{
    return m_addressEdit;
}

void AddressBar::placeAddressEdit()
{
    if (lineEdit())
        m_addressEdit->setGeometry(lineEdit()->geometry());
    // Raising keeps the address line edit above the combo box's own edit field, which has the same
    // place, so the user sees and clicks it.
    m_addressEdit->raise();
}

void AddressBar::showEvent(QShowEvent *event)
{
    QComboBox::showEvent(event);
    placeAddressEdit();
    m_addressEdit->show();
    m_addressEdit->setStyleSheet(QStringLiteral("border:0px solid rgb(0, 255, 0); "));
}

void AddressBar::resizeEvent(QResizeEvent *event)
{
    QComboBox::resizeEvent(event);
    placeAddressEdit();
}

void AddressBar::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    // The combo box comes just before the address line edit in the focus chain, so Shift+Tab
    // reaches it only from the line edit: the focus goes on to the widget before the bar.
    if (event->reason() == Qt::BacktabFocusReason) {
        focusNextPrevChild(false);
        return;
    }
    // What is typed must reach the address line edit, not the edit field below it.
    m_addressEdit->setFocus(event->reason());
    // Deferred to the next pass of the event loop, so the selection is made once the focus change
    // is done.
    QTimer::singleShot(0, m_addressEdit, &QLineEdit::selectAll);
}

// m_currentAddress is what the next opening of the drop-down splits into levels.
void AddressBar::setCurrentAddress(const QString &path)
{
    m_currentAddress = path;
    setEditText(path);
    m_addressEdit->setText(path);
}

// Hides QComboBox::currentText rather than overriding it, so only calls made through an AddressBar
// read the line edit; hasFocus below works the same way.
QString AddressBar::currentText() const
{
    return m_addressEdit->text();
}

bool AddressBar::hasFocus() const
{
    return m_addressEdit->hasFocus();
}

void AddressBar::setIndex(int index)
{
    m_index = index;
}

void AddressBar::showPopup()
{
    // Rebuilt at each opening, so the tree follows the current address and the drives present at
    // that moment.
    refreshAddressBarCombo();
    QComboBox::showPopup();
}

void AddressBar::hidePopup()
{
    QComboBox::hidePopup();
}

void AddressBar::refreshAddressBarCombo()
{
    // Owned by the combo box, which deletes the previous model when it gets this one.
    m_model = new QStandardItemModel(this);
    addCurrentPathTree();
    addSpecialFolders(QStandardPaths::DesktopLocation);
    addSpecialFolders(QStandardPaths::DownloadLocation);
    addSpecialFolders(QStandardPaths::DocumentsLocation);
    addSpecialFolders(QStandardPaths::PicturesLocation);
    addDrivesTree();
    // setModel comes after filling, and expandAll comes after setModel, because the view needs the
    // model before it can open rows.
    setModel(m_model);
    expandAll();
}

void AddressBar::addCurrentPathTree()
{
    // Example: "/home/me" splits into "", "home", "me"; the empty part is skipped, giving home
    // ("/home") with the child me ("/home/me"). "C:/Users" gives C: ("C:") with the child Users
    // ("C:/Users").
    const QStringList parts = m_currentAddress.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    QStandardItem *parent = nullptr;
    QString pathSoFar;
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (part.isEmpty())
            continue;
        pathSoFar = i == 0 ? part : pathSoFar + QLatin1Char('/') + part;
        QStandardItem *item = pathItem(part, iconOfPath(pathSoFar), pathSoFar);
        if (parent)
            parent->appendRow(item);
        else
            m_model->appendRow(item);
        parent = item;
    }
}

void AddressBar::addSpecialFolders(QStandardPaths::StandardLocation location)
{
    const QStringList paths = QStandardPaths::standardLocations(location);
    if (paths.isEmpty())
        return;
    // Only the first standard location is offered; when there is none, no row is added.
    const QString &path = paths.first();
    QString text = QStandardPaths::displayName(location);
    if (text == QLatin1String("Download"))
        text = QStringLiteral("Downloads");
    m_model->appendRow(pathItem(text, QFileIconProvider().icon(QFileInfo(path)), path));
}

void AddressBar::addDrivesTree()
{
    // Computer carries an empty path and cannot be selected; only its drives lead somewhere.
    QStandardItem *computer = pathItem(tr("Computer"), QFileIconProvider().icon(QFileIconProvider::Computer), QString());
    computer->setSelectable(false);
    for (const QFileInfo &drive : QDir::drives()) {
        const QString path = drive.filePath();
        QString text = path;
        // A drive "C:/" shows as "C:" while its item keeps "C:/" as its path.
        text.remove(QLatin1Char('/'));
        computer->appendRow(pathItem(text, iconOfPath(path), path));
    }
    m_model->appendRow(computer);
}

void AddressBar::onEntryActivated(int index)
{
    Q_UNUSED(index)
    printTime(QStringLiteral("hidePopup"));
    const QModelIndexList selected = m_view->selectionModel() ? m_view->selectionModel()->selectedIndexes()
                                                              : QModelIndexList();
    if (selected.isEmpty() || !m_model)
        return;
    QString path = selected.first().data(PathRole).toString();
    normalizeFilePath(path);
    if (QStandardItem *item = m_model->itemFromIndex(selected.first())) {
        item->setText(path);
        item->setIcon(QIcon());
    }
    // Done before the text is set: clearModel sets the current index to -1, which clears an
    // editable combo box's edit text.
    clearModel();
    setEditText(path);
    m_addressEdit->setText(path);
    // m_index, set through setIndex, tells the receiver which address bar sent the path.
    emit addressChanged(path, m_index);
}

void AddressBar::clearModel()
{
    if (!m_model)
        return;
    m_model->clear();
    setCurrentIndex(-1);
    // The combo box is still inside the activation that led here: the model goes later.
    m_model->setParent(nullptr);
    // Detached first, so that setModel below does not delete it at once; deleteLater frees it when
    // control returns to the event loop.
    m_model->deleteLater();
    m_model = nullptr;
    // The combo box always keeps a model; m_model stays null until the next opening.
    setModel(new QStandardItemModel(this));
}

void AddressBar::expandAll()
{
    m_view->expandAll();
}

void AddressBar::hideColumn(int column)
{
    m_view->hideColumn(column);
}

void AddressBar::addCurrentPathItem()
{
    // Creates a model when there is none but does not hand it to the combo box; the row is a flat
    // item without an icon.
    if (!m_model)
        m_model = new QStandardItemModel(this);
    m_model->appendRow(pathItem(m_currentAddress, QIcon(), m_currentAddress));
}
