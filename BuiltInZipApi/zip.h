#pragma once
// The built-in engine's handle-based interface to .qz archives, as the archive worker uses it.

#include <QString>

#include <cstdint>
#include <ctime>

struct zip_t;

// path: when opening "x.qz.001" for reading it becomes "x.qz" and the volume set is read.
// level: Deflate level 0 to 10 (negative: 6); mode: 'r' read, 'w' write, 'a' append.
// Answers a new handle, or null on any failure.
zip_t *zip_open(QString &path, int level, char mode, int64_t volumeSize, const QString &password);
// Mode 'w' without volumes over a file the caller has just created for this writer (a name it
// reserved, empty and its own): the file is written from its start rather than created. Null on
// failure; the file is then removed.
zip_t *zip_open_created(const QString &path, int level, const QString &password);
// Finishes an archive being written (see mz_zip_writer_finalize_archive for a checked finish),
// ends reading or writing and releases the handle.
void zip_close(zip_t *zip);

int zip_total_entries(zip_t *zip);
// Starts an entry of an archive being written; modified is in seconds since 1970, 0 for now.
// The entry holds at most 1000 characters. 0, or -1 when the entry cannot be started.
int zip_entry_open_last_access(zip_t *zip, const wchar_t *name, time_t modified);
// Adds data to the entry being written. 0, or -1 for a null handle or a failed write.
int zip_entry_write(zip_t *zip, const void *data, size_t count);
int zip_entry_openbyindex(zip_t *zip, int index);
// Ends the current entry: a written one gets its local header and directory record (-1 when
// that fails); a read one is let go.
int zip_entry_close(zip_t *zip);
// The current entry's name, ending in a zero character.
const wchar_t *zip_entry_name(zip_t *zip);
int zip_entry_index(zip_t *zip);
int zip_entry_isdir(zip_t *zip);
uint64_t zip_entry_size(zip_t *zip);
uint32_t zip_entry_crc32(zip_t *zip);
// Seconds since 1970; 64-bit so that entry times after 2038 come back whole.
int64_t zip_entry_time(zip_t *zip);
int zip_entry_encrypted(zip_t *zip);
void zip_set_password(zip_t *zip, const QString &password);
uint64_t zip_getArchiveSize(zip_t *zip);
