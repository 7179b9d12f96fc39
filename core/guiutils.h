#pragma once
// Small helpers every dialog shares, so that they look and behave alike.

#include <QString>
#include <QVariant>

class QComboBox;
class QTextEdit;
class QWidget;

// Gives the dialog the application icon and removes the context-help title button.
void applyDialogStyle(QWidget *dialog);
// Makes current the first item whose user data is valid and equals value; otherwise the
// current item stays.
void selectComboBoxItem(QComboBox *comboBox, const QVariant &value);
// The user data of the current item, or the integer 0 without a current item.
QVariant getSelectedComboBoxItem(QComboBox *comboBox);
// Sets the text and fits the widget's height to the laid-out text.
void setTextEditText(QTextEdit *textEdit, const QString &text);
// The path in the form shown to the user.
QString correctPathToDisplay(QString path);
// Hands a file to the mail program; there is none to hand it to here.
bool SendMail(const QString &path);
