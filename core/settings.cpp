/*
 * Reads and writes the persistent settings through a new QSettings store for each call:
 * organization "Ambrelix", application "Settings", native format, in user or system scope. The
 * typed getters and setters all go through getValue and setValue. setValue skips a write when the
 * store itself already holds the same plain text, while trySetValue always writes and syncs so
 * that it can report the store's status. initSettings writes the first-run defaults, guarded by
 * InitVersion. The silent and elevated switches are process-wide atomics and never reach the
 * store.
 */
#include "core/settings.h"

#include <QSettings>

#include <unistd.h>

// Atomic so that any thread may read or set them without a lock; they start false in every
// process.
std::atomic_bool CSettings::m_isSilent{false};
std::atomic_bool CSettings::m_isElevated{false};

namespace {

QSettings::Scope scopeOf(bool systemScope)
{
    return systemScope ? QSettings::SystemScope : QSettings::UserScope;
}

// Values the store keeps as their plain text: equal texts are equal lines in the file.
bool isPlainText(const QVariant &value)
{
    // Only scalars and text count as plain text. Any other type, such as a list or a byte array,
    // never compares equal, so it is always written.
    switch (value.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
        return true;
    default:
        return false;
    }
}

// Whether this very store (not the one it falls back to) holds value under key already.
// Every write rewrites the whole file: a value that changes nothing is not written.
bool holdsAlready(QSettings &store, const QString &key, const QVariant &value)
{
    // Fallbacks are turned off so that a value the user store only inherits from the system scope
    // does not count as already held. They are turned back on so that later reads through this
    // store still fall back.
    store.setFallbacksEnabled(false);
    const QVariant stored = store.value(key);
    store.setFallbacksEnabled(true);
    // Both sides are compared as text, because a value read back from the file may come back as
    // text. For example, a stored 5 may read back as the string "5"; setIntValue(key, 5) then
    // compares "5" with "5" and writes nothing.
    return isPlainText(stored) && isPlainText(value) && stored.toString() == value.toString();
}

} // namespace

QVariant CSettings::getValue(const QString &key, bool systemScope)
{
    QSettings store(QSettings::NativeFormat, scopeOf(systemScope), "Ambrelix", "Settings");
    return store.value(key);
}

bool CSettings::getBoolValue(const QString &key, bool systemScope)
{
    return getValue(key, systemScope).toBool();
}

QString CSettings::getStringValue(const QString &key)
{
    return getValue(key, false).toString();
}

qint64 CSettings::getIntValue(const QString &key)
{
    return getValue(key, false).toLongLong();
}

void CSettings::setValue(const QString &key, const QVariant &value, bool systemScope)
{
    QSettings store(QSettings::NativeFormat, scopeOf(systemScope), "Ambrelix", "Settings");
    // The store writes its file when it is destroyed at the end of this call, and only when
    // something was set.
    if (!holdsAlready(store, key, value))
        store.setValue(key, value);
}

void CSettings::setBoolValue(const QString &key, bool value, bool systemScope)
{
    setValue(key, value, systemScope);
}

void CSettings::setStringValue(const QString &key, const QString &value)
{
    setValue(key, value, false);
}

void CSettings::setIntValue(const QString &key, qint64 value)
{
    setValue(key, value, false);
}

bool CSettings::trySetValue(const QString &key, const QVariant &value, bool systemScope)
{
    QSettings store(QSettings::NativeFormat, scopeOf(systemScope), "Ambrelix", "Settings");
    // Unlike setValue, this writes even an equal value. sync forces the write now, so status()
    // reflects this write rather than a later one.
    store.setValue(key, value);
    store.sync();
    return store.status() == QSettings::NoError;
}

bool CSettings::maySetValues(bool systemScope)
{
    // Root is not held back by file permissions, so isWritable is not asked.
    if (::geteuid() == 0)
        return true;
    QSettings store(QSettings::NativeFormat, scopeOf(systemScope), "Ambrelix", "Settings");
    return store.isWritable();
}

bool CSettings::contains(const QString &key, bool systemScope)
{
    QSettings store(QSettings::NativeFormat, scopeOf(systemScope), "Ambrelix", "Settings");
    return store.contains(key);
}

QRect CSettings::getGeometry()
{
    // A missing key reads as 0, so with no saved geometry this gives QRect(0, 0, 0, 0). Each
    // 64-bit value is narrowed to int.
    return QRect(int(getIntValue("x")), int(getIntValue("y")), int(getIntValue("width")),
                 int(getIntValue("height")));
}

void CSettings::saveGeometry(const QRect &rect)
{
    setIntValue("x", rect.x());
    setIntValue("y", rect.y());
    setIntValue("width", rect.width());
    setIntValue("height", rect.height());
}

void CSettings::initSettings()
{
    // A missing InitVersion reads as 0, so the defaults are written until InitVersion holds a
    // number above 0, and then never again.
    if (getIntValue("InitVersion") > 0)
        return;

    setBoolValue("ViewPath", true, false);
    setBoolValue("ViewUp", true, false);
    setBoolValue("ViewToolbar", true, false);
    setBoolValue("DualPanel", true, false);
    setBoolValue("ContextMenuEnabled", true, false);
    setBoolValue("RemoveDuplicatesRoot", false, false);
    setIntValue("InitVersion", 1);
    setBoolValue("RecycleBin", true, false);
    setBoolValue("UseSecondChannel", true, false);
    setBoolValue("RemoveSourceFiles", false, false);
    setBoolValue("ListHiddenItems", false, false);
    setBoolValue("ArchiveHiddenItems", true, false);
    setBoolValue("ShouldRememberLastDirectory", true, false);
    setBoolValue("DoNotOpenSavedArchives", false, false);
}

bool CSettings::isSilent()
{
    return m_isSilent.load();
}

void CSettings::setSilent(bool silent)
{
    m_isSilent.store(silent);
}

bool CSettings::isElevated()
{
    return m_isElevated.load();
}

void CSettings::setElevated(bool elevated)
{
    m_isElevated.store(elevated);
}
