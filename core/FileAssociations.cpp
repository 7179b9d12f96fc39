/*
 * Keeps the MIME-applications list in step with the formats chosen for the program. Each edit
 * loads the list, associates or unassociates the MIME type of each editable format it is given,
 * saves, then keeps the desktop entry while any supported type is registered or removes the
 * program's own entry when none is. A stamp written with each system-wide registration lets
 * registerLocalAssociationsIfNeeded apply the default formats to a user once per registration
 * rather than at every start.
 */
#include "core/FileAssociations.h"

#include "core/DesktopEntry.h"
#include "core/MimeAppsList.h"
#include "core/settings.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QSettings>
#include <QUuid>

namespace {

const char *const globalRegisteredKey = "globalRegistered";
// The system-wide store names each registration; the user's store keeps the name of the
// last one applied for that user.
const char *const globalStampKey = "globalRegistrationStamp";
const char *const localStampKey = "localRegistrationStamp";

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString idsText(const QList<ZipFormat> &formats)
{
    QStringList ids;
    for (ZipFormat format : formats)
        ids << QString::number(format);
    return ids.join(QLatin1Char(' '));
}

bool isAnyRegistered(const MimeAppsList &list)
{
    for (const ZipFormatInfo &row : SupportedFormats) {
        if (list.isRegistered(row.mimeType.toUtf8()))
            return true;
    }
    return false;
}

} // namespace

// Accepts only numbers inside the format range and leaves out four of them, which no edit may
// change.
bool isEditableAssociation(ZipFormat format)
{
    return format >= 0 && format < ZipFormatCount && format != 8 && format != 9 && format != 10 && format != 12;
}

QList<ZipFormat> getListOfExtensionsToRegister()
{
    QList<ZipFormat> formats;
    // Every format but 8 to 10; 12 is listed but not editable, so SetRegisteredExtensions gives it
    // no change.
    for (ZipFormat format = 0; format < ZipFormatCount; ++format) {
        if (format < 8 || format > 10)
            formats << format;
    }
    qDebug().noquote() << "SupportedFormats: " + idsText(formats);
    return formats;
}

QList<ZipFormat> GetRegisteredExtensions(bool useGlobal)
{
    // The flag is not used: the same list is read for either value.
    Q_UNUSED(useGlobal)
    QList<ZipFormat> registered;
    MimeAppsList list;
    // A list that cannot be loaded yields an empty result, the same as one with nothing
    // registered.
    if (!list.load())
        return registered;
    for (const ZipFormatInfo &row : SupportedFormats) {
        if (list.isRegistered(row.mimeType.toUtf8()))
            registered << row.format;
    }
    return registered;
}

QList<ZipFormat> GetRegisteredExtensions_local()
{
    return GetRegisteredExtensions(false);
}

bool editDefaultHandlerForExtensions(const QMap<ZipFormat, bool> &changes, bool useGlobal)
{
    MimeAppsList list;
    if (!list.load())
        return false;
    for (const ZipFormatInfo &row : SupportedFormats) {
        // Formats absent from changes keep their current lines.
        if (!changes.contains(row.format) || !isEditableAssociation(row.format))
            continue;
        const bool associate = changes.value(row.format);
        qDebug().noquote() << "Editing default handler extension: " + row.extension + " registered:"
                                  + boolText(associate) + " useGlobal: " + boolText(useGlobal);
        if (associate)
            list.associate(row.mimeType.toUtf8());
        else
            list.unassociate(row.mimeType.toUtf8());
    }
    // A failed load or save returns false before the desktop entry is touched; the entry's own
    // outcome does not change the result.
    if (!list.save())
        return false;
    // The list's lines name the desktop entry: it exists while any line does.
    if (isAnyRegistered(list))
        ensureDesktopEntry();
    else
        removeOwnDesktopEntry();
    return true;
}

bool editDefaultHandlerForExtension(bool useGlobal, const ZipFormatInfo &format, bool associate)
{
    return editDefaultHandlerForExtensions({{format.format, associate}}, useGlobal);
}

bool editDefaultHandlerForExtension_Linux(const ZipFormatInfo &format, bool associate)
{
    return editDefaultHandlerForExtensions({{format.format, associate}}, false);
}

bool SetRegisteredExtensions(const QList<ZipFormat> &formatsToRegister, bool useGlobal)
{
    qDebug().noquote() << "SetRegisteredExtensions: formatsToRegister: " + idsText(formatsToRegister);
    qDebug().noquote() << "useGlobal: " + boolText(useGlobal);
    // Every editable format gets a change, true when listed and false otherwise, so the call
    // replaces the whole set: an empty list unassociates every editable format.
    QMap<ZipFormat, bool> changes;
    for (const ZipFormatInfo &row : SupportedFormats) {
        if (isEditableAssociation(row.format))
            changes.insert(row.format, formatsToRegister.contains(row.format));
    }
    return editDefaultHandlerForExtensions(changes, useGlobal);
}

bool SetRegisteredExtensions_local(const QList<ZipFormat> &formatsToRegister)
{
    return SetRegisteredExtensions(formatsToRegister, false);
}

bool SetRegisteredExtensions_global(const QList<ZipFormat> &formatsToRegister)
{
    return SetRegisteredExtensions(formatsToRegister, true);
}

bool UnregisterExtensions_local()
{
    return SetRegisteredExtensions_local({});
}

bool UnregisterExtensions_global()
{
    return SetRegisteredExtensions_global({});
}

// An ordinary start never writes the system-wide store: a user who may not write it would
// otherwise register again at every start and lose the choices made since.
void registerLocalAssociationsIfNeeded()
{
    if (!CSettings::getBoolValue(globalRegisteredKey, true))
        return;
    const QString stamp = CSettings::getValue(globalStampKey, true).toString();
    const QVariant applied = CSettings::getValue(localStampKey, false);
    // A user with no stamp yet is always registered; with stamp S1 and none for the user, the call
    // applies and stores S1, the next start skips, and a registration writing S2 applies once
    // more.
    if (applied.isValid() && applied.toString() == stamp)
        return;
    qDebug() << "before SetRegisteredExtensions_local";
    // The stamp is stored only after the edit succeeded, so a failed edit is tried again at the
    // next start.
    if (SetRegisteredExtensions_local(getListOfExtensionsToRegister()))
        CSettings::setStringValue(localStampKey, stamp);
}

bool markGlobalRegistration()
{
    // Time with milliseconds plus a random identifier, so two registrations in the same
    // millisecond still get different stamps.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ')
                          + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The flag is written only after the stamp was, since && stops at the first failed write.
    return CSettings::trySetValue(globalStampKey, stamp, true)
           && CSettings::trySetValue(globalRegisteredKey, true, true);
}

bool clearGlobalRegistration()
{
    // Already cleared: nothing is written and the call succeeds; the stamp is left as it is.
    if (!CSettings::getBoolValue(globalRegisteredKey, true))
        return true;
    return CSettings::trySetValue(globalRegisteredKey, false, true);
}

void removeSettings()
{
    const QString name = QStringLiteral("HKEY_CURRENT_USER\\Software\\Ambrelix");
    // Nothing is cleared unless a file of exactly that name exists; then every key of the store
    // opened on it is removed.
    if (!QFileInfo(name).isFile())
        return;
    QSettings store(name, QSettings::NativeFormat);
    store.clear();
}
