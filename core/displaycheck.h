#pragma once
// Where no display exists (a terminal without a desktop, a script, a service), the program
// runs on the offscreen platform instead of aborting: the jobs that need nobody's answer still
// run, the commands that show windows say that they need a display.

// Chooses the offscreen platform when the caller set no QT_QPA_PLATFORM and neither DISPLAY
// nor WAYLAND_DISPLAY names a display. Call it before the application object exists.
void chooseOffscreenWithoutDisplay();

// True when the program itself chose the offscreen platform: no window is seen and no question
// can be answered. A platform the caller chose counts as a screen.
bool runsWithoutScreen();
