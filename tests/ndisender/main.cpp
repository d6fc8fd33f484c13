// The sender's cases run on a nested X server of their own (Xephyr on the
// display the test is given) that shows two screens side by side through
// Xinerama: the window lists the system's screens, and a known picture can be
// put on either of them. RandR is left out of the nested server, so that the
// toolkit takes its screens from Xinerama; the root window is black. Without
// a display or without Xephyr the cases skip.
#include "nestedxephyr.h"
#include "twoscreens.h"

namespace TwoScreens {
bool running = false;
}

namespace {

QString screenArgument(const QRect& r)
{
    return QStringLiteral("%1x%2x24").arg(r.width()).arg(r.height());
}

}  // namespace

int main(int argc, char** argv)
{
    return NestedXephyr::runTests(argc, argv,
                                  {"+xinerama", "-screen", screenArgument(TwoScreens::kFirst), "-screen",
                                   screenArgument(TwoScreens::kSecond), "-extension", "RANDR", "-br"},
                                  TwoScreens::running);
}
