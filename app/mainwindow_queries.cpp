// What the commands ask about the panels: paths, selected rows and the suggested target.
#include "app/mainwindow.h"

#include "app/AddressBar.h"
#include "app/archivedatamodel.h"
#include "app/FileSystemModel.h"
#include "app/FileTreeView.h"
#include "app/MySortFilterProxyModel.h"
#include "core/guiutils.h"
#include "core/settings.h"
#include "core/utils.h"

#include <QDir>
#include <QSet>

// Answers what the commands ask about the two panels: which panel is current, whether it shows an
// archive, its path, the file-system items behind the selected rows and which folder to suggest as
// a target. An index taken from a view may belong to a panel's sort proxy, so getModelIndex maps
// it to the source model first, and fileInfoOf and getIndexPath then look for the file model that
// owns it. Most queries return an empty value or zero until m_panelsBuilt is set, so they can be
// called before the panels exist. A panel counts as an archive panel only while its view shows
// that panel's own archive model.
int MainWindow::currentPanel() const
{
    return m_currentPanel;
}

bool MainWindow::isArchivePanel(int panel) const
{
    // The panel number is checked before the arrays are indexed. The test compares pointers, so it
    // is true only while the view has been switched to this panel's archive model.
    return m_panelsBuilt && isValidPanel(panel) && m_treeView[panel]->model() == m_archiveModel[panel];
}

bool MainWindow::isCurrentPanelArchive() const
{
    return isArchivePanel(m_currentPanel);
}

bool MainWindow::isArchiveIndex(const QModelIndex &index)
{
    return qobject_cast<const CArchiveDataModel *>(index.model()) != nullptr;
}

QString MainWindow::getCurrentPath() const
{
    if (!m_panelsBuilt)
        return QString();
    if (isCurrentPanelArchive()) {
        const CArchiveDataModel *model = m_archiveModel[m_currentPanel];
        // The path is formed as the archive name, a slash, then the folder inside the archive.
        return model->getArchiveName() + QLatin1Char('/') + model->getCurrentDir();
    }
    return m_fileModel[m_currentPanel]->rootPathCustom();
}

bool MainWindow::isCurrentPathRoot() const
{
    // True whenever getCurrentPath is empty, which includes the time before the panels are built.
    return getCurrentPath().isEmpty();
}

QString MainWindow::currentPath() const
{
    // Reads the text shown in the current panel's address bar, not the path held by the model.
    return m_panelsBuilt ? m_addressBar[m_currentPanel]->currentText() : QString();
}

QModelIndex MainWindow::getModelIndex(const QModelIndex &index) const
{
    // An index that belongs to neither proxy, such as an archive or file-model index, is returned
    // unchanged. Empty proxy slots are skipped.
    for (const MySortFilterProxyModel *proxy : m_proxyModel) {
        if (proxy && index.model() == proxy)
            return proxy->mapToSource(index);
    }
    return index;
}

QModelIndex MainWindow::getRootIndex(int panel) const
{
    if (!m_panelsBuilt || !isValidPanel(panel))
        return QModelIndex();
    return getModelIndex(m_treeView[panel]->rootIndex());
}

QFileInfo MainWindow::fileInfoOf(const QModelIndex &index) const
{
    const QModelIndex mapped = getModelIndex(index);
    for (const FileSystemModel *model : m_fileModel) {
        if (!model || !mapped.isValid() || mapped.model() != model)
            continue;
        const QFileInfo info = model->fileInfo(mapped);
        // Items the toolkit model made for a path asked of it directly come below "/" with
        // a doubled leading slash.
        if (info.filePath().startsWith(QLatin1String("//")))
            return QFileInfo(QDir::cleanPath(info.filePath()));
        return info;
    }
    return QFileInfo();
}

QString MainWindow::getIndexPath(const QModelIndex &index) const
{
    // Archive indexes are asked directly for their name inside the archive, before any proxy
    // mapping is tried.
    if (const auto *archiveModel = qobject_cast<const CArchiveDataModel *>(index.model()))
        return archiveModel->getInArchiveName(index);
    const QModelIndex mapped = getModelIndex(index);
    for (const FileSystemModel *model : m_fileModel) {
        if (model && mapped.isValid() && mapped.model() == model)
            return model->filePath1(mapped);
    }
    return QString();
}

QString MainWindow::getCurrentIndexPath() const
{
    if (!m_panelsBuilt)
        return QString();
    return fileInfoOf(m_treeView[m_currentPanel]->currentIndex()).filePath();
}

QModelIndex MainWindow::getItemIndexInView(const QString &path, int panel) const
{
    if (!m_panelsBuilt || !isValidPanel(panel))
        return QModelIndex();
    // The path is looked up in the file model. It is mapped to the proxy only when the view
    // currently shows the proxy; otherwise the source index already fits the view.
    const QModelIndex index = m_fileModel[panel]->index(path);
    if (m_treeView[panel]->model() == m_proxyModel[panel])
        return m_proxyModel[panel]->mapFromSource(index);
    return index;
}

bool MainWindow::isDriveIndex(const QModelIndex &index) const
{
    if (isArchiveIndex(index))
        return false;
    QString path = fileInfoOf(index).filePath();
    if (path.isEmpty())
        return false;
    // A bare drive name gets a slash, so "C:" becomes "C:/", which QDir then reports as a root.
    if (path.endsWith(QLatin1Char(':')))
        path += QLatin1Char('/');
    return QDir(path).isRoot();
}

int MainWindow::numOfRowsSelected() const
{
    if (!m_panelsBuilt)
        return 0;
    const QItemSelectionModel *selection = m_treeView[m_currentPanel]->selectionModel();
    // selectedRows(0) counts each fully selected row once, however many columns the row spans.
    return selection ? selection->selectedRows(0).size() : 0;
}

QModelIndexList MainWindow::getSelectedIndexes() const
{
    QModelIndexList rows;
    if (!m_panelsBuilt)
        return rows;
    const QItemSelectionModel *selection = m_treeView[m_currentPanel]->selectionModel();
    if (!selection)
        return rows;
    for (const QModelIndex &index : selection->selectedRows(0))
        rows.append(getModelIndex(index));
    return rows;
}

QStringList MainWindow::getSelectedFiles() const
{
    QStringList files;
    if (!m_panelsBuilt || isCurrentPanelArchive())
        return files;
    const QModelIndexList rows = getSelectedIndexes();
    files.reserve(rows.size());
    QSet<QString> seen;
    seen.reserve(rows.size());
    for (const QModelIndex &index : rows) {
        const QFileInfo info = fileInfoOf(index);
        // Rows whose item has no file name or no longer exists are dropped. Roots such as "/" are
        // kept even though their file name is empty.
        if ((info.fileName().isEmpty() || !info.exists()) && !info.isRoot())
            continue;
        const QString path = correctPathToDisplay(info.filePath());
        // Rows that show the same path give one entry, kept at the position of the first such row.
        if (!seen.contains(path)) {
            seen.insert(path);
            files.append(path);
        }
    }
    return files;
}

int MainWindow::getPanelForSuggestedPath() const
{
    // Panels are numbered 0 and 1, so the other panel is 1 minus the current one: 0 gives 1 and 1
    // gives 0.
    const int other = 1 - m_currentPanel;
    // The other panel is chosen only when the setting is on, both panels are shown and the other
    // panel is not inside an archive.
    if (CSettings::getBoolValue(QStringLiteral("UseSecondChannel"), false) && m_isDualPanel && !isArchivePanel(other))
        return other;
    return m_currentPanel;
}

QString MainWindow::getSuggestedPath() const
{
    const int panel = getPanelForSuggestedPath();
    // For an archive panel the suggestion is the folder that holds the archive file, so
    // "/data/a.zip" gives "/data"; otherwise it is the panel's saved path.
    QString path = isArchivePanel(panel) ? QFileInfo(m_archiveModel[panel]->getArchiveName()).absolutePath()
                                         : CSettings::getPanelPath(panel);
    // If nothing was found for the chosen panel, the current panel's saved path is used instead.
    if (path.isEmpty())
        path = CSettings::getPanelPath(m_currentPanel);
    chopLastCharIfSlash(path);
    return path;
}

void MainWindow::updateFileModelFilter()
{
    for (FileSystemModel *model : m_fileModel) {
        if (model)
            model->reloadFilters();
    }
}
