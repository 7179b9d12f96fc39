#pragma once
// Writing texts and line lists to files and reading them back.

#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>

// Replaces the file's content by the text and a line feed; nothing happens when it cannot be opened.
void writeStringToFile(const QString &filePath, const QString &text);
// Replaces the file, making its folder where missing, by a complete new one with the content
// (the old one stays whole when that fails); false when it could not be written.
bool replaceFileContent(const QString &filePath, const QByteArray &content);
// Replaces the file's content by the lines, each followed by a line feed.
void writeLinesToFile(const QString &filePath, const QStringList &lines);
void writeLinesToFile(const QString &filePath, const QSet<QString> &lines);

// A new, uniquely named temporary file, opened for reading and writing and kept after it is
// closed; owned by the caller. Null when none could be made.
QFile *cretateTempFile();
// Write the texts to a new temporary file and return its name (null when none could be made).
QString saveStringInFile(const QStringList &texts);
QString saveStringInFile(const QSet<QString> &texts);

// Adds every line of the file to the set and returns a copy of it.
QSet<QString> loadStringsFromFile(const QString &filePath, QSet<QString> &lines);
// The whole file as UTF-8 text; empty when it cannot be opened.
QString readFileToString(const QString &filePath);
