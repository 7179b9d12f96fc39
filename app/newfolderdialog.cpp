/*
 * Asks for one new folder name, with the form built from the shared line-prompt layout and the
 * field filled with a suggested name. done() checks OK before the dialog closes. Cancel empties
 * the field, so a caller reading getNewFolderName() afterwards gets an empty string. A name
 * already in use is left for the caller to refuse.
 */
#include "app/newfolderdialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "app/FileSystemModel.h"
#include "app/mainwindow.h"
#include "core/guiutils.h"

namespace {

// One folder's name: an archive counts a backslash as a separator too.
bool namesOneFolder(const QString &name)
{
    // Both checks must pass: a name the model accepts may still hold a backslash, which would
    // split it into two levels inside an archive.
    return FileSystemModel::isValidItemName(name) && !name.contains(QLatin1Char('\\'));
}

} // namespace

void Ui_NewFolderDialog::setupUi(QDialog *dialog)
{
    setupForm(dialog, QStringLiteral("NewFolderDialog"), QLineEdit::Normal);
    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_NewFolderDialog::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("NewFolderDialog", "New Folder"));
    label->setText(QCoreApplication::translate("NewFolderDialog", "Folder Name:"));
    pbOk->setText(QCoreApplication::translate("NewFolderDialog", "OK"));
    pbCancel->setText(QCoreApplication::translate("NewFolderDialog", "Cancel"));
}

NewFolderDialog::NewFolderDialog(const QString &initialName, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_NewFolderDialog)
{
    ui->setupUi(this);
    applyDialogStyle(this);
    ui->lineEdit->setFocus();
    ui->lineEdit->setText(initialName);
    adjustSize();
}

NewFolderDialog::~NewFolderDialog()
{
    delete ui;
}

QString NewFolderDialog::getNewFolderName() const
{
    return ui->lineEdit->text();
}

void NewFolderDialog::done(int result)
{
    if (result == QDialog::Accepted) {
        const QString name = ui->lineEdit->text();
        if (name.isEmpty()) {
            QMessageBox::warning(this, tr("Error"), tr("Enter a folder name."), QMessageBox::Ok);
            // Returning without QDialog::done keeps the dialog open, so the user can correct the
            // name; the same holds for an invalid name below.
            return;
        }
        // A name that is used already is for the caller to refuse, who knows the folder.
        if (!namesOneFolder(name)) {
            MainWindow::showInvalidName(name);
            return;
        }
    }
    QDialog::done(result);
}

void NewFolderDialog::on_pbOk_pressed()
{
    accept();
}

void NewFolderDialog::on_pbCancel_pressed()
{
    ui->lineEdit->clear();
    reject();
}
