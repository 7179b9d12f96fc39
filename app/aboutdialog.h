#pragma once

#include <QDialog>

class Ui_AboutDialog;

// What program and version is running and which components it is built with.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

private:
    Ui_AboutDialog *ui;
};
