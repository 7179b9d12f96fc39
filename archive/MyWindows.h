#pragma once
// The Windows-style string, property-value and file-time services whose memory layout the
// codec plug-in expects. Strings are allocated on the C heap because the plug-in frees
// strings that the program allocates, and the program frees strings from the plug-in.
//
// A string handle points 4 bytes into its block: a 32-bit byte length, the characters,
// then 4 to 7 zero bytes, so the text always ends in a zero wide character.

#include "core/wintypes.h"

typedef uint32_t UINT;
typedef uint32_t DWORD;
typedef int32_t LONG;

BSTR SysAllocStringByteLen(const char *source, UINT byteLength);
BSTR SysAllocStringLen(const OLECHAR *source, UINT length);
BSTR SysAllocString(const OLECHAR *text);
void SysFreeString(BSTR text);
UINT SysStringByteLen(BSTR text);
UINT SysStringLen(BSTR text);

HRESULT VariantClear(PROPVARIANT *value);
HRESULT VariantCopy(PROPVARIANT *destination, const PROPVARIANT *source);

LONG CompareFileTime(const FILETIME *a, const FILETIME *b);

// There is no last system error to report on Linux.
DWORD GetLastError();
