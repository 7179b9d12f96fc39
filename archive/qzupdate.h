#pragma once
// Writing and updating .qz archives for the archive worker: disk files added as Deflate level 6
// entries with progress, pause and cancel; the entries to keep copied as they are into a
// temporary archive; and the update that joins the two. A failure removes every file it wrote
// and answers false; what is refused is reported through the worker (unless the job is silent).

#include <QList>
#include <QString>

struct ArchiveItemInfo;
class CompressOptions;
class FileArchive;
struct zip_t;

// Writes the result of a compress job: for an existing archive a temporary archive beside it
// (the first free name with "_tmp" and a number before the extension, created by this call,
// never taken over) holding the kept entries and the added files; for a new archive the archive
// itself, or with newArchiveAside (no volumes) a new temporary archive beside it. True when that
// file, named in writtenPath, holds the whole result; the archive itself is never touched. A
// cancel answers false without a message. The worker may be null (no progress, no questions, no
// messages).
bool zip_updateArchive(CompressOptions &options, const QList<ArchiveItemInfo> &items, FileArchive *worker,
                       QString *writtenPath = nullptr, bool newArchiveAside = false);

// Copies the entries of the list that are kept into a new temporary archive and answers its
// path; the archive path itself when the archive does not exist; empty on failure. A protected
// entry that lands at another offset is scrambled again with rekeyPassword when one is given.
QString zip_copyItemsThatDidntChange(const QString &archivePath, const QList<ArchiveItemInfo> &items,
                                     FileArchive *worker = nullptr, const QString &rekeyPassword = QString());

// Where zip_addFilesFromDisk puts the files. Only a file this update made itself is ever
// appended to.
enum class QzAddTarget
{
    WrittenArchive, // the archive this update has just written: appended where its directory was
    NewArchive,     // a new archive of that name (its files are created where nothing is)
    NewTemporary    // a new archive under the first free temporary name beside that name
};
// Adds CompressOptions::filesToAdd to the target; archivePath becomes the temporary name of a
// new temporary archive. True when every file was added; otherwise nothing new is left.
bool zip_addFilesFromDisk(QString &archivePath, CompressOptions &options, FileArchive *worker, QzAddTarget target);

// Adds one disk file or folder as an entry. False when the user cancelled or the file could not
// be added (reported).
bool writeFileToZipArchive(zip_t *zip, const QString &filePath, const QString &baseFolder,
                           const QString &folderInArchive, FileArchive *worker);

// The entry name of a disk path: its path below the base folder (the whole path without its
// leading "/" when there is no base folder), behind the folder inside the archive when one is
// given, with a "/" at the end for a folder; the part from the disk as archiveNameOfDiskName
// gives it. False for a path that is not below the base folder.
bool qzEntryNameOf(const QString &filePath, const QString &baseFolder, const QString &folderInArchive,
                   bool isFolder, QString &name);
