// The colour picker on a desktop of two screens side by side: a nested X
// server of the program's own (Xephyr with two Xinerama heads and without
// RandR, so that the toolkit sees two screens). Without a display to nest in
// or without Xephyr the cases skip.
#include "nestedxephyr.h"

namespace TwoScreens {
bool running = false;
}

int main(int argc, char** argv)
{
    return NestedXephyr::runTests(
        argc, argv, {"-screen", "640x480", "-screen", "640x480", "+xinerama", "-extension", "RANDR"},
        TwoScreens::running);
}
