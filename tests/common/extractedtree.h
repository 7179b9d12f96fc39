#pragma once
// Folder trees as lines of text, for comparing what an extraction wrote with what the reference
// tool writes, and for proving that nothing outside a target folder changed.

#include "testhelpers.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

namespace testhelpers {

inline QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArrayLiteral("unreadable");
    return hash.result().toHex().left(12);
}

inline bool lstatPath(const QString &path, struct stat &status)
{
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// One line per entry below root, sorted: "path|type|size|digest|modified". Modification times
// are whole seconds; a time after freshSince (a folder the tool made without a time of its own)
// reads "new", so that two extractions made at different moments compare equal.
inline QStringList extractedTree(const QString &root, qint64 freshSince)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status;
        if (!lstatPath(path, status))
            continue;
        const QString relative = path.mid(root.size() + 1);
        const qint64 seconds = status.st_mtim.tv_sec;
        const QString time = seconds >= freshSince ? QStringLiteral("new") : QString::number(seconds);
        if (S_ISLNK(status.st_mode))
            lines << relative + "|link|" + QFile::symLinkTarget(path);
        else if (S_ISDIR(status.st_mode))
            lines << relative + "|dir||" + "|" + time;
        else
            lines << QStringLiteral("%1|file|%2|%3|%4").arg(relative).arg(qint64(status.st_size))
                         .arg(QString::fromLatin1(fileDigest(path)), time);
    }
    lines.sort();
    return lines;
}

// Everything about the entries below root that a write, a time or a mode could change, the
// subtree at skipped left out: "path type mode size mtime(ns) link-target digest".
inline QStringList fullSnapshot(const QString &root, const QString &skipped = QString())
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!skipped.isEmpty() && (path == skipped || path.startsWith(skipped + '/')))
            continue;
        struct stat status;
        if (!lstatPath(path, status)) {
            lines << path + " vanished";
            continue;
        }
        QString line = QStringLiteral("%1 %2 %3 %4.%5").arg(path).arg(status.st_mode, 0, 8).arg(qint64(status.st_size))
                           .arg(qint64(status.st_mtim.tv_sec)).arg(qint64(status.st_mtim.tv_nsec));
        if (S_ISLNK(status.st_mode))
            line += " -> " + QFile::symLinkTarget(path);
        else if (S_ISREG(status.st_mode))
            line += ' ' + QString::fromLatin1(fileDigest(path));
        lines << line;
    }
    lines.sort();
    return lines;
}

// Extracts with the reference tool into folder (made by the tool); true when it succeeded.
inline bool referenceExtract(const QString &archive, const QString &folder, const QStringList &items = {},
                             const QStringList &options = {})
{
    const ProcessResult result = runTool(QStringLiteral("7z"),
                                         QStringList{"x", "-y", "-o" + folder} + options + QStringList{archive} + items);
    return result.finished && result.exitCode == 0;
}

} // namespace testhelpers
