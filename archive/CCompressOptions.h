#pragma once
// The value records that describe one archive job. They carry passwords, so they have no
// debug printer on purpose: never stream a record to a log.

#include "core/formats.h"
#include "fileops/UserActions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// How a compress job forms item paths; the compress dialog's paths combo index.
enum E_PathType : int32_t {
    PT_Relative = 0, // relative to the given folder
    PT_Full = 1,     // relative to the drive root of that folder
    PT_Absolute = 2  // absolute paths
};

// How a source meets an existing item of the same path when an archive is changed.
enum ZipUpdateMethod : int32_t {
    UM_AddAndReplace = 0,
    UM_UpdateAndAdd = 1,
    UM_Refresh = 2,
    UM_Synchronize = 3
};

class CompressOptions
{
public:
    CompressOptions();

    // The base folder for item paths of the given type: the folder, its drive root or nothing.
    static QString getBaseDirectory(E_PathType type, const QString &folder);
    void makeForwardSlashes();
    // Sum of the sizes the file system reports for the entries of files (not their contents).
    quint64 totalSizeToUpdate() const;

    QString archivePath;
    QString baseDirectory;
    QStringList files;
    QStringList filesToAdd;
    ZipFormat format = 0;
    int32_t level = 5;
    int32_t method = 1;
    ZipUpdateMethod updateMethod = UM_AddAndReplace;
    bool largePages = true;
    QString password;
    qint64 volumeSize = -1;
    QList<int32_t> itemsToDelete;
    qint64 itemToRename = -1;
    QString newName;
    QString inArchiveDirectory;
    QString pathPrefix;
    bool addToExistingArchive = false;
    bool moveFiles = false;
    // Stored path of the item to rename; when given it names the item, whatever itemToRename
    // says, so that the job renames what the user chose even when the archive changed since it
    // was listed. A folder that has no entry of its own (it exists only through the paths of its
    // contents) is renamed the same way: every entry that is this path or lies below it takes
    // the new name in its place.
    QString pathToRename;
    // Stored paths of the chosen entries to delete: each deletes the entry of that path and
    // everything below it, in the archive as the job finds it. A path that is no longer there
    // stops the job before anything is written.
    QStringList pathsToDelete;
};

class ExtractOptions
{
public:
    // Reads the current RemoveDuplicatesRoot setting.
    ExtractOptions();

    QString archivePath;
    QString targetDirectory;
    QString targetSubfolder;
    QList<int32_t> itemIndexes; // empty: the whole archive
    int32_t pathMode = 2;       // 0 full paths, 1 names only, 2 relative to inArchiveDirectory
    E_UserAction overwriteMode = UA_Ask; // UA_Ask to UA_RenameExisting
    bool largePages = true;
    QString password;
    QString inArchiveDirectory;
    bool removeDuplicatesRoot = false;
    // Stored path of each entry of itemIndexes, side by side with it. When given, the job checks
    // each index against the archive as it finds it and follows an entry whose index moved; an
    // entry that is no longer there stops the job before anything is extracted.
    QStringList itemPaths;
};
