/*
 * Implements the zip_* handle API over the archive state: zip_open and zip_open_created make a
 * reader or a writer, entries are opened by index for reading or by name for writing, written in
 * pieces and closed, and zip_close finalizes a writer. One entry at a time lives in zip->entry,
 * whose index is -1 when none is open. A written entry reserves a zeroed local header and its
 * name, streams data after them, through a ZDeflater when the level asks for compression, and on
 * close rewrites the header with the final sizes and CRC and appends its directory record.
 */
#include "BuiltInZipApi/zip.h"

#include "BuiltInZipApi/qzarchive.h"
#include "BuiltInZipApi/qzformat.h"
#include "BuiltInZipApi/qztime.h"
#include "BuiltInZipApi/qzwriter.h"

#include <QFile>
#include <QFileInfo>

#include <cwchar>

using namespace qz;

namespace {

// The low four bits of a level are the compression level, 0 meaning stored; values above 10 are
// refused, and higher bits carry flags.
constexpr int kDefaultLevel = 6;
constexpr uint32_t kLevelMask = 0x0F;
constexpr uint32_t kMaxLevel = 10;

bool isReading(const zip_t *zip)
{
    return zip && zip->archive.m_zip_mode == MZ_ZIP_MODE_READING;
}

bool hasEntry(const zip_t *zip)
{
    return zip && zip->entry.index >= 0;
}

void setPassword(zip_t *zip, const QString &password)
{
    zip->password = password;
    zip->key = qzScrambleKey(password);
}

bool openForReading(zip_t *zip, QString &path, bool volumesByName)
{
    zip->basePath = path;
    zip->volumeSize = -1;
    // A path such as a.qz.001 names a volume set: the first file's size becomes the volume size
    // and path, which the caller sees changed, is cut to a.qz; an empty or missing first file is
    // refused, and volumeSize -1 means one file.
    if (volumesByName && path.endsWith(QLatin1String(".001"))) {
        const qint64 firstVolume = QFileInfo(path).size();
        if (firstVolume <= 0)
            return false;
        zip->volumeSize = firstVolume;
        path.chop(4);
        zip->basePath = path;
    }
    return mz_zip_reader_init_file(zip, zip->level | MZ_ZIP_FLAG_DO_NOT_SORT_CENTRAL_DIRECTORY);
}

bool isWriting(const zip_t *zip)
{
    return zip && zip->archive.m_zip_mode == MZ_ZIP_MODE_WRITING;
}

bool writeAt(zip_t *zip, uint64_t offset, const void *data, size_t count)
{
    return zip->archive.m_pWrite(zip->archive.m_pIO_opaque, offset, data, count) == count;
}

// Takes each block the compressor puts out: the block is scrambled by its place in the archive
// (when the archive has a password) and written after the entry's data so far.
bool putCompressedBlock(const void *data, size_t count, void *opaque)
{
    auto zip = static_cast<zip_t *>(opaque);
    auto &out = zip->entry.state;
    zip->scrambleNow = 1;
    // scrambleNow is cleared again even when the write fails; offset and size advance only after a
    // full write.
    const bool written = writeAt(zip, out.offset, data, count);
    zip->scrambleNow = 0;
    if (!written)
        return false;
    out.offset += count;
    out.comp_size += count;
    return true;
}

void resetEntry(zip_t *zip)
{
    zip_entry_t &entry = zip->entry;
    entry.index = -1;
    entry.uncomp_size = entry.comp_size = 0;
    entry.uncomp_crc32 = 0;
    // A new entry starts at the archive's current end.
    entry.header_offset = entry.offset = zip->archive.m_archive_size;
    entry.method = kMethodStored;
    entry.external_attr = kDefaultExternalAttributes;
    entry.compressor.reset();
    entry.state = {};
    entry.m_time = 0;
    entry.encrypted = 0;
}

// Rebuilt from the entry's final values and written over the zeros reserved at open; the name
// length matches qzEncodeName's size, four bytes per character plus the zero one, and the extra
// length stays zero.
bool writeEntryHeader(zip_t *zip, uint16_t dosTime, uint16_t dosDate)
{
    zip_entry_t &entry = zip->entry;
    uint8_t *header = entry.header;
    std::memset(header, 0, kLocalHeaderSize);
    write32(header + LocalSignature, kLocalSignature);
    write16(header + LocalPasswordFlag, zip->password.isEmpty() ? 0 : 1);
    write16(header + LocalMethod, entry.method);
    write16(header + LocalTime, dosTime);
    write16(header + LocalDate, dosDate);
    write32(header + LocalCrc, entry.uncomp_crc32);
    write64(header + LocalCompSize, entry.comp_size);
    write64(header + LocalUncompSize, entry.uncomp_size);
    write16(header + LocalNameLength, uint16_t(4 * (std::wcslen(entry.name) + 1)));
    return writeAt(zip, entry.header_offset, header, kLocalHeaderSize);
}

int closeWrittenEntry(zip_t *zip)
{
    zip_entry_t &entry = zip->entry;
    bool ok = true;
    if (entry.compressor) {
        // An empty call with finish ends the Deflate stream; the method becomes Deflate only for
        // entries that had a compressor.
        ok = entry.compressor->compress(nullptr, 0, true);
        entry.method = kMethodDeflate;
        entry.comp_size = entry.state.comp_size;
        entry.offset = entry.state.offset;
        entry.compressor.reset();
    }
    uint16_t dosTime = 0, dosDate = 0;
    qzUnixToDosTime(entry.m_time, dosTime, dosDate);
    QzCentralFields fields;
    fields.passwordFlag = zip->password.isEmpty() ? 0 : 1;
    fields.method = entry.method;
    fields.dosTime = dosTime;
    fields.dosDate = dosDate;
    fields.crc = entry.uncomp_crc32;
    fields.compSize = entry.comp_size;
    fields.uncompSize = entry.uncomp_size;
    fields.externalAttributes = entry.external_attr;
    fields.localOffset = entry.header_offset;
    ok = ok && writeEntryHeader(zip, dosTime, dosDate)
         && qzAppendCentralRecord(zip, fields, qzEncodeName(entry.name, std::wcslen(entry.name)));
    // On success the next entry starts after this one's data; on failure m_archive_size stays, so
    // its bytes are overwritten or cut off at finalizing. The open entry ends either way.
    if (ok) {
        ++zip->archive.m_total_files;
        zip->archive.m_archive_size = entry.offset;
    }
    entry.index = -1;
    entry.m_time = 0;
    return ok ? 0 : -1;
}

} // namespace

zip_t *zip_open(QString &path, int level, char mode, int64_t volumeSize, const QString &password)
{
    auto zip = new zip_t;
    if (level < 0)
        level = kDefaultLevel;
    bool opened = false;
    // Example: 6 and 0x13 pass, with low bits 6 and 3, while 11 is refused; a mode other than r, w
    // or a also fails.
    if ((uint32_t(level) & kLevelMask) <= kMaxLevel) {
        zip->level = uint32_t(level);
        zip->volumeSize = volumeSize;
        setPassword(zip, password);
        // Only a first volume's name selects a volume set for reading; any other path is read
        // as the one file it names.
        if (mode == 'r') {
            opened = openForReading(zip, path, true);
        } else if (mode == 'w') {
            zip->basePath = path;
            opened = mz_zip_writer_init_file(zip);
        } else if (mode == 'a') {
            opened = openForReading(zip, path, false) && mz_zip_writer_init_from_reader(zip);
        }
    }
    if (!opened) {
        zip_close(zip);
        return nullptr;
    }
    return zip;
}

zip_t *zip_open_created(const QString &path, int level, const QString &password)
{
    auto zip = new zip_t;
    if (level < 0)
        level = kDefaultLevel;
    zip->level = uint32_t(level);
    zip->basePath = path;
    setPassword(zip, password);
    // a writer that fails to start removes the file as its own; one never started does it here
    const bool levelKnown = (uint32_t(level) & kLevelMask) <= kMaxLevel;
    if (!levelKnown || !mz_zip_writer_init_file(zip, true)) {
        if (!levelKnown)
            QFile::remove(path);
        zip_close(zip);
        return nullptr;
    }
    return zip;
}

void zip_close(zip_t *zip)
{
    if (!zip)
        return;
    // An entry still open is not recorded: the directory is written at m_archive_size, over its
    // bytes. The finalize result is not reported.
    if (isWriting(zip))
        mz_zip_writer_finalize_archive(zip);
    mz_zip_end(zip);
    delete zip;
}

int zip_total_entries(zip_t *zip)
{
    return zip ? int(zip->archive.m_total_files) : -1;
}

int zip_entry_openbyindex(zip_t *zip, int index)
{
    if (!isReading(zip) || index < 0)
        return -1;
    const uint8_t *record = qzCentralRecord(&zip->archive, uint32_t(index));
    if (!record)
        return -1;
    zip_entry_t &entry = zip->entry;
    // the directory reader has made sure the name fits and ends in a zero code point
    const uint32_t characters = read16(record + CentralNameLength) / 4;
    const uint8_t *name = record + kCentralHeaderSize;
    for (uint32_t i = 0; i < characters; ++i)
        entry.name[i] = wchar_t(read32(name + 4 * i));
    entry.index = index;
    entry.comp_size = read64(record + CentralCompSize);
    entry.uncomp_size = read64(record + CentralUncompSize);
    entry.uncomp_crc32 = read32(record + CentralCrc);
    // Here offset is the record's position in the in-memory directory, not a file offset.
    entry.offset = uint64_t(record - zip->archive.m_pState->m_central_dir.data());
    entry.header_offset = read64(record + CentralLocalOffset) & 0xFFFFFFFFu;
    entry.method = read16(record + CentralMethod);
    entry.external_attr = read32(record + CentralExternalAttributes);
    // The stored DOS fields are read as local time.
    entry.m_time = qzDosToUnixTime(read16(record + CentralTime), read16(record + CentralDate));
    entry.encrypted = read16(record + CentralPasswordFlag) != 0 ? 1 : 0;
    return 0;
}

int zip_entry_open_last_access(zip_t *zip, const wchar_t *name, time_t modified)
{
    if (!zip || !name)
        return -1;
    zip_entry_t &entry = zip->entry;
    const size_t characters = std::wcslen(name);
    // The entry is reset before any check, so a refused open leaves no entry open and later writes
    // fail.
    resetEntry(zip);
    // Refused: names of kQzMaxNameChars characters or more, handles not writing, and levels
    // carrying MZ_ZIP_FLAG_COMPRESSED_DATA.
    if (characters >= size_t(kQzMaxNameChars) || !isWriting(zip) || (zip->level & MZ_ZIP_FLAG_COMPRESSED_DATA))
        return -1;
    std::wmemcpy(entry.name, name, characters + 1);
    const QByteArray nameBytes = qzEncodeName(name, characters);
    if (qzRoomForEntry(zip, uint64_t(nameBytes.size())) != QzRoom::Enough)
        return -1;
    static const uint8_t zeros[kLocalHeaderSize] = {};
    // A zeroed header and the encoded name are reserved now; closing rewrites the header with the
    // sizes and CRC.
    if (!writeAt(zip, entry.header_offset, zeros, sizeof zeros)
        || !writeAt(zip, entry.header_offset + kLocalHeaderSize, nameBytes.constData(), size_t(nameBytes.size())))
        return -1;
    entry.offset = entry.header_offset + kLocalHeaderSize + uint64_t(nameBytes.size());
    // Any nonzero compression level starts a compressor writing through putCompressedBlock from
    // the end of the name.
    if (zip->level & kLevelMask) {
        entry.compressor.reset(new ZDeflater);
        entry.state.zip = zip;
        entry.state.offset = entry.offset;
        if (!entry.compressor->begin(int(zip->level & kLevelMask), putCompressedBlock, zip))
            return -1;
    }
    // The index is the entry count so far; modified 0 takes the current time.
    entry.index = int32_t(zip->archive.m_total_files);
    entry.m_time = modified != 0 ? modified : time(nullptr);
    return 0;
}

int zip_entry_write(zip_t *zip, const void *data, size_t count)
{
    if (!zip)
        return -1;
    // Null data or zero bytes succeed without effect, even with no entry open.
    if (!data || count == 0)
        return 0;
    zip_entry_t &entry = zip->entry;
    if (!isWriting(zip) || entry.index < 0)
        return -1;
    // Size and CRC track the uncompressed bytes before they are stored or compressed.
    entry.uncomp_size += count;
    entry.uncomp_crc32 = zCrc32(entry.uncomp_crc32, data, count);
    if (entry.compressor)
        return entry.compressor->compress(data, count, false) ? 0 : -1;
    if (!writeAt(zip, entry.offset, data, count))
        return -1;
    entry.offset += count;
    entry.comp_size += count;
    return 0;
}

int zip_entry_close(zip_t *zip)
{
    if (!zip)
        return -1;
    // Closing with no entry open fails on a writer and succeeds on a reader.
    if (isWriting(zip) && zip->entry.index >= 0)
        return closeWrittenEntry(zip);
    zip->entry.m_time = 0;
    return isWriting(zip) ? -1 : 0;
}

const wchar_t *zip_entry_name(zip_t *zip)
{
    return hasEntry(zip) ? zip->entry.name : nullptr;
}

int zip_entry_index(zip_t *zip)
{
    return zip ? zip->entry.index : -1;
}

int zip_entry_isdir(zip_t *zip)
{
    if (!hasEntry(zip))
        return -1;
    const zip_entry_t &entry = zip->entry;
    size_t length = 0;
    // The scan stops at kQzMaxNameChars even without a zero character.
    while (length < size_t(kQzMaxNameChars) && entry.name[length] != 0)
        ++length;
    return (length > 0 && entry.name[length - 1] == L'/') || (entry.external_attr & kFolderAttribute) ? 1 : 0;
}

uint64_t zip_entry_size(zip_t *zip)
{
    // After a close the values of the last entry remain.
    return zip ? zip->entry.uncomp_size : 0;
}

uint32_t zip_entry_crc32(zip_t *zip)
{
    return zip ? zip->entry.uncomp_crc32 : 0;
}

int64_t zip_entry_time(zip_t *zip)
{
    return hasEntry(zip) ? int64_t(zip->entry.m_time) : -1;
}

int zip_entry_encrypted(zip_t *zip)
{
    return zip ? zip->entry.encrypted : 0;
}

void zip_set_password(zip_t *zip, const QString &password)
{
    // The password flag of a written entry is taken when it closes.
    if (zip)
        setPassword(zip, password);
}

uint64_t zip_getArchiveSize(zip_t *zip)
{
    // Reports m_bytes_written, not m_archive_size.
    return zip ? zip->archive.m_bytes_written : 0;
}
