/*
 * Writes texts and line lists into files, replacing what was there, and reads lines or a whole
 * file back. The write functions share one open-and-truncate helper and one line writer. Temporary
 * files outlive their QFile object, so callers get back a name, not an open file.
 * replaceFileContent goes through QSaveFile instead, so the old file stays whole until the new one
 * is complete.
 */
#include "core/FileContentsUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextStream>

namespace {

bool openForReplacing(QFile &file)
{
    // Truncate empties an existing file, and ReadWrite creates a missing one.
    return file.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Text);
}

template <typename Lines>
void writeEachLine(QFile &file, const Lines &lines)
{
    QTextStream stream(&file);
    for (const QString &line : lines) {
        stream << line << '\n';
        stream.flush();
    }
}

} // namespace

void writeStringToFile(const QString &filePath, const QString &text)
{
    QFile file(filePath);
    if (!openForReplacing(file))
        return;
    writeEachLine(file, QStringList{text});
}

void writeLinesToFile(const QString &filePath, const QStringList &lines)
{
    QFile file(filePath);
    if (!openForReplacing(file))
        return;
    writeEachLine(file, lines);
}

void writeLinesToFile(const QString &filePath, const QSet<QString> &lines)
{
    QFile file(filePath);
    if (!openForReplacing(file))
        return;
    writeEachLine(file, lines);
}

QFile *cretateTempFile()
{
    auto *file = new QTemporaryFile(QDir::tempPath() + QStringLiteral("/Ambrelix_XXXXXX"));
    // Without this, deleting the object would also delete the file whose name the callers return.
    file->setAutoRemove(false);
    if (!file->open()) {
        delete file;
        return nullptr;
    }
    return file;
}

QString saveStringInFile(const QStringList &texts)
{
    QFile *file = cretateTempFile();
    if (!file)
        return QString();
    writeEachLine(*file, texts);
    file->close();
    // The name is read before the object is deleted.
    const QString name = file->fileName();
    delete file;
    return name;
}

QString saveStringInFile(const QSet<QString> &texts)
{
    QFile *file = cretateTempFile();
    if (!file)
        return QString();
    // This overload closes the file and reopens it by name. If that reopen fails, the name of an
    // empty file is still returned.
    const QString name = file->fileName();
    file->close();
    delete file;
    writeLinesToFile(name, texts);
    return name;
}

QSet<QString> loadStringsFromFile(const QString &filePath, QSet<QString> &lines)
{
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream stream(&file);
        QString line;
        // readLineInto drops the line ending. Duplicate lines are kept only once by the set.
        while (stream.readLineInto(&line))
            lines.insert(line);
    }
    return lines;
}

QString readFileToString(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool replaceFileContent(const QString &filePath, const QByteArray &content)
{
    if (!QDir().mkpath(QFileInfo(filePath).absolutePath()))
        return false;
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write cancels, so the target is never replaced by a partial file.
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
