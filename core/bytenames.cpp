/*
 * Converts file names between three forms. In QStrings a raw byte 0x80–0xFF that is not text is
 * kept as U+EF80–U+EFFF, the file-name codec keeps such a byte as U+DC80–U+DCFF, and the file
 * system gets plain bytes. fileSystemName turns kept characters back into single bytes, and
 * shownName hides them for display. The two name converters translate between the codec and
 * archive forms. A real character that would be mistaken for a marker is spelled out as its UTF-8
 * bytes.
 */
#include "core/bytenames.h"

#include <QFile>

namespace {

// The plug-in's kept byte b is the character U+EF00 + b.
constexpr ushort kKeptByteBase = 0xEF00;
// Only bytes from 0x80 up are kept, so U+EF00–U+EF7F stay ordinary characters.
constexpr ushort kFirstKeptByte = 0xEF80;
constexpr ushort kLastKeptByte = 0xEFFF;
// The file-name codec keeps a byte b that no UTF-8 reading takes as the code unit 0xDC00 + b.
constexpr ushort kCodecEscapeBase = 0xDC00;
constexpr ushort kFirstCodecByte = kCodecEscapeBase + 0x80;
constexpr ushort kLastCodecByte = kCodecEscapeBase + 0xFF;

bool isKeptByte(QChar c)
{
    return c.unicode() >= kFirstKeptByte && c.unicode() <= kLastKeptByte;
}

bool holdsKeptBytes(const QString &text)
{
    for (const QChar c : text)
        if (isKeptByte(c))
            return true;
    return false;
}

bool isLoneHalf(const QString &text, int i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate())
        return i + 1 == text.size() || !text.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text.at(i - 1).isHighSurrogate();
    return false;
}

// The three bytes of a character of the basic plane in UTF-8, each passed to keep.
template<typename Keep>
void forEachUtf8Byte(ushort unit, Keep keep)
{
    keep(uchar(0xE0 | (unit >> 12)));
    keep(uchar(0x80 | ((unit >> 6) & 0x3F)));
    keep(uchar(0x80 | (unit & 0x3F)));
}

} // namespace

QByteArray fileSystemName(const QString &path)
{
    if (!holdsKeptBytes(path))
        return QFile::encodeName(path);
    QByteArray bytes;
    bytes.reserve(path.size() * 3);
    int runStart = 0;
    // Running to size inclusive flushes the last run: "a", U+EF80, "b" gives encodeName("a"), byte
    // 0x80, encodeName("b").
    for (int i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !isKeptByte(path.at(i)))
            continue;
        bytes += QFile::encodeName(path.mid(runStart, i - runStart));
        if (i < path.size())
            bytes += char(path.at(i).unicode() & 0xFF);
        runStart = i + 1;
    }
    return bytes;
}

QString shownName(const QString &name)
{
    QString shown = name;
    for (QChar &c : shown)
        if (isKeptByte(c))
            c = QChar::ReplacementCharacter;
    return shown;
}

QString archiveNameOfDiskName(const QString &diskName)
{
    QString name;
    name.reserve(diskName.size());
    for (const QChar c : diskName) {
        const ushort unit = c.unicode();
        // U+DC80 becomes U+EF80. A real U+EF80, whose UTF-8 bytes are EE BE 80, becomes U+EFEE
        // U+EFBE U+EF80.
        if (unit >= kFirstCodecByte && unit <= kLastCodecByte)
            name.append(QChar(ushort(kKeptByteBase + (unit - kCodecEscapeBase))));
        else if (isKeptByte(c))
            forEachUtf8Byte(unit, [&](uchar byte) { name.append(QChar(ushort(kKeptByteBase + byte))); });
        else
            name.append(c);
    }
    return name;
}

QString diskNameOfArchiveName(const QString &archiveName)
{
    QString name;
    name.reserve(archiveName.size());
    for (int i = 0; i < archiveName.size(); ++i) {
        // A lone U+D800, with UTF-8 bytes ED A0 80, becomes U+DCED U+DCA0 U+DC80; complete
        // surrogate pairs pass through.
        if (isLoneHalf(archiveName, i))
            forEachUtf8Byte(archiveName.at(i).unicode(),
                            [&](uchar byte) { name.append(QChar(ushort(kCodecEscapeBase + byte))); });
        else
            name.append(archiveName.at(i));
    }
    return name;
}

QString nameOfWideText(const wchar_t *text, int length)
{
    QString name;
    if (!text)
        return name;
    // A negative length means the text runs to its terminating zero.
    if (length < 0) {
        length = 0;
        while (text[length] != 0)
            ++length;
    }
    name.reserve(length);
    for (int i = 0; i < length; ++i) {
        const uint point = uint(text[i]);
        // Points above 0x10FFFF become U+FFFD; where wchar_t is 16 bits, every unit passes through
        // unchanged.
        if (QChar::requiresSurrogates(point) && point <= 0x10FFFF) {
            name.append(QChar(QChar::highSurrogate(point)));
            name.append(QChar(QChar::lowSurrogate(point)));
        } else {
            name.append(QChar(point > 0xFFFF ? ushort(QChar::ReplacementCharacter) : ushort(point)));
        }
    }
    return name;
}
