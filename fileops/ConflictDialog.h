#pragma once

#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QPushButton>

#include "fileops/UserActions.h"

class QGridLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;

// The form of the conflict question, laid out in code. The answer buttons are not part of it:
// the dialog places only those that the question needs.
class Ui_ConflictDialog
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *lblTopTitle = nullptr;
    QLabel *lblUpperInfo = nullptr;
    QSpacerItem *verticalSpacer0 = nullptr;
    QLabel *lblMiddleInfo = nullptr;
    QLabel *lblLowerInfo = nullptr;
    QSpacerItem *verticalSpacer1 = nullptr;
    QGridLayout *gridLayout0 = nullptr;
    QGridLayout *gridLayout1 = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

// The modal question asked when a target exists or a file cannot be accessed. It does not
// return the answer: each answer button stores its pair in UserActions::m_actions and accepts;
// closing the question without an answer stores cancel for all. The caller reads the table.
class ConflictDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConflictDialog(QWidget *parent = nullptr);
    ~ConflictDialog() override;

    // Stores the answer (touching no other pair) and accepts.
    void setSelecteAction(E_UserAction action, bool forAll);

    // Extraction: the existing file and the time of the archive entry about to be written.
    void setDestinationExistsInfo(QString path, QDateTime newItemTime);
    // Copy: the file being copied and the existing file at the target. A source that stands in
    // for something else is named as that (sourcenames).
    void setDestinationExistsInfo(QString source, QString destination);
    // A file or folder that cannot be opened (or deleted); single asks with the short set.
    void setAccessDeniedException(QString path, bool single, bool isDelete);
    // The access form under a headline that names what failed in place of the generic one.
    void setAccessDeniedInfo(QString path, bool single, const QString &headline);
    // What raised rights would not mend (a target of the wrong kind, a trash that cannot take
    // the item): the headline, the path, and retry or skip.
    void setProblemInfo(const QString &title, const QString &headline, QString path);
    void setCannotMoveToTrashInfo(const QString &path);

    void setExistingFileInfo(const QString &text);
    void setReplaceFileInfo(const QString &text);

public slots:
    void done(int result) override;

private slots:
    // Named after the buttons, but connected by hand to their clicked signals: a press
    // dragged off a button must answer nothing.
    void on_pbReplace_pressed();
    void on_pbReplaceAll_pressed();
    void on_pbRename_pressed();
    void on_pbRenameAll_pressed();
    void on_pbSkip_pressed();
    void on_pbSkipAll_pressed();
    void on_pbRetry_pressed();
    void on_pbAsAdmin_pressed();
    void on_pbAllAsAdmin_pressed();

private:
    void showAccessForm(const QString &path, bool single, const QString &headline);
    void addButtonsForDestinationExists();
    void addButtonsForAccessDenied(bool single);
    void addWidget(QWidget *widget, int row, int column, int columnSpan = 1);
    void setDefaultProperties(QPushButton *button);
    void refreshSize();

    Ui_ConflictDialog *ui;
    QPushButton pbRenameAll;
    QPushButton pbSkipAll;
    QPushButton pbReplaceAll;
    QPushButton pbReplace;
    QPushButton pbSkip;
    QPushButton pbRename;
    QPushButton pbRetry;
    QPushButton pbAsAdmin;
    QCheckBox cbAsAdminForAll;
    QGridLayout *gridLayout0 = nullptr;
    QGridLayout *gridLayout1 = nullptr;
};
