/*
 * Implements two in-memory streams. BufferInStream reads and seeks over a QByteArray it holds.
 * BufferOutStream appends writes to its own QByteArray until a byte limit is reached. Both are
 * reference counted and delete themselves when their last reference is released.
 */
#include "archive/bufferstreams.h"

#include <cstring>

BufferInStream::BufferInStream(const QByteArray &bytes)
    : m_bytes(bytes)
{
}

HRESULT BufferInStream::QueryInterface(REFIID iid, void **outObject)
{
    void *answer = nullptr;
    if (iid == IID_IUnknown || iid == IID_IInStream || iid == IID_ISequentialInStream)
        answer = static_cast<IInStream *>(this);
    else if (iid == IID_IStreamGetSize)
        answer = static_cast<IStreamGetSize *>(this);
    *outObject = answer;
    if (!answer)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG BufferInStream::AddRef()
{
    return addReference();
}

ULONG BufferInStream::Release()
{
    const ULONG count = dropReference();
    if (count == 0)
        delete this;
    return count;
}

HRESULT BufferInStream::Read(void *data, quint32 size, quint32 *processedSize)
{
    // The position may lie past the end after a Seek; then nothing is available and a read gives 0
    // bytes with S_OK. Worked: 10 bytes, position 7, request 8 gives count 3 and position 10.
    const quint64 available = quint64(m_bytes.size()) > m_position ? quint64(m_bytes.size()) - m_position : 0;
    const quint32 count = quint32(qMin<quint64>(size, available));
    if (count > 0)
        std::memcpy(data, m_bytes.constData() + m_position, count);
    m_position += count;
    if (processedSize)
        *processedSize = count;
    return S_OK;
}

HRESULT BufferInStream::Seek(qint64 offset, quint32 seekOrigin, quint64 *newPosition)
{
    qint64 base = 0;
    switch (seekOrigin) {
    case SO_Begin: break;
    case SO_Current: base = qint64(m_position); break;
    // SO_End counts from the byte count, so offset -2 on 10 bytes lands on 8.
    case SO_End: base = m_bytes.size(); break;
    default: return STG_E_INVALIDFUNCTION;
    }
    // Only a negative target is refused; seeking beyond the end is allowed.
    if (base + offset < 0)
        return E_INVALIDARG;
    m_position = quint64(base + offset);
    if (newPosition)
        *newPosition = m_position;
    return S_OK;
}

HRESULT BufferInStream::GetSize(quint64 *size)
{
    if (size)
        *size = quint64(m_bytes.size());
    return S_OK;
}

BufferOutStream::BufferOutStream(int limit)
    : m_limit(limit)
{
}

HRESULT BufferOutStream::QueryInterface(REFIID iid, void **outObject)
{
    const bool known = iid == IID_IUnknown || iid == IID_ISequentialOutStream;
    *outObject = known ? static_cast<ISequentialOutStream *>(this) : nullptr;
    if (!known)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG BufferOutStream::AddRef()
{
    return addReference();
}

ULONG BufferOutStream::Release()
{
    const ULONG count = dropReference();
    if (count == 0)
        delete this;
    return count;
}

HRESULT BufferOutStream::Write(const void *data, quint32 size, quint32 *processedSize)
{
    if (processedSize)
        *processedSize = 0;
    // The sum is taken in 64 bits so a size near 4 GiB cannot wrap. A write that would pass the
    // limit appends nothing at all. Worked: limit 100 with 90 held, a 20-byte write gives 110 and
    // fails.
    if (quint64(m_bytes.size()) + size > quint64(m_limit)) {
        m_overflowed = true;
        return E_FAIL;
    }
    m_bytes.append(static_cast<const char *>(data), int(size));
    if (processedSize)
        *processedSize = size;
    return S_OK;
}
