#pragma once
// The archive formats the program knows, one row per format, and the small vocabulary
// tables beside them. Filled during static initialisation and never changed afterwards.

#include "core/wintypes.h"

#include <QString>
#include <cstdint>

// Archive format number; also the row index in SupportedFormats.
// 0 7z, 1 bzip2, 2 gzip, 3 tar, 4 wim, 5 xz, 6 zip, 7 qz, 8 tar.xz, 9 tar.bz2, 10 tar.gz,
// 11 RAR5, 12 RAR4 (the last two read only).
typedef int32_t ZipFormat;

constexpr int ZipFormatCount = 13;
constexpr int ZipMethodCount = 6;
constexpr int ZipLevelCount = 6;
constexpr int ZipSignatureSize = 8;
// Ends a signature shorter than ZipSignatureSize; as first byte it marks an empty signature.
constexpr uint8_t ZipSignatureEnd = 0xFF;

struct ZipFormatInfo
{
    int32_t format;
    GUID clsid;
    QString extension;
    QString mimeType;
    bool encryption;
    bool methods[ZipMethodCount]; // indexed like ZipMethodPropValues
    bool levels[ZipLevelCount];   // Store, Fastest, Fast, Normal, Maximum, Ultra
    int32_t singleStream;
    uint8_t signature[ZipSignatureSize];
};

extern const ZipFormatInfo SupportedFormats[ZipFormatCount];

static const QString ZipFormatNames[ZipFormatCount] = {
    QStringLiteral("7z"),      QStringLiteral("bzip2"),   QStringLiteral("gzip"),
    QStringLiteral("tar"),     QStringLiteral("wim"),     QStringLiteral("xz"),
    QStringLiteral("zip"),     QStringLiteral("qz"),      QStringLiteral("tar.xz"),
    QStringLiteral("tar.bz2"), QStringLiteral("tar.gz"),  QString(),
    QString()};

static const QString ZipMethodPropValues[ZipMethodCount] = {
    QStringLiteral("LZMA2"),   QStringLiteral("LZMA"),    QStringLiteral("PPMD"),
    QStringLiteral("BZIP2"),   QStringLiteral("DEFLATE"), QStringLiteral("DEFLATE64")};

// Level names in the order of ZipFormatInfo::levels; the compress dialog shows them
// translated in its own context.
static const char *const ZipLevelNames[ZipLevelCount] = {
    QT_TRANSLATE_NOOP("CompressDialog", "Store"),   QT_TRANSLATE_NOOP("CompressDialog", "Fastest"),
    QT_TRANSLATE_NOOP("CompressDialog", "Fast"),    QT_TRANSLATE_NOOP("CompressDialog", "Normal"),
    QT_TRANSLATE_NOOP("CompressDialog", "Maximum"), QT_TRANSLATE_NOOP("CompressDialog", "Ultra")};

// Windows shell-extension registration templates (placeholders $CLSID$, $PATH$,
// %APPNAME%, $APPNAME$); kept for the Windows build, not read on Linux.
struct RegistryValue
{
    bool isKey;
    const char *path;
    const char *valueName;
    const char *value;
};

static const RegistryValue RegistryValues[13] = {
    {true, "HKEY_CLASSES_ROOT\\CLSID\\$CLSID$\\", "", ""},
    {false, "InprocServer32\\", "Default", "$PATH$"},
    {false, "InprocServer32\\", "ThreadingModel", "Apartment"},
    {true, "HKEY_CLASSES_ROOT\\CLSID\\%APPNAME%\\", "", ""},
    {false, "ShellEx\\ContextMenuHandlers\\$CLSID$\\", "", ""},
    {true, "HKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers\\$APPNAME$\\", "", ""},
    {false, "", "Default", "$CLSID$"},
    {true, "HKEY_CLASSES_ROOT\\Directory\\shellex\\ContextMenuHandlers\\$APPNAME$\\", "", ""},
    {false, "", "Default", "$CLSID$"},
    {true, "HKEY_CLASSES_ROOT\\Folder\\shellex\\ContextMenuHandlers\\$APPNAME$\\", "", ""},
    {false, "", "Default", "$CLSID$"},
    {true, "HKEY_CLASSES_ROOT\\Directory\\shellex\\ContextMenuHandlers\\$APPNAME$\\", "", ""},
    {false, "", "Default", "$CLSID$"}};
