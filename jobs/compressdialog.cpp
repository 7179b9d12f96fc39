/*
 * Builds the packing options dialog in code and turns its choices into a CompressOptions record.
 * setCompressOptions stores the caller's record, proposes an archive path from the sources and
 * fills the format list. Each format change runs applySelectedFormat, which refills the level,
 * method, update-mode and path-mode lists from that format's SupportedFormats row, enables or
 * disables the password box and proposes a fresh name. OK builds a copy of the record from the
 * widgets, adds the format's extension and reads the volume size, and it stores the copy only when
 * every check passes. Widgets reach their slots through connectSlotsByName, so the object names
 * set in setupUi must match the on_<name>_<signal> slots.
 */
#include "jobs/compressdialog.h"

#include "core/FileUtils.h"
#include "core/guiutils.h"
#include "core/knownfolders.h"
#include "core/utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>

namespace {

// This format index is offered only Add and replace and Relative paths, and it gets no volume
// size.
constexpr ZipFormat QzFormat = 7;
// Formats from this index on are never listed, and selectedFormat maps any such value back to 0.
constexpr ZipFormat FirstReadOnlyFormat = 11;

// The level each entry of ZipFormatInfo::levels stands for.
constexpr int LevelNumbers[ZipLevelCount] = {0, 1, 3, 5, 7, 9};

// The methods in the order they are offered, with their ZipMethodPropValues index.
const struct
{
    const char *name;
    int method;
} MethodChoices[ZipMethodCount] = {{"Deflate", 4}, {"Deflate64", 5}, {"LZMA2", 0},
                                   {"LZMA", 1},    {"PPMd", 2},      {"BZip2", 3}};

// These texts fill the volume size list; parseVolumeSize ignores what follows " - ", so "650M -
// CD" gives 650 MiB.
const char *const VolumePresets[] = {"10M",         "100M",        "1000M",
                                     "650M - CD",   "700M - CD",   "4092M - FAT",
                                     "4480M - DVD", "8128M - DVD DL", "23040M - BD"};

QComboBox *makeCombo(QDialog *dialog, const char *name)
{
    auto *combo = new QComboBox(dialog);
    combo->setObjectName(QString::fromLatin1(name));
    // Wider than the least the choices need, so that the column lines up.
    combo->setMinimumSize(200, 22);
    return combo;
}

QLabel *makeLabel(QDialog *dialog, const char *name)
{
    auto *label = new QLabel(dialog);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QPushButton *makeButton(QDialog *dialog, const char *name)
{
    auto *button = new QPushButton(dialog);
    button->setObjectName(QString::fromLatin1(name));
    // Both buttons get the same fixed size, so OK and Cancel match.
    button->setFixedSize(140, 31);
    return button;
}

// The archive path before a format's extension is added: the single source itself, or
// for several sources a name after the folder that holds them.
QString archivePathFromSources(const QStringList &files)
{
    // With no sources there is no proposal, and proposeName then leaves the name field empty.
    if (files.isEmpty())
        return QString();
    QString first = files.first();
    // A one-character path such as the root "/" is left whole.
    if (first.length() > 1)
        chopLastCharIfSlash(first);
    // A single source, file or folder, becomes the archive path itself: for example, /data/photos/
    // gives /data/photos.
    if (files.size() == 1)
        return first;
    const QString folder = getDirectoryPathFromFilePath(first);
    // Several sources in /home/u/docs propose /home/u/docs/docs, which is named after the folder
    // and placed inside it.
    return folder + QLatin1Char('/') + QFileInfo(folder).fileName();
}

// Under a Russian system locale a well-known folder proposes its localised name. Only the
// last component is renamed: the folders above it keep the names they have on disk.
QString withLocalisedFolderName(const QString &path)
{
    const QString localised = getSpecialFolderName(path);
    if (localised.isEmpty())
        return path;
    // lastIndexOf gives -1 for a path without a slash, so the whole path becomes the localised
    // name; otherwise /home/u/Desktop keeps /home/u/ and only the last part is replaced.
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + localised;
}

} // namespace

void Ui_CompressDialog::setupUi(QDialog *dialog)
{
    // A name the caller has already set is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("CompressDialog"));
    dialog->setModal(true);

    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    lbNameText = makeLabel(dialog, "lbNameText");
    cbArchiveName = new QComboBox(dialog);
    cbArchiveName->setObjectName(QStringLiteral("cbArchiveName"));
    cbArchiveName->setEditable(true);
    cbArchiveName->setMinimumWidth(420);
    pbOpenDialog = new QPushButton(dialog);
    pbOpenDialog->setObjectName(QStringLiteral("pbOpenDialog"));
    pbOpenDialog->setMaximumWidth(24);
    gridLayout->addWidget(lbNameText, 0, 0);
    gridLayout->addWidget(cbArchiveName, 0, 1);
    gridLayout->addWidget(pbOpenDialog, 0, 2);

    lbFormatText = makeLabel(dialog, "lbFormatText");
    cbFormat = makeCombo(dialog, "cbFormat");
    lbCompressLevelText = makeLabel(dialog, "lbCompressLevelText");
    cbCompressLevel = makeCombo(dialog, "cbCompressLevel");
    lbCompressMethodText = makeLabel(dialog, "lbCompressMethodText");
    cbCompressMethod = makeCombo(dialog, "cbCompressMethod");
    lbChangeModeText = makeLabel(dialog, "lbChangeModeText");
    cbChangeType = makeCombo(dialog, "cbChangeType");
    lbFilePathTypeText = makeLabel(dialog, "lbFilePathTypeText");
    cbPathType = makeCombo(dialog, "cbPathType");
    const QList<QPair<QLabel *, QComboBox *>> choices{{lbFormatText, cbFormat},
                                                       {lbCompressLevelText, cbCompressLevel},
                                                       {lbCompressMethodText, cbCompressMethod},
                                                       {lbChangeModeText, cbChangeType},
                                                       {lbFilePathTypeText, cbPathType}};
    // Rows 1 to 5 hold the five choices, so the spanning label lands on row 6, the password on row
    // 7, the volume size on row 8 and the buttons on row 9.
    int row = 1;
    for (const auto &choice : choices) {
        gridLayout->addWidget(choice.first, row, 0);
        gridLayout->addWidget(choice.second, row, 1, Qt::AlignLeft);
        ++row;
    }

    label = makeLabel(dialog, "label");
    gridLayout->addWidget(label, row++, 0, 1, 3);

    cbPassword = new QCheckBox(dialog);
    cbPassword->setObjectName(QStringLiteral("cbPassword"));
    lePassword = new QLineEdit(dialog);
    lePassword->setObjectName(QStringLiteral("lePassword"));
    lePassword->setEchoMode(QLineEdit::Password);
    // The field is enabled only through on_cbPassword_toggled when the box is checked.
    lePassword->setEnabled(false);
    gridLayout->addWidget(cbPassword, row, 0);
    gridLayout->addWidget(lePassword, row++, 1, 1, 2);

    lbVolumeSizeText = makeLabel(dialog, "lbVolumeSizeText");
    cbVolumeSize = new QComboBox(dialog);
    cbVolumeSize->setObjectName(QStringLiteral("cbVolumeSize"));
    cbVolumeSize->setEditable(true);
    cbVolumeSize->setMaximumWidth(235);
    gridLayout->addWidget(lbVolumeSizeText, row, 0);
    gridLayout->addWidget(cbVolumeSize, row++, 1, Qt::AlignLeft);

    buttonLayout = new QHBoxLayout();
    buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    buttonSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    buttonLayout->addItem(buttonSpacer);
    pbOk = makeButton(dialog, "pbOk");
    // Pressing Enter in any field presses OK.
    pbOk->setDefault(true);
    buttonLayout->addWidget(pbOk);
    pbCancel = makeButton(dialog, "pbCancel");
    buttonLayout->addWidget(pbCancel);
    gridLayout->addLayout(buttonLayout, row, 0, 1, 3);

    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_CompressDialog::retranslateUi(QDialog *dialog)
{
    // Named in full, so that every reader of the sources files these texts under the dialog.
    dialog->setWindowTitle(QCoreApplication::translate("CompressDialog", "Packing options"));
    lbNameText->setText(QCoreApplication::translate("CompressDialog", "Archive:"));
    pbOpenDialog->setText(QCoreApplication::translate("CompressDialog", "..."));
    lbFormatText->setText(QCoreApplication::translate("CompressDialog", "Archive format:"));
    lbCompressLevelText->setText(QCoreApplication::translate("CompressDialog", "Compression level:"));
    lbCompressMethodText->setText(QCoreApplication::translate("CompressDialog", "Compression method:"));
    lbChangeModeText->setText(QCoreApplication::translate("CompressDialog", "Update mode:"));
    lbFilePathTypeText->setText(QCoreApplication::translate("CompressDialog", "Paths mode:"));
    cbPassword->setText(QCoreApplication::translate("CompressDialog", "Password:"));
    lbVolumeSizeText->setText(QCoreApplication::translate("CompressDialog", "Split into volumes of size (in bytes):"));
    pbCancel->setText(QCoreApplication::translate("CompressDialog", "Cancel"));
    pbOk->setText(QCoreApplication::translate("CompressDialog", "OK"));
}

CompressDialog::CompressDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_CompressDialog)
{
    ui->setupUi(this);
    applyDialogStyle(this);
    // This runs before any format is listed and gives the lists some content; setCompressOptions
    // refills them for the real sources.
    applySelectedFormat();
    for (const char *preset : VolumePresets)
        ui->cbVolumeSize->addItem(QString::fromLatin1(preset));
    // No archive is split by accident: the volume size starts empty.
    ui->cbVolumeSize->setCurrentIndex(-1);
    ui->cbVolumeSize->clearEditText();
    ui->cbChangeType->setCurrentIndex(0);
    ui->cbPathType->setCurrentIndex(0);
    adjustSize();
    // The size fitted to the contents is frozen, so later refills of the lists never resize the
    // dialog.
    setFixedSize(size());
}

CompressDialog::~CompressDialog()
{
    // The widgets belong to the dialog as their parent; only the holder of their pointers is freed
    // here.
    delete ui;
}

void CompressDialog::setCompressOptions(const CompressOptions &options)
{
    m_options = options;
    m_baseDirectory = options.baseDirectory;
    ui->cbArchiveName->clear();
    // A path given by the caller takes priority over the one derived from the sources.
    if (m_options.archivePath.isEmpty())
        m_options.archivePath = archivePathFromSources(m_options.files);
    if (!m_options.archivePath.isEmpty())
        ui->cbArchiveName->addItem(correctPathToDisplay(withLocalisedFolderName(m_options.archivePath)));

    // Formats marked singleStream are listed only when the sole source is a regular file, not when
    // it is a folder or there are several sources.
    const bool singleFile = m_options.files.size() == 1 && QFileInfo(m_options.files.first()).isFile();
    ui->cbFormat->clear();
    // Each item's data is its format index, which selectedFormat reads back; skipped formats leave
    // gaps, so an item's position in the list is not its format.
    for (ZipFormat format = 0; format < FirstReadOnlyFormat; ++format) {
        if (SupportedFormats[format].singleStream && !singleFile)
            continue;
        ui->cbFormat->addItem(ZipFormatNames[format], format);
    }
    ui->cbFormat->setCurrentIndex(0);
    // This is called directly, so that the lists and the name match the first format even when
    // setting index 0 raises no change signal.
    applySelectedFormat();
}

CompressOptions CompressDialog::getCompressOptions() const
{
    return m_options;
}

qint64 CompressDialog::parseVolumeSize(const QString &text)
{
    // Anchored: "1.5g" is refused rather than read as 5 GiB.
    static const QRegularExpression pattern(QStringLiteral("^\\s*([0-9]+)\\s*([kmg])b?\\s*(-.*)?$"));
    const QRegularExpressionMatch match = pattern.match(text.toLower());
    if (!match.hasMatch())
        return -1;
    bool ok = false;
    // toUInt refuses a number past 32 bits, so "99999999999m" gives -1.
    const quint64 number = match.captured(1).toUInt(&ok);
    if (!ok)
        return -1;
    const QChar unit = match.captured(2).at(0);
    // The units are binary: "10m" gives 10 << 20 = 10485760 bytes, and "650M - CD" gives
    // 681574400.
    const int shift = unit == QLatin1Char('k') ? 10 : unit == QLatin1Char('m') ? 20 : 30;
    const qint64 size = qint64(number << shift);
    // Only a zero number falls under 1000, since the smallest non-zero size is 1k = 1024 bytes.
    return size < 1000 ? -1 : size;
}

void CompressDialog::on_pbOk_pressed()
{
    const QString name = ui->cbArchiveName->currentText();
    if (name.trimmed().isEmpty()) {
        QMessageBox::warning(this, tr("Error"), tr("Enter the archive name"), QMessageBox::Ok);
        return;
    }
    // Built apart and kept only when accepted: a refused OK changes nothing.
    CompressOptions options = m_options;
    options.archivePath = name;
    options.level = getSelectedComboBoxItem(ui->cbCompressLevel).toInt();
    options.format = selectedFormat();
    options.method = getSelectedComboBoxItem(ui->cbCompressMethod).toInt();
    // The item data is the ZipUpdateMethod value set in applySelectedFormat.
    options.updateMethod = ZipUpdateMethod(getSelectedComboBoxItem(ui->cbChangeType).toInt());

    // With the extension zip, "backup" and "backup." both become backup.zip, while "backup.zip"
    // stays as it is.
    const QString extension = SupportedFormats[options.format].extension;
    if (!options.archivePath.endsWith(QLatin1Char('.') + extension)) {
        if (!options.archivePath.endsWith(QLatin1Char('.')))
            options.archivePath += QLatin1Char('.');
        options.archivePath += extension;
    }

    // A format that cannot hold a password gets none, even with the box left checked.
    const bool withPassword = ui->cbPassword->isChecked() && ui->cbPassword->isEnabled();
    options.password = withPassword ? ui->lePassword->text() : QString();
    options.baseDirectory =
            CompressOptions::getBaseDirectory(E_PathType(qMax(0, ui->cbPathType->currentIndex())), m_baseDirectory);

    const QString volumeText = ui->cbVolumeSize->currentText();
    if (volumeText.trimmed().isEmpty()) {
        // A volume size of -1 means the archive is not split.
        options.volumeSize = -1;
    } else {
        options.volumeSize = parseVolumeSize(volumeText);
        if (options.volumeSize < 0) {
            QMessageBox::warning(this, tr("Error"), tr("Invalid volume size"), QMessageBox::Ok);
            return;
        }
    }
    // m_options changes only here, after the last check has passed.
    m_options = options;
    accept();
}

void CompressDialog::on_pbCancel_pressed()
{
    reject();
}

void CompressDialog::on_cbPassword_toggled(bool checked)
{
    ui->lePassword->setEnabled(checked);
    if (checked)
        ui->lePassword->setFocus();
}

void CompressDialog::on_cbFormat_currentIndexChanged(int index)
{
    // The list is being refilled; the new selection is applied once it is made.
    if (index < 0)
        return;
    applySelectedFormat();
}

void CompressDialog::on_pbOpenDialog_pressed()
{
    // An empty or relative text is resolved against the working folder to give the start folder.
    const QFileInfo current(ui->cbArchiveName->currentText());
    QFileDialog dialog(this, tr("Add to archive"), current.absolutePath());
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(current.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    ui->cbArchiveName->setEditText(correctPathToDisplay(dialog.selectedFiles().first()));
}

void CompressDialog::applySelectedFormat()
{
    const ZipFormat format = selectedFormat();
    const ZipFormatInfo &row = SupportedFormats[format];

    // Only the level list needs clearing here: fillLevels only appends, while fillMethods clears
    // its own list.
    ui->cbCompressLevel->clear();
    ui->cbChangeType->clear();
    ui->cbPathType->clear();
    ui->cbChangeType->addItem(tr("Add and replace"), UM_AddAndReplace);
    ui->cbPathType->addItem(tr("Relative paths"));
    if (format != QzFormat) {
        ui->cbChangeType->addItem(tr("Update and add"), UM_UpdateAndAdd);
        ui->cbChangeType->addItem(tr("Refresh"), UM_Refresh);
        ui->cbChangeType->addItem(tr("Synchronize"), UM_Synchronize);
        ui->cbPathType->addItem(tr("Full paths"));
        ui->cbPathType->addItem(tr("Absolute paths"));
        ui->cbVolumeSize->setEnabled(true);
    } else {
        // The text is emptied so that OK reads it as no splitting.
        ui->cbVolumeSize->setCurrentIndex(-1);
        ui->cbVolumeSize->clearEditText();
    }
    fillLevels(row);
    fillMethods(row);
    // Only the enabled state follows the format; the check mark and the password text stay as they
    // are.
    ui->cbPassword->setEnabled(row.encryption);
    // This replaces any typed name with one built from the stored path and the new format's
    // extension.
    proposeName(row);
}

void CompressDialog::fillLevels(const ZipFormatInfo &row)
{
    for (int i = 0; i < ZipLevelCount; ++i) {
        // Entry i stands for level LevelNumbers[i], which becomes the item's data and, on OK,
        // options.level.
        if (row.levels[i])
            ui->cbCompressLevel->addItem(tr(ZipLevelNames[i]), LevelNumbers[i]);
    }
    // The middle allowed level is preselected: with all six allowed, count 6 gives index 3, which
    // is level 5; with only levels 0, 1 and 3 allowed, count 3 gives index 1, which is level 1.
    if (ui->cbCompressLevel->count() > 0)
        ui->cbCompressLevel->setCurrentIndex(ui->cbCompressLevel->count() / 2);
}

void CompressDialog::fillMethods(const ZipFormatInfo &row)
{
    ui->cbCompressMethod->clear();
    for (const auto &choice : MethodChoices) {
        // Methods appear in MethodChoices order, and each carries its ZipMethodPropValues index as
        // data, which OK stores as options.method.
        if (row.methods[choice.method])
            ui->cbCompressMethod->addItem(QString::fromLatin1(choice.name), choice.method);
    }
    if (ui->cbCompressMethod->count() > 0)
        ui->cbCompressMethod->setCurrentIndex(0);
}

void CompressDialog::proposeName(const ZipFormatInfo &row)
{
    if (m_options.archivePath.isEmpty()) {
        ui->cbArchiveName->setEditText(QString());
        return;
    }
    QString name = withLocalisedFolderName(m_options.archivePath);
    // Only a file source has its extension taken off, so a folder with a dot in its name, such as
    // photos.v2, keeps that part.
    if (!firstSourceIsFolder())
        name = getFileNameWithoutExtension(name, true);
    name = getRenameFileName(name + QLatin1Char('.') + row.extension, QStringLiteral("_%1"), true);
    normalizeFilePath(name);
    ui->cbArchiveName->setEditText(name);
}

bool CompressDialog::firstSourceIsFolder() const
{
    // With no sources the result is false.
    return !m_options.files.isEmpty() && QFileInfo(m_options.files.first()).isDir();
}

ZipFormat CompressDialog::selectedFormat() const
{
    const int format = getSelectedComboBoxItem(ui->cbFormat).toInt();
    // A missing or out-of-range value falls back to format 0.
    return (format >= 0 && format < FirstReadOnlyFormat) ? format : 0;
}
