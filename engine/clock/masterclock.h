// The master time (ms since 1970-01-01) from the hardware time device or the
// network clock, and the current frame time every media clock reads as "now".
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace pellumar {

class NotifyQueue;
class PTPClock;

class IBaseClock {
public:
    // ms since the epoch, or -1 when the source cannot give a time.
    virtual std::int64_t GetTime() = 0;
    // Accepted and ignored.
    virtual bool SetTime(std::int64_t) { return false; }
    virtual ~IBaseClock() = default;
};

// The record the time-device library fills (12 bytes, little-endian).
struct DeviceTime {
    std::uint32_t nanoseconds;
    std::uint8_t unused;
    std::uint8_t second;
    std::uint8_t minute;
    std::uint8_t hour;
    std::uint8_t day;
    std::uint8_t month; // 1-12
    std::uint16_t year;
};
static_assert(sizeof(DeviceTime) == 12);

// File name of the time-device library, looked up in the engine's own folder only.
inline constexpr const char* kTimeDeviceLibrary = "libmirelundtime.so";

// Folder of the binary holding the engine (the shared library, or the program
// it is linked into); empty when it cannot be found.
std::string engineFolder();

// Clock of the hardware time device. The device library is loaded by absolute
// path and opened once at construction.
class HardClock final : public IBaseClock {
public:
    // libraryPath: absolute path of the device library; a relative or empty path is never loaded.
    explicit HardClock(const std::string& libraryPath);
    ~HardClock() override;
    HardClock(const HardClock&) = delete;
    HardClock& operator=(const HardClock&) = delete;

    std::int64_t GetTime() override;
    // 0 when the device opened; -1 when the library could not be loaded.
    int openResult() const { return openResult_; }

private:
    void* library_ = nullptr;
    int (*devOpen_)(int) = nullptr;
    int (*devLocalTimeGet_)(DeviceTime*) = nullptr;
    int (*devClose_)() = nullptr;
    int openResult_ = -1;
};

// Epoch ms of a device's local date and time (local-time conversion, DST decided by the system).
std::int64_t deviceTimeToEpochMs(const DeviceTime& t);

// The clock choice and the current frame time. One process-wide instance
// (masterClock()); tests make their own with their own sources.
class MasterClock {
public:
    MasterClock(IBaseClock* device, PTPClock* network, NotifyQueue* notify = nullptr);

    IBaseClock* getClock(bool network);
    // 0 = device clock, anything else = network clock.
    void setClockType(int type) { clockType_.store(type); }
    int clockType() const { return clockType_.load(); }

    // Reads the chosen source. When the device gives no time, notification 19
    // is posted, the clock type returns to the network clock and the same read
    // is answered by the network clock. jump (when asked) receives the network
    // clock's pending jump in ms, else 0.
    std::int64_t readMasterTime(std::int64_t* jump = nullptr);

    std::int64_t currentFrameTime() const { return frameTime_.load(); }
    void setCurrentFrameTime(std::int64_t t) { frameTime_.store(t); }

private:
    IBaseClock* device_;
    PTPClock* network_;
    NotifyQueue* notify_;
    std::atomic<int> clockType_{1};
    std::atomic<std::int64_t> frameTime_{0};
};

// The process-wide master clock (device clock from the engine's folder, the network clock).
MasterClock& masterClock();
PTPClock& networkClock();

// Shorthands on the process-wide master clock.
IBaseClock* getClock(bool network);
void setClockType(int type);
std::int64_t readMasterTime(std::int64_t* jump = nullptr);
std::int64_t currentFrameTime();
void setCurrentFrameTime(std::int64_t t);

} // namespace pellumar
