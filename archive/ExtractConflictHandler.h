#pragma once

#include <QDateTime>
#include <QString>

#include "core/wintypes.h"

class FileArchive;

// What an extraction does when the file it is about to write already exists: overwrite it,
// skip the item, give the new file a free name, move the existing file out of the way, or stop
// the job. Reads the remembered answers (UserActions::m_actions) and asks the user through the
// worker when none settles the question. Runs on the job's thread.
//
// Anything at the path counts as existing, a symbolic link (dangling or not) included. A link
// that is to be replaced is removed first, so the new file never goes through it.
class ExtractConflictHandler
{
public:
    ExtractConflictHandler() = delete;

    // Write the item to the (possibly changed) path.
    static constexpr HRESULT GoOn = 0xFFF;
    // Leave the item out.
    static constexpr HRESULT SkipItem = 0xFF0;
    // The user chose to cancel the job.
    static constexpr HRESULT Cancelled = E_ABORT;

    // One of the three results; may change path to a free name.
    static HRESULT handleFileExists(FileArchive *worker, QString &path, QDateTime itemTime);
    // Moves the existing file at path to a free name when "rename existing" is chosen.
    // GoOn when that is not asked for, when nothing is there to move, or when the file is gone
    // from path; SkipItem or Cancelled when the user gave up on a rename that failed.
    static HRESULT renameExistingFileIfNeeded(FileArchive *worker, QString path);

    // A folder is never replaced by a file: true when a folder itself is at the path of a file
    // item and no free name is chosen for every new item, so the item is left out (the caller
    // names it) without a question that no answer but skip could settle.
    static bool folderBlocksFile(const QString &path);
    // What stands, not being a folder, where folder (below targetFolder) or one of the folders
    // between them should be; empty when nothing does. A link there is no answer: such paths
    // are refused as leading outside the target.
    static QString nonFolderBelow(const QString &targetFolder, const QString &folder);
};
