// Network time synchronisation over UDP in the common-header layout of
// IEEE 1588-2008 (version 2): a master answers time requests, a slave keeps
// asking, filters its measured offset and subtracts it from its own clock.
#pragma once

#include "engine/clock/masterclock.h"
#include "engine/clock/ptpexchange.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <string>
#include <thread>

namespace pellumar {

inline constexpr std::size_t kTimeServerAddressMax = 15; // a 16-byte field with its terminator

// Waiting times of the workers (ms) and the address the master binds to.
struct PtpTiming {
    int receiveTimeoutMs = 500;
    int shortPauseMs = 50;
    int longPauseMs = 500;
    int masterErrorSleepMs = 500;
    // Where a master listens when Configure names no address: loopback, for a
    // lone machine; a master for other machines is given its address (or "0.0.0.0").
    in_addr_t bindAddress = htonl(INADDR_LOOPBACK); // network byte order
    // A measured offset further than this from the local clock is dropped: a
    // master may not move this clock by more in one step.
    std::int64_t maxOffsetNs = 3600LL * 1000000000LL;
};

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
    // Role 0 master (address: the IPv4 address to listen on, empty for the
    // default), 1 slave (address: the master), anything else: no worker.
    // False when the configuration is refused or its worker cannot start.
    bool Configure(int role, const char* address, std::uint16_t port);

    // 1 while the worker of the role lives (a slave also needs a sample), else 0.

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
    bool restartWorkers();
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
    bool switchingMaster_ = false; // set by Configure, taken when the new slave starts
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
    std::atomic<bool> masterAlive_{false};
    std::atomic<bool> slaveAlive_{false};
    int masterFd_ = -1;
    int masterStopFd_ = -1; // eventfd: the only way to stop the master
    int slaveFd_ = -1;
    std::thread master_;
    std::thread slave_;
    std::mutex pauseLock_;
    std::condition_variable pauseWake_;
};

} // namespace pellumar
