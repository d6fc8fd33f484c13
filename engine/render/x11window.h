// The few X11 window queries the renderer needs (kept apart from the X headers).
#pragma once

#include <cstdint>

namespace pellumar::gpu::x11 {

void* openDisplay();            // null when there is no X display
void closeDisplay(void* display);  // forgets its watched windows too
struct State {
    bool exists = false, visible = false, minimised = false, outsideAncestor = false;
    int width = 0, height = 0;
};
// Asks the server (a dozen round trips): for a window asked about once.
State windowState(void* display, std::uint64_t window);
// The same state as last read, read again only after the server reported a
// change of the window or one of its ancestors (size, position, mapping,
// parent, minimised state): asked every frame, it costs no round trip while
// nothing changes. Only the thread that uses the display asks.
State watchedWindowState(void* display, std::uint64_t window);
// Takes up the notifications the server sent about watched windows and
// returns how many came so far (any display): a change of a watched window or
// an ancestor, or an exposure of a watched window, which lost part of its
// picture. Only the thread that uses the display asks.
std::uint64_t drainNotices(void* display);
// The display's connection, readable when the server sent something (-1: none).
int connectionFd(void* display);
// Puts a BGRA picture, top row first (as the renderer keeps its pictures), at
// the window's top-left corner. False when the window is gone or the picture was refused.
// The picture travels in the request: the server receives a copy of every row.
bool putPicture(void* display, std::uint64_t window, const std::uint8_t* bgra, int width, int height);

// Rows of width x height BGRA pixels (width * 4 bytes apart, top row first) in
// memory the X server shares with this process, kept for the window from one
// picture to the next: the picture is written there and shown with
// showSharedPicture, and never travels through the connection. Null when the
// server cannot share memory with us (a server on another machine, no
// MIT-SHM, sharing switched off) or the window is gone: putPicture then sends it.
// The server has finished reading the last picture shown when this returns.
std::uint8_t* sharedPicture(void* display, std::uint64_t window, int width, int height);
// Shows the picture written into the window's shared rows at its top-left corner.
bool showSharedPicture(void* display, std::uint64_t window);
// Gives the window's shared rows back (its presenting ends).
void releaseSharedPicture(void* display, std::uint64_t window);
// Whether sharedPicture may share memory with the server (on by default); the
// benchmarks and tests switch it off to measure and check the copying path.
void setSharingPictures(bool on);

} // namespace pellumar::gpu::x11
