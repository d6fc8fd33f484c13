// Where the presentation of a live stream stands, for its decoder to tell a
// frame that would come too late to be shown from one that waits its turn.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

namespace pellumar {

// The stream time (ms from the stream's start, as the decoder stamps its
// pictures) at which the video render last showed the stream. Written by the
// render on each update of a playing live stream, read by the decoding thread.
class LivePresentation {
public:
    static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
    void set(std::int64_t ms) { at_.store(ms, std::memory_order_relaxed); }
    std::int64_t get() const { return at_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> at_{kNone};
};

} // namespace pellumar
