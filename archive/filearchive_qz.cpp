// Compress jobs of the own format: the existing archive is listed through the built-in engine,
// the list is marked up like any update, and the engine writes the result beside the archive
// (or the new archive itself), which the job's swap then puts in place.

#include "archive/filearchive.h"

#include "archive/qzupdate.h"

#include <QFileInfo>

bool FileArchive::updateArchive_custom(CompressOptions &options)
{
    const QFileInfo existing(options.archivePath);
    if (existing.exists()) {
        if (!openArchive_qz(options.archivePath)) {
            setJobFailed();
            return false;
        }
        // An entry the listing could not read would be dropped by the rewrite.
        if (failed()) {
            ReportError(LS_CannotOpenFile, {options.archivePath});
            return false;
        }
    }
    quint32 count = 0;
    if (!prepareArchiveForUpdate(options, count))
        return false;
    // The engine takes its own temporary name. Until it has written, the worker goes by the
    // archive's name: the password a listing of the archive was given is kept under it, and a
    // password that proves wrong is forgotten under it.
    m_archiveFileName = options.archivePath;
    // A new archive too is written beside its name: nobody ever reads it half-written.
    const bool aside = !existing.exists() && writesNewArchiveAside(options);
    QString written;
    const bool done = zip_updateArchive(options, m_archiveItems, this, &written, aside);
    if (!done) {
        setJobFailed();
        return false;
    }
    m_archiveFileName = written;
    return true;
}
