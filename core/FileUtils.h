#pragma once
// Path normalisation, single-file actions and the desktop trash.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

// The desktop trash in use, found (or made, in a profile that has none yet) by the first move
// to the trash and kept for the run.
extern QString TrashPath;
extern QString TrashPathInfo;
extern QString TrashPathFiles;
extern bool TrashInitialized;

void normalizeFilePath(QString &path);
// True when cleaning leaves the path as it is: no empty, "." or ".." component and no "/" at
// the end ("/" itself is clean, "" is not).
bool isCleanPath(const QString &path);
bool isNetworkPath(const QString &path);
bool isUncPath(QString path);
QString getMachinePartOfUncPath(QString path);
void tryToConnectToNetworkDrive(const QString &path);
// Root of the volume that holds the path, without a trailing "/" ("" for the root file system).
QString getFileDrive(const QString &path);
QByteArray toQByteArray(const QStringList &list);
QStringList getNestedFiles(const QString &folder, QDir::Filters filters);
// Anything at the path, a dangling symbolic link included.
bool itemExists(const QString &path);
// Makes the folder and every missing folder above it. When one cannot be made, false, with
// that folder in *failedFolder and the system's error number in *error.
bool makeFolderWithParents(const QString &folder, QString *failedFolder, int *error);
// A rename that never replaces what is at the new path, a dangling link included, and never
// falls back to copying: false when something is there or the volumes differ.
bool renameWithoutReplacing(const QString &oldPath, const QString &newPath);
// True when folder is path itself or one of the folders that hold it, told by device and
// inode, so that links, bind mounts and "." or ".." steps cannot hide it. A path that does not
// exist yet is judged by its nearest existing folder. A link in folder's own place is a link,
// not a folder: false.
bool isFolderInChainOf(const QString &folder, const QString &path);
// Both paths reach the same existing item (links followed).
bool isSameExistingItem(const QString &first, const QString &second);
bool removeFileOrDirectory(const QString &path);
// True when the path names the file-system root itself ("/", "//", "/tmp/..", a bind mount of
// it): the one folder nothing here may ever remove, trash or move. A symbolic link to the root
// is a link, not the root. Looked at before any call that could change something.
bool isFileSystemRoot(const QString &path);
bool canFileBeOpened(const QString &path, bool readOnly);
// Opens a regular file without ever blocking: anything else (a FIFO, a device, a folder) is
// refused before it is opened, since opening alone may block or act on it, and a file
// swapped for something else in between is refused after. With O_CREAT in the flags a
// missing file is created. Returns the descriptor, or -1.
int openRegularFile(const QString &path, int flags);
// True when the path is a regular file whose first byte can be read (an empty one counts): what
// is not is a file the program may not read, or cannot read for an I/O error.
bool canReadFirstByte(const QString &path);
bool createFile(const QString &path);
bool deleteFile(const QString &path, bool toRecycleBin);
bool MoveFileToTrash(const QString &path);
