#pragma once
// What the archive writing tests share: a fresh folder of its own for each case, a compress job
// into an archive there, and the temporary files a job left beside its archive.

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
