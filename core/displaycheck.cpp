/*
 * Keeps two process-wide flags and the noted platform name; the queries only read them, so
 * chooseOffscreenWithoutDisplay must run before the first query, and notePlatform before
 * nobodyCanAnswer or platformName can see the platform.
 */
#include "core/displaycheck.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

bool s_withoutScreen = false;
bool s_platformShowsNothing = false;
QString s_platformName;

} // namespace

void chooseOffscreenWithoutDisplay()
{
    // A platform the caller named is kept, even offscreen, and s_withoutScreen then stays false.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    s_withoutScreen = true;
}

void notePlatform(const QString &platformName)
{
    s_platformName = platformName;
    s_platformShowsNothing = platformName == QLatin1String("offscreen") || platformName == QLatin1String("minimal");
}

bool runsWithoutScreen()
{
    return s_withoutScreen;
}

bool nobodyCanAnswer()
{
    return s_withoutScreen || s_platformShowsNothing;
}

QString platformName()
{
    return s_platformName;
}
