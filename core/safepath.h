#pragma once
// Keeping what an extraction writes inside its target folder.
//
// The target folder is the user's own choice and is reached as any path is, links included.
// Below it, nothing is ever resolved through a symbolic link: folders are opened and created
// one component at a time relative to the folder above (O_NOFOLLOW | O_DIRECTORY), and the
// final file is opened, renamed, timed and given its mode without following a link. A link
// the archive or the user placed below the target therefore cannot carry a write, a time or
// a mode outside.
//
// The last component of a path may itself be a link: it is the item that the conflict policy
// replaces (the link itself, never what it points to), renames or skips. Every function here
// refuses to act through it.
//
// Paths are compared as text after cleaning ("a/./b" is "a/b"); both the target folder and
// the path should be absolute. None of the functions keeps state; all may run on any thread.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <ctime>
#include <sys/types.h>

// What separates the components of an entry's path: "/" alone, as the codec plug-in gives the
// archive's own separators (a "\" there is part of a name, such as the second byte of a cp932
// character), or "\" as well.
enum class EntrySeparators { Slash, SlashOrBackslash };

// Joins an archive entry's path to the folder it is extracted into, so that the result can
// never lie outside that folder. "\" counts as a separator unless separators says otherwise;
// empty and "." components and a leading separator are dropped. An entry with a ".."
// component or a NUL is refused: the result is then an empty text, and so is an entry with no
// name left ("", ".", "/"): it would name the target folder itself.
QString safeJoinPath(const QString &targetFolder, const QString &entryPath,
                     EntrySeparators separators = EntrySeparators::SlashOrBackslash);

// The components of an archive entry's path, split as separators says; empty and "."
// components are dropped; ".." components are kept for the caller to judge.
QStringList entryPathComponents(QString entryPath, EntrySeparators separators = EntrySeparators::SlashOrBackslash);

// True when path lies below targetFolder (the folder itself does not count) and no existing
// component between the two is a symbolic link or anything but a folder. Components that do
// not exist yet are fine: creating them goes through makeContainedFolder. The last component
// is not looked at.
bool isContainedPath(const QString &targetFolder, const QString &path);

// Opens the folder at path (targetFolder itself or a folder below it) for use with the *at
// system calls, walking from targetFolder one component at a time without following links.
// With create set, missing folders are made (the target folder too, by its ordinary path) and
// the absolute paths of the folders made below the target are appended to created, parents
// first. Returns the descriptor (the caller closes it) or -1 with errno set: ELOOP for a link
// below the target, ENOTDIR for a component that is no folder, EXDEV for a path outside.
int openContainedFolder(const QString &targetFolder, const QString &path, bool create,
                        QStringList *created = nullptr);

// Creates the folder at path and every missing folder between it and targetFolder, as
// openContainedFolder does. True when the folder is there afterwards.
bool makeContainedFolder(const QString &targetFolder, const QString &path, QStringList *created = nullptr);

// Opens the file at path below targetFolder with the open flags given (O_NOFOLLOW and
// O_CLOEXEC are always added; O_CREAT also creates the missing folders above it). Returns the
// descriptor or -1 with errno set; a link in the file's own place gives ELOOP.
int openContainedFile(const QString &targetFolder, const QString &path, int flags, mode_t mode = 0666,
                      QStringList *createdFolders = nullptr);

// Sets the access and modification times of the file or folder at path (targetFolder or
// below it) in whole seconds; an invalid date-time leaves that time as it is. A link at path
// is refused, not followed.
bool setContainedFileTimes(const QString &targetFolder, const QString &path, const QDateTime &access,
                           const QDateTime &modification);

// The same to the nanosecond; a tv_nsec of UTIME_OMIT leaves that time as it is.
bool setContainedFileTimes(const QString &targetFolder, const QString &path, const timespec &access,
                           const timespec &modification);

// The same for the entry name in a folder opened by openContainedFolder, so that many entries
// of one folder need one walk; the descriptor stays the caller's.
bool setContainedFileTimesAt(int folderFd, const QString &name, const QDateTime &access,
                             const QDateTime &modification);
bool setContainedFileTimesAt(int folderFd, const QString &name, const timespec &access, const timespec &modification);

// Sets the permission bits of the file or folder at path (targetFolder or below it). A link
// at path is refused, not followed.
bool setContainedFileMode(const QString &targetFolder, const QString &path, mode_t mode);

// The same for the entry name in a folder opened by openContainedFolder.
bool setContainedFileModeAt(int folderFd, const QString &name, mode_t mode);

// Gives the regular file at existingPath a second name at path, both below targetFolder: a
// hard link, or a copy of its contents where the file system cannot link. Neither path is
// reached through a link; what is at path already is replaced only by the finished name.
// False with errno set: ELOOP or EINVAL when existingPath is a link or no regular file.
bool linkOrCopyContainedFile(const QString &targetFolder, const QString &existingPath, const QString &path);

// The process's file-creation mask, read without changing it.
mode_t currentUmask();

// A new file that is written under a temporary name beside its final path and takes that path
// only when committed, so that an existing file is replaced only by a complete one and an
// unfinished file never appears under the final name. The temporary file is removed when the
// object is discarded or destroyed without a commit.
class ContainedNewFile
{
public:
    ContainedNewFile() = default;
    ~ContainedNewFile();
    ContainedNewFile(const ContainedNewFile &) = delete;
    ContainedNewFile &operator=(const ContainedNewFile &) = delete;

    // Creates the missing folders above path (inside targetFolder, never through a link) and
    // the temporary file beside it, empty, with mode 0666 less the umask. False with errno set
    // when a folder cannot be made, a link stands in the way, or path is targetFolder itself.
    bool open(const QString &targetFolder, const QString &path);
    // The same in the folder of path, already opened by openContainedFolder (and so already
    // made and checked); the descriptor stays the caller's.
    bool open(int folderFd, const QString &path);
    // As open(folderFd, path), but when nothing at all is at path the file is made there
    // directly (exclusively, so that nothing that appears meanwhile is overwritten): there is
    // nothing to protect, and the rename is saved. Commit then keeps it; discard removes it.
    // A file made in place borrows folderFd: it must stay open until commit or discard.
    bool openInPlaceIfFree(int folderFd, const QString &path);
    // Only the first half of openInPlaceIfFree: false with EEXIST when something is at path.
    bool createInPlace(int folderFd, const QString &path);
    // Makes the temporary name a hard link to the entry sourceName of the folder sourceFolderFd
    // instead of a new file; missing folders above path are created as by open(). There is no
    // descriptor to write to; commit gives the file its second name.
    bool openAsLink(const QString &targetFolder, int sourceFolderFd, const QByteArray &sourceName,
                    const QString &path);
    // Makes the temporary name a symbolic link holding linkTarget as it is; missing folders
    // above path are created as by open(). Commit then gives the link its name, replacing a
    // file or link there but never a folder.
    bool openAsSymLink(const QString &targetFolder, const QByteArray &linkTarget, const QString &path);
    bool isOpen() const { return m_folderFd >= 0; }
    // The file is being written under its final name (openInPlaceIfFree found the place free).
    bool isInPlace() const { return m_inPlace; }

    // The temporary file's descriptor, open for reading and writing; -1 once taken.
    int descriptor() const { return m_fileFd; }
    // Hands the descriptor over to the caller, who closes it; the file keeps its temporary name
    // until commit or discard.
    int takeDescriptor();

    // Moves the temporary file to the final path. An existing file or link there is replaced
    // (the link itself, not what it points to); a folder there makes the commit fail. False with
    // errno set on failure; the temporary file is then removed.
    bool commit();
    // Removes the temporary file (and closes the descriptor if it was not taken).
    void discard();

    QString finalPath() const { return m_finalPath; }
    // Folders that open() created, parents first.
    QStringList createdFolders() const { return m_createdFolders; }

private:
    bool createTemporaryFile(const QString &path);
    bool openFolderOf(const QString &targetFolder, const QString &path);
    template <class MakeEntry>
    bool createTemporaryEntry(const QString &path, MakeEntry makeEntry);
    void closeFolder();

    int m_folderFd = -1;
    int m_fileFd = -1;
    QByteArray m_leafName;
    QByteArray m_temporaryName;
    QString m_finalPath;
    QStringList m_createdFolders;
    bool m_inPlace = false;
    bool m_linked = false;
    // The folder descriptor is the caller's (a file made in place) and is not closed here.
    bool m_folderBorrowed = false;
};
