#pragma once
// Answers a file dialog as a user does: types the path into its file name field and presses the
// button that accepts. QFileDialog::selectFile is no stand-in: it leaves a field that has the
// focus as it was, and the dialog then has nothing to accept.

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QString>
#include <QtTest>

namespace testhelpers {

inline void typeIntoFileDialog(QFileDialog *dialog, const QString &path)
{
    QVERIFY(dialog);
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY2(field && buttons, "the file dialog has no file name field or no buttons");
    // A field without the focus takes the bare name of the file the typed path selects in the
    // list; shown in the file's own folder, that name still means the typed file.
    dialog->setDirectory(QFileInfo(path).absolutePath());
    field->setText(path);
    for (QAbstractButton *button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
            QVERIFY2(button->isEnabled(), qPrintable(QStringLiteral("\"%1\" is disabled").arg(button->text())));
            button->click();
            return;
        }
    }
    QFAIL("the file dialog has no button that accepts");
}

} // namespace testhelpers
