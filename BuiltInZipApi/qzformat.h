/*
 * Fixed byte offsets of the fields in the local header, the directory record and the end record,
 * along with their signatures, sizes, flags and method numbers. Helpers read and write
 * little-endian values byte by byte, so they work on any host byte order and need no alignment.
 */
#pragma once
// Record layouts of .qz archives and little-endian field access.

#include <cstdint>
#include <cstring>

namespace qz {

constexpr uint32_t kLocalSignature = 0xAAD34B50;
constexpr uint32_t kCentralSignature = 0x02014AAA;
constexpr uint32_t kEndSignature = 0x06054AAA;

// Example: the local name length at 34 and extra length at 36 end at 38; the directory record's
// 8-byte local offset at 50 ends at 58; the end comment length at 24 ends at 26.
constexpr uint32_t kLocalHeaderSize = 38;
constexpr uint32_t kCentralHeaderSize = 58;
constexpr uint32_t kEndRecordSize = 26;

constexpr uint16_t kMadeBy = 0x035B;
constexpr uint32_t kDefaultExternalAttributes = 0x81A40000;
constexpr uint32_t kFolderAttribute = 0x10;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagPatched = 0x0020;
constexpr uint16_t kFlagStrongEncryption = 0x2000;
constexpr uint16_t kFlagDataDescriptor = 0x0008;

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;

// local header
enum LocalField : uint32_t {
    LocalSignature = 0, LocalPasswordFlag = 4, LocalFlags = 6, LocalMethod = 8, LocalTime = 10,
    // The compressed size at 18 and the uncompressed size at 26 are 8 bytes each.
    LocalDate = 12, LocalCrc = 14, LocalCompSize = 18, LocalUncompSize = 26, LocalNameLength = 34,
    LocalExtraLength = 36
};
// central directory record
enum CentralField : uint32_t {
    CentralSignature = 0, CentralMadeBy = 4, CentralPasswordFlag = 6, CentralFlags = 8,
    // Sizes take 8 bytes each (20 and 28), so the name length follows at 36.
    CentralMethod = 10, CentralTime = 12, CentralDate = 14, CentralCrc = 16, CentralCompSize = 20,
    CentralUncompSize = 28, CentralNameLength = 36, CentralExtraLength = 38,
    CentralCommentLength = 40, CentralDisk = 42, CentralInternalAttributes = 44,
    CentralExternalAttributes = 46, CentralLocalOffset = 50
};
// end record
enum EndField : uint32_t {
    EndSignature = 0, EndDisk = 4, EndDirectoryDisk = 6, EndEntriesOnDisk = 8, EndEntriesTotal = 10,
    EndDirectorySize = 12, EndDirectoryOffset = 16, EndCommentLength = 24
};

inline uint16_t read16(const uint8_t *p)
{
    // Byte 0 is the low byte.
    return uint16_t(p[0] | (p[1] << 8));
}

inline uint32_t read32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint64_t read64(const uint8_t *p)
{
    // Low 32 bits first: bytes 0 to 3, then bytes 4 to 7 shifted up.
    return uint64_t(read32(p)) | (uint64_t(read32(p + 4)) << 32);
}

inline void write16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void write32(uint8_t *p, uint32_t v)
{
    // Low half first, matching read32.
    write16(p, uint16_t(v));
    write16(p + 2, uint16_t(v >> 16));
}

inline void write64(uint8_t *p, uint64_t v)
{
    // Low word at p and high word at p + 4, matching read64.
    write32(p, uint32_t(v));
    write32(p + 4, uint32_t(v >> 32));
}

} // namespace qz
