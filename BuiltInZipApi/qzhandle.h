#pragma once
// The records behind one open .qz archive: the archive record with its input/output layer
// and directory, and the handle that the archive worker holds.

#include "BuiltInZipApi/zcodec.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

enum mz_zip_mode : int32_t
{
    MZ_ZIP_MODE_INVALID = 0,
    MZ_ZIP_MODE_READING = 1,
    MZ_ZIP_MODE_WRITING = 2,
    MZ_ZIP_MODE_WRITING_HAS_BEEN_FINALIZED = 3
};

// Reader flag: keep the directory order, build no by-name order.
constexpr uint32_t MZ_ZIP_FLAG_DO_NOT_SORT_CENTRAL_DIRECTORY = 0x0800;
// Compressed-data flag: hand over or take the compressed bytes unchanged.
constexpr uint32_t MZ_ZIP_FLAG_COMPRESSED_DATA = 0x0400;

constexpr int kQzVolumeSlots = 1001;
// Volume numbers run from 001 to 999, so index 998 is the last usable slot.
constexpr int kQzMaxVolumes = 999;
constexpr int kQzMaxNameChars = 1001; // including the terminating zero
// The longest name, in characters, that the engine writes into an archive.
constexpr int kQzMaxWrittenNameChars = 999;
// Entry counts are 16-bit.
constexpr uint32_t kQzMaxEntries = 65535;

// Moves count bytes at a logical offset; returns the count moved.
using mz_file_read_func = size_t (*)(void *opaque, uint64_t offset, void *buffer, size_t count);
using mz_file_write_func = size_t (*)(void *opaque, uint64_t offset, const void *buffer, size_t count);

// One file of an archive: the archive itself or one of its volumes, opened on first use.
struct QzVolumeFile
{
    int fd = -1;
    bool tried = false;   // an open that failed is not tried again: the reads and writes fail
    bool created = false; // this writer made the file, so a failed write removes it again
};

// At most this many volume files are open at a time; the others are opened again when needed.
constexpr int kQzOpenVolumeLimit = 32;

// What first stopped a writer, for the message the job shows.
enum class QzWriteFault
{
    None,
    CannotCreate, // a file of the archive could not be made (one of that name may exist)
    CannotWrite,  // a write, or closing a written file, failed
    TooManyVolumes
};

struct mz_zip_internal_state
{
    // The records of the directory: each record's fixed part and name, with its extra and
    // comment lengths set to 0 (those bytes are checked while reading and not kept).
    std::vector<uint8_t> m_central_dir;
    std::vector<uint32_t> m_central_dir_offsets;
    std::vector<uint32_t> m_sorted_central_dir_offsets; // stays empty: entries go by index
    std::array<QzVolumeFile, kQzVolumeSlots> m_volumes;
    int32_t m_highest_volume = -1;
    int32_t m_open_volumes = 0;

    mz_zip_internal_state();
    ~mz_zip_internal_state();
};

struct mz_zip_archive
{
    uint64_t m_archive_size = 0;  // logical size when reading, end of the written part when writing
    uint64_t m_bytes_written = 0; // everything the write function has put out
    uint64_t m_central_directory_file_ofs = 0;
    uint32_t m_total_files = 0;
    mz_zip_mode m_zip_mode = MZ_ZIP_MODE_INVALID;
    uint64_t m_file_offset_alignment = 0;
    mz_file_read_func m_pRead = nullptr;
    mz_file_write_func m_pWrite = nullptr;
    void *m_pIO_opaque = nullptr;
    mz_zip_internal_state *m_pState = nullptr;
};

struct zip_entry_t
{
    int32_t index = -1;
    wchar_t name[kQzMaxNameChars] = {};
    uint64_t uncomp_size = 0;
    uint64_t comp_size = 0;
    uint32_t uncomp_crc32 = 0;
    uint64_t offset = 0; // next data byte when writing, the central record when reading
    uint8_t header[38] = {};
    uint64_t header_offset = 0;
    uint16_t method = 0;
    // the Deflate output state of an entry being written
    struct
    {
        struct zip_t *zip = nullptr;
        uint64_t offset = 0;
        uint64_t comp_size = 0;
    } state;
    std::unique_ptr<ZDeflater> compressor;
    uint32_t external_attr = 0;
    time_t m_time = 0;
    uint8_t encrypted = 0;
};

struct zip_t
{
    mz_zip_archive archive;
    int64_t volumeSize = -1;
    QString basePath;
    QString password;
    QByteArray key; // the scrambling key derived from the password; empty for none
    uint8_t scrambleNow = 0;
    uint32_t level = 0;
    zip_entry_t entry;
    QzWriteFault writeFault = QzWriteFault::None;
    QString faultPath; // the file the fault concerns
    int faultError = 0; // errno of the call that failed; 0 when none tells
    // The archive a temporary file written through this handle is to become: the name a fault
    // of that file is reported under. Empty for an archive written under its own name.
    QString finalPath;
};
