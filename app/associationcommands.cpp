#include "app/associationcommands.h"

#include "core/FileAssociations.h"
#include "core/Logger.h"
#include "core/MimeAppsList.h"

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

} // namespace

int runRegisterAssociationsCommand(const CommandArguments &)
{
    const QList<ZipFormat> formats = getListOfExtensionsToRegister();
    qDebug() << "before SetRegisteredExtensions_global";
    bool listWritten = SetRegisteredExtensions_global(formats);
    listWritten = SetRegisteredExtensions_local(formats) && listWritten;
    const bool flagWritten = markGlobalRegistration();
    if (!listWritten)
        printError(listNotWritten());
    if (!flagWritten)
        printError(QCoreApplication::translate("main", "The system-wide settings could not be written."));
    return listWritten && flagWritten ? EXIT_JOB_DONE : EXIT_JOB_FAILED;
}

int runUnregisterAssociationsCommand(const CommandArguments &)
{
    bool listWritten = UnregisterExtensions_local();
    listWritten = UnregisterExtensions_global() && listWritten;
    removeSettings();
    Logger::removeLogFolder();
    if (!listWritten)
        printError(listNotWritten());
    return listWritten ? EXIT_JOB_DONE : EXIT_JOB_FAILED;
}
