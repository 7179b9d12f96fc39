/*
 * Derives job settings: the base folder for a path type, forward slashes on Windows, the total
 * size of the files, and a setting for extraction.
 */
#include "archive/CCompressOptions.h"

#include "core/FileUtils.h"
#include "core/settings.h"

#include <QFileInfo>

namespace {

// "\" is an ordinary character in a Linux file name, so only Windows paths are rewritten.
void makeForward(QString &path)
{
#ifdef Q_OS_WIN
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
#else
    Q_UNUSED(path);
#endif
}

} // namespace

CompressOptions::CompressOptions() = default;

QString CompressOptions::getBaseDirectory(E_PathType type, const QString &folder)
{
    // With any type but these two the base is empty, and inArchivePathOfFile then stores each file
    // under its absolute path without the leading "/".
    switch (type) {
    case PT_Relative:
        return folder;
    case PT_Full:
        return getFileDrive(folder);
    default:
        return QString();
    }
}

void CompressOptions::makeForwardSlashes()
{
    makeForward(archivePath);
    makeForward(baseDirectory);
    makeForward(inArchiveDirectory);
    for (QString &file : files)
        makeForward(file);
}

quint64 CompressOptions::totalSizeToUpdate() const
{
    quint64 total = 0;
    for (const QString &file : files) {
        const QFileInfo info(file);
        // A file that no longer exists adds nothing to the total.
        if (info.exists())
            total += quint64(info.size());
    }
    return total;
}

// The setting is read once, when the options are made, and is false when it was never set.
ExtractOptions::ExtractOptions()
    : removeDuplicatesRoot(CSettings::getBoolValue(QStringLiteral("RemoveDuplicatesRoot"), false))
{
}
