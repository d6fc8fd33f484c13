#pragma once
// An X server of the test program's own (Xvfb, started before the application
// object) whose one screen is split into two RandR monitors side by side with
// "xrandr --setmonitor", as a multi-head set-up presents one wide output:
// the toolkit sees one screen, the RandR monitors are two.

#include <QRect>

namespace SplitMonitors {

inline const QRect kLeft(0, 0, 800, 600);
inline const QRect kRight(800, 0, 640, 600);

// Whether the server came up with both monitors (the cases skip without it).
extern bool running;

}  // namespace SplitMonitors
