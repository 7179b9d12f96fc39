/*
 * Builds the password prompt from a shared one-line form in password mode, with translated texts.
 * done() keeps an accept with an empty field from closing the dialog, and Cancel clears the field
 * before rejecting, so getPassword() then returns an empty string.
 */
#include "archive/passworddialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "core/guiutils.h"

void Ui_PasswordDialog::setupUi(QDialog *dialog)
{
    setupForm(dialog, QStringLiteral("PasswordDialog"), QLineEdit::Password);
    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_PasswordDialog::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("PasswordDialog", "Enter password"));
    label->setText(QCoreApplication::translate("PasswordDialog", "Password:"));
    pbOk->setText(QCoreApplication::translate("PasswordDialog", "Accept"));
    pbCancel->setText(QCoreApplication::translate("PasswordDialog", "Cancel"));
}

PasswordDialog::PasswordDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_PasswordDialog)
{
    ui->setupUi(this);
    applyDialogStyle(this);
    ui->lineEdit->setFocus();
    adjustSize();
}

PasswordDialog::~PasswordDialog()
{
    delete ui;
}

QString PasswordDialog::getPassword() const
{
    return ui->lineEdit->text();
}

void PasswordDialog::done(int result)
{
    // Every accept passes through here; returning after the warning leaves the dialog open for
    // another try.
    if (result == QDialog::Accepted && ui->lineEdit->text().isEmpty()) {
        QMessageBox::warning(this, tr("Error"), tr("Enter archive password"), QMessageBox::Ok);
        return;
    }
    QDialog::done(result);
}

void PasswordDialog::on_pbOk_pressed()
{
    accept();
}

void PasswordDialog::on_pbCancel_pressed()
{
    // Cleared first, so a caller reading getPassword() after a refusal gets nothing that was
    // typed.
    ui->lineEdit->clear();
    reject();
}
