// The display mode of each screen, read from the X server's RandR monitors:
// the screens the program's display detection lists, each with its size and
// the refresh rate of the mode that scans it out. The renderer describes one
// adapter per screen with them.
#pragma once

#include <string>
#include <vector>

namespace pellumar {

struct DisplayMode {
    std::string name;     // the monitor's name (its output's, as the server names it)
    bool primary = false;
    int x = 0, y = 0, width = 0, height = 0;
    int refreshRate = 0;  // whole frames per second; 0 when the mode carries no timing
};

// Frames per second of a mode as RandR gives it (pixel clock in Hz, total
// pixels of a line and lines of a frame, RandR mode flags), rounded to the
// nearest whole number: a double-scanned mode shows each line twice, an
// interlaced one shows a field (half the lines) per refresh. 0 when the mode
// carries no timing (a virtual server's modes have no clock).
int modeRefreshRate(unsigned long dotClock, unsigned hTotal, unsigned vTotal, unsigned long modeFlags);

// The screens of the display the process runs on, the primary one first and
// the others in the server's order; empty without an X display or without
// RandR monitors (RandR 1.5). A screen of its own output takes that output's
// mode; a screen without one (a part of a wide output) the mode of the output
// that shows it.
std::vector<DisplayMode> readDisplayModes();

} // namespace pellumar
