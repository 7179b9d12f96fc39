#pragma once
// Extracting one entry of a .qz archive into a file below an extraction's target folder.

#include <QString>

#include <cstdint>

struct zip_t;

// How the extraction of one entry ended.
enum class QzEntryOutcome
{
    Written,      // the file is complete under the target path
    Skipped,      // the conflict question kept the existing file
    Cancelled,    // the job was cancelled, at the conflict question or while the data came
    DataError,    // damaged data, or data unscrambled with a wrong password: nothing was kept
    CannotCreate, // the file could not be made or moved into place
    CannotWrite,  // writing the file failed (a full disk): nothing was kept
};

// What the extraction of one entry asks of the job it runs for; the archive worker hands it in.
class QzExtractCallbacks
{
public:
    enum class Target
    {
        Write,  // write the entry to the path (which may have changed to a free name)
        Skip,   // keep the existing file
        Cancel, // stop the job
    };
    // Asked once per entry, before its first byte is written: the extraction conflict policy.
    virtual Target decideTarget(QString &path, int64_t entryTime) = 0;
    // The bytes of a block just written; false when the job was cancelled meanwhile.
    virtual bool addCompleted(uint64_t bytes) = 0;

protected:
    ~QzExtractCallbacks() = default;
};

// Extracts the current entry (opened by zip_entry_openbyindex) into the file targetPath, which
// lies below targetFolder. The data goes into a temporary file beside the target and takes the
// target's name only once its size and CRC are right, so an existing file is replaced by a
// complete one or not at all. Before the first byte is written the extraction conflict policy
// decides about an existing target; targetPath then holds the path actually used. Progress is
// handed to the callbacks block by block, and a cancel they answer stops the entry after the
// block in hand. The file gets the entry's time.
//
// Returns 0 when the entry is done (written, or skipped by the user), -1 otherwise: the handle
// is not reading, no entry is open, the entry is a folder, or the extraction failed or was
// cancelled. outcome, when given, tells which; after CannotWrite, errno tells why.
int zip_entry_fread(zip_t *zip, const QString &targetFolder, QString &targetPath, QzExtractCallbacks *callbacks,
                    QzEntryOutcome *outcome = nullptr);
