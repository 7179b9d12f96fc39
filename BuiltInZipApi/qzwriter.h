#pragma once
// Writing .qz archives: a new archive or an appending one, the directory records of written
// entries, finishing an archive, removing what a failed write left, and the raw copy of an
// entry from another archive.

#include "BuiltInZipApi/qzhandle.h"

#include <string>

// Creates the first file of a new archive (never over an existing file) and installs the write
// function. zip->basePath and zip->volumeSize name the files. With fileMade the caller has just
// created the (single) file for this writer: it is opened, not created, and counts as the
// writer's own, so a failed write removes it.
bool mz_zip_writer_init_file(zip_t *zip, bool fileMade = false);
// Turns a reader of a single-file archive into a writer whose entries go where its directory
// was; the old records stay and are written again at the end.
bool mz_zip_writer_init_from_reader(zip_t *zip);
// Writes the directory and the end record, cuts off anything the archive's files held beyond
// it and closes them. False when any of that fails.
bool mz_zip_writer_finalize_archive(zip_t *zip);
// Ends a writer without finishing it and removes every file it made.
void qzDiscardWrittenFiles(zip_t *zip);

// Whether one more entry with a name of that many bytes (zero code point included) may start:
// the count stays within 65,535 and its local header below 4 GiB.
enum class QzRoom { Enough, TooManyEntries, Beyond4GiB };
QzRoom qzRoomForEntry(const zip_t *zip, uint64_t nameBytes);

// The code points of an entry name: a surrogate pair gives one, and a lone half keeps its own
// value (the toolkit's conversion would make it U+FFFD and so merge two names).
std::wstring qzNameCodePoints(const QString &name);
// An entry name as the archive stores it: UTF-32LE code points and a zero one.
QByteArray qzEncodeName(const QString &name);
QByteArray qzEncodeName(const wchar_t *name, size_t characters);

// The fields of a directory record that vary from entry to entry.
struct QzCentralFields
{
    uint16_t passwordFlag = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc = 0;
    uint64_t compSize = 0;
    uint64_t uncompSize = 0;
    uint32_t externalAttributes = 0;
    uint64_t localOffset = 0;
};
// Appends a record to the directory in memory; false when the directory would reach 4 GiB or
// memory runs out.
bool qzAppendCentralRecord(zip_t *zip, const QzCentralFields &fields, const QByteArray &name);

// Where an entry's local header lies in a reader and how many bytes the entry spans from there:
// local header, local name, extra bytes, data and any data descriptor. False when unreadable.
bool qzLocalEntrySpan(zip_t *source, uint32_t index, uint64_t &localOffset, uint64_t &span);

// How a raw copy treats the bytes it moves.
struct QzRawCopy
{
    // The key of the archive's password: a protected deflated entry that lands at another offset
    // is scrambled again for its new place. Empty: every byte moves unchanged.
    QByteArray rekey;
    // Called after each piece with the bytes moved; answering false stops the copy.
    bool (*progress)(void *opaque, uint64_t bytes) = nullptr;
    void *opaque = nullptr;
};

// Copies an entry of the source reader to the end of the destination writer: local header,
// local name, extra bytes and data as they are (see QzRawCopy), and a directory record with the
// new name (a folder's gets a "/"), or the stored one when the new name is empty.
bool mz_zip_writer_add_from_zip_reader(zip_t *destination, zip_t *source, uint32_t index,
                                       const QString &newName, bool isFolder,
                                       const QzRawCopy &how = QzRawCopy());
