/*
 * Loads the codec plug-in lazily and hands out its archive reader and writer objects. InitGetProc
 * uses double-checked locking: the atomic factory pointer is read without the lock, and loadPlugin
 * runs under loadMutex only while that pointer is still null. loadPlugin picks a file from the
 * search paths, checks the plug-in's table layout through GetModuleProp, and sets the factory only
 * after that check passes. Once the factory is set it is never cleared, so a later load never
 * happens.
 */
#include "archive/zipapi.h"

#include "archive/MyWindows.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstring>

namespace {

typedef HRESULT (*CreateObjectFunc)(const GUID *classId, const GUID *interfaceId, void **outObject);
typedef HRESULT (*SetLargePageModeFunc)();
typedef HRESULT (*GetModulePropFunc)(PROPID propId, PROPVARIANT *value);

// The plug-in's answer to module property 0 tells how its tables are laid out; these
// declarations are built for tables without destructor slots.
constexpr PROPID kModulePropInterfaceType = 0;
constexpr quint32 kInterfaceTypeWithoutDestructors = 0;
constexpr PROPID kModulePropVersion = 1;

QLibrary zipLib;
// Non-null only for a loaded plug-in whose layout matched, so a non-null value is enough to call
// into it.
std::atomic<CreateObjectFunc> createObjectProc{nullptr};
std::atomic<SetLargePageModeFunc> setLargePageModeProc{nullptr};
QMutex loadMutex;
QStringList customSearchPaths;

QStringList standardSearchPaths()
{
    return {QStringLiteral("/usr/lib/p7zip/7z.so"), QStringLiteral("/usr/lib64/p7zip/7z.so"),
            QCoreApplication::applicationDirPath() + QStringLiteral("/7z.so")};
}

QString choosePluginFile(const QStringList &candidates)
{
    for (const QString &path : candidates) {
        if (QFileInfo::exists(path))
            return path;
    }
    // The last candidate is returned even when it is missing, so that loadPlugin's exists check
    // fails on that file.
    return candidates.isEmpty() ? QString() : candidates.last();
}

bool hasMatchingLayout(GetModulePropFunc getModuleProp)
{
    PROPVARIANT value;
    // Zeroing leaves the variant empty (VT_EMPTY), so VariantClear is harmless when the plug-in
    // fills nothing in.
    std::memset(&value, 0, sizeof(value));
    const HRESULT result = getModuleProp(kModulePropInterfaceType, &value);
    const bool matches = result == S_OK && value.vt == VT_UI4
                         && value.ulVal == kInterfaceTypeWithoutDestructors;
    VariantClear(&value);
    return matches;
}

// Runs under loadMutex. A plug-in built with another object layout is treated as absent:
// calling into it would land in the wrong slots.
void loadPlugin()
{
    const QStringList candidates = customSearchPaths.isEmpty() ? standardSearchPaths() : customSearchPaths;
    const QString file = choosePluginFile(candidates);
    if (zipLib.isLoaded())
        zipLib.unload();
    zipLib.setFileName(file);
    // A missing file fails here rather than letting the loader try other spellings of its name.
    if (!QFileInfo::exists(file) || !zipLib.load())
        return;

    auto getModuleProp = reinterpret_cast<GetModulePropFunc>(zipLib.resolve("GetModuleProp"));
    auto createObject = reinterpret_cast<CreateObjectFunc>(zipLib.resolve("CreateObject"));
    if (!getModuleProp || !createObject || !hasMatchingLayout(getModuleProp)) {
        zipLib.unload();
        return;
    }
    // This is stored before the factory, so a thread that sees the factory set also sees this
    // pointer. The export is optional, and null means no large-page support.
    setLargePageModeProc = reinterpret_cast<SetLargePageModeFunc>(zipLib.resolve("SetLargePageMode"));
    createObjectProc = createObject;
}

template <class T>
int createHandlerObject(const GUID &classId, const GUID &interfaceId, CMyComPtr<T> &out)
{
    // Releasing first means that on any failure out is left empty.
    out.Release();
    if (!InitGetProc())
        return 1;
    void *object = nullptr;
    const HRESULT result = createObjectProc.load()(&classId, &interfaceId, &object);
    if (result != S_OK || !object)
        return 1;
    // Attach keeps the reference the factory returned without adding another.
    out.Attach(static_cast<T *>(object));
    return 0;
}

} // namespace

bool InitGetProc()
{
    if (createObjectProc.load())
        return true;
    QMutexLocker locker(&loadMutex);
    // The check is repeated under the lock because another thread may have finished loading while
    // this one waited.
    if (!createObjectProc.load())
        loadPlugin();
    return createObjectProc.load() != nullptr;
}

int GetIInArchive(GUID classId, CMyComPtr<IInArchive> &out)
{
    return createHandlerObject(classId, IID_IInArchive, out);
}

int GetIOutArchive(GUID classId, CMyComPtr<IOutArchive> &out)
{
    return createHandlerObject(classId, IID_IOutArchive, out);
}

bool GetPluginVersion(quint32 &version)
{
    if (!InitGetProc())
        return false;
    // zipLib is only used under loadMutex, which keeps this in step with loadPlugin.
    QMutexLocker locker(&loadMutex);
    auto getModuleProp = reinterpret_cast<GetModulePropFunc>(zipLib.resolve("GetModuleProp"));
    if (!getModuleProp)
        return false;
    PROPVARIANT value;
    std::memset(&value, 0, sizeof(value));
    const bool known = getModuleProp(kModulePropVersion, &value) == S_OK && value.vt == VT_UI4;
    if (known)
        version = value.ulVal;
    VariantClear(&value);
    return known;
}

void SetUseLargePages()
{
    if (!InitGetProc())
        return;
    if (SetLargePageModeFunc setLargePageMode = setLargePageModeProc.load())
        setLargePageMode();
}

QStringList pluginSearchPaths()
{
    QMutexLocker locker(&loadMutex);
    return customSearchPaths.isEmpty() ? standardSearchPaths() : customSearchPaths;
}

void setPluginSearchPaths(const QStringList &paths)
{
    QMutexLocker locker(&loadMutex);
    // The new paths only take effect while no plug-in is loaded yet, since loadPlugin never runs
    // once the factory is set.
    customSearchPaths = paths;
}
