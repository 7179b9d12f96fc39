#pragma once
// One property of an archive item as the plug-in gives it, cleared when it goes.

#include "archive/IArchive.h"
#include "archive/MyWindows.h"
#include "core/timeutils.h"

#include <QDateTime>

#include <sys/stat.h>

class ItemProperty
{
public:
    ItemProperty(IInArchive *archive, quint32 index, PROPID id)
    {
        m_ok = archive->GetProperty(index, id, &m_value) == S_OK;
    }
    ~ItemProperty() { VariantClear(&m_value); }
    ItemProperty(const ItemProperty &) = delete;
    ItemProperty &operator=(const ItemProperty &) = delete;

    bool ok() const { return m_ok; }
    VARTYPE type() const { return m_value.vt; }
    const PROPVARIANT &value() const { return m_value; }
    // A file time as a date-time; null when the item has none.
    QDateTime time() const
    {
        return m_ok && m_value.vt == VT_FILETIME ? FileTimeToQDateTime(m_value.filetime) : QDateTime();
    }

    // The same to the file time's 100 ns; tv_nsec is UTIME_OMIT when the item has none.
    timespec exactTime() const
    {
        if (m_ok && m_value.vt == VT_FILETIME)
            return fileTimeToTimespec(m_value.filetime);
        timespec none{};
        none.tv_nsec = UTIME_OMIT;
        return none;
    }

private:
    PROPVARIANT m_value{};
    bool m_ok = false;
};

// The item's Unix mode with its file type: its own property (tar, zip made on Unix), or the high
// half of the attributes when they carry one (7z); -1 when the item has none.
inline qint64 itemUnixMode(IInArchive *archive, quint32 index)
{
    const ItemProperty posix(archive, index, kpidPosixAttrib);
    if (posix.ok() && posix.type() == VT_UI4)
        return posix.value().ulVal;
    const ItemProperty attributes(archive, index, kpidAttrib);
    if (attributes.ok() && attributes.type() == VT_UI4 && (attributes.value().ulVal & kUnixModeMarker))
        return attributes.value().ulVal >> 16;
    return -1;
}
