#include "core/displaycheck.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

bool s_withoutScreen = false;

} // namespace

void chooseOffscreenWithoutDisplay()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    s_withoutScreen = true;
}

bool runsWithoutScreen()
{
    return s_withoutScreen;
}
