#pragma once
// What the archive writing tests share: a fresh folder of its own for each case, a compress job
// into an archive there (as options or as a job file), and the temporary files a job left
// beside its archive.

#include "diskstate.h"
#include "updatejob.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace updatetest {

// Names of the files a job left beside its archive under a temporary name.
inline QStringList temporaries(const QString &folder)
{
    return folderNames(folder).filter(QStringLiteral("_tmp"));
}

// Writes the job file at jobFile that compresses file (a path, or a name in the job file's
// folder) into the archive in the given format; returns jobFile.
inline QString writeCompressJobFile(const QString &jobFile, const QString &format, const QString &archive,
                                    const QString &file)
{
    testhelpers::writeTextFile(jobFile, QStringLiteral("<Main><operation>Compress</operation><format>%1</format>"
                                                       "<target>%2</target><files><file>%3</file></files></Main>")
                                            .arg(format, archive, file)
                                            .toUtf8());
    return jobFile;
}

class WriteCases
{
protected:
    QString caseFolder(const QString &name)
    {
        const QString folder = m_dir.filePath("case-" + name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return folder;
    }
    // A compress job of the files into the archive, the base folder being the archive's.
    CompressOptions job(const QString &archive, const QStringList &files, int format = 0) const
    {
        CompressOptions options;
        options.archivePath = archive;
        options.format = format;
        options.level = 5;
        options.method = format == 6 ? 4 : 0;
        options.baseDirectory = QFileInfo(archive).absolutePath();
        options.files = files;
        return options;
    }

    QTemporaryDir m_dir;
};

} // namespace updatetest
