/*
 * Maps logical archive offsets onto one file or onto a numbered set of volume files, opening them
 * on first use and keeping only a limited number open. It then reads and checks an archive's
 * directory and entry data through that mapping. mz_zip_reader_init_file works out the logical
 * size, opens the first file and installs qzReadFunction. readDirectory then walks the end record
 * and every directory record through a moving window, keeping checked copies in the shared state.
 * qzExtractToSink looks up a kept record, checks its local header and streams stored or deflated
 * data to a sink while computing the CRC. Data is XORed with the password key only while
 * zip->scrambleNow is set, and the first write fault is recorded on the zip_t.
 */
#include "BuiltInZipApi/qzarchive.h"

#include "BuiltInZipApi/qzformat.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qz;

namespace {

// Stands for the room left in an unsplit archive, so the read and write loops move any count below
// it in one piece.
constexpr uint64_t kUnsplitLeft = 1000000000000000ULL;
// Largest piece of an entry's stored or compressed bytes read at once during extraction.
constexpr size_t kReadPiece = 65536;
// Size of the inflate output buffer, and so the largest block a sink receives for a deflated
// entry.
constexpr size_t kOutputBlock = 32768;
// The directory is read through a window of this size; the longest record (fixed part, name,
// extra and comment at their largest) fits it.
constexpr size_t kDirectoryWindow = 256 * 1024;

mz_zip_internal_state *stateOf(zip_t *zip)
{
    return zip->archive.m_pState;
}

// Closes every open volume file but one, to stay within the open-file limit. Files this writer
// made are opened again for writing when needed, the others for reading.
void closeOtherVolumes(zip_t *zip, int keep)
{
    mz_zip_internal_state *state = stateOf(zip);
    // m_highest_volume bounds the scan, since no slot above it has ever been opened.
    for (int index = 0; index <= state->m_highest_volume; ++index) {
        QzVolumeFile &slot = state->m_volumes[size_t(index)];
        if (index == keep || slot.fd < 0)
            continue;
        // A failed close is reported only for a file this writer made, because that file holds
        // written data; a failed close of a file only read is ignored.
        if (::close(slot.fd) != 0 && slot.created)
            qzNoteWriteFault(zip, QzWriteFault::CannotWrite, qzFileOfVolume(zip, index));
        slot.fd = -1;
        // Setting tried to created lets volumeFor open the slot again later: a file this writer
        // made reopens for writing, and any other file reopens for reading as if never tried.
        slot.tried = slot.created;
        --state->m_open_volumes;
    }
}

// The descriptor holding a logical offset (-1 when it cannot be had), the offset within that
// file and the bytes the volume has left.
int volumeFor(zip_t *zip, uint64_t offset, bool forWriting, uint64_t &within, uint64_t &left)
{
    mz_zip_internal_state *state = stateOf(zip);
    if (!state)
        return -1;
    int index = 0;
    // Example: a volume size of 1000 and offset 2500 give volume 2, within 500 and left 500, which
    // is the file base.003.
    if (zip->volumeSize > 0) {
        const uint64_t size = uint64_t(zip->volumeSize);
        const uint64_t volume = offset / size;
        // Indexes 999 and above are refused, so the volume names stop at .999.
        if (volume >= uint64_t(kQzMaxVolumes)) {
            if (forWriting)
                qzNoteWriteFault(zip, QzWriteFault::TooManyVolumes, zip->basePath);
            return -1;
        }
        index = int(volume);
        within = offset % size;
        left = size - within;
    } else {
        within = offset;
        left = kUnsplitLeft;
    }
    QzVolumeFile &slot = state->m_volumes[size_t(index)];
    // Opens only a closed slot that was never tried or that this writer made. A failed open of any
    // other file is not retried, so later reads of that volume fail at once.
    if (slot.fd < 0 && (!slot.tried || slot.created)) {
        // Closes the others before opening, so the count of open descriptors never passes the
        // limit.
        if (state->m_open_volumes >= kQzOpenVolumeLimit)
            closeOtherVolumes(zip, index);
        const QString name = qzFileOfVolume(zip, index);
        // A file already made by this writer reopens with Writing, because Creating uses O_EXCL
        // and would fail on a file that now exists.
        const QzOpen how = !forWriting ? QzOpen::Reading : slot.created ? QzOpen::Writing : QzOpen::Creating;
        slot.tried = true;
        slot.fd = qzOpenArchiveFile(name, how);
        if (slot.fd >= 0) {
            ++state->m_open_volumes;
            // created stays true once set, so a later reopen of this slot uses Writing.
            slot.created = slot.created || how == QzOpen::Creating;
        } else if (forWriting) {
            qzNoteWriteFault(zip, QzWriteFault::CannotCreate, name);
        }
    }
    // Recorded even when the open failed, so closeOtherVolumes scans every slot that may hold a
    // descriptor.
    if (index > state->m_highest_volume)
        state->m_highest_volume = index;
    // pread and pwrite take a signed off_t, so an offset within a file beyond INT64_MAX gives -1;
    // only an unsplit archive can reach it.
    return within > uint64_t(INT64_MAX) ? -1 : slot.fd;
}

// pread and pwrite until the count is moved, the file ends or an error stops them.
size_t readFully(int fd, uint8_t *buffer, size_t count, uint64_t position)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, buffer + done, count - done, off_t(position + done));
        // A call cut short by a signal is repeated; a return of 0 means end of file and ends the
        // loop with a short count.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    return done;
}

bool readAt(zip_t *zip, uint64_t offset, void *buffer, size_t count)
{
    // True only when the full count arrived, so a read running past the last volume counts as a
    // failure.
    return zip->archive.m_pRead(zip->archive.m_pIO_opaque, offset, buffer, count) == count;
}

// Reader's checks on the extra fields of a record that marks a size or offset as 0xFFFFFFFF.
bool extraFieldsFill(const uint8_t *extra, uint32_t length)
{
    uint32_t pos = 0;
    // Each extra field is a 4-byte header followed by its data. The bytes pass only when the
    // fields fill the length exactly. Example: a length of 10 holding one field of 4 data bytes
    // leaves 2 bytes, too few for a header, so the answer is false.
    while (pos < length) {
        if (length - pos < 4)
            return false;
        const uint32_t fieldLength = read16(extra + pos + 2);
        // Written as a subtraction so that a large field length cannot overflow pos.
        if (length - pos - 4 < fieldLength)
            return false;
        pos += 4 + fieldLength;
    }
    return true;
}

// Checks one directory record (its fixed part, name and extra bytes at record) against the
// directory bytes that remain from it and the archive's size; answers its whole length or 0.
uint32_t checkRecord(const uint8_t *record, uint64_t remaining, uint16_t endDisk, uint64_t logicalSize)
{
    // remaining is the count of directory bytes from this record to the end, so a record can never
    // reach past the directory.
    if (remaining < kCentralHeaderSize || read32(record + CentralSignature) != kCentralSignature)
        return 0;
    const uint32_t nameLength = read16(record + CentralNameLength);
    const uint32_t extraLength = read16(record + CentralExtraLength);
    const uint32_t commentLength = read16(record + CentralCommentLength);
    const uint64_t recordLength = uint64_t(kCentralHeaderSize) + nameLength + extraLength + commentLength;
    // The comment length is counted here even though the window only fetched the fixed part, name
    // and extra.
    if (recordLength > remaining)
        return 0;
    // names are UTF-32 code points ending in a zero one, and must fit an entry's name
    if (nameLength == 0 || nameLength % 4 != 0 || nameLength / 4 > uint32_t(kQzMaxNameChars)
        || read32(record + kCentralHeaderSize + nameLength - 4) != 0)
        return 0;
    // a zero code point inside the name would cut it short wherever the name is used
    for (uint32_t at = 0; at + 4 < nameLength; at += 4)
        if (read32(record + kCentralHeaderSize + at) == 0)
            return 0;
    const uint16_t disk = read16(record + CentralDisk);
    // The entry's disk must match the end record's disk or be 1; 0xFFFF is always refused.
    if (disk == 0xFFFF || (disk != endDisk && disk != 1))
        return 0;
    if (read16(record + CentralFlags) & kFlagStrongEncryption)
        return 0;
    const uint64_t compSize = read64(record + CentralCompSize);
    const uint64_t uncompSize = read64(record + CentralUncompSize);
    const uint64_t localOffset = read64(record + CentralLocalOffset) & 0xFFFFFFFFu;
    if (extraLength > 0
        && (compSize == 0xFFFFFFFFu || uncompSize == 0xFFFFFFFFu || localOffset == 0xFFFFFFFFu)
        && !extraFieldsFill(record + kCentralHeaderSize + nameLength, extraLength))
        return 0;
    if (read32(record + CentralMethod) == 0 && compSize != uncompSize)
        return 0;
    // Data that expands from nothing is refused, which also lets qzExtractToSink treat a
    // compressed size of 0 as an empty entry.
    if (uncompSize != 0 && compSize == 0)
        return 0;
    // Comparing compSize with logicalSize first keeps the later subtraction from wrapping.
    // Example: in a 1000-byte archive with 900 compressed bytes, the local offset plus 38 must not
    // pass 100.
    if (compSize > logicalSize || localOffset + kLocalHeaderSize > logicalSize - compSize)
        return 0;
    // Fits in 32 bits, since the record is at most 58 plus three lengths of 65535.
    return uint32_t(recordLength);
}

// The directory seen through a window that moves along it, so that the reader keeps in memory
// only what the records really hold, never what a damaged end record claims.
class DirectoryWindow
{
public:
    // The buffer is never larger than the directory. If the allocation fails, the buffer stays
    // null and every bytes() call answers null.
    DirectoryWindow(zip_t *zip, uint64_t start, uint64_t size)
        : m_zip(zip), m_start(start), m_size(size),
          m_capacity(size_t(std::min<uint64_t>(size, kDirectoryWindow))),
          m_buffer(new (std::nothrow) uint8_t[m_capacity])
    {
    }

    // The directory bytes [pos, pos + count); null when they lie past its end or cannot be read.
    const uint8_t *bytes(uint64_t pos, size_t count)
    {
        if (!m_buffer || pos > m_size || count > m_size - pos || count > m_capacity)
            return nullptr;
        // Refills only when the asked range is not wholly inside the filled part, so consecutive
        // records are mostly served from one read.
        if (pos < m_pos || pos + count > m_pos + m_filled) {
            // Fills from pos as far as the window or the directory allows, so the records that
            // follow come from the same read.
            const size_t want = size_t(std::min<uint64_t>(m_capacity, m_size - pos));
            // Cleared before the read, so a failed read leaves no stale bytes that count as valid.
            m_filled = 0;
            if (!readAt(m_zip, m_start + pos, m_buffer.get(), want))
                return nullptr;
            m_pos = pos;
            m_filled = want;
        }
        return m_buffer.get() + (pos - m_pos);
    }

private:
    zip_t *m_zip;
    uint64_t m_start;
    uint64_t m_size;
    size_t m_capacity;
    std::unique_ptr<uint8_t[]> m_buffer;
    // Directory position of the first buffered byte.
    uint64_t m_pos = 0;
    // Count of valid bytes in the buffer from m_pos.
    size_t m_filled = 0;
};

// Keeps a checked record's fixed part and name; false when memory runs out.
bool keepRecord(mz_zip_internal_state *state, const uint8_t *record)
{
    // Only the fixed part and the name are copied; extra and comment bytes are dropped.
    const size_t kept = kCentralHeaderSize + read16(record + CentralNameLength);
    const size_t at = state->m_central_dir.size();
    try {
        state->m_central_dir.insert(state->m_central_dir.end(), record, record + kept);
        // The record's start within m_central_dir, which qzCentralRecord indexes by entry number.
        state->m_central_dir_offsets.push_back(uint32_t(at));
    } catch (const std::bad_alloc &) {
        return false;
    }
    // The kept copy says it has no extra or comment bytes, so the lengths match what was kept.
    write16(state->m_central_dir.data() + at + CentralExtraLength, 0);
    write16(state->m_central_dir.data() + at + CentralCommentLength, 0);
    return true;
}

uint64_t singleFileSize(const QString &path)
{
    // Clamped so that a negative size can never wrap into a huge unsigned size.
    return uint64_t(std::max<qint64>(0, QFileInfo(path).size()));
}

uint64_t volumeSetSize(const QString &base)
{
    uint64_t total = 0;
    // Sums consecutive volumes up to the first missing one. Example: base.001 and base.002 present
    // and base.003 missing give the sum of the first two.
    for (int index = 0; index < kQzMaxVolumes; ++index) {
        const QFileInfo volume(qzVolumeName(base, index));
        if (!volume.isFile())
            break;
        total += uint64_t(volume.size());
    }
    return total;
}

bool readDirectory(zip_t *zip)
{
    mz_zip_archive &archive = zip->archive;
    const uint64_t size = archive.m_archive_size;
    // The end record must be the archive's last 26 bytes; no trailing comment is searched past.
    if (size < kEndRecordSize)
        return false;
    uint8_t end[kEndRecordSize];
    if (!readAt(zip, size - kEndRecordSize, end, sizeof end) || read32(end + EndSignature) != kEndSignature)
        return false;
    const uint16_t disk = read16(end + EndDisk);
    const uint16_t directoryDisk = read16(end + EndDirectoryDisk);
    const uint32_t count = read16(end + EndEntriesTotal);
    // Only an archive whose whole directory sits on one disk, numbered 0 or 1, is accepted.
    if (read16(end + EndEntriesOnDisk) != count || disk != directoryDisk || disk > 1)
        return false;
    const uint64_t directorySize = read32(end + EndDirectorySize);
    const uint64_t directoryOffset = read64(end + EndDirectoryOffset);
    // Each entry needs at least a fixed part, so 3 entries need 174 bytes. The offset is checked
    // before the subtraction so that the subtraction cannot wrap.
    if (directorySize < uint64_t(count) * kCentralHeaderSize || directoryOffset > size
        || directorySize > size - directoryOffset)
        return false;

    mz_zip_internal_state *state = stateOf(zip);
    // Set before the records are checked; a failure here makes the caller discard the whole state.
    archive.m_central_directory_file_ofs = directoryOffset;
    archive.m_total_files = count;
    DirectoryWindow window(zip, directoryOffset, directorySize);
    uint64_t pos = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *fixed = window.bytes(pos, kCentralHeaderSize);
        if (!fixed)
            return false;
        // The span fetched leaves out the comment, whose length checkRecord measures against the
        // remaining bytes instead.
        const size_t checked = kCentralHeaderSize + read16(fixed + CentralNameLength) + read16(fixed + CentralExtraLength);
        const uint8_t *record = window.bytes(pos, checked);
        const uint32_t length = record ? checkRecord(record, directorySize - pos, disk, size) : 0;
        if (length == 0 || !keepRecord(state, record))
            return false;
        // Advances by the record's full length, comment included, onto the next record.
        pos += length;
    }
    return true;
}

// A reader or writer that could not start leaves a record as fresh as it found it.
bool abandonRecord(zip_t *zip)
{
    // mz_zip_end deletes the state, which closes every descriptor; the assignment then resets the
    // functions, sizes and counts.
    mz_zip_end(zip);
    zip->archive = mz_zip_archive();
    return false;
}

// Where an entry's data starts, after checking its local header; false when unreachable.
bool locateData(zip_t *zip, const uint8_t *record, uint64_t &dataOffset)
{
    const uint64_t size = zip->archive.m_archive_size;
    const uint64_t localOffset = read64(record + CentralLocalOffset) & 0xFFFFFFFFu;
    const uint64_t compSize = read64(record + CentralCompSize);
    uint8_t local[kLocalHeaderSize];
    if (!readAt(zip, localOffset, local, sizeof local) || read32(local + LocalSignature) != kLocalSignature)
        return false;
    // Uses the local header's own name and extra lengths, which need not equal the directory
    // record's.
    dataOffset = localOffset + kLocalHeaderSize + read16(local + LocalNameLength)
                 + read16(local + LocalExtraLength);
    // The check is written as a subtraction so the sum cannot wrap; the data must end within the
    // logical size.
    return dataOffset <= size && compSize <= size - dataOffset;
}

bool isFolderRecord(const uint8_t *record)
{
    const uint32_t nameLength = read16(record + CentralNameLength);
    // Names end in a zero code point, so the last character sits 8 bytes before the end, and at
    // least 8 bytes means one character exists. Example: "a/" with its zero takes 12 bytes, and
    // offset 4 holds '/'.
    return (read32(record + CentralExternalAttributes) & kFolderAttribute)
           || (nameLength >= 8 && read32(record + kCentralHeaderSize + nameLength - 8) == '/');
}

// Hands a block of an entry's data to the sink; false when the sink ends the entry there.
bool passOn(QzSink sink, void *opaque, uint64_t offset, const uint8_t *data, size_t count, uint32_t &crc,
            bool &stopped)
{
    // The CRC covers every byte handed out, even when the sink then stops.
    crc = zCrc32(crc, data, count);
    const QzSinkResult result = sink(opaque, offset, data, count);
    // Stop sets stopped and answers false; Fail answers false with stopped left false.
    stopped = result == QzSinkResult::Stop;
    return result == QzSinkResult::Continue;
}

bool extractStored(zip_t *zip, uint64_t dataOffset, uint64_t compSize, uint32_t &crc, QzSink sink,
                   void *opaque, bool &stopped)
{
    // The caller has already returned for a compSize of 0, so the buffer is never empty and never
    // larger than the entry.
    const size_t bufferSize = size_t(std::min<uint64_t>(compSize, kReadPiece));
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bufferSize]);
    if (!buffer)
        return false;
    uint64_t done = 0;
    while (done < compSize) {
        const size_t piece = size_t(std::min<uint64_t>(compSize - done, bufferSize));
        if (!readAt(zip, dataOffset + done, buffer.get(), piece))
            return false;
        if (!passOn(sink, opaque, done, buffer.get(), piece, crc, stopped))
            return false;
        done += piece;
    }
    return true;
}

// Inflates an entry in pieces of input. It hands each output block to the sink and checks that
// exactly uncompSize bytes come out before the stream's end.
bool extractDeflated(zip_t *zip, uint64_t dataOffset, uint64_t compSize, uint64_t uncompSize,
                     bool scrambled, uint32_t &crc, QzSink sink, void *opaque, bool &stopped)
{
    const size_t inputSize = size_t(std::min<uint64_t>(compSize, kReadPiece));
    std::unique_ptr<uint8_t[]> input(new (std::nothrow) uint8_t[inputSize]);
    std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[kOutputBlock]);
    ZInflater inflater;
    if (!input || !output || !inflater.begin())
        return false;
    uint64_t readSoFar = 0;
    uint64_t produced = 0;
    for (;;) {
        // Refills only once the inflater has used all of its input.
        if (inflater.inputLeft() == 0 && readSoFar < compSize) {
            const size_t piece = size_t(std::min<uint64_t>(compSize - readSoFar, inputSize));
            // Set only around this read, so only compressed bytes are unscrambled, by their
            // logical offsets; directory and header reads stay untouched.
            zip->scrambleNow = scrambled ? 1 : 0;
            const bool ok = readAt(zip, dataOffset + readSoFar, input.get(), piece);
            zip->scrambleNow = 0;
            if (!ok)
                return false;
            readSoFar += piece;
            inflater.setInput(input.get(), piece);
        }
        size_t block = 0;
        const ZInflater::Status status = inflater.run(output.get(), kOutputBlock, block);
        // produced never passes uncompSize, so the subtraction cannot wrap; output beyond the
        // declared size is refused.
        if (status == ZInflater::Error || block > uncompSize - produced)
            return false;
        if (block > 0) {
            if (!passOn(sink, opaque, produced, output.get(), block, crc, stopped))
                return false;
            produced += block;
        }
        // The stream's end counts only when the output size matches the directory's.
        if (status == ZInflater::End)
            return produced == uncompSize;
        // no progress possible: the stream is cut short
        if (block == 0 && inflater.inputLeft() == 0 && readSoFar == compSize)
            return false;
    }
}

} // namespace

QString qzVolumeName(const QString &base, int index)
{
    // Index 0 gives ".001" and index 998 gives ".999".
    return base + QString::asprintf(".%03d", index + 1);
}

QString qzFileOfVolume(const zip_t *zip, int index)
{
    // An unsplit archive has only the base file, whatever the index.
    return zip->volumeSize > 0 ? qzVolumeName(zip->basePath, index) : zip->basePath;
}

int qzOpenArchiveFile(const QString &path, QzOpen how)
{
    const QByteArray name = QFile::encodeName(path);
    int access = O_RDONLY;
    switch (how) {
    case QzOpen::Reading: access = O_RDONLY; break;
    // O_NOFOLLOW makes the open fail on a symbolic link.
    case QzOpen::ReadingListed: access = O_RDONLY | O_NOFOLLOW; break;
    // O_EXCL makes the open fail when a file of that name exists.
    case QzOpen::Creating: access = O_WRONLY | O_CREAT | O_EXCL; break;
    case QzOpen::Writing: access = O_WRONLY; break;
    case QzOpen::Appending: access = O_RDWR; break;
    }
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor out of child processes. The 0666 mode applies only when
        // O_CREAT makes the file.
        fd = ::open(name.constData(), access | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat info = {};
    // Any descriptor that is not a regular file is closed again and refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void qzNoteWriteFault(zip_t *zip, QzWriteFault fault, const QString &path)
{
    // Saved first, because the work below could change errno.
    const int error = errno;
    // Later faults are ignored, so the message names the first cause.
    if (zip->writeFault != QzWriteFault::None)
        return;
    zip->writeFault = fault;
    zip->faultPath = path;
    zip->faultError = error;
}

mz_zip_internal_state::mz_zip_internal_state() = default;

mz_zip_internal_state::~mz_zip_internal_state()
{
    // Closes every descriptor still open, so ending the state releases all volume files.
    for (QzVolumeFile &volume : m_volumes)
        if (volume.fd >= 0)
            ::close(volume.fd);
}

QByteArray qzScrambleKey(const QString &password)
{
    QByteArray key;
    const int length = password.size();
    key.reserve(length);
    for (const QChar unit : password) {
        // Example: "ab" has length 2, so 'a' (97) gives 99 and 'b' (98) gives 100. A code unit
        // whose sum passes 255 gives a zero key byte.
        const uint32_t value = (uint32_t(unit.unicode()) + uint32_t(length)) % 65536u;
        key.append(char(value <= 255 ? value : 0));
    }
    return key;
}

void qzScramble(const QByteArray &key, uint64_t offset, uint8_t *data, size_t count)
{
    const size_t length = size_t(key.size());
    if (length == 0)
        return;
    const uint8_t *k = reinterpret_cast<const uint8_t *>(key.constData());
    // The key position comes from the logical offset, so any split of a range into pieces XORs
    // each byte alike. Example: a key of length 3 and offset 7 start at key byte 1.
    size_t position = size_t(offset % length);
    for (size_t i = 0; i < count; ++i) {
        data[i] ^= k[position];
        if (++position == length)
            position = 0;
    }
}

size_t qzWriteFully(int fd, const uint8_t *buffer, size_t count, uint64_t position)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t put = ::pwrite(fd, buffer + done, count - done, off_t(position + done));
        // A call cut short by a signal is repeated; a return of 0 or an error ends the loop with a
        // short count.
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += size_t(put);
    }
    return done;
}

size_t qzReadFunction(void *opaque, uint64_t offset, void *buffer, size_t count)
{
    auto zip = static_cast<zip_t *>(opaque);
    auto bytes = static_cast<uint8_t *>(buffer);
    // Offsets past INT64_MAX are refused because file offsets are signed.
    if (count == 0 || offset > uint64_t(INT64_MAX))
        return 0;
    size_t total = 0;
    while (total < count) {
        uint64_t within = 0, left = 0;
        // Each pass covers at most the rest of one volume. Example: a volume size of 1000, offset
        // 900 and count 300 read 100 bytes of volume 0 at 900, then 200 bytes of volume 1 at 0.
        const int fd = volumeFor(zip, offset + total, false, within, left);
        if (fd < 0)
            break;
        const size_t want = size_t(std::min<uint64_t>(count - total, left));
        const size_t got = readFully(fd, bytes + total, want, within);
        total += got;
        // A short read means end of file or an error, so no later volume is tried.
        if (got < want)
            break;
    }
    // Only the bytes actually read are unscrambled; XOR with the same key restores them.
    if (zip->scrambleNow)
        qzScramble(zip->key, offset, bytes, total);
    return total;
}

size_t qzWriteFunction(void *opaque, uint64_t offset, const void *buffer, size_t count)
{
    auto zip = static_cast<zip_t *>(opaque);
    if (count == 0 || offset > uint64_t(INT64_MAX))
        return 0;
    // the caller's buffer is scrambled in place, as the compressor hands over its own block
    auto bytes = static_cast<uint8_t *>(const_cast<void *>(buffer));
    // The whole request is scrambled once, before the loop, by its logical offsets.
    if (zip->scrambleNow)
        qzScramble(zip->key, offset, bytes, count);
    size_t total = 0;
    while (total < count) {
        uint64_t within = 0, left = 0;
        const int fd = volumeFor(zip, offset + total, true, within, left);
        if (fd < 0)
            break;
        const size_t want = size_t(std::min<uint64_t>(count - total, left));
        const size_t put = qzWriteFully(fd, bytes + total, want, within);
        total += put;
        if (put < want) {
            // The volume holding the first byte not written, named in the fault.
            const int index = zip->volumeSize > 0 ? int((offset + total) / uint64_t(zip->volumeSize)) : 0;
            qzNoteWriteFault(zip, QzWriteFault::CannotWrite, qzFileOfVolume(zip, index));
            break;
        }
    }
    // Partial writes are counted too.
    zip->archive.m_bytes_written += total;
    return total;
}

bool mz_zip_reader_init_file(zip_t *zip, uint32_t flags)
{
    Q_UNUSED(flags) // the directory order is always kept: entries are looked up by index
    mz_zip_archive &archive = zip->archive;
    // Refuses a record that is already reading or writing or still holds state.
    if (archive.m_zip_mode != MZ_ZIP_MODE_INVALID || archive.m_pState)
        return false;
    archive.m_pState = new mz_zip_internal_state;
    archive.m_zip_mode = MZ_ZIP_MODE_READING;
    // the same files the volume mapping reads, whatever the base path's name looks like
    const uint64_t logicalSize = zip->volumeSize > 0 ? volumeSetSize(zip->basePath) : singleFileSize(zip->basePath);
    // Opens the file at offset 0 for reading before anything else, so a missing archive fails
    // here.
    if (!qzOpenFirstFile(zip, false))
        return abandonRecord(zip);
    archive.m_pRead = qzReadFunction;
    archive.m_pIO_opaque = zip;
    archive.m_archive_size = logicalSize;
    if (!readDirectory(zip))
        return abandonRecord(zip);
    return true;
}

bool qzOpenFirstFile(zip_t *zip, bool forWriting)
{
    uint64_t within = 0, left = 0;
    // Only offset 0 is mapped, which opens volume 0 or the single file.
    return volumeFor(zip, 0, forWriting, within, left) >= 0;
}

void mz_zip_end(zip_t *zip)
{
    mz_zip_archive &archive = zip->archive;
    // Also releases the kept directory copies and offsets.
    delete archive.m_pState; // closes every volume file it opened
    archive.m_pState = nullptr;
    archive.m_zip_mode = MZ_ZIP_MODE_INVALID;
}

const uint8_t *qzCentralRecord(const mz_zip_archive *archive, uint32_t index)
{
    // Records exist only in reading mode, and only for indexes below the entry count.
    if (!archive->m_pState || archive->m_zip_mode != MZ_ZIP_MODE_READING || index >= archive->m_total_files)
        return nullptr;
    return archive->m_pState->m_central_dir.data() + archive->m_pState->m_central_dir_offsets[index];
}

bool qzExtractToSink(zip_t *zip, uint32_t index, QzSink sink, void *opaque)
{
    const uint8_t *record = qzCentralRecord(&zip->archive, index);
    if (!record)
        return false;
    const uint64_t compSize = read64(record + CentralCompSize);
    const uint64_t uncompSize = read64(record + CentralUncompSize);
    // Empty entries and folders succeed without the sink being called.
    if (compSize == 0 || isFolderRecord(record))
        return true;
    const uint16_t flags = read16(record + CentralFlags);
    const uint16_t method = read16(record + CentralMethod);
    // Entries flagged as encrypted or patched, and any method besides stored and deflate, are
    // refused.
    if ((flags & (kFlagEncrypted | kFlagPatched)) || (method != kMethodStored && method != kMethodDeflate))
        return false;
    uint64_t dataOffset = 0;
    if (!locateData(zip, record, dataOffset))
        return false;
    // only entries marked as protected are unscrambled, and only with a known password
    const bool scrambled = read16(record + CentralPasswordFlag) != 0 && !zip->key.isEmpty();
    uint32_t crc = 0;
    bool stopped = false;
    const bool complete = method == kMethodDeflate
        ? extractDeflated(zip, dataOffset, compSize, uncompSize, scrambled, crc, sink, opaque, stopped)
        : extractStored(zip, dataOffset, compSize, crc, sink, opaque, stopped);
    // A sink that stops early makes extraction succeed, whatever the CRC of the part seen.
    if (stopped)
        return true;
    // Stored data must also have equal sizes; deflated sizes were checked during inflation.
    return complete && crc == read32(record + CentralCrc)
           && (method == kMethodDeflate || compSize == uncompSize);
}
