// The window's archive commands: compress, extract, changes inside the open archive, opening
// an archive item, and the settings and About dialogs.
#include "app/mainwindow.h"

#include "app/aboutdialog.h"
#include "app/AddressBar.h"
#include "app/archivedatamodel.h"
#include "app/FileSystemModel.h"
#include "app/FileTreeView.h"
#include "app/newfolderdialog.h"
#include "app/settingsdialog.h"
#include "archive/CCompressOptions.h"
#include "core/guiutils.h"
#include "core/safepath.h"
#include "core/settings.h"
#include "core/utils.h"
#include "fileops/UserActions.h"
#include "jobs/ArchiveProgressDlg.h"
#include "jobs/jobrunners.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QUrl>

#include <climits>
#include <unistd.h>

namespace {

ZipFormat formatOfArchive(const QString &archivePath)
{
    return getExtensionOfFile(archivePath).compare(QLatin1String("qz"), Qt::CaseInsensitive) == 0 ? 7 : 0;
}

// One item of one folder: an archive counts "\" as a separator too.
bool isPlainComponent(const QString &name)
{
    return FileSystemModel::isValidItemName(name) && !name.contains(QLatin1Char('\\'));
}

// Where an extracted entry may stand below folder: the plug-in's extraction writes ":" as "_";
// the own format keeps the name as stored. Both take only "/" for a separator.
QStringList extractedItemCandidates(const QString &folder, const QString &inArchivePath)
{
    QString written = inArchivePath;
    written.replace(QLatin1Char(':'), QLatin1Char('_'));
    QStringList paths;
    for (const QString &candidate : {written, inArchivePath}) {
        const QString path = safeJoinPath(folder, candidate, EntrySeparators::Slash);
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

// A link entry is extracted as a link: what it leads to, as the archive stores it. False when
// the item was written as no link.
bool extractedLinkTarget(const QString &folder, const QString &inArchivePath, QString &target)
{
    for (const QString &path : extractedItemCandidates(folder, inArchivePath)) {
        if (!QFileInfo(path).isSymLink())
            continue;
        QByteArray bytes(PATH_MAX, '\0');
        const ssize_t size = ::readlink(QFile::encodeName(path).constData(), bytes.data(), size_t(bytes.size()));
        if (size < 0)
            return false;
        target = QFile::decodeName(bytes.left(int(size)));
        return true;
    }
    return false;
}

} // namespace

bool MainWindow::runArchiveJob(const CompressOptions &options)
{
    ArchiveProgressDlg progress(nullptr);
    progress.setBlocking(true);
    progress.doCompress(options);
    return !progress.failed() && !progress.canceled();
}

void MainWindow::doAddToArchive()
{
    if (!m_panelsBuilt || isCurrentPanelArchive())
        return;
    const QStringList sources = getSelectedFiles();
    if (sources.isEmpty())
        return;
    CompressOptions options;
    options.files = sources;
    options.baseDirectory = getCurrentPath();
    options.archivePath = getSuggestedArchivePath(sources, getSuggestedPath());
    if (guiCompress(options, false, true))
        m_refreshTimer.start();
    refreshArchiveModels();
}

void MainWindow::doExtract()
{
    if (!m_panelsBuilt)
        return;
    ExtractOptions options;
    options.targetDirectory = getSuggestedPath();
    CArchiveDataModel *model = isCurrentPanelArchive() ? m_archiveModel[m_currentPanel] : nullptr;
    QStringList chosen;
    if (model) {
        const QModelIndexList rows = getSelectedIndexes();
        chosen = model->chosenPaths(rows);
        if (!model->confirmChosenEntries(chosen))
            return;
        options.archivePath = model->getArchiveName();
        options.itemIndexes = model->getInArchiveIndexesOfPaths(chosen);
        options.itemPaths = model->entryPaths(options.itemIndexes);
        // A choice that resolves to no entries extracts nothing, never the whole archive.
        if (!rows.isEmpty() && options.itemIndexes.isEmpty())
            return;
        options.inArchiveDirectory = correctPathToDisplay(model->getCurrentDir());
    } else {
        const QStringList files = getSelectedFiles();
        if (files.isEmpty())
            return;
        options.archivePath = files.first();
    }
    if (!askExtractOptions(options))
        return;
    // The archive may have changed while the dialog was up: what is gone is told as before it.
    if (model && !model->confirmChosenEntries(chosen)) {
        UserActions::reset();
        return;
    }
    guiExtract(options, false);
    // An entry the job found gone was taken out by another program: the rows show it.
    refreshChangedArchiveModels();
}

void MainWindow::doExtractHere()
{
    const QStringList files = getSelectedFiles();
    if (files.size() != 1)
        return;
    ExtractOptions options;
    options.archivePath = files.first();
    // What is typed in the address bar counts only as a whole path; anything else is the
    // panel's own folder.
    const QString typed = currentPath();
    options.targetDirectory = QDir::isAbsolutePath(typed) ? typed : getCurrentPath();
    guiExtract(options, false);
}

void MainWindow::doExtractToDirectory()
{
    const QStringList files = getSelectedFiles();
    if (files.size() != 1)
        return;
    ExtractOptions options;
    options.archivePath = files.first();
    options.targetDirectory = directoryToExtractAccordingToArchive(files.first(), true);
    guiExtract(options, false);
}

bool MainWindow::refuseReadOnlyArchive(const QString &archivePath)
{
    const QString refusal = FileArchive::archiveWriteRefusal(archivePath);
    if (refusal.isEmpty())
        return false;
    tellArchiveRefusal(refusal);
    return true;
}

void MainWindow::deleteInArchive()
{
    CArchiveDataModel *model = m_archiveModel[m_currentPanel];
    if (!model->isArchiveUpdateSupported() || refuseReadOnlyArchive(model->getArchiveName()))
        return;
    const QModelIndexList rows = getSelectedIndexes();
    const QString firstName = model->getInArchiveName(rows.value(0));
    // The job finds the chosen entries by their paths in the archive as it is when it runs.
    CompressOptions options;
    options.pathsToDelete = model->chosenPaths(rows);
    if (options.pathsToDelete.isEmpty() || !model->confirmChosenEntries(options.pathsToDelete))
        return;
    // The archive may also change while the question is up.
    if (!confirmDelete(rows.size(), firstName) || !model->confirmChosenEntries(options.pathsToDelete))
        return;
    options.archivePath = model->getArchiveName();
    options.format = formatOfArchive(options.archivePath);
    runArchiveJob(options);
    refreshChangedArchiveModels();
}

void MainWindow::createFolderInArchive()
{
    CArchiveDataModel *model = m_archiveModel[m_currentPanel];
    if (!model->confirmFolder(model->getCurrentDir()) || refuseReadOnlyArchive(model->getArchiveName()))
        return;
    const QString currentDir = model->getCurrentDir();
    const QString baseName = newFolderName();
    QString proposed = baseName;
    for (int number = 1; number <= 999 && model->itemExists(proposed); ++number)
        proposed = baseName + QStringLiteral(" (%1)").arg(number);
    // A refused name brings the dialog back with it, for the user to mend or cancel.
    QString name = proposed;
    for (;;) {
        NewFolderDialog dialog(name, nullptr);
        if (dialog.exec() != QDialog::Accepted)
            return;
        name = dialog.getNewFolderName();
        if (!isPlainComponent(name))
            showInvalidName(name);
        else if (model->itemExists(name))
            showNameInUse(name);
        else
            break;
    }
    // The archive may have changed while the dialog was up.
    if (!model->confirmFolder(currentDir))
        return;
    const QStringList folders = currentDir.isEmpty() ? QStringList() : currentDir.split(QLatin1Char('/'));
    for (const QString &component : folders) {
        if (!isPlainComponent(component))
            return;
    }
    // A private tree per job: only the new, empty folder can be added from it. The folder it goes
    // into keeps its name as the archive gives it, with no trip through the disk.
    QTemporaryDir tree;
    if (!tree.isValid())
        return;
    const QString folder = safeJoinPath(tree.path(), name);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    CompressOptions options;
    options.archivePath = model->getArchiveName();
    options.baseDirectory = tree.path();
    options.files = QStringList{folder};
    options.inArchiveDirectory = currentDir;
    options.format = formatOfArchive(options.archivePath);
    options.addToExistingArchive = true;
    runArchiveJob(options);
    refreshArchiveModels();
    // The new folder alone is selected, in its sorted place.
    const QModelIndex row = model->index(model->getIndexHavingFileName(name), 0);
    if (model->getInArchiveName(row) != name)
        return;
    FileTreeView *view = m_treeView[m_currentPanel];
    view->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(row);
}

void MainWindow::doAddFilesToCurrentArchive()
{
    doAddToCurrentArchive(false);
}

void MainWindow::doAddFolderToCurrentArchive()
{
    doAddToCurrentArchive(true);
}

void MainWindow::doAddToCurrentArchive(bool isFolderMode)
{
    if (!isCurrentPanelArchive())
        return;
    CArchiveDataModel *model = m_archiveModel[m_currentPanel];
    if (!model->isArchiveUpdateSupported() || refuseReadOnlyArchive(model->getArchiveName()))
        return;
    const QString archive = model->getArchiveName();
    const QString startFolder = QFileInfo(archive).absolutePath();
    QStringList chosen;
    if (isFolderMode) {
        const QString folder = QFileDialog::getExistingDirectory(this, QString(), startFolder);
        if (!folder.isEmpty())
            chosen << folder;
    } else {
        chosen = QFileDialog::getOpenFileNames(this, QString(), startFolder);
    }
    if (chosen.isEmpty())
        return;
    const QString baseFolder = QFileInfo(chosen.first()).absolutePath();
    CompressOptions options;
    options.archivePath = archive;
    options.files = chosen;
    options.inArchiveDirectory = model->getCurrentDir();
    options.baseDirectory = baseFolder;
    options.addToExistingArchive = true;
    if (isFolderMode)
        options.pathPrefix = baseFolder;
    options.format = formatOfArchive(archive);
    if (!model->confirmFolder(options.inArchiveDirectory))
        return;
    runArchiveJob(options);
    refreshChangedArchiveModels();
    const QModelIndex row = model->index(model->getIndexHavingFileName(QFileInfo(chosen.first()).fileName()), 0);
    m_treeView[m_currentPanel]->setCurrentIndex(row);
    m_treeView[m_currentPanel]->scrollTo(row);
}

// A drop's sources are never removed here, not even for a move: the drag's source removes its
// own originals once the drop reads as done, which it does only when every add job succeeded.
bool MainWindow::addFilesToArchive(QString archivePath, QString archiveFolder, QStringList filesToAdd,
                                   bool shouldClearTheSoure)
{
    Q_UNUSED(shouldClearTheSoure)
    if (filesToAdd.isEmpty() || refuseReadOnlyArchive(archivePath))
        return false;
    for (CArchiveDataModel *model : m_archiveModel)
        if (model && model->getArchiveName() == archivePath && !model->confirmFolder(archiveFolder))
            return false;
    // One job per source folder: each item is stored under its own name below the target.
    QMap<QString, QStringList> bySourceFolder;
    QStringList folderOrder;
    for (const QString &file : qAsConst(filesToAdd)) {
        const QString folder = QFileInfo(file).absolutePath();
        if (!bySourceFolder.contains(folder))
            folderOrder << folder;
        bySourceFolder[folder] << file;
    }
    for (const QString &folder : qAsConst(folderOrder)) {
        CompressOptions options;
        options.archivePath = archivePath;
        options.files = bySourceFolder.value(folder);
        options.inArchiveDirectory = archiveFolder;
        options.baseDirectory = folder;
        options.addToExistingArchive = true;
        options.format = formatOfArchive(archivePath);
        if (!runArchiveJob(options)) {
            refreshArchiveModels();
            return false;
        }
    }
    refreshArchiveModels();
    return true;
}

QString MainWindow::openedItemPath(const QString &folder, const QString &inArchivePath)
{
    for (const QString &path : extractedItemCandidates(folder, inArchivePath)) {
        const QFileInfo info(path);
        if (info.isFile() && !info.isSymLink())
            return path;
    }
    return QString();
}

void MainWindow::doOpen(QString fileName)
{
    if (!m_panelsBuilt)
        return;
    CArchiveDataModel *model = m_archiveModel[m_currentPanel];
    QModelIndex row;
    if (fileName.isEmpty()) {
        const QModelIndex current = m_treeView[m_currentPanel]->currentIndex();
        if (current.model() == model)
            row = model->index(current.row(), 0);
    } else {
        row = model->getIndexHavingPath(fileName);
    }
    if (!row.isValid() || model->isDir(row))
        return;
    // The row is found again when the archive changed since it was listed.
    const QStringList chosen = model->chosenPaths({row});
    if (!model->confirmChosenEntries(chosen))
        return;
    row = model->getIndexHavingPath(chosen.value(0));
    if (!row.isValid() || model->isDir(row))
        return;
    const QString dir = model->getCurrentDir();
    const QString name = model->getInArchiveName(row);
    const QString inArchivePath = dir.isEmpty() ? name : dir + QLatin1Char('/') + name;

    auto *folder = new QTemporaryDir;
    if (!folder->isValid()) {
        delete folder;
        return;
    }
    m_temporaryDirs.append(folder);
    if (safeJoinPath(folder->path(), inArchivePath, EntrySeparators::Slash).isEmpty())
        return;
    ExtractOptions options;
    options.archivePath = model->getArchiveName();
    options.itemIndexes = QList<int32_t>{static_cast<int32_t>(model->getInArchiveIndex(row))};
    options.itemPaths = model->entryPaths(options.itemIndexes);
    options.targetDirectory = folder->path();
    bool failed = true;
    {
        ArchiveProgressDlg progress(nullptr);
        progress.setBlocking(true);
        progress.doExtract(options);
        failed = progress.failed();
    }
    if (failed) {
        refreshChangedArchiveModels();
        return;
    }
    QString linkTarget;
    if (extractedLinkTarget(folder->path(), inArchivePath, linkTarget)) {
        followArchiveLink(inArchivePath, linkTarget);
        return;
    }
    const QString opened = openedItemPath(folder->path(), inArchivePath);
    if (opened.isEmpty()) {
        // The item was extracted, but no program could reach it by its path.
        if (QFile::encodeName(safeJoinPath(folder->path(), inArchivePath, EntrySeparators::Slash)).size() >= PATH_MAX)
            QMessageBox::warning(this, tr("Error"),
                                 tr("%1 cannot be opened: its path is longer than programs can use.")
                                         .arg(QFileInfo(inArchivePath).fileName()));
        return;
    }
    m_lastOpenedItemPath = opened;
    QDesktopServices::openUrl(QUrl::fromLocalFile(opened));
}

void MainWindow::refreshArchiveModels()
{
    for (CArchiveDataModel *model : m_archiveModel) {
        if (model)
            model->refresh();
    }
}

void MainWindow::refreshChangedArchiveModels()
{
    for (CArchiveDataModel *model : m_archiveModel) {
        if (model)
            model->refreshIfChanged();
    }
}

void MainWindow::clearArchiveModels()
{
    for (CArchiveDataModel *model : m_archiveModel) {
        if (model)
            model->clearTemporaryData();
    }
}

void MainWindow::doSettings()
{
    m_savedListHiddenItems = CSettings::getBoolValue(QStringLiteral("ListHiddenItems"), false);
    m_savedArchiveHiddenItems = CSettings::getBoolValue(QStringLiteral("ArchiveHiddenItems"), false);
    m_savedLanguage = static_cast<int>(CSettings::getIntValue(QStringLiteral("DefaultLanguage")));
    {
        SettingsDialog dialog(this);
        dialog.exec();
    }
    updateFileModelFilter();
    if (m_savedListHiddenItems != CSettings::getBoolValue(QStringLiteral("ListHiddenItems"), false)
        || m_savedArchiveHiddenItems != CSettings::getBoolValue(QStringLiteral("ArchiveHiddenItems"), false)
        || m_savedLanguage != static_cast<int>(CSettings::getIntValue(QStringLiteral("DefaultLanguage"))))
        refreshArchiveModels();
}

void MainWindow::doAbout()
{
    AboutDialog dialog(this);
    dialog.exec();
}
