#include "BuiltInZipApi/zip_extract.h"

#include "BuiltInZipApi/qzarchive.h"
#include "BuiltInZipApi/qzworkareas.h"
#include "BuiltInZipApi/zip.h"
#include "archive/ExtractConflictHandler.h"
#include "archive/filearchive.h"
#include "core/safepath.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstring>

#include <sys/stat.h>

namespace {

// What openFile answers besides the conflict policy's own results.
constexpr HRESULT kFileOpen = 1;
constexpr HRESULT kFileNotOpened = 0;

// The target of one entry: opened when the first bytes are there to be written (after the
// conflict policy has had its say), filled at explicit offsets, and moved to its final name
// only when the whole entry checked out.
class TargetFile
{
public:
    TargetFile(const QString &targetFolder, QString &path, FileArchive *worker, int64_t entryTime)
        : m_targetFolder(targetFolder), m_path(path), m_worker(worker), m_entryTime(entryTime)
    {
    }

    // 1 when the file is open, 0 when it cannot be made, or the conflict policy's answer
    // (skip or cancel). Asks only once; later calls repeat the first answer.
    HRESULT openFile()
    {
        if (m_state != kNotAsked)
            return m_state;
        const QDateTime itemTime = QDateTime::fromSecsSinceEpoch(m_entryTime);
        const HRESULT answer = ExtractConflictHandler::handleFileExists(m_worker, m_path, itemTime);
        if (answer != ExtractConflictHandler::GoOn)
            m_state = answer;
        else
            m_state = m_file.open(m_targetFolder, m_path) ? kFileOpen : kFileNotOpened;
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
    static constexpr HRESULT kNotAsked = -1;

    const QString &m_targetFolder;
    QString &m_path;
    FileArchive *m_worker;
    int64_t m_entryTime;
    HRESULT m_state = kNotAsked;
    ContainedNewFile m_file;
};

// Where the blocks of an entry go, and what stopped them.
struct BlockWriter
{
    TargetFile *target = nullptr;
    ArchiveProgress *progress = nullptr;
    HRESULT opened = kFileOpen;
    bool writeFailed = false;
    bool cancelled = false;
};

QzSinkResult writeBlock(void *opaque, uint64_t offset, const uint8_t *data, size_t count)
{
    auto writer = static_cast<BlockWriter *>(opaque);
    writer->opened = writer->target->openFile();
    if (writer->opened != kFileOpen)
        return QzSinkResult::Stop;
    {
        auto staging = qzwork::stagingBuffer();
        std::memcpy(staging->data, data, count);
        if (!writer->target->write(offset, staging->data, count)) {
            writer->writeFailed = true;
            return QzSinkResult::Fail;
        }
    }
    if (writer->progress) {
        writer->progress->completed += count;
        if (writer->progress->cancelRequest) {
            writer->cancelled = true;
            return QzSinkResult::Stop;
        }
    }
    QCoreApplication::processEvents();
    return QzSinkResult::Continue;
}

QzEntryOutcome outcomeOfOpen(HRESULT opened)
{
    switch (opened) {
    case ExtractConflictHandler::SkipItem: return QzEntryOutcome::Skipped;
    case ExtractConflictHandler::Cancelled: return QzEntryOutcome::Cancelled;
    default: return QzEntryOutcome::CannotCreate;
    }
}

QzEntryOutcome extractEntry(zip_t *zip, const QString &targetFolder, QString &targetPath, FileArchive *worker,
                            ArchiveProgress *progress)
{
    TargetFile target(targetFolder, targetPath, worker, zip_entry_time(zip));
    BlockWriter writer;
    writer.target = &target;
    writer.progress = progress;
    const bool intact = qzExtractToSink(zip, uint32_t(zip_entry_index(zip)), writeBlock, &writer);
    if (writer.cancelled)
        return QzEntryOutcome::Cancelled;
    if (writer.opened != kFileOpen)
        return outcomeOfOpen(writer.opened);
    if (writer.writeFailed)
        return QzEntryOutcome::CannotWrite;
    if (!intact)
        return QzEntryOutcome::DataError;
    // An empty entry sends no block: its file is made here.
    const HRESULT opened = target.openFile();
    if (opened != kFileOpen)
        return outcomeOfOpen(opened);
    return target.commit() ? QzEntryOutcome::Written : QzEntryOutcome::CannotCreate;
}

} // namespace

int zip_entry_fread(zip_t *zip, const QString &targetFolder, QString &targetPath, FileArchive *worker,
                    ArchiveProgress *progress, QzEntryOutcome *outcome)
{
    QzEntryOutcome result = QzEntryOutcome::DataError;
    if (zip && zip_entry_name(zip) && zip_entry_isdir(zip) == 0)
        result = extractEntry(zip, targetFolder, targetPath, worker, progress);
    if (outcome)
        *outcome = result;
    return result == QzEntryOutcome::Written || result == QzEntryOutcome::Skipped ? 0 : -1;
}
