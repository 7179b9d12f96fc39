#pragma once
// One update job's hold on the archive it changes. Jobs of this program that change the same
// archive take turns: each holds an exclusive lock on the archive file from before it reads the
// archive until its new archive is in place. What the lock cannot keep out (another program, or
// a second job creating the same new archive) is caught just before the swap: the archive must
// still be the very file the job read, or still be missing when the job created it.

#include "core/fileidentity.h"

#include <QString>

#include <functional>

class ArchiveClaim
{
public:
    ArchiveClaim() = default;
    ~ArchiveClaim();
    ArchiveClaim(const ArchiveClaim &) = delete;
    ArchiveClaim &operator=(const ArchiveClaim &) = delete;

    // Waits for the lock on the archive at path (no lock for a missing archive) and notes what
    // is there. False when keepWaiting answered false while another job held the lock.
    bool take(const QString &path, const std::function<bool()> &keepWaiting);
    // Lets the lock go; the next job may read the archive.
    void release();

    const QString &path() const { return m_path; }
    // The archive existed when the claim was taken.
    bool archiveExisted() const { return m_existed; }
    // The path holds what the claim found there: the same file, not written since, or still
    // nothing.
    bool unchanged() const;

private:
    QString m_path;
    int m_fd = -1;
    bool m_existed = false;
    FileIdentity m_identity;
};
