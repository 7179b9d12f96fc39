#include "BuiltInZipApi/zip.h"

#include "BuiltInZipApi/qzarchive.h"
#include "BuiltInZipApi/qzformat.h"
#include "BuiltInZipApi/qztime.h"

#include <QFileInfo>

using namespace qz;

namespace {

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

} // namespace

zip_t *zip_open(QString &path, int level, char mode, int64_t volumeSize, const QString &password)
{
    auto zip = new zip_t;
    if (level < 0)
        level = kDefaultLevel;
    bool opened = false;
    if ((uint32_t(level) & kLevelMask) <= kMaxLevel) {
        zip->level = uint32_t(level);
        zip->volumeSize = volumeSize;
        setPassword(zip, password);
        // Only a first volume's name selects a volume set for reading; any other path is read
        // as the one file it names.
        if (mode == 'r')
            opened = openForReading(zip, path, true);
        // Writing and appending wait for the entry writer; until then they are refused.
    }
    if (!opened) {
        zip_close(zip);
        return nullptr;
    }
    return zip;
}

void zip_close(zip_t *zip)
{
    if (!zip)
        return;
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
    entry.offset = uint64_t(record - zip->archive.m_pState->m_central_dir.data());
    entry.header_offset = read64(record + CentralLocalOffset) & 0xFFFFFFFFu;
    entry.method = read16(record + CentralMethod);
    entry.external_attr = read32(record + CentralExternalAttributes);
    entry.m_time = qzDosToUnixTime(read16(record + CentralTime), read16(record + CentralDate));
    entry.encrypted = read16(record + CentralPasswordFlag) != 0 ? 1 : 0;
    return 0;
}

int zip_entry_close(zip_t *zip)
{
    if (!zip)
        return -1;
    zip->entry.m_time = 0;
    return 0;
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
    while (length < size_t(kQzMaxNameChars) && entry.name[length] != 0)
        ++length;
    return (length > 0 && entry.name[length - 1] == L'/') || (entry.external_attr & kFolderAttribute) ? 1 : 0;
}

uint64_t zip_entry_size(zip_t *zip)
{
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
    if (zip)
        setPassword(zip, password);
}

uint64_t zip_getArchiveSize(zip_t *zip)
{
    return zip ? zip->archive.m_bytes_written : 0;
}
