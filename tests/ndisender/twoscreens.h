#pragma once
// The nested X server the sender's tests run on (see main.cpp): two screens
// side by side, of different sizes, on a black root window.

#include <QRect>

namespace TwoScreens {

inline const QRect kFirst(0, 0, 800, 600);
inline const QRect kSecond(800, 0, 640, 480);

// Whether the nested server came up (the cases skip without it).
extern bool running;

}  // namespace TwoScreens
