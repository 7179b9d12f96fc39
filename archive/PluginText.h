#pragma once
// Texts handed to the codec plug-in. Its handlers read a wide text as UTF-16 code units, one to
// a wide character, even where a wide character has 4 bytes: a character beyond U+FFFF goes as
// its surrogate pair (a single code point there would lose all but its low 16 bits), and a lone
// half that came out of an archive's name goes back as it came.

#include "core/wintypes.h"

#include <QString>

#include <string>

std::wstring pluginText(const QString &text);

// Makes value a string holding pluginText(text); E_OUTOFMEMORY when it cannot be made.
HRESULT setPluginText(PROPVARIANT *value, const QString &text);
