#pragma once
// The form of the dialogs that ask for one line of text (password, new folder): a label, a
// line edit and, on the right below them, the buttons pbOk and pbCancel. Laid out in code.

#include <QLineEdit>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

class LinePromptForm
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *label = nullptr;
    QLineEdit *lineEdit = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    QPushButton *pbOk = nullptr;
    QPushButton *pbCancel = nullptr;

protected:
    // Builds the widgets; texts and the wiring by name are left to the concrete form.
    void setupForm(QDialog *dialog, const QString &objectName, QLineEdit::EchoMode echoMode);
};
