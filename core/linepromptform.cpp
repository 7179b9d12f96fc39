/*
 * Builds the one-line prompt form in code. setupForm sizes the dialog, stacks the label over the
 * line edit, and adds a row in which an expanding spacer pushes the two buttons to the right.
 * Every widget gets an object name, so the concrete form can find it and wire it by name.
 */
#include "core/linepromptform.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QPushButton *makeButton(QDialog *dialog, const char *name)
{
    auto *button = new QPushButton(dialog);
    button->setObjectName(QString::fromLatin1(name));
    // The buttons share the row's width with the spacer but keep a fixed height.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(31);
    return button;
}

} // namespace

void LinePromptForm::setupForm(QDialog *dialog, const QString &objectName, QLineEdit::EchoMode echoMode)
{
    // An object name the dialog already has is kept; only an unnamed dialog takes objectName.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(objectName);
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
    lineEdit->setEchoMode(echoMode);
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
}
