#pragma once
// Level, method and threads handed to an archive writer of the plug-in, as the worker hands them.

#include "archive/IArchive.h"
#include "archive/MyWindows.h"

inline HRESULT setWriterProperties(IOutArchive *writer, quint32 level, const wchar_t *method, quint32 threads)
{
    CMyComPtr<ISetProperties> properties;
    if (writer->QueryInterface(IID_ISetProperties, reinterpret_cast<void **>(&properties)) != S_OK || !properties)
        return E_NOINTERFACE;
    const wchar_t *names[] = {L"x", L"m", L"mt"};
    PROPVARIANT values[3] = {};
    values[0].vt = VT_UI4;
    values[0].ulVal = level;
    values[1].vt = VT_BSTR;
    values[1].bstrVal = SysAllocString(method);
    values[2].vt = VT_UI4;
    values[2].ulVal = threads;
    const HRESULT result = properties->SetProperties(names, values, 3);
    VariantClear(&values[1]);
    return result;
}
