#pragma once
// Where no display exists (a terminal without a desktop, a script, a service), the program
// runs on the offscreen platform instead of aborting: the jobs that need nobody's answer still
// run, the commands that show windows say that they need a display.

#include <QString>

// Chooses the offscreen platform when the caller set no QT_QPA_PLATFORM and neither DISPLAY
// nor WAYLAND_DISPLAY names a display. Call it before the application object exists.
void chooseOffscreenWithoutDisplay();

// The program notes the platform it runs on once its application object exists. A platform
// that shows no window to anyone (offscreen, minimal) leaves nobody to answer a question,
// whoever chose it.
void notePlatform(const QString &platformName);

// True when the program itself chose the offscreen platform: no window is seen and no question
// can be answered. A platform the caller chose counts as a screen.
bool runsWithoutScreen();

// True when no window of this run is seen by anyone: no display, or a platform noted above
// that shows nothing. A job then asks no question: it answers at once and names what it left.
bool nobodyCanAnswer();

// The noted platform's name, as the toolkit gives it.
QString platformName();
