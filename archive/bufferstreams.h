#pragma once
// Streams over bytes in memory, for items whose data is no file: the target of a symbolic
// link is the data of its item in the formats that keep links as items.

#include "archive/IStream.h"

#include <QByteArray>

// Hands out a fixed run of bytes.
class BufferInStream final : public IInStream, public IStreamGetSize, public CMyUnknownImp
{
public:
    explicit BufferInStream(const QByteArray &bytes);

    HRESULT QueryInterface(REFIID iid, void **outObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Read(void *data, quint32 size, quint32 *processedSize) override;
    HRESULT Seek(qint64 offset, quint32 seekOrigin, quint64 *newPosition) override;
    HRESULT GetSize(quint64 *size) override;

private:
    ~BufferInStream() = default;

    QByteArray m_bytes;
    quint64 m_position = 0;
};

// Collects what is written, up to a limit; a write beyond the limit fails.
class BufferOutStream final : public ISequentialOutStream, public CMyUnknownImp
{
public:
    explicit BufferOutStream(int limit);

    HRESULT QueryInterface(REFIID iid, void **outObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Write(const void *data, quint32 size, quint32 *processedSize) override;

    QByteArray bytes() const { return m_bytes; }
    // More was written than the limit allows.
    bool overflowed() const { return m_overflowed; }

private:
    ~BufferOutStream() = default;

    QByteArray m_bytes;
    int m_limit;
    bool m_overflowed = false;
};
