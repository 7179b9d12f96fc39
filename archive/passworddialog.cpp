#include "archive/passworddialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "core/guiutils.h"

namespace {

QPushButton *makeButton(QDialog *dialog, const char *name)
{
    auto *button = new QPushButton(dialog);
    button->setObjectName(QString::fromLatin1(name));
    button->setEnabled(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(31);
    return button;
}

} // namespace

void Ui_PasswordDialog::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("PasswordDialog"));
    dialog->resize(498, 221);
    dialog->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    dialog->setMinimumSize(390, 110);
    dialog->setMaximumSize(10000, 10000);

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    verticalLayout->addWidget(label);

    lineEdit = new QLineEdit(dialog);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setEchoMode(QLineEdit::Password);
    verticalLayout->addWidget(lineEdit);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    pbOk = makeButton(dialog, "pbOk");
    horizontalLayout->addWidget(pbOk);
    pbCancel = makeButton(dialog, "pbCancel");
    horizontalLayout->addWidget(pbCancel);
    verticalLayout->addLayout(horizontalLayout);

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
    ui->lineEdit->clear();
    reject();
}
