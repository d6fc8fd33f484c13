// Base-time alignment: keeps the render ticks of several machines on one
// frame grid that starts at the same millisecond of every second.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace pellumar {

// Tick period in ms for a frame rate: 1000 / rate truncated, 16 at rate 0.
int tickPeriodMs(int fps);

// Middle of the frame slot frames frames after the tick at tickTime; now is the current frame time.
std::int64_t alignedTime(std::int64_t tickTime, std::int64_t now, int fps, int frames);

class BaseTimeAligner {
public:
    // Posts a time-sync notification (category 3): code, object field, value.
    using PostFn = std::function<void(std::uint32_t code, std::int64_t object, std::int64_t value)>;
    // Writes a line to the statistics file (when it is open).
    using LogFn = std::function<void(const char* format, int value)>;

    // One tick: may move *tick onto the grid. canAnnounce: a callback relay exists.
    void step(std::int64_t* tick, std::int64_t raw, int fps, bool canAnnounce, const PostFn& post, const LogFn& log);

    // Host side: SetRenderBaseTime (false when this machine is an explicit master).
    bool setBaseOffset(int ms, const LogFn& log);
    int baseOffset() const { return base_.load(); }
    void setBackupMode(int mode) { backupMode_.store(mode); }
    int backupMode() const { return backupMode_.load(); }
    int candidate() const { return candidate_; }
    int previous() const { return previous_; }

private:
    std::atomic<int> base_{-1};
    std::atomic<int> backupMode_{-1};
    int candidate_ = -1;
    int previous_ = -1;
    int misses_ = 0;
    int hits_ = 0;
};

} // namespace pellumar
