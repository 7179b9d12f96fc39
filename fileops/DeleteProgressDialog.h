#pragma once

#include <QDialog>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include "fileops/FileDeleter.h"

class QMessageBox;
class Ui_DeleteProgressDialog;

// The modal window of a deletion: it runs a FileDeleter on a thread of its own once shown,
// polls its progress, asks the access questions on the GUI thread and offers Cancel.
// While the worker runs, every way of closing the window asks whether to abort instead; the
// window, its record and its thread stay until the worker has ended.
class DeleteProgressDialog : public QDialog
{
    Q_OBJECT

public:
    DeleteProgressDialog(QStringList paths, bool toTrash, QWidget *parent = nullptr);
    ~DeleteProgressDialog() override;

    void done(int result) override;

signals:
    void closeProperly();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void on_pbCancel_clicked();
    void on_DeleteProgressDialog_rejected();
    void refreshDialog();
    void handleFileAccessDenied(QString filePath);
    void finished();
    void closeProperlyHandler();

private:
    bool jobRunning() const;
    void stopWorkerThread();

    Ui_DeleteProgressDialog *ui;
    QStringList m_paths;
    bool m_toTrash = false;
    bool m_rejected = false;
    bool m_jobFinished = false;
    bool m_started = false;
    // Set while the window goes away with the worker still running: questions get cancel.
    bool m_closing = false;
    FileDeleter *m_worker = nullptr;
    DeleteProgress *m_progress = nullptr;
    QTimer m_refreshTimer;
    QThread m_thread;
    QMessageBox *m_abortQuestion = nullptr;
};
