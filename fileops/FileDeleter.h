#pragma once

#include <QObject>
#include <QStringList>
#include <atomic>

#include "core/lockedtext.h"

// Progress of one deletion: written by the worker, polled by its window, which sends the
// cancel request back through it.
struct DeleteProgress
{
    std::atomic_int done{0};
    LockedText currentFile;
    std::atomic_bool cancel{false};
};

// Deletes paths one by one, or moves them to the desktop trash, on the thread it was moved to.
// A path that cannot be deleted is asked about through cannotAccessFile, which must be
// connected blocking: the answer is read from the remembered answers when it returns.
class FileDeleter : public QObject
{
    Q_OBJECT

public:
    FileDeleter(QStringList paths, bool toTrash, DeleteProgress *progress);

public slots:
    void deletePaths();

signals:
    void finished();
    void cannotAccessFile(QString fileName);

private:
    bool deleteOne(const QString &path);
    void end();

    QStringList m_paths;
    bool m_toTrash = false;
    DeleteProgress *m_progress = nullptr;
};
