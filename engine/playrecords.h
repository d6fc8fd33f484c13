// Records and values shared by the file player, play lists, render items,
// programs, the presentation and the notifications. PLAY_PROPERTY and
// AUDIO_PROPERTY cross the library boundary: their layouts are fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace pellumar {

struct PLAY_PROPERTY {
    std::int64_t llStart = 0;     // start on the program time line
    std::int64_t llIn = 0;        // in-point, with iUseRange
    std::int64_t llOut = 0;       // out-point, with iUseRange
    std::int64_t llPlayTime = 0;  // play length for iPlayMode 1; length of the item's window
    std::int32_t iLoop = 0;
    std::int32_t iStopAtEnd = 0;
    std::int32_t iKeepProgress = 0;
    std::int32_t iUseRange = 0;
    std::int32_t iPlayMode = 0;   // 1 play time, 2 loop count, else endless
    std::int32_t reserved = 0;
    std::int64_t llLoopCount = 0;
};
static_assert(sizeof(PLAY_PROPERTY) == 64);
static_assert(offsetof(PLAY_PROPERTY, iLoop) == 32);
static_assert(offsetof(PLAY_PROPERTY, iPlayMode) == 48);
static_assert(offsetof(PLAY_PROPERTY, llLoopCount) == 56);

struct AUDIO_PROPERTY {
    std::int32_t volume = -1; // 0..100; -1 leaves the device volume unchanged
};
static_assert(sizeof(AUDIO_PROPERTY) == 4);

enum PlayStatus : std::int32_t {
    kStatusReady = 0,
    kStatusOpening = 1,
    kStatusOpened = 2,
    kStatusOpenFailed = 3,
    kStatusBuffering = 4,
    kStatusSeeking = 5,
    kStatusSeekComplete = 6,
    kStatusPausing = 7,
    kStatusPaused = 8,
    kStatusPlaying = 9,
    kStatusLooped = 10,
    kStatusPlayComplete = 11,
    kStatusStopping = 12,
    kStatusStopped = 13,
    kStatusClosing = 14,
    kStatusClosed = 15,
};

enum SourceType : std::int32_t {
    kSourceLiveLocal = 1,
    kSourceSeekableLocal = 2,
    kSourceLiveNetwork = 3,
    kSourceSeekableNetwork = 4,
};

// Play length of a play range. measuredDuration is the player's own measure
// of the media (used when > 0), sourceDuration what the source reports.
inline std::int64_t playLength(const PLAY_PROPERTY& p, std::int64_t measuredDuration, std::int64_t sourceDuration)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    if (p.iPlayMode == 1)
        return p.llPlayTime;
    if (p.iPlayMode == 2) {
        const std::int64_t pass =
            p.iUseRange ? p.llOut - p.llIn : (measuredDuration > 0 ? measuredDuration : sourceDuration);
        std::int64_t total = 0;
        if (__builtin_mul_overflow(pass, p.llLoopCount, &total))
            return kMax - (p.llStart > 0 ? p.llStart : 0);
        return total;
    }
    // Endless: llStart + length never overflows.
    return p.llStart >= 0 ? kMax - p.llStart : kMax;
}

} // namespace pellumar
