#include "core/bytenames.h"

#include <QFile>

namespace {

constexpr ushort kFirstKeptByte = 0xEF80;
constexpr ushort kLastKeptByte = 0xEFFF;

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

} // namespace

QByteArray fileSystemName(const QString &path)
{
    if (!holdsKeptBytes(path))
        return QFile::encodeName(path);
    QByteArray bytes;
    bytes.reserve(path.size() * 3);
    int runStart = 0;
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
