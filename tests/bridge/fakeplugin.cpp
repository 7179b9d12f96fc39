// A stand-in for the codec plug-in, built in several variants by the test's CMake file.
// Only GetModuleProp may ever be called in the refused variants: anything else aborts.

#include "core/wintypes.h"

#include <cstdlib>

extern "C" {

#ifndef FAKE_NO_MODULE_PROP
__attribute__((visibility("default"))) HRESULT GetModuleProp(PROPID propId, PROPVARIANT *value)
{
    value->vt = VT_UI4;
    value->ulVal = propId == 0 ? FAKE_INTERFACE_TYPE : 0x1A0002;
    return S_OK;
}
#endif

__attribute__((visibility("default"))) HRESULT CreateObject(const GUID *, const GUID *, void **out)
{
#ifdef FAKE_CREATE_FAILS
    *out = nullptr;
    return E_NOINTERFACE;
#else
    (void)out;
    std::abort();
#endif
}

__attribute__((visibility("default"))) HRESULT SetLargePageMode()
{
#ifndef FAKE_CREATE_FAILS
    std::abort();
#endif
    return S_OK;
}
}
