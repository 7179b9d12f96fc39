#pragma once

#include "archive/CCompressOptions.h"

#include <QCoreApplication>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;

// The form of the packing options dialog, laid out in code.
class Ui_CompressDialog
{
public:
    QGridLayout *gridLayout = nullptr;
    QLabel *lbNameText = nullptr;
    QComboBox *cbArchiveName = nullptr;
    QPushButton *pbOpenDialog = nullptr;
    QLabel *lbFormatText = nullptr;
    QComboBox *cbFormat = nullptr;
    QLabel *lbCompressLevelText = nullptr;
    QComboBox *cbCompressLevel = nullptr;
    QLabel *lbCompressMethodText = nullptr;
    QComboBox *cbCompressMethod = nullptr;
    QLabel *lbChangeModeText = nullptr;
    QComboBox *cbChangeType = nullptr;
    QLabel *lbFilePathTypeText = nullptr;
    QComboBox *cbPathType = nullptr;
    QLabel *label = nullptr;
    QCheckBox *cbPassword = nullptr;
    QLineEdit *lePassword = nullptr;
    QLabel *lbVolumeSizeText = nullptr;
    QComboBox *cbVolumeSize = nullptr;
    QHBoxLayout *buttonLayout = nullptr;
    QSpacerItem *buttonSpacer = nullptr;
    QPushButton *pbOk = nullptr;
    QPushButton *pbCancel = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

// Modal "Packing options" dialog: proposes the archive name from the sources, offers the
// formats that fit them and the levels and methods each format allows, and fills its
// CompressOptions record when OK is pressed with a valid volume size.
class CompressDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CompressDialog(QWidget *parent = nullptr);
    ~CompressDialog() override;

    void setCompressOptions(const CompressOptions &options);
    CompressOptions getCompressOptions() const;

    // Bytes of a volume-size text such as "10m", "1k", "2GB" or "650M - CD" (a number, a
    // unit k, m or g, and optionally a " - " description); -1 when the text is no valid
    // size of at least 1000 bytes.
    static qint64 parseVolumeSize(const QString &text);

private slots:
    void on_pbOk_pressed();
    void on_pbCancel_pressed();
    void on_cbPassword_toggled(bool checked);
    void on_cbFormat_currentIndexChanged(int index);
    void on_pbOpenDialog_pressed();

private:
    void applySelectedFormat();
    void fillLevels(const ZipFormatInfo &row);
    void fillMethods(const ZipFormatInfo &row);
    void proposeName(const ZipFormatInfo &row);
    bool firstSourceIsFolder() const;
    ZipFormat selectedFormat() const;

    Ui_CompressDialog *ui;
    CompressOptions m_options;
    // The folder the sources were given relative to; every OK derives the base folder
    // of the chosen paths mode from it afresh.
    QString m_baseDirectory;
};
