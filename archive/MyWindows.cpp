/*
 * Builds every string as one malloc block: a length prefix, the text, then zero padding. The
 * handle points just past the prefix, so freeing and length reads step back by kPrefixSize to find
 * the block. A property value owns memory only when it holds a string; VariantClear frees that
 * string and VariantCopy duplicates it, and every other kind of value is copied as plain bytes.
 */
#include "archive/MyWindows.h"

#include <cstdlib>
#include <cstring>

namespace {

// Lengths above these caps are refused with a null handle before any block size is computed.
constexpr UINT kMaxByteLength = 0xFFFFFFF2u;
constexpr UINT kMaxLength = 0x3FFFFFFCu;
constexpr size_t kPrefixSize = sizeof(uint32_t);

// Bytes after the length prefix: the text rounded so that 4 to 7 zero bytes follow it.
size_t dataAreaSize(UINT byteLength)
{
    // Worked: byteLength 6 gives 13 & ~3 = 12, so 6 zero bytes follow the text; byteLength 8 gives
    // 12, leaving 4; byteLength 0 gives 4.
    return (size_t(byteLength) + 7) & ~size_t(3);
}

BSTR allocateBlock(UINT byteLength)
{
    const size_t area = dataAreaSize(byteLength);
    auto *block = static_cast<char *>(std::malloc(kPrefixSize + area));
    if (!block)
        return nullptr;
    std::memcpy(block, &byteLength, kPrefixSize);
    // Only the tail after the text is zeroed here; the text bytes are left for the caller's copy
    // to fill.
    std::memset(block + kPrefixSize + byteLength, 0, area - byteLength);
    return reinterpret_cast<BSTR>(block + kPrefixSize);
}

} // namespace

BSTR SysAllocStringByteLen(const char *source, UINT byteLength)
{
    if (byteLength > kMaxByteLength)
        return nullptr;
    BSTR text = allocateBlock(byteLength);
    if (text && source)
        std::memcpy(text, source, byteLength);
    return text;
}

BSTR SysAllocStringLen(const OLECHAR *source, UINT length)
{
    if (length > kMaxLength)
        return nullptr;
    BSTR text = allocateBlock(length * UINT(sizeof(OLECHAR)));
    if (text && source)
        std::memcpy(text, source, size_t(length) * sizeof(OLECHAR));
    return text;
}

BSTR SysAllocString(const OLECHAR *text)
{
    if (!text)
        return nullptr;
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    if (length > kMaxLength)
        return nullptr;
    return SysAllocStringLen(text, UINT(length));
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<char *>(text) - kPrefixSize);
}

UINT SysStringByteLen(BSTR text)
{
    if (!text)
        return 0;
    UINT byteLength;
    // The prefix is read with memcpy so no alignment of the handle is assumed.
    std::memcpy(&byteLength, reinterpret_cast<const char *>(text) - kPrefixSize, kPrefixSize);
    return byteLength;
}

UINT SysStringLen(BSTR text)
{
    // Worked: a byte length of 12 with 4-byte characters gives 3.
    return SysStringByteLen(text) / UINT(sizeof(OLECHAR));
}

HRESULT VariantClear(PROPVARIANT *value)
{
    if (value->vt == VT_BSTR)
        SysFreeString(value->bstrVal);
    value->vt = VT_EMPTY;
    return S_OK;
}

HRESULT VariantCopy(PROPVARIANT *destination, const PROPVARIANT *source)
{
    // Clearing the destination first would free the source's own string.
    if (destination == source)
        return S_OK;
    VariantClear(destination);
    if (source->vt == VT_BSTR) {
        // The copy goes by the stored byte length, not up to the first zero, so a text holding
        // zero characters is copied whole. If allocation fails, the destination stays cleared as
        // VT_EMPTY.
        BSTR copy = SysAllocStringByteLen(reinterpret_cast<const char *>(source->bstrVal),
                                          SysStringByteLen(source->bstrVal));
        if (!copy)
            return E_OUTOFMEMORY;
        std::memset(destination, 0, sizeof(PROPVARIANT));
        destination->vt = VT_BSTR;
        destination->bstrVal = copy;
        return S_OK;
    }
    std::memcpy(destination, source, sizeof(PROPVARIANT));
    return S_OK;
}

LONG CompareFileTime(const FILETIME *a, const FILETIME *b)
{
    // The high words decide first, so the result orders the two times as 64-bit counts and is -1,
    // 0 or 1.
    if (a->dwHighDateTime != b->dwHighDateTime)
        return a->dwHighDateTime < b->dwHighDateTime ? -1 : 1;
    if (a->dwLowDateTime != b->dwLowDateTime)
        return a->dwLowDateTime < b->dwLowDateTime ? -1 : 1;
    return 0;
}

DWORD GetLastError()
{
    return 0;
}
