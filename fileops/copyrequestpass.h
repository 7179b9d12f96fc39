#pragma once

#include "fileops/qtfilecopier.h"
#include "fileops/qtfilecopier_thread.h"

#include <sys/stat.h>

// One pass of the worker over one request, with the answers as they stand now. The worker
// runs a fresh pass after every answer. Everything a request does on disk happens here (the
// existence and overwrite checks, links, folders, file data, removing the source of a
// move); the worker only schedules, reports and waits for answers.
//
// run() returns true when the request is finished (error() tells whether it ended with an
// error that does not stop it, such as Canceled) and false when it stopped on error() and
// the user has to answer.
class CopyRequestPass
{
public:
    CopyRequestPass(QtCopyThread *worker, int id, const QtCopyThread::Request &request,
                    const QtCopyThread::PassContext &context);

    bool run();
    QtFileCopier::Error error() const { return m_error; }

private:
    bool fail(QtFileCopier::Error error);
    bool hasFlag(QtFileCopier::CopyFlag flag) const;
    bool renameMode() const;
    bool overwriteRefused() const;

    bool makeLink();
    bool copyThenRemoveSource();
    bool copyItem();
    bool copyLinkAsLink();
    bool copyFolder();
    bool copyFile();
    bool copyFileData(const QString &destination);
    int openDestinationFor(const QString &destination, const struct stat &sourceStat, mode_t *openedMode);
    QtFileCopier::Error transfer(int in, int out, const struct stat &sourceStat);
    static bool closeDestination(int out, mode_t openedMode, const struct stat &sourceStat);
    bool sourceIsLink() const;
    bool removeSource();

    QtCopyThread *m_worker;
    int m_id;
    QtCopyThread::Request m_request;
    QtCopyThread::PassContext m_context;
    QtFileCopier::Error m_error = QtFileCopier::NoError;
    struct stat m_sourceStat {};
    bool m_sourceExists = false;
    struct stat m_destStat {};
    bool m_destExists = false;
};

// The first free name "<path less its last extension>_<n>.<extension>", n = 1, 2, 3...
QString copyFreeDestinationName(const QString &destination);
