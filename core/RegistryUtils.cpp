/*
 * Writes and removes the registry values that tie an archive extension to this program: the
 * extension's default class, the program's own class with its display name, open command and icon,
 * and the per-user Explorer OpenWithList and OpenWithProgids. Each editor opens a RegistryKey by
 * its full path, reads before it writes, and logs every change through qDebug. On Windows
 * RegistryKey wraps a native-format QSettings. Elsewhere each key path maps to a value map in one
 * process-wide hash guarded by a mutex. "global" chooses HKEY_LOCAL_MACHINE over
 * HKEY_CURRENT_USER.
 */
#include "core/RegistryUtils.h"

#include "core/globals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {

// Substituted for $CLSID$ by ExpandRegistryMacroses.
const char *const shellExtensionClassId = "{6F1C5A9E-2B47-4D3A-9C81-7E0A4B2D9F35}";
const QString defaultValue = QStringLiteral("Default");
// Always under the current user and ending in ".", so appending "zip" names the key of ".zip". For
// that reason the Explorer editors return early when global is set.
const QString fileExtsPath = QStringLiteral(
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.");

// "$APPNAME$." expands to the program name and a dot; the extension follows it.
QString programId(const ZipFormatInfo &format)
{
    return ExpandRegistryMacroses(QStringLiteral("$APPNAME$.")) + format.extension;
}

// The form with "64" is only looked for when removing and is never written.
QString olderProgramId(const ZipFormatInfo &format)
{
    return ExpandRegistryMacroses(QStringLiteral("$APPNAME$64.")) + format.extension;
}

QString classesPath(bool global)
{
    return GetRegisterPath(global) + QStringLiteral("\\Software\\Classes\\");
}

QString executableFileName()
{
    return QFileInfo(ApplicationExeName()).fileName();
}

void logWrite(const QString &path, const QString &value)
{
    qDebug().noquote() << "writing to:" << path << "  value:  " << value;
}

void logRemove(const QString &path, const QString &value)
{
    qDebug().noquote() << "removing: " << path << "  value:  " << value;
}

#ifndef Q_OS_WIN
// Keys kept for the run: on this platform the registry has no file of its own to write.
QMutex memoryMutex;
// A function-local static, built on first use; every access goes through memoryMutex.
QHash<QString, QVariantMap> &memoryRegistry()
{
    static QHash<QString, QVariantMap> keys;
    return keys;
}
#endif

} // namespace

#ifdef Q_OS_WIN
struct RegistryKey::Store
{
    explicit Store(const QString &path)
        : settings(path, QSettings::NativeFormat)
    {
    }
    QSettings settings;
};

RegistryKey::RegistryKey(const QString &path)
    : m_store(new Store(path))
{
}

RegistryKey::~RegistryKey()
{
    delete m_store;
}

QVariant RegistryKey::value(const QString &name) const
{
    return m_store->settings.value(name);
}

void RegistryKey::setValue(const QString &name, const QVariant &value)
{
    m_store->settings.setValue(name, value);
}

void RegistryKey::remove(const QString &name)
{
    m_store->settings.remove(name);
}

void RegistryKey::clear()
{
    m_store->settings.clear();
}

QVariantMap RegistryKey::values() const
{
    QVariantMap result;
    // childKeys lists only the values directly in this key, not its subkeys.
    for (const QString &name : m_store->settings.childKeys())
        result.insert(name, m_store->settings.value(name));
    return result;
}
#else
struct RegistryKey::Store
{
    QString path;
};

RegistryKey::RegistryKey(const QString &path)
    : m_store(new Store{path})
{
}

RegistryKey::~RegistryKey()
{
    delete m_store;
}

QVariant RegistryKey::value(const QString &name) const
{
    QMutexLocker locker(&memoryMutex);
    // QHash::value does not insert, so reading an unknown path gives an invalid QVariant and adds
    // nothing.
    return memoryRegistry().value(m_store->path).value(name);
}

void RegistryKey::setValue(const QString &name, const QVariant &value)
{
    QMutexLocker locker(&memoryMutex);
    // operator[] creates the map for a path seen for the first time.
    memoryRegistry()[m_store->path].insert(name, value);
}

void RegistryKey::remove(const QString &name)
{
    QMutexLocker locker(&memoryMutex);
    memoryRegistry()[m_store->path].remove(name);
}

void RegistryKey::clear()
{
    QMutexLocker locker(&memoryMutex);
    // The whole path is dropped, so values() afterwards gives an empty map.
    memoryRegistry().remove(m_store->path);
}

QVariantMap RegistryKey::values() const
{
    QMutexLocker locker(&memoryMutex);
    return memoryRegistry().value(m_store->path);
}
#endif

QString GetRegisterPath(bool global)
{
    return global ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
}

QString ExpandRegistryMacroses(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("$CLSID$"), QLatin1String(shellExtensionClassId));
    result.replace(QStringLiteral("$PATH$"), ThisDllDirPath());
    result.replace(QStringLiteral("$APPNAME$"), QStringLiteral("Ambrelix"));
    return result;
}

// Associating writes only when the default differs. Unassociating clears the key only when its
// default names one of our two ids, so another program's association is left alone.
void editDefaultHandlerForExtension_Windows(bool global, const ZipFormatInfo &format, bool associate)
{
    const QString path = classesPath(global) + QLatin1Char('.') + format.extension;
    qDebug().noquote() << "registryPath:" << path;
    RegistryKey key(path);
    const QString current = key.value(defaultValue).toString();
    if (associate) {
        if (current != programId(format)) {
            key.setValue(defaultValue, programId(format));
            logWrite(path, programId(format));
        }
    } else if (current == programId(format) || current == olderProgramId(format)) {
        key.clear();
        logRemove(path, current);
    }
}

// OpenWithList keeps executables in values named "a" to "z" and their order in MRUList as a string
// of letters. The first loop looks for the letter already holding our file name. The second, if
// there is none, takes the first unused letter. With all 26 letters taken, nothing changes.
void editExplorer_OpenWithList(bool global, const ZipFormatInfo &format, bool associate)
{
    qDebug().noquote() << "Editing OpenWithList: " << format.extension;
    if (global)
        return;
    const QString path = fileExtsPath + format.extension + QStringLiteral("\\OpenWithList");
    RegistryKey key(path);
    const QString exe = executableFileName();
    QString letter;
    for (char c = 'a'; c <= 'z' && letter.isEmpty(); ++c) {
        if (key.value(QString(QLatin1Char(c))).toString() == exe)
            letter = QLatin1Char(c);
    }
    for (char c = 'a'; c <= 'z' && letter.isEmpty(); ++c) {
        if (!key.value(QString(QLatin1Char(c))).isValid())
            letter = QLatin1Char(c);
    }
    if (letter.isEmpty())
        return;
    key.setValue(letter, exe);
    logWrite(path, exe);
    // On unassociate the letter's value is removed and MRUList is left as it was.
    if (!associate) {
        key.remove(letter);
        logRemove(path, letter);
        return;
    }
    // Our letter moves to the front: MRUList "bca" with letter "c" becomes "cba".
    QString order = key.value(QStringLiteral("MRUList")).toString();
    order.remove(letter);
    key.setValue(QStringLiteral("MRUList"), letter + order);
    logWrite(path, letter + order);
}

// Both id forms are removed as value names, each only where present, and only for the current
// user.
void removeExplorer_OpenWithProgids(bool global, const ZipFormatInfo &format)
{
    qDebug().noquote() << "Removing OpenWithProgids entry: " << format.extension;
    if (global)
        return;
    const QString path = fileExtsPath + format.extension + QStringLiteral("\\OpenWithProgids");
    RegistryKey key(path);
    for (const QString &name : {programId(format), olderProgramId(format)}) {
        if (key.value(name).isValid()) {
            key.remove(name);
            logRemove(path, name);
        }
    }
}

void edit_ShellOpenCommand(const ZipFormatInfo &format, bool associate, bool global)
{
    qDebug().noquote() << "Editing ShellOpenCommand: " << format.extension;
    if (!associate)
        return;
    const QString path = classesPath(global) + programId(format) + QStringLiteral("\\shell\\open\\command\\");
    // The quoted executable path, then "%1" in quotes for the file being opened. On unassociate
    // nothing is written here.
    const QString command = QLatin1Char('"') + ApplicationExeName() + QStringLiteral("\" \"%1\"");
    RegistryKey key(path);
    key.setValue(defaultValue, command);
    logWrite(path, command);
}

void edit_DefaultIcon(const ZipFormatInfo &format, bool associate, bool global)
{
    qDebug().noquote() << "Editing Default Icon: " << format.extension;
    if (!associate)
        return;
    const QString path = classesPath(global) + programId(format) + QStringLiteral("\\DefaultIcon\\");
    // The icon file is expected beside the executable, and the whole path is quoted.
    const QString icon = QLatin1Char('"') + QFileInfo(ApplicationExeName()).absolutePath()
                         + QStringLiteral("/ExplorerFileIcon.ico\"");
    RegistryKey key(path);
    key.setValue(defaultValue, icon);
    logWrite(path, icon);
}

void edit_ReadableFileName(const ZipFormatInfo &format, bool associate, bool global)
{
    qDebug().noquote() << "Editing ReadableFileName: " << format.extension;
    const QString path = classesPath(global) + programId(format);
    RegistryKey key(path);
    // Unassociating clears the class key that associating filled with the display name.
    if (!associate) {
        key.clear();
        logRemove(path, QString());
        return;
    }
    const QString name = QCoreApplication::translate("RegistryUtils", " Archive ") + QStringLiteral("Ambrelix");
    key.setValue(defaultValue, name);
    logWrite(path, name);
}
