// The few X11 window queries the renderer needs (kept apart from the X headers).
#pragma once

#include <cstdint>

namespace pellumar::gpu::x11 {

void* openDisplay();            // null when there is no X display
void closeDisplay(void* display);
struct State {
    bool exists = false, visible = false, minimised = false, outsideAncestor = false;
    int width = 0, height = 0;
};
State windowState(void* display, std::uint64_t window);
// Puts a BGRA picture, top row first (as the renderer keeps its pictures), at
// the window's top-left corner. False when the window is gone or the picture was refused.
bool putPicture(void* display, std::uint64_t window, const std::uint8_t* bgra, int width, int height);

} // namespace pellumar::gpu::x11
