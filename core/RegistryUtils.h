#pragma once
// The Windows form of the file associations: the program's file-type registration in the
// registry. Nothing calls these on Linux, where the MIME-applications list is edited instead;
// there a registry key lives in this process's memory only, so no editor writes a file.

#include "core/formats.h"

#include <QString>
#include <QVariantMap>

// One registry key, opened by its full path; its default value is the value "Default".
class RegistryKey
{
public:
    explicit RegistryKey(const QString &path);
    ~RegistryKey();
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;

    QVariant value(const QString &name) const;
    void setValue(const QString &name, const QVariant &value);
    void remove(const QString &name);
    void clear();
    QVariantMap values() const;

private:
    struct Store;
    Store *m_store;
};

// "HKEY_LOCAL_MACHINE" for the system-wide registration, "HKEY_CURRENT_USER" otherwise.
QString GetRegisterPath(bool global);
// Replaces $CLSID$, $PATH$ and $APPNAME$, in that order.
QString ExpandRegistryMacroses(const QString &text);

void editDefaultHandlerForExtension_Windows(bool global, const ZipFormatInfo &format, bool associate);
void editExplorer_OpenWithList(bool global, const ZipFormatInfo &format, bool associate);
void removeExplorer_OpenWithProgids(bool global, const ZipFormatInfo &format);
void edit_ShellOpenCommand(const ZipFormatInfo &format, bool associate, bool global);
void edit_DefaultIcon(const ZipFormatInfo &format, bool associate, bool global);
void edit_ReadableFileName(const ZipFormatInfo &format, bool associate, bool global);
