#include "BuiltInZipApi/zip_extract.h"

#include "BuiltInZipApi/qzarchive.h"
#include "BuiltInZipApi/qzworkareas.h"
#include "BuiltInZipApi/zip.h"
#include "core/safepath.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

// What openFile answers.
enum class Opened
{
    NotAsked,
    Open,
    NotOpened, // the file could not be made
    Skip,
    Cancel,
};

// The target of one entry: opened when the first bytes are there to be written (after the
// conflict policy has had its say), filled at explicit offsets, and moved to its final name
// only when the whole entry checked out.
class TargetFile
{
public:
    TargetFile(const QString &targetFolder, QString &path, QzExtractCallbacks *callbacks, int64_t entryTime)
        : m_targetFolder(targetFolder), m_path(path), m_callbacks(callbacks), m_entryTime(entryTime)
    {
    }

    // Whether the file is open, could not be made, or the conflict policy's answer (skip or
    // cancel). Asks only once; later calls repeat the first answer.
    Opened openFile()
    {
        if (m_state != Opened::NotAsked)
            return m_state;
        switch (m_callbacks ? m_callbacks->decideTarget(m_path, m_entryTime) : QzExtractCallbacks::Target::Write) {
        case QzExtractCallbacks::Target::Skip: m_state = Opened::Skip; break;
        case QzExtractCallbacks::Target::Cancel: m_state = Opened::Cancel; break;
        case QzExtractCallbacks::Target::Write:
            m_state = m_file.open(m_targetFolder, m_path) ? Opened::Open : Opened::NotOpened;
            break;
        }
        return m_state;
    }

    bool write(uint64_t offset, const uint8_t *data, size_t count)
    {
        return qzWriteFully(m_file.descriptor(), data, count, offset) == count;
    }

    // Gives the file the entry's time and its final name; false when that fails.
    bool commit()
    {
        const timespec times[2] = {{time_t(m_entryTime), 0}, {time_t(m_entryTime), 0}};
        if (::futimens(m_file.descriptor(), times) != 0) {
            m_file.discard();
            return false;
        }
        return m_file.commit();
    }

private:
    const QString &m_targetFolder;
    QString &m_path;
    QzExtractCallbacks *m_callbacks;
    int64_t m_entryTime;
    Opened m_state = Opened::NotAsked;
    ContainedNewFile m_file;
};

// Where the blocks of an entry go, and what stopped them.
struct BlockWriter
{
    TargetFile *target = nullptr;
    QzExtractCallbacks *callbacks = nullptr;
    Opened opened = Opened::Open;
    bool writeFailed = false;
    int writeError = 0; // errno of the failed write
    bool cancelled = false;
};

QzSinkResult writeBlock(void *opaque, uint64_t offset, const uint8_t *data, size_t count)
{
    auto writer = static_cast<BlockWriter *>(opaque);
    writer->opened = writer->target->openFile();
    if (writer->opened != Opened::Open)
        return QzSinkResult::Stop;
    {
        auto staging = qzwork::stagingBuffer();
        std::memcpy(staging->data, data, count);
        if (!writer->target->write(offset, staging->data, count)) {
            writer->writeFailed = true;
            writer->writeError = errno;
            return QzSinkResult::Fail;
        }
    }
    if (writer->callbacks && !writer->callbacks->addCompleted(count)) {
        writer->cancelled = true;
        return QzSinkResult::Stop;
    }
    QCoreApplication::processEvents();
    return QzSinkResult::Continue;
}

QzEntryOutcome outcomeOfOpen(Opened opened)
{
    switch (opened) {
    case Opened::Skip: return QzEntryOutcome::Skipped;
    case Opened::Cancel: return QzEntryOutcome::Cancelled;
    default: return QzEntryOutcome::CannotCreate;
    }
}

QzEntryOutcome extractEntry(zip_t *zip, const QString &targetFolder, QString &targetPath,
                            QzExtractCallbacks *callbacks, int &writeError)
{
    TargetFile target(targetFolder, targetPath, callbacks, zip_entry_time(zip));
    BlockWriter writer;
    writer.target = &target;
    writer.callbacks = callbacks;
    const bool intact = qzExtractToSink(zip, uint32_t(zip_entry_index(zip)), writeBlock, &writer);
    if (writer.cancelled)
        return QzEntryOutcome::Cancelled;
    if (writer.opened != Opened::Open)
        return outcomeOfOpen(writer.opened);
    if (writer.writeFailed) {
        writeError = writer.writeError;
        return QzEntryOutcome::CannotWrite;
    }
    if (!intact)
        return QzEntryOutcome::DataError;
    // An empty entry sends no block: its file is made here.
    const Opened opened = target.openFile();
    if (opened != Opened::Open)
        return outcomeOfOpen(opened);
    return target.commit() ? QzEntryOutcome::Written : QzEntryOutcome::CannotCreate;
}

} // namespace

int zip_entry_fread(zip_t *zip, const QString &targetFolder, QString &targetPath, QzExtractCallbacks *callbacks,
                    QzEntryOutcome *outcome)
{
    QzEntryOutcome result = QzEntryOutcome::DataError;
    int writeError = 0;
    if (zip && zip_entry_name(zip) && zip_entry_isdir(zip) == 0)
        result = extractEntry(zip, targetFolder, targetPath, callbacks, writeError);
    if (outcome)
        *outcome = result;
    // the partial file is gone by now; errno tells why it could not be written
    if (result == QzEntryOutcome::CannotWrite)
        errno = writeError;
    return result == QzEntryOutcome::Written || result == QzEntryOutcome::Skipped ? 0 : -1;
}
