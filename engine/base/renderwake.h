// Waking render loops that rest. A render loop with nothing moving (nothing
// plays, nothing animates, nothing changed) stops ticking until something
// changes; every way a host thread changes what the engine shows calls
// wakeRenderLoops(), as do a player's worker ending an open or a close and a
// decoder putting a picture out, and a window system event on the loop's
// connection wakes it as well.
#pragma once

#include <atomic>
#include <cstdint>

namespace pellumar {

// Something changed that a render loop has to take up: every resting loop
// ticks at once. Cheap while no loop rests (an atomic increment and a load).
void wakeRenderLoops();
// Counts the wakes so far: a loop reads it before its tick and rests only
// when no wake came since.
std::uint64_t renderWakeCount();

// One loop's way of resting (owned by the loop's thread).
class RenderLoopRest {
public:
    RenderLoopRest();
    ~RenderLoopRest();
    RenderLoopRest(const RenderLoopRest&) = delete;
    RenderLoopRest& operator=(const RenderLoopRest&) = delete;

    // Sleeps until a wake after seen (renderWakeCount() before the tick), an
    // event readable on eventFd (-1: none), wake() or limitMs; returns at
    // once when a wake already came. False when this loop cannot rest (it
    // then paces its ticks as usual).
    bool rest(std::uint64_t seen, int eventFd, int limitMs);
    // Ends this loop's rest (stopping it), from any thread.
    void wake();

private:
    int fd_ = -1;
};

} // namespace pellumar
