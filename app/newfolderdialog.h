#pragma once

#include <QDialog>

#include "core/linepromptform.h"

// The form of the new-folder dialog.
class Ui_NewFolderDialog : public LinePromptForm
{
public:
    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

// Asks for the name of a new folder. OK is refused for an empty name and for names that
// cannot name one folder ("." and "..", or holding a path separator); blanks are kept.
class NewFolderDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NewFolderDialog(const QString &initialName, QWidget *parent = nullptr);
    ~NewFolderDialog() override;

    // The text as typed; empty after Cancel.
    QString getNewFolderName() const;

public slots:
    void done(int result) override;

private slots:
    void on_pbOk_pressed();
    void on_pbCancel_pressed();

private:
    Ui_NewFolderDialog *ui;
};
