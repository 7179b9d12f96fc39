#pragma once
// A folder tree as one line of text, for comparing what file actions left on disk.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace testhelpers {

inline QString describeFolder(const QString &root, const QString &folder, const QString &prefix)
{
    QStringList parts;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString name = prefix + entry.fileName();
        if (entry.isSymLink()) {
            parts << name + "->" + QFile::symLinkTarget(entry.filePath()).remove(root + '/');
        } else if (entry.isDir()) {
            parts << name + '/';
            const QString inner = describeFolder(root, entry.filePath(), name + '/');
            if (!inner.isEmpty())
                parts << inner;
        } else {
            QFile file(entry.filePath());
            file.open(QIODevice::ReadOnly);
            parts << name + '=' + QString::fromUtf8(file.readAll());
        }
    }
    return parts.join(' ');
}

// Entries sorted by path and joined by blanks: "name=content" for a file, "name/" for a folder
// (followed by its contents), "name->target" for a symbolic link (never followed; a target
// inside the root is shown relative to it).
inline QString describeTree(const QString &root)
{
    return describeFolder(root, root, QString());
}

inline bool writeTextFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Writes the file, making the folders it needs first.
inline bool writeFileWithFolders(const QString &path, const QByteArray &content)
{
    return QDir().mkpath(QFileInfo(path).path()) && writeTextFile(path, content);
}

} // namespace testhelpers
