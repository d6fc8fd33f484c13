// Network time synchronisation over UDP in the common-header layout of
// IEEE 1588-2008 (version 2): a master answers time requests, a slave keeps
// asking, filters its measured offset and subtracts it from its own clock.
#pragma once

#include "engine/masterclock.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <string>
#include <thread>

namespace pellumar {

inline constexpr std::size_t kTimeServerAddressMax = 15; // a 16-byte field with its terminator
inline constexpr std::int64_t kMaxPathDelayNs = 3000000;
inline constexpr std::size_t kFilterSlots = 19;

// Median filter over the measured offsets with a drift term from the medians.
class OffsetFilter {
public:
    // False when the sample was dropped (filter full and path delay of 3 ms or more).
    bool push(std::int64_t offsetNs, std::int64_t pathDelayNs);
    void clear();
    bool full() const { return offsets_.size() == kFilterSlots; }
    bool empty() const { return offsets_.empty(); }
    std::size_t size() const { return offsets_.size(); }
    std::int64_t estimate() const { return estimate_; }

private:
    std::deque<std::int64_t> offsets_;
    std::deque<std::int64_t> medians_;
    std::int64_t estimate_ = 0; // kept when the rings are emptied
};

// Waiting times of the workers (ms) and the address the master binds to.
struct PtpTiming {
    int receiveTimeoutMs = 500;
    int shortPauseMs = 50;
    int longPauseMs = 500;
    int masterErrorSleepMs = 500;
    in_addr_t bindAddress = INADDR_ANY; // network byte order
};

// True for a sender on this machine's loopback network (127.0.0.0/8).
bool isLocalSender(const sockaddr_in& sender);

class PTPClock final : public IBaseClock {
public:
    // Local time in ns since the epoch; by default the process's monotonic time base.
    using LocalNowFn = std::function<std::int64_t()>;

    explicit PTPClock(LocalNowFn local = {}, PtpTiming timing = {});
    ~PTPClock() override;
    PTPClock(const PTPClock&) = delete;
    PTPClock& operator=(const PTPClock&) = delete;

    // Local clock minus the offset estimate, in ms since the epoch.
    std::int64_t GetTime() override;

    // Both refuse (false, nothing changes) an address longer than 15 characters.
    bool SetServer(const char* address, std::uint16_t port);
    // Role 0 master, 1 slave, anything else: no worker.
    bool Configure(int role, const char* address, std::uint16_t port);

    std::int32_t GetState();
    std::int64_t TakePendingJump();

    std::int64_t offsetEstimate() const;
    std::size_t sampleCount() const;
    int role() const;
    // UDP port of the last master start, 0 before.
    std::uint16_t masterPort() const { return masterPort_.load(); }

    // The local time in ns, less offsetNs.
    std::int64_t ptpNow(std::int64_t offsetNs) const;

private:
    void restartWorkers();
    void stopWorkers();
    void masterThread(int fd, std::array<std::uint8_t, 8> identity, std::uint16_t ownPort);
    void slaveThread(int fd, std::array<std::uint8_t, 8> identity, std::uint16_t ownPort);
    void pauseFor(int ms, const std::atomic<bool>& run);

    LocalNowFn local_;
    const PtpTiming timing_;

    std::mutex configLock_; // serialises reconfiguration; never taken by GetTime
    mutable std::mutex mutex_;
    int role_ = -1;
    std::string address_;
    std::uint16_t port_ = 0;
    bool jumpPending_ = false;
    std::int64_t pendingJump_ = 0;
    std::int64_t lastEstimate_ = 0;

    mutable std::mutex estimateLock_;
    OffsetFilter filter_;

    std::mutex randomLock_;
    std::minstd_rand random_;
    std::array<std::uint8_t, 8> identity_{};
    std::atomic<std::uint16_t> masterPort_{0};

    std::atomic<bool> masterRun_{false};
    std::atomic<bool> slaveRun_{false};
    int masterFd_ = -1;
    int slaveFd_ = -1;
    std::thread master_;
    std::thread slave_;
    std::mutex pauseLock_;
    std::condition_variable pauseWake_;
};

} // namespace pellumar
