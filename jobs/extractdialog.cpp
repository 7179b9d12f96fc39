/*
 * Shows an extract job's record for editing and writes the choices back into it once the dialog is
 * accepted. setExtractOptions fills the two mode lists by archive kind, makes the folder button
 * square and selects the record's destination and modes. OK and Cancel only close the dialog; the
 * accepted and rejected slots then update the stored copy, which getExtractOptions returns
 * afterwards.
 */
#include "jobs/extractdialog.h"

#include <QFileDialog>

#include "core/guiutils.h"
#include "core/utils.h"
#include "ui_extractdialog.h"

ExtractDialog::ExtractDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_extractdialog)
{
    ui->setupUi(this);
    // A typed folder is read as the current text and is not added to the list.
    ui->cbDstDirName->setInsertPolicy(QComboBox::NoInsert);
    // The lists start with no selection until setExtractOptions fills them.
    ui->cbPathType->setCurrentIndex(-1);
    ui->cbRewrite->setCurrentIndex(-1);
}

ExtractDialog::~ExtractDialog()
{
    delete ui;
}

void ExtractDialog::setExtractOptions(const ExtractOptions &options)
{
    m_options = options;
    // The archive kind is judged by its extension alone.
    fillComboBoxes(getExtensionOfFile(m_options.archivePath) == QLatin1String("qz"));
    applyDialogStyle(this);
    // The button is made square, as high as the folder field.
    const int side = ui->cbDstDirName->sizeHint().height();
    ui->pbSelectDir->setFixedSize(side, side);
    adjustSize();

    showDestination(correctPathToDisplay(m_options.targetDirectory));
    selectComboBoxItem(ui->cbPathType, m_options.pathMode);
    selectComboBoxItem(ui->cbRewrite, int(m_options.overwriteMode));
    ui->cbNoDuplicates->setChecked(m_options.removeDuplicatesRoot);
}

ExtractOptions ExtractDialog::getExtractOptions() const
{
    return m_options;
}

// The .qz engine always extracts with full paths and knows only the two confirmation modes.
void ExtractDialog::fillComboBoxes(bool qzArchive)
{
    ui->cbPathType->clear();
    ui->cbRewrite->clear();
    ui->cbNoDuplicates->hide();
    if (!qzArchive) {
        ui->cbPathType->addItem(tr("Relative paths"), 2);
        ui->cbPathType->addItem(tr("Without paths"), 1);
        ui->cbNoDuplicates->show();
    }
    ui->cbPathType->addItem(tr("Full paths"), 0);

    ui->cbRewrite->addItem(tr("With confirmation"), int(UA_Ask));
    ui->cbRewrite->addItem(tr("Without confirmation"), int(UA_Replace));
    if (!qzArchive) {
        ui->cbRewrite->addItem(tr("Skip"), int(UA_Skip));
        ui->cbRewrite->addItem(tr("Rename automatically"), int(UA_RenameNew));
        ui->cbRewrite->addItem(tr("Rename existing"), int(UA_RenameExisting));
    }
    ui->cbRewrite->setCurrentIndex(0);
}

void ExtractDialog::showDestination(const QString &folder)
{
    // The match is exact and case-sensitive, so a folder that differs only in case gets its own
    // item; a new folder is appended and then selected.
    int index = ui->cbDstDirName->findText(folder, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        ui->cbDstDirName->addItem(folder);
        index = ui->cbDstDirName->count() - 1;
    }
    ui->cbDstDirName->setCurrentIndex(index);
}

// A destination left empty or blank would put the files at the root of the file system;
// it means the archive's own folder instead.
QString ExtractDialog::chosenDestination() const
{
    const QString typed = ui->cbDstDirName->currentText();
    if (!typed.trimmed().isEmpty())
        return typed;
    return getDirectoryPathFromFilePath(m_options.archivePath);
}

void ExtractDialog::on_pbOk_pressed()
{
    accept();
}

void ExtractDialog::on_pbCancel_pressed()
{
    reject();
}

void ExtractDialog::on_pbSelectDir_pressed()
{
    const QString folder = QFileDialog::getExistingDirectory(
            this, tr("Open Directory"), ui->cbDstDirName->currentText(),
            QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (!folder.isEmpty())
        ui->cbDstDirName->setCurrentText(folder);
}

void ExtractDialog::on_extractdialog_accepted()
{
    m_options.targetDirectory = chosenDestination();
    m_options.targetSubfolder.clear();
    // The item data is the E_UserAction value added in fillComboBoxes.
    m_options.overwriteMode = E_UserAction(getSelectedComboBoxItem(ui->cbRewrite).toInt());
    m_options.removeDuplicatesRoot = ui->cbNoDuplicates->isChecked();
    m_options.pathMode = getSelectedComboBoxItem(ui->cbPathType).toInt();
    // This presets the shared answer for the chosen overwrite mode before the job runs.
    UserActions::m_actions[m_options.overwriteMode].set(true);
}

void ExtractDialog::on_extractdialog_rejected()
{
    // A rejected dialog leaves an empty target folder in the stored copy.
    m_options.targetDirectory.clear();
}
