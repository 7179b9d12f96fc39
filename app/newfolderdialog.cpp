#include "app/newfolderdialog.h"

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
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(31);
    return button;
}

bool namesOneFolder(const QString &name)
{
    return name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'))
           && !name.contains(QLatin1Char('\\'));
}

} // namespace

void Ui_NewFolderDialog::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("NewFolderDialog"));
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
    lineEdit->setEchoMode(QLineEdit::Normal);
    lineEdit->setInputMethodHints(Qt::ImhNone);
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
            return;
        }
        if (!namesOneFolder(name)) {
            QMessageBox::warning(this, tr("Error"),
                                 tr("A folder name cannot be \".\" or \"..\" and cannot contain \"/\" or \"\\\"."),
                                 QMessageBox::Ok);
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
