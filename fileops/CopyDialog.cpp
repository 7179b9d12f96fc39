/*
 * Lays out a one-field destination dialog, fills it with the starting path in display form and
 * words it for copy, move or delete. OK and Cancel reach accept and reject through slots connected
 * by name, and the browse button replaces the field's text with a chosen folder.
 */
#include "fileops/CopyDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/guiutils.h"

void Ui_copydialog::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("copydialog"));
    dialog->resize(518, 140);

    vboxLayout = new QVBoxLayout(dialog);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    lblOperation = new QLabel(dialog);
    lblOperation->setObjectName(QStringLiteral("lblOperation"));
    verticalLayout->addWidget(lblOperation);

    hboxLayout = new QHBoxLayout();
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    cbDstDirName = new QComboBox(dialog);
    cbDstDirName->setObjectName(QStringLiteral("cbDstDirName"));
    cbDstDirName->setEditable(true);
    // Editable, so the user may type any path, which is returned as typed.
    cbDstDirName->setDuplicatesEnabled(true);
    cbDstDirName->setCurrentText(QString());
    hboxLayout->addWidget(cbDstDirName);

    pbSelectDir = new QPushButton(dialog);
    pbSelectDir->setObjectName(QStringLiteral("pbSelectDir"));
    pbSelectDir->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    hboxLayout->addWidget(pbSelectDir);
    verticalLayout->addLayout(hboxLayout);
    vboxLayout->addLayout(verticalLayout);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    vboxLayout->addWidget(buttonBox);

    retranslateUi(dialog);
}

void Ui_copydialog::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("copydialog", "Copy"));
    lblOperation->setText(QCoreApplication::translate("copydialog", "Copy to:"));
    // The browse button's label is not translated.
    pbSelectDir->setText(QStringLiteral("..."));
}

CopyDialog::CopyDialog(QString path, E_FileMode mode, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_copydialog)
{
    ui->setupUi(this);
    // setupUi connects no slots itself. This call binds on_buttonBox_accepted,
    // on_buttonBox_rejected and on_pbSelectDir_clicked through the object names set in setupUi;
    // without it, OK, Cancel and the browse button do nothing.
    QMetaObject::connectSlotsByName(this);

    ui->verticalLayout->setAlignment(Qt::AlignTop);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    ui->pbSelectDir->setFixedWidth(30);

    // The starting path is shown in display form and becomes the current text.
    ui->cbDstDirName->addItem(correctPathToDisplay(path));

    // Overwrites the copy wording that retranslateUi set; any other mode value keeps that wording.
    switch (mode) {
    case FM_Copy:
        ui->lblOperation->setText(tr("Copy to:"));
        setWindowTitle(tr("Copy"));
        break;
    case FM_Move:
        ui->lblOperation->setText(tr("Move to:"));
        setWindowTitle(tr("Move"));
        break;
    case FM_Delete:
        ui->lblOperation->setText(tr("Delete:"));
        setWindowTitle(tr("Delete"));
        break;
    }
    applyDialogStyle(this);
}

CopyDialog::~CopyDialog()
{
    delete ui;
}

QString CopyDialog::getDestinationPath() const
{
    // The current edit text rather than a list item, so a typed path counts.
    return ui->cbDstDirName->currentText();
}

void CopyDialog::on_buttonBox_accepted()
{
    accept();
}

void CopyDialog::on_buttonBox_rejected()
{
    reject();
}

void CopyDialog::on_pbSelectDir_clicked()
{
    // The browser opens at whatever the field holds; links are not resolved, so a chosen link
    // keeps its own path.
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Open Directory"), ui->cbDstDirName->currentText(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // Cancelling the browser returns an empty string, which leaves the field unchanged.
    if (!folder.isEmpty())
        ui->cbDstDirName->setCurrentText(correctPathToDisplay(folder));
}
