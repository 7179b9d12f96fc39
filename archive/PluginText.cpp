/*
 * Widens each UTF-16 code unit of a QString into one wide character, keeping surrogate halves as
 * they are, for the plug-in's string properties.
 */
#include "archive/PluginText.h"

#include "archive/CArchiveOpenCallback.h"

std::wstring pluginText(const QString &text)
{
    std::wstring wide;
    wide.reserve(size_t(text.size()));
    for (const QChar unit : text)
        wide.push_back(wchar_t(unit.unicode()));
    return wide;
}

HRESULT setPluginText(PROPVARIANT *value, const QString &text)
{
    return PropVarEm_Set_Str(value, pluginText(text).c_str());
}
