#pragma once

#include <QDialog>

#include "archive/CCompressOptions.h"

class Ui_extractdialog;

// The "Unpacking Options" dialog: edits a copy of an extract job's record (destination,
// path mode, overwrite mode, removal of a duplicated root folder). Accepting it writes the
// choices back into the record and presets the remembered answer for existing files.
class ExtractDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ExtractDialog(QWidget *parent = nullptr);
    ~ExtractDialog() override;

    void setExtractOptions(const ExtractOptions &options);
    ExtractOptions getExtractOptions() const;

private slots:
    void on_pbOk_pressed();
    void on_pbCancel_pressed();
    void on_pbSelectDir_pressed();
    void on_extractdialog_accepted();
    void on_extractdialog_rejected();

private:
    void fillComboBoxes(bool qzArchive);
    void showDestination(const QString &folder);
    QString chosenDestination() const;

    Ui_extractdialog *ui;
    ExtractOptions m_options;
};
