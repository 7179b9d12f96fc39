#pragma once
// The object model shared with the codec plug-in: the base interface, the reference-counting
// helpers and the stream interfaces.
//
// Every table of operations is QueryInterface, AddRef, Release, then the interface's own
// operations in declared order. The interfaces deliberately have no virtual destructor: the
// installed plug-in has no destructor slots, and one here would shift every later slot.
// Objects are destroyed by their own Release, never through an interface pointer; classes
// implementing these interfaces should be final (or have a virtual destructor of their own).

#include "core/wintypes.h"

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <type_traits>

// {23170F69-40C1-278A-0000-00gg00ii0000}: the pattern of every plug-in interface identifier.
constexpr GUID pluginInterfaceId(uint8_t group, uint8_t id)
{
    return GUID{0x23170F69u, 0x40C1u, 0x278Au, {0x00, 0x00, 0x00, group, 0x00, id, 0x00, 0x00}};
}

inline constexpr GUID IID_IUnknown = {0x00000000u, 0x0000u, 0x0000u,
                                      {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr GUID IID_ISequentialInStream = pluginInterfaceId(0x03, 0x01);
inline constexpr GUID IID_ISequentialOutStream = pluginInterfaceId(0x03, 0x02);
inline constexpr GUID IID_IInStream = pluginInterfaceId(0x03, 0x03);
inline constexpr GUID IID_IOutStream = pluginInterfaceId(0x03, 0x04);
inline constexpr GUID IID_IStreamGetSize = pluginInterfaceId(0x03, 0x06);
inline constexpr GUID IID_IStreamGetProps = pluginInterfaceId(0x03, 0x08);
inline constexpr GUID IID_IStreamGetProps2 = pluginInterfaceId(0x03, 0x09);

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

class IUnknown
{
public:
    virtual HRESULT QueryInterface(REFIID iid, void **outObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

class ISequentialInStream : public IUnknown
{
public:
    // A short count without an error tells the reader that the end was reached.
    virtual HRESULT Read(void *data, quint32 size, quint32 *processedSize) = 0;
};

class ISequentialOutStream : public IUnknown
{
public:
    virtual HRESULT Write(const void *data, quint32 size, quint32 *processedSize) = 0;
};

// Seek origins of IInStream::Seek and IOutStream::Seek.
enum E_SeekOrigin : quint32
{
    SO_Begin = 0,
    SO_Current = 1,
    SO_End = 2
};

class IInStream : public ISequentialInStream
{
public:
    virtual HRESULT Seek(qint64 offset, quint32 seekOrigin, quint64 *newPosition) = 0;
};

class IOutStream : public ISequentialOutStream
{
public:
    virtual HRESULT Seek(qint64 offset, quint32 seekOrigin, quint64 *newPosition) = 0;
    virtual HRESULT SetSize(quint64 newSize) = 0;
};

class IStreamGetSize : public IUnknown
{
public:
    virtual HRESULT GetSize(quint64 *size) = 0;
};

class IStreamGetProps : public IUnknown
{
public:
    virtual HRESULT GetProps(quint64 *size, FILETIME *creationTime, FILETIME *accessTime,
                             FILETIME *modificationTime, quint32 *attributes) = 0;
};

// The file-properties record filled by IStreamGetProps2.
struct CStreamFileProps
{
    quint64 Size;
    quint64 VolID;
    quint64 FileID_Low;
    quint64 FileID_High;
    quint32 NumLinks;
    quint32 Attrib;
    FILETIME CTime;
    FILETIME ATime;
    FILETIME MTime;
};
static_assert(sizeof(CStreamFileProps) == 64, "file-properties record layout");

class IStreamGetProps2 : public IUnknown
{
public:
    virtual HRESULT GetProps2(CStreamFileProps *props) = 0;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// An interface is a single table pointer, and its table has no destructor slots.
template <class T>
constexpr bool isPluginInterface = std::is_polymorphic<T>::value && !std::has_virtual_destructor<T>::value
                                   && sizeof(T) == sizeof(void *);

static_assert(isPluginInterface<IUnknown> && isPluginInterface<ISequentialInStream>
                  && isPluginInterface<ISequentialOutStream> && isPluginInterface<IInStream>
                  && isPluginInterface<IOutStream> && isPluginInterface<IStreamGetSize>
                  && isPluginInterface<IStreamGetProps> && isPluginInterface<IStreamGetProps2>,
              "stream interfaces must keep the plug-in's table layout");

// The reference count of an object handed to the plug-in. The plug-in calls AddRef and
// Release from its own worker threads, so the count is atomic.
class CMyUnknownImp
{
public:
    ULONG addReference() { return ++m_refCount; }
    ULONG dropReference() { return --m_refCount; }
    ULONG referenceCount() const { return m_refCount; }

protected:
    std::atomic<ULONG> m_refCount{0};
};

// Owns one reference on an interface pointer.
template <class T>
class CMyComPtr
{
public:
    CMyComPtr() = default;
    CMyComPtr(T *p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    CMyComPtr(const CMyComPtr &other) : CMyComPtr(other.m_p) {}
    CMyComPtr(CMyComPtr &&other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ~CMyComPtr() { Release(); }

    CMyComPtr &operator=(T *p)
    {
        if (p)
            p->AddRef();
        T *old = m_p;
        m_p = p;
        if (old)
            old->Release();
        return *this;
    }
    CMyComPtr &operator=(const CMyComPtr &other) { return *this = other.m_p; }
    CMyComPtr &operator=(CMyComPtr &&other) noexcept
    {
        if (this != std::addressof(other)) {
            Release();
            m_p = other.m_p;
            other.m_p = nullptr;
        }
        return *this;
    }

    void Release()
    {
        T *old = m_p;
        m_p = nullptr;
        if (old)
            old->Release();
    }

    // Takes over a reference the caller already holds.
    void Attach(T *p)
    {
        Release();
        m_p = p;
    }
    // Gives the reference away without releasing it.
    T *Detach()
    {
        T *p = m_p;
        m_p = nullptr;
        return p;
    }

    operator T *() const { return m_p; }
    T *operator->() const { return m_p; }
    // For out parameters: the pointer must be empty, the callee stores a referenced object.
    T **operator&()
    {
        Release();
        return &m_p;
    }

    template <class Q>
    HRESULT QueryInterface(REFIID iid, Q **out) const
    {
        *out = nullptr;
        if (!m_p)
            return E_NOINTERFACE;
        return m_p->QueryInterface(iid, reinterpret_cast<void **>(out));
    }

private:
    T *m_p = nullptr;
};
