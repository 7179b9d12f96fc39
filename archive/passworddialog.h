#pragma once

#include <QDialog>

#include "core/linepromptform.h"

// The form of the password prompt.
class Ui_PasswordDialog : public LinePromptForm
{
public:
    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

// Modal prompt for an archive's password; an empty password cannot be accepted.
class PasswordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PasswordDialog(QWidget *parent = nullptr);
    ~PasswordDialog() override;

    QString getPassword() const;

public slots:
    void done(int result) override;

private slots:
    void on_pbOk_pressed();
    void on_pbCancel_pressed();

private:
    Ui_PasswordDialog *ui;
};
