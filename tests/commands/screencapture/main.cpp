// The screen capture cases run on a nested X server of their own (Xephyr on
// the display the test is given), so that the screen they grab can be resized
// with xrandr without touching anyone else's display. Without a display or
// without Xephyr the cases skip.
#include "nestedx.h"
#include "nestedxephyr.h"

namespace NestedX {
bool running = false;
}

int main(int argc, char** argv)
{
    return NestedXephyr::runTests(argc, argv, {"-screen", "1600x1200", "-resizeable"}, NestedX::running);
}
