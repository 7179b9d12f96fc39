#pragma once
// The input/output layer of .qz archives: logical offsets mapped onto the archive file or its
// volume files, scrambling of compressed data, the directory reader and the entry reader.

#include "BuiltInZipApi/qzhandle.h"

class QString;

// The scrambling key of a password (one key byte per UTF-16 code unit).
QByteArray qzScrambleKey(const QString &password);
// XORs the bytes with the key by their logical offsets; an empty key changes nothing.
void qzScramble(const QByteArray &key, uint64_t offset, uint8_t *data, size_t count);

// Read and write functions of the archive record; opaque is the zip_t.
size_t qzReadFunction(void *opaque, uint64_t offset, void *buffer, size_t count);
size_t qzWriteFunction(void *opaque, uint64_t offset, const void *buffer, size_t count);
// pwrite until the count is written or an error stops it; answers the bytes written.
size_t qzWriteFully(int fd, const uint8_t *buffer, size_t count, uint64_t position);

// The file name of a volume: the base name and the volume number (index + 1) as ".%03d".
QString qzVolumeName(const QString &base, int index);
// The file holding volume index of an archive: that volume, or the archive file itself.
QString qzFileOfVolume(const zip_t *zip, int index);

enum class QzOpen
{
    Reading,
    ReadingListed, // a file found by listing its folder: a link put in its place is not followed
    Creating,  // a new file; never one that exists already
    Writing,   // a file this writer made, opened again
    Appending  // an existing file, read and written
};
// Opens an archive file without waiting (a FIFO or a device could block the open for good) and
// accepts only a regular file. Answers the descriptor, or -1.
int qzOpenArchiveFile(const QString &path, QzOpen how);

// Records what stopped a writer; the first fault is kept.
void qzNoteWriteFault(zip_t *zip, QzWriteFault fault, const QString &path);

// Opens the file holding logical offset 0 (made new when writing); false when it cannot be had.
bool qzOpenFirstFile(zip_t *zip, bool forWriting);

// Opens zip->basePath (and its volumes when zip->volumeSize > 0) and reads the directory.
bool mz_zip_reader_init_file(zip_t *zip, uint32_t flags);
// Ends reading or writing: closes every volume file and releases the directory.
void mz_zip_end(zip_t *zip);

// The directory record of an entry, or null for an index out of range.
const uint8_t *qzCentralRecord(const mz_zip_archive *archive, uint32_t index);

// What a sink answers for each block of an entry's data.
enum class QzSinkResult { Continue, Stop, Fail };
using QzSink = QzSinkResult (*)(void *opaque, uint64_t offset, const uint8_t *data, size_t count);

// Streams an entry's uncompressed data to the sink block by block (blocks of at most 32 KiB)
// and checks its size and CRC. True when every byte arrived intact or the sink answered Stop;
// a folder or an entry without data gives true at once without calling the sink.
bool qzExtractToSink(zip_t *zip, uint32_t index, QzSink sink, void *opaque);
