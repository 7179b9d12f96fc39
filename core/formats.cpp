/*
 * Fills SupportedFormats, one row per format number in order, each row's first field equal to its
 * index. The clsid column comes from handlerId, so rows that pass the same byte get the same
 * handler: rows 6 to 10 share one handler and one signature, which alone cannot tell them apart,
 * while rows 11 and 12 share both extension and MIME type.
 */
#include "core/formats.h"

namespace {

// The handler identifiers of the codec plug-in differ only in one byte.
constexpr GUID handlerId(uint8_t id)
{
    // Only the sixth of the final eight bytes varies: handlerId(0x07) and handlerId(0x01) are
    // equal everywhere else.
    return GUID{0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, id, 0x00, 0x00}};
}

// Short aliases that keep each row of flags on one line.
constexpr bool Y = true;
constexpr bool N = false;
// Marks where a signature shorter than eight bytes ends; in the tar row it comes first, so that
// row has no signature, and only row 11 fills all eight bytes and needs no mark.
constexpr uint8_t E = ZipSignatureEnd;

} // namespace

// clang-format off
const ZipFormatInfo SupportedFormats[ZipFormatCount] = {
    // format, clsid, extension, MIME type, encryption,
    // methods {LZMA2, LZMA, PPMD, BZIP2, DEFLATE, DEFLATE64},
    // levels {Store, Fastest, Fast, Normal, Maximum, Ultra}, single stream, signature
    {0, handlerId(0x07), "7z", "application/x-7z-compressed", Y,
     {Y, Y, Y, Y, N, N}, {Y, Y, Y, Y, Y, Y}, 0, {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, E, 0}},
    {1, handlerId(0x02), "bz2", "application/x-bzip2", N,
     {N, N, N, Y, N, N}, {N, Y, Y, Y, Y, Y}, 1, {0x42, 0x5A, 0x68, E, 0, 0, 0, 0}},
    {2, handlerId(0xEF), "gz", "application/x-gzip", N,
     {N, N, N, N, Y, N}, {N, Y, N, Y, Y, Y}, 1, {0x1F, 0x8B, E, 0, 0, 0, 0, 0}},
    {3, handlerId(0xEE), "tar", "application/x-tar", N,
     {N, N, N, N, N, N}, {Y, N, N, N, N, N}, 0, {E, 0, 0, 0, 0, 0, 0, 0}},
    {4, handlerId(0xE6), "wim", "application/x-ms-wim", N,
     {N, N, N, N, N, N}, {Y, N, N, N, N, N}, 0, {0x4D, 0x53, 0x57, 0x49, 0x4D, E, 0, 0}},
    {5, handlerId(0x0C), "xz", "application/x-xz", N,
     {Y, N, N, N, N, N}, {N, Y, Y, Y, Y, Y}, 1, {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00, 0x00, E}},
    {6, handlerId(0x01), "zip", "application/zip", Y,
     {N, Y, Y, Y, Y, Y}, {Y, Y, Y, Y, Y, Y}, 0, {0x50, 0x4B, E, 0, 0, 0, 0, 0}},
    {7, handlerId(0x01), "qz", "application/qz", Y,
     {N, Y, N, N, N, N}, {N, N, N, Y, N, N}, 0, {0x50, 0x4B, E, 0, 0, 0, 0, 0}},
    {8, handlerId(0x01), "tar.xz", "application/x-xz", N,
     {N, Y, N, N, N, N}, {N, N, N, Y, N, N}, 0, {0x50, 0x4B, E, 0, 0, 0, 0, 0}},
    {9, handlerId(0x01), "tar.bz2", "application/x-bzip2", N,
     {N, Y, N, N, N, N}, {N, N, N, Y, N, N}, 0, {0x50, 0x4B, E, 0, 0, 0, 0, 0}},
    {10, handlerId(0x01), "tar.gz", "application/x-gzip", N,
     {N, Y, N, N, N, N}, {N, N, N, Y, N, N}, 0, {0x50, 0x4B, E, 0, 0, 0, 0, 0}},
    {11, handlerId(0xCC), "rar", "application/x-rar-compressed", N,
     {N, Y, N, N, N, N}, {N, N, N, Y, N, N}, 0, {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00}},
    {12, handlerId(0x03), "rar", "application/x-rar-compressed", N,
     {N, Y, N, N, N, N}, {N, N, N, Y, N, N}, 0, {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00, E}},
};
// clang-format on
