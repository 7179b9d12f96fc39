#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include "fileops/qtfilecopier.h"

class ConflictDialog;
class Ui_CopyProgressDialog;

// Copies or moves a list of files and folders into one folder. The window hands the items to
// its copy engine one at a time, shows totals, speed, time left and the current file, turns
// the engine's stopping errors into questions or an error box and passes the answers back.
// It is created with new, run with exec(), and deletes itself when it closes.
class CopyProgressDialog : public QDialog
{
    Q_OBJECT

public:
    // The destination must be an existing folder given as an absolute path; any other
    // destination gets the error box, and exec() then returns at once without copying.
    CopyProgressDialog(QStringList sources, QString destination, QWidget *parent = nullptr, bool isMove = false);
    ~CopyProgressDialog() override;

    int exec() override;

    // Hands the answer stored by the last question to the engine; id -1 for the access
    // questions, which concern no single request.
    void processUserChoise(ConflictDialog *od, int id = -1);
    void showErrorMessageAndClose(QtFileCopier::Error e);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void copyCompleted(bool error);
    void dataTransferProgress(int id, qint64 bytes);
    void error(int id, QtFileCopier::Error code, bool stopped);
    void finished(int id, bool error);
    void fileCopyStarted(int id);
    void on_pbCancel_clicked();
    void on_CopyProgressDialog_rejected();

private:
    void init();
    void transfer();
    void getAllFiles(const QStringList &items, qint64 &totalSize, int &totalCount);
    bool transferItem(const QString &path);
    void transferNext();
    void setTotalSizeAndFilesCountInGui();
    void showCount();
    void scheduleLabels();
    void showLabels();
    void updateDisplay(qint64 done, bool force);
    void setMargin();
    void askAccess(const QString &path, const QString &headline = QString());
    void askAboutDestination(int id);
    void tellSkippedSpecialItem(const QString &path);
    void askDestinationExists(int id);
    void sourceNotRemoved(int id);
    bool stillRunning() const;

    QStringList m_sources;
    QtFileCopier m_copier;
    QString m_destination;
    QElapsedTimer m_time;
    qint64 m_lastRepaintTime = 0;
    qint64 m_totalSize = 0;
    qint64 m_doneSize = 0;
    int m_totalCount = 0;
    int m_finishedCount = 0;
    bool m_isMove = false;
    // A move of stand-ins is what the user sees as a copy: it is shown and reported as one.
    bool m_shownAsMove = false;
    Ui_CopyProgressDialog *ui = nullptr;
    int m_lastErrorId = -1;
    bool m_canceled = false;
    qint64 m_lastTransferred = 0;
    bool m_started = false;
    bool m_allDone = false;
    bool m_destinationRefused = false;
    QString m_currentFile;
    QTimer m_labelTimer;
    // The last progress report: request and bytes of its file copied so far.
    int m_progressId = -1;
    qint64 m_progressBytes = 0;
};
