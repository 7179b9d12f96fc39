#include "app/associationcommands.h"

#include "core/DesktopEntry.h"
#include "core/FileAssociations.h"
#include "core/Logger.h"
#include "core/MimeAppsList.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <cstdio>

namespace {

void printError(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

QString listNotWritten()
{
    return QCoreApplication::translate("main", "The file associations could not be written to \"%1\".")
        .arg(MimeAppsList::defaultPath());
}

// A list that is a link to nothing is not followed: writing it would make the link's folders
// wherever it points. True when it was said so.
bool refusedMissingLinkTarget()
{
    const QString target = MimeAppsList::missingLinkTarget();
    if (target.isEmpty())
        return false;
    printError(QCoreApplication::translate("main", "\"%1\" is a link to \"%2\", which does not exist; "
                                                   "the file associations were left unchanged.")
                   .arg(MimeAppsList::defaultPath(), target));
    return true;
}

// The flag that asks every user's next start to register is left only by a process that may
// write the system-wide settings (root); anyone else registers for themselves alone, which
// is all "r" can do for them. True unless the flag was to be written and could not be.
bool markGlobalRegistrationWherePermitted()
{
    if (CSettings::maySetValues(true))
        return markGlobalRegistration();
    qDebug() << "no system-wide registration: this user may not write the system-wide settings";
    return true;
}

} // namespace

int runRegisterAssociationsCommand(const CommandArguments &)
{
    if (refusedMissingLinkTarget())
        return EXIT_JOB_FAILED;
    const QList<ZipFormat> formats = getListOfExtensionsToRegister();
    qDebug() << "before SetRegisteredExtensions_global";
    bool listWritten = SetRegisteredExtensions_global(formats);
    listWritten = SetRegisteredExtensions_local(formats) && listWritten;
    const bool flagWritten = markGlobalRegistrationWherePermitted();
    // The associations open nothing without the desktop entry they name.
    const bool entryFound = !listWritten || ensureDesktopEntry();
    if (!listWritten)
        printError(listNotWritten());
    if (!entryFound)
        printError(QCoreApplication::translate("main", "No desktop entry \"%1\" exists, and none could be "
                                                       "written to \"%2\".")
                       .arg(desktopEntryFileName(), userDesktopEntryPath()));
    if (!flagWritten)
        printError(QCoreApplication::translate("main", "The system-wide settings could not be written."));
    return listWritten && entryFound && flagWritten ? EXIT_JOB_DONE : EXIT_JOB_FAILED;
}

int runUnregisterAssociationsCommand(const CommandArguments &)
{
    if (refusedMissingLinkTarget())
        return EXIT_JOB_FAILED;
    bool listWritten = UnregisterExtensions_local();
    listWritten = UnregisterExtensions_global() && listWritten;
    const bool entryRemoved = !listWritten || removeOwnDesktopEntry();
    // Only those who may write the system-wide settings can end what "r" started there; for
    // anyone else the flag stays, and their own list is what this command undoes.
    if (!clearGlobalRegistration())
        qDebug() << "the pending system-wide registration stays: the system-wide settings cannot be written";
    removeSettings();
    Logger::removeLogFolder();
    if (!listWritten)
        printError(listNotWritten());
    if (!entryRemoved)
        printError(QCoreApplication::translate("main", "The desktop entry \"%1\" could not be removed.")
                       .arg(userDesktopEntryPath()));
    return listWritten && entryRemoved ? EXIT_JOB_DONE : EXIT_JOB_FAILED;
}
