/*
 * Starts the program: it prepares the Qt application, file-name handling, logging, resources,
 * language and settings, then parses the command line. The -c value, the positional arguments and
 * the raw arguments go to dispatchCommand, and its result is passed through
 * TerminationSignals::exitCode before it is returned. A command line that fails to parse ends the
 * run with 1 before any command runs.
 */
#include "app/commandtable.h"
#include "core/displaycheck.h"
#include "core/globals.h"
#include "app/settingsdialog.h"
#include "app/terminationsignals.h"
#include "core/FileAssociations.h"
#include "core/Logger.h"
#include "core/filenamecodec.h"
#include "core/resources.h"
#include "core/settings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QLocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

void addOptions(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(QStringList{"s", "source-directory"},
                                        QCoreApplication::translate("main", "Source directory <directory>."),
                                        QCoreApplication::translate("main", "directory")));
    parser.addOption(QCommandLineOption(QStringList{"c", "command"}, QCoreApplication::translate("main", "command"),
                                        QCoreApplication::translate("main", "command")));
    parser.addOption(QCommandLineOption(QStringList{"t", "target"},
                                        QCoreApplication::translate("main", "output archive or dir"),
                                        QCoreApplication::translate("main", "output archive or dir")));
}

} // namespace

int main(int argc, char *argv[])
{
    // A write past the file size limit fails with EFBIG in every writer instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Placed before QApplication is constructed, which is where Qt settles its platform plugin.
    chooseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    // The platform name can only be read once the application exists.
    notePlatform(QGuiApplication::platformName());
    installFileNameCodec();
    std::atexit(exiting);
    Logger logger("Ambrelix.log");
    initAmbrelixResources();
    // Sets the default locale to US English whatever the system's locale is.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    SettingsDialog::setLanguage(int(CSettings::getIntValue("DefaultLanguage")));
    SetApplicationExeName(QString::fromLocal8Bit(argv[0]));
    CSettings::initSettings();

    // app.arguments() puts the program path first, and CommandArguments.raw carries the list as it
    // is.
    const QStringList rawArguments = app.arguments();
    for (const QString &argument : rawArguments)
        qDebug() << argument;

    QCommandLineParser parser;
    addOptions(parser);
    // An unknown option, or an option without its value, ends the run with 1 before any
    // association work or command.
    if (!parser.parse(rawArguments)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(parser.errorText()));
        return 1;
    }

    registerLocalAssociationsIfNeeded();
    // Created just before dispatch, so that signals arriving during the command are seen. Its
    // exitCode may turn the command's result into another one.
    TerminationSignals terminationSignals;
    const int exitCode =
            dispatchCommand(parser.value("command"), CommandArguments{parser.positionalArguments(), rawArguments});
    return TerminationSignals::exitCode(exitCode);
}
