/*
 * Writes .qz archives through the write function installed on the archive: a writer starts on a
 * new file or on a reader, entries are added (here by raw copy from another reader), and
 * finalizing writes the directory and end record, then cuts and closes the files. Directory
 * records stay in m_central_dir until then, and m_archive_size is where the next entry, and at
 * last the directory, begins.
 */
#include "BuiltInZipApi/qzwriter.h"

#include "BuiltInZipApi/qzarchive.h"
#include "BuiltInZipApi/qzformat.h"
#include "BuiltInZipApi/qzworkareas.h"

#include <QFile>

#include <algorithm>
#include <new>

#include <unistd.h>

using namespace qz;

namespace {

constexpr uint64_t k4GiB = 0x100000000ULL;
// Room kept below 4 GiB for the local header and more of an entry that starts.
constexpr uint64_t kEntryReserve = 96;
constexpr uint32_t kDataDescriptorSignature = 0x08074B50;

// A write counts only when the installed function reports every byte; readAt below follows the
// same rule for reads.
bool writeAt(zip_t *zip, uint64_t offset, const void *data, size_t count)
{
    return zip->archive.m_pWrite(zip->archive.m_pIO_opaque, offset, data, count) == count;
}

bool readAt(zip_t *zip, uint64_t offset, void *data, size_t count)
{
    return zip->archive.m_pRead(zip->archive.m_pIO_opaque, offset, data, count) == count;
}

// The zip_t itself is the opaque pointer the write function receives, and WRITING is the mode that
// finalizing and the entry calls check for.
void installWriter(zip_t *zip)
{
    zip->archive.m_pWrite = qzWriteFunction;
    zip->archive.m_pIO_opaque = zip;
    zip->archive.m_zip_mode = MZ_ZIP_MODE_WRITING;
}

// Cuts the file holding the archive's end there, removes files this writer made beyond it (left
// by entries that failed) and closes every file, checking each close.
bool closeWrittenFiles(zip_t *zip, uint64_t end)
{
    mz_zip_internal_state *state = zip->archive.m_pState;
    const bool split = zip->volumeSize > 0;
    // Index and length of the file holding the archive's end: with 100-byte volumes and end 250,
    // last is 2 and endWithin 50; with end 200, last is 1 and endWithin 100, so an end on a
    // boundary fills a volume instead of starting an empty one.
    const int last = split && end > 0 ? int((end - 1) / uint64_t(zip->volumeSize)) : 0;
    const uint64_t endWithin = split ? end - uint64_t(last) * uint64_t(zip->volumeSize) : end;
    bool ok = true;
    for (int index = 0; index <= state->m_highest_volume; ++index) {
        QzVolumeFile &slot = state->m_volumes[size_t(index)];
        const QString name = qzFileOfVolume(zip, index);
        if (index == last) {
            // A last file closed earlier is opened again so it can be cut: for writing when this
            // writer made it, for appending otherwise.
            if (slot.fd < 0)
                slot.fd = qzOpenArchiveFile(name, slot.created ? QzOpen::Writing : QzOpen::Appending);
            if (slot.fd < 0 || ::ftruncate(slot.fd, off_t(endWithin)) != 0) {
                qzNoteWriteFault(zip, QzWriteFault::CannotWrite, name);
                ok = false;
            }
        }
        if (slot.fd >= 0 && ::close(slot.fd) != 0) {
            qzNoteWriteFault(zip, QzWriteFault::CannotWrite, name);
            ok = false;
        }
        slot.fd = -1;
        // Files past the end that this writer did not create are closed but kept.
        if (index > last && slot.created)
            QFile::remove(name);
    }
    state->m_open_volumes = 0;
    return ok;
}

} // namespace

bool mz_zip_writer_init_file(zip_t *zip, bool fileMade)
{
    mz_zip_archive &archive = zip->archive;
    // Refuses a handle that already has a mode or state, and fileMade together with volumes, since
    // only a single file can be handed over already created.
    if (archive.m_zip_mode != MZ_ZIP_MODE_INVALID || archive.m_pState || (fileMade && zip->volumeSize > 0))
        return false;
    archive.m_pState = new mz_zip_internal_state;
    archive.m_pState->m_volumes[0].created = fileMade;
    archive.m_archive_size = 0;
    installWriter(zip);
    if (!qzOpenFirstFile(zip, true)) {
        // qzDiscardWrittenFiles removes any file marked as created, and the archive is reset to
        // its default so the handle is back in the invalid mode.
        qzDiscardWrittenFiles(zip);
        zip->archive = mz_zip_archive();
        return false;
    }
    return true;
}

bool mz_zip_writer_init_from_reader(zip_t *zip)
{
    mz_zip_archive &archive = zip->archive;
    // Only a single-file reader with room for one more entry, even one with an empty name, can be
    // turned into a writer.
    if (archive.m_zip_mode != MZ_ZIP_MODE_READING || zip->volumeSize > 0
        || qzRoomForEntry(zip, 0) != QzRoom::Enough)
        return false;
    QzVolumeFile &file = archive.m_pState->m_volumes[0];
    if (file.fd >= 0)
        ::close(file.fd);
    file.fd = qzOpenArchiveFile(zip->basePath, QzOpen::Appending);
    if (file.fd < 0)
        return false;
    // Setting the size to the old directory's offset makes the first new entry overwrite that
    // directory and its end record.
    archive.m_archive_size = archive.m_central_directory_file_ofs;
    installWriter(zip);
    return true;
}

bool mz_zip_writer_finalize_archive(zip_t *zip)
{
    mz_zip_archive &archive = zip->archive;
    if (archive.m_zip_mode != MZ_ZIP_MODE_WRITING)
        return false;
    const std::vector<uint8_t> &directory = archive.m_pState->m_central_dir;
    // Example: records taking 200 bytes after entries ending at 1000 put the directory at 1000 and
    // the end record at 1200; the archive size becomes 1200 plus kEndRecordSize, which is where
    // closeWrittenFiles cuts.
    const uint64_t directoryOffset = archive.m_archive_size;
    const uint32_t count = archive.m_total_files;
    uint8_t end[kEndRecordSize] = {};
    write32(end + EndSignature, kEndSignature);
    write16(end + EndEntriesOnDisk, uint16_t(count));
    write16(end + EndEntriesTotal, uint16_t(count));
    write32(end + EndDirectorySize, count ? uint32_t(directory.size()) : 0);
    write64(end + EndDirectoryOffset, count ? directoryOffset : 0);
    if ((!directory.empty() && !writeAt(zip, directoryOffset, directory.data(), directory.size()))
        || !writeAt(zip, directoryOffset + directory.size(), end, sizeof end))
        return false;
    archive.m_central_directory_file_ofs = count ? directoryOffset : 0;
    archive.m_archive_size = directoryOffset + directory.size() + kEndRecordSize;
    if (!closeWrittenFiles(zip, archive.m_archive_size))
        return false;
    // The finalized mode is set only when every step succeeded, so a failure leaves the handle in
    // writing mode.
    archive.m_zip_mode = MZ_ZIP_MODE_WRITING_HAS_BEEN_FINALIZED;
    return true;
}

void qzDiscardWrittenFiles(zip_t *zip)
{
    mz_zip_internal_state *state = zip->archive.m_pState;
    if (!state)
        return;
    // Each created mark is cleared, so a second call removes nothing; without state the call does
    // nothing.
    for (int index = 0; index <= state->m_highest_volume; ++index) {
        QzVolumeFile &slot = state->m_volumes[size_t(index)];
        if (slot.fd >= 0)
            ::close(slot.fd);
        slot.fd = -1;
        if (slot.created)
            QFile::remove(qzFileOfVolume(zip, index));
        slot.created = false;
    }
    state->m_open_volumes = 0;
    mz_zip_end(zip);
}

QzRoom qzRoomForEntry(const zip_t *zip, uint64_t nameBytes)
{
    // Example: with m_archive_size 4294967040, an 8-byte name gives 4294967040 + 8 + 96 =
    // 4294967144, below 4294967295, so Enough; a 200-byte name gives 4294967336 and so Beyond4GiB.
    if (zip->archive.m_total_files >= kQzMaxEntries)
        return QzRoom::TooManyEntries;
    if (zip->archive.m_archive_size + nameBytes + kEntryReserve > 0xFFFFFFFFULL)
        return QzRoom::Beyond4GiB;
    return QzRoom::Enough;
}

std::wstring qzNameCodePoints(const QString &name)
{
    std::wstring points;
    points.reserve(size_t(name.size()));
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // A high half followed by a low half, such as U+D83D U+DE00, becomes the one point
        // 0x1F600; every other unit, a lone half included, is pushed as it stands.
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            points.push_back(wchar_t(QChar::surrogateToUcs4(c, name.at(i + 1))));
            ++i;
        } else {
            points.push_back(wchar_t(c.unicode()));
        }
    }
    return points;
}

QByteArray qzEncodeName(const QString &name)
{
    const std::wstring codePoints = qzNameCodePoints(name);
    return qzEncodeName(codePoints.c_str(), codePoints.size());
}

QByteArray qzEncodeName(const wchar_t *name, size_t characters)
{
    // The buffer starts all zero and holds one code point more than the name, so its last four
    // bytes stay the terminating zero; "ab" gives 12 bytes.
    QByteArray bytes(int(4 * (characters + 1)), '\0');
    uint8_t *out = reinterpret_cast<uint8_t *>(bytes.data());
    for (size_t i = 0; i < characters; ++i)
        write32(out + 4 * i, uint32_t(name[i]));
    return bytes;
}

bool qzAppendCentralRecord(zip_t *zip, const QzCentralFields &fields, const QByteArray &name)
{
    mz_zip_internal_state *state = zip->archive.m_pState;
    const size_t at = state->m_central_dir.size();
    // The name length must also fit the record's 16-bit field.
    if (uint64_t(at) + kCentralHeaderSize + uint64_t(name.size()) >= k4GiB || name.size() > 0xFFFF)
        return false;
    uint8_t record[kCentralHeaderSize] = {};
    write32(record + CentralSignature, kCentralSignature);
    write16(record + CentralMadeBy, kMadeBy);
    write16(record + CentralPasswordFlag, fields.passwordFlag);
    write16(record + CentralMethod, fields.method);
    write16(record + CentralTime, fields.dosTime);
    write16(record + CentralDate, fields.dosDate);
    write32(record + CentralCrc, fields.crc);
    write64(record + CentralCompSize, fields.compSize);
    write64(record + CentralUncompSize, fields.uncompSize);
    write16(record + CentralNameLength, uint16_t(name.size()));
    write32(record + CentralExternalAttributes, fields.externalAttributes);
    write64(record + CentralLocalOffset, fields.localOffset);
    // If an insert or the offset push throws, the directory is cut back to its earlier size, so no
    // half record stays behind.
    try {
        state->m_central_dir.insert(state->m_central_dir.end(), record, record + sizeof record);
        state->m_central_dir.insert(state->m_central_dir.end(), name.constData(), name.constData() + name.size());
        state->m_central_dir_offsets.push_back(uint32_t(at));
    } catch (const std::bad_alloc &) {
        state->m_central_dir.resize(at);
        return false;
    }
    return true;
}

bool qzLocalEntrySpan(zip_t *source, uint32_t index, uint64_t &localOffset, uint64_t &span)
{
    const uint8_t *record = qzCentralRecord(&source->archive, index);
    if (!record)
        return false;
    localOffset = read64(record + CentralLocalOffset) & 0xFFFFFFFFu;
    uint8_t local[kLocalHeaderSize];
    if (!readAt(source, localOffset, local, sizeof local) || read32(local + LocalSignature) != kLocalSignature)
        return false;
    // Name and extra lengths come from the local header and the data size from the directory
    // record; a 12-byte local name, no extra bytes and 1000 data bytes give kLocalHeaderSize +
    // 1012.
    span = kLocalHeaderSize + uint64_t(read16(local + LocalNameLength)) + read16(local + LocalExtraLength)
           + read64(record + CentralCompSize);
    if (read16(local + LocalFlags) & kFlagDataDescriptor) {
        uint8_t signature[4];
        // The four bytes after the data decide the descriptor's length: 16 when they hold its
        // optional signature, 12 when not.
        if (!readAt(source, localOffset + span, signature, sizeof signature))
            return false;
        span += read32(signature) == kDataDescriptorSignature ? 16 : 12;
    }
    return localOffset + span <= source->archive.m_archive_size;
}

bool mz_zip_writer_add_from_zip_reader(zip_t *destination, zip_t *source, uint32_t index,
                                       const QString &newName, bool isFolder, const QzRawCopy &how)
{
    if (!destination || !source || destination->archive.m_zip_mode != MZ_ZIP_MODE_WRITING)
        return false;
    const uint8_t *record = qzCentralRecord(&source->archive, index);
    if (!record)
        return false;
    QByteArray name;
    if (!newName.isEmpty()) {
        const QString folderName = isFolder && !newName.endsWith(QLatin1Char('/')) ? newName + QLatin1Char('/') : newName;
        if (folderName.toUcs4().size() > kQzMaxWrittenNameChars)
            return false;
        name = qzEncodeName(folderName);
    } else {
        name = QByteArray(reinterpret_cast<const char *>(record + kCentralHeaderSize), read16(record + CentralNameLength));
    }
    if (qzRoomForEntry(destination, uint64_t(name.size())) != QzRoom::Enough)
        return false;

    uint64_t oldLocal = 0, span = 0;
    uint8_t local[kLocalHeaderSize];
    if (!qzLocalEntrySpan(source, index, oldLocal, span) || !readAt(source, oldLocal, local, sizeof local))
        return false;
    const uint64_t newLocal = destination->archive.m_archive_size;
    destination->scrambleNow = 0;
    // The local header is copied unchanged, so its name length stays the source's even when the
    // directory record gets a new name.
    if (!writeAt(destination, newLocal, local, sizeof local))
        return false;

    // the local name, the extra bytes and the data move together; only the data is ever scrambled
    const uint64_t dataStart = uint64_t(read16(local + LocalNameLength)) + read16(local + LocalExtraLength);
    const uint64_t moved = span - kLocalHeaderSize;
    // Rekeying applies only with a key, a changed offset, a protected entry and Deflate; every
    // other entry's bytes move unchanged.
    const bool rekey = !how.rekey.isEmpty() && newLocal != oldLocal && read16(record + CentralPasswordFlag) != 0
                       && read16(record + CentralMethod) == kMethodDeflate;
    {
        // The copy buffer stays locked for the whole loop; each early return releases it through
        // the guard's destructor.
        qzwork::Guarded<qzwork::CopyBuffer> buffer = qzwork::copyBuffer();
        for (uint64_t done = 0; done < moved;) {
            const size_t piece = size_t(std::min<uint64_t>(moved - done, buffer->size));
            if (!readAt(source, oldLocal + kLocalHeaderSize + done, buffer->data, piece))
                return false;
            // Only data bytes are treated, first with their old archive offsets and then with
            // their new ones. Example: with dataStart 40 and a 65536-byte buffer, the first piece
            // skips 40 bytes and treats 65496; later pieces skip none.
            if (rekey && done + piece > dataStart) {
                const uint64_t skip = done < dataStart ? dataStart - done : 0;
                const uint64_t from = kLocalHeaderSize + done + skip;
                qzScramble(how.rekey, oldLocal + from, buffer->data + skip, piece - size_t(skip));
                qzScramble(how.rekey, newLocal + from, buffer->data + skip, piece - size_t(skip));
            }
            if (!writeAt(destination, newLocal + kLocalHeaderSize + done, buffer->data, piece))
                return false;
            done += piece;
            // A false answer stops the copy with nothing recorded: m_archive_size has not moved,
            // so the next entry or the directory overwrites these bytes.
            if (how.progress && !how.progress(how.opaque, piece))
                return false;
        }
    }
    const uint64_t end = newLocal + kLocalHeaderSize + moved;
    if (end >= k4GiB)
        return false;

    QzCentralFields fields;
    fields.passwordFlag = read16(record + CentralPasswordFlag);
    fields.method = read16(record + CentralMethod);
    fields.dosTime = read16(record + CentralTime);
    fields.dosDate = read16(record + CentralDate);
    fields.crc = read32(record + CentralCrc);
    fields.compSize = read64(record + CentralCompSize);
    fields.uncompSize = read64(record + CentralUncompSize);
    fields.externalAttributes = read32(record + CentralExternalAttributes);
    fields.localOffset = newLocal;
    if (!qzAppendCentralRecord(destination, fields, name))
        return false;
    // The count and size advance only after the record is in the directory, so any failure above
    // leaves the writer's end where it was.
    ++destination->archive.m_total_files;
    destination->archive.m_archive_size = end;
    return true;
}
