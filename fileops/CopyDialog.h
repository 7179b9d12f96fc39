#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QDialogButtonBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Which operation the destination is asked for; chooses the dialog's wording.
enum E_FileMode : int
{
    FM_Copy = 0,
    FM_Move = 1,
    FM_Delete = 2
};

// The form of the destination dialog, laid out in code.
class Ui_copydialog
{
public:
    QVBoxLayout *vboxLayout = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *lblOperation = nullptr;
    QHBoxLayout *hboxLayout = nullptr;
    QComboBox *cbDstDirName = nullptr;
    QPushButton *pbSelectDir = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

// Asks for the destination folder of a copy or a move. The text comes back as the user left
// it; whether it names a usable folder is for the copy window to find out.
class CopyDialog : public QDialog
{
    Q_OBJECT

public:
    CopyDialog(QString path, E_FileMode mode, QWidget *parent = nullptr);
    ~CopyDialog() override;

    QString getDestinationPath() const;

private slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
    void on_pbSelectDir_clicked();

private:
    Ui_copydialog *ui;
};
