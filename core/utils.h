#pragma once
// Path, naming and archive-detection helpers shared by every subsystem. No state.

#include "core/formats.h"

#include <QDir>
#include <QString>
#include <QStringList>

// --- Paths and names
QString getDirectoryPathFromFilePath(const QString &path);
QString makeDirectoryForFile(const QString &path);
QString getFileNameWithoutExtension(const QString &path, bool complete);
QString changeFileExtension(const QString &path, const QString &extension);
QString getExtensionOfFile(const QString &path);
bool isDirectoryAncestorOfFile(const QString &folder, const QString &file);
void chopLastCharIfSlash(QString &text);
void chopFirstCharIfSlash(QString &text);
bool isSameDrive(const QString &a, const QString &b);
QString getFileFromPath(const QString &path, QString &rest);
bool fileExists(const QString &path);
QStringList readFileLines(const QString &path);
void enableFileSystemHideFilters(QDir::Filters &filters, bool on);

// --- Archive naming and format detection
bool detectArchiveFormat(const QString &path, ZipFormatInfo *info);
// The file begins with the format's signature (never for a format that has none).
bool startsWithSignature(const QString &path, const ZipFormatInfo &format);
bool isArchive(const QString &path, ZipFormatInfo *info);
bool isArchive(const QString &path);
// The name alone says a format the program opens (a numbered volume by the name before its number).
bool hasArchiveExtension(const QString &path);
bool areArchives(const QStringList &paths);
bool is7ZipAlgorithm();
bool isMultiVolumeArchive(const QString &path);
QString fileNameForArchive(const QString &fileName);
QString archiveNameForFile(const QString &path, const ZipFormatInfo &format, bool unused);
QString getSuggestedArchivePath(const QStringList &files, const QString &targetFolder);
QString directoryToExtractAccordingToArchive(const QString &archivePath, bool intoSubfolder);
QString getRenameFileName(const QString &path, const QString &pattern, bool onlyIfExists);
// The first free name of the series of a file that lives only until it takes another name (a
// temporary archive): as getRenameFileName, except that where a name of the series would be
// longer than the file system takes, the path's name less its extension is cut short so that it
// fits.
QString getTemporaryFileName(const QString &path, const QString &pattern);
// The first name of getTemporaryFileName's series that this call could create, created empty: a
// name taken meanwhile by another job or program is passed over, never opened. Empty, with errno
// set, when a name cannot be created for another reason.
// The file is open to its owner alone until the job gives it its final rights.
QString createFreeRenameFile(const QString &path, const QString &pattern);
