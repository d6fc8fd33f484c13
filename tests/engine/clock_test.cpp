#include "engine/clock/masterclock.h"
#include "engine/clock/mediaclock.h"
#include "engine/base/notify.h"
#include "engine/clock/ptpclock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <ctime>
#include <dlfcn.h>
#include <mutex>

using namespace pellumar;

TEST(MediaClock, StartPauseAndResume)
{
    // The clock captures this by reference, so assigning it moves master time.
    std::int64_t now = 5000;
    CClock clock([&] { return now; });
    EXPECT_TRUE(clock.isHeld());
    EXPECT_EQ(clock.GetTime(false), 0);
    clock.SetStartTime(2000);
    clock.Start(5000);
    EXPECT_EQ(clock.GetTime(false), 2000);
    now = 6500;
    // The media time is the anchor plus the master time elapsed: 2000 + (6500 - 5000) = 3500.
    EXPECT_EQ(clock.GetTime(false), 3500);
    clock.Pause(6500);
    now = 9000;
    EXPECT_EQ(clock.GetTime(false), 3500);
    clock.Pause(9000); // already held: nothing changes
    clock.Start(9000);
    EXPECT_EQ(clock.GetTime(false), 3500);
    clock.Start(9500); // already running: nothing changes
    // Master time is set below the ignored 9500. The anchor is still 3500 at 9000, giving 3600; a
    // second Start that took effect would give another value.
    now = 9100;
    EXPECT_EQ(clock.GetTime(false), 3600);
    EXPECT_EQ(clock.ToMasterTime(3500), 9000); // anchor media time maps to anchor master time
}

TEST(MediaClock, EndLimitSeekShiftAndNegativeTimes)
{
    std::int64_t now = 1000;
    CClock clock([&] { return now; });
    clock.Start(1000);
    now = 12000;
    EXPECT_EQ(clock.GetTime(false), 11000);
    clock.SetEndLimit(10000);
    EXPECT_EQ(clock.GetTime(false), 10000);
    // An end limit of 0 means no limit; otherwise the later readings of 3000 and 3250 would be cut
    // to 0.
    clock.SetEndLimit(0);
    clock.Pause(0); // 0 stands for now
    clock.Seek(0, 0);
    EXPECT_EQ(clock.GetTime(false), 0);
    EXPECT_TRUE(clock.isHeld());
    // A negative media time can be set but reads as 0.
    clock.Set(-500, now);
    EXPECT_EQ(clock.GetTime(false), 0);
    clock.Seek(4000, 0);
    // A positive shift moves media time back: 4000 - 1000 = 3000, and -250 then brings it forward
    // to 3250.
    clock.Shift(1000);
    EXPECT_EQ(clock.GetTime(false), 3000);
    clock.Shift(-250);
    EXPECT_EQ(clock.GetTime(false), 3250);
    clock.Restart(0);
    EXPECT_EQ(clock.GetTime(false), 0);
    EXPECT_FALSE(clock.isRunning());
}

TEST(MediaClock, ClockMadeAtFrameTimeZeroFollowsTheFrameTime)
{
    // Starting at master time 0 is what matters: such a clock runs at once, whereas one made at
    // 5000 in the first test is held.
    std::int64_t now = 0;
    CClock clock([&] { return now; });
    now = 700;
    EXPECT_FALSE(clock.isHeld());
    EXPECT_EQ(clock.GetTime(false), 700);
    // Passing true does not pick up the new 700; it still gives the time from construction.
    EXPECT_EQ(clock.GetTime(true), 0);
}

namespace {

// Counts its reads so that tests can tell whether the device was asked at all; a time of -1 plays
// a failed device.
class FixedClock : public IBaseClock {
public:
    explicit FixedClock(std::int64_t t)
        : time(t)
    {
    }
    std::int64_t GetTime() override
    {
        ++reads;
        return time;
    }
    std::int64_t time;
    int reads = 0;
};

class NotifyCounter : public IVideoPlayerCallback {
public:
    bool OnRenderEffectEvent(IOstrevaneRenderItem*, std::int64_t, void*) override { return false; }
    void OnMemoryImageRequest(void*, MemoryImageRequest*, int) override {}
    void OnMessage(int, const char16_t*) override {}
    void OnNotify(EngineNotification* n) override
    {
        // Notifications may arrive on another thread than the test's, so the list is changed under
        // the lock.
        std::lock_guard lock(mutex);
        codes.push_back({n->category, n->code});
        cv.notify_all();
    }
    void waitFor(std::size_t n)
    {
        std::unique_lock lock(mutex);
        // Testing the count in the predicate also covers notifications that came before the wait
        // began.
        cv.wait(lock, [&] { return codes.size() >= n; });
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> codes;
};

// A network clock that runs on a fixed local time.
PTPClock& fixedNetworkClock()
{
    // The source gives nanoseconds: 1700000000123 ms times 1000000, which still fits in 64 bits.
    // The static makes it one shared instance, so tests can compare its address.
    static PTPClock clock([] { return std::int64_t(1700000000123) * 1000000; });
    return clock;
}

using StandInSetDevice = void (*)(int, const void*);
using StandInCount = int (*)();

// Opening the same path twice in a process yields the same loaded library, so values set here are
// seen by a HardClock made on that path. The handle must be checked before set or reads is called.
struct StandIn {
    void* handle = dlopen(OST_TIME_DEVICE_STANDIN, RTLD_NOW);
    void set(int openResult, const DeviceTime& t)
    {
        reinterpret_cast<StandInSetDevice>(dlsym(handle, "StandInSetDevice"))(openResult, &t);
    }
    int reads() { return reinterpret_cast<StandInCount>(dlsym(handle, "StandInReads"))(); }
    ~StandIn() { dlclose(handle); }
};

} // namespace

TEST(MasterClock, NetworkClockIsTheInitialSource)
{
    FixedClock device(42);
    MasterClock master(&device, &fixedNetworkClock());
    // Starts non-zero so that the check for 0 proves the read wrote it.
    std::int64_t jump = 7;
    EXPECT_EQ(master.readMasterTime(&jump), 1700000000123);
    EXPECT_EQ(jump, 0);
    EXPECT_EQ(device.reads, 0);
    EXPECT_EQ(master.getClock(true), &fixedNetworkClock());
    EXPECT_EQ(master.getClock(false), &device);
}

TEST(MasterClock, FailedDeviceFallsBackToTheNetworkClockInTheSameRead)
{
    NotifyCounter host;
    NotifyQueue notify;
    notify.setCallback(&host);
    FixedClock device(-1);
    MasterClock master(&device, &fixedNetworkClock(), &notify);
    master.setClockType(0);
    EXPECT_EQ(master.readMasterTime(), 1700000000123); // never -1
    EXPECT_EQ(master.clockType(), 1);
    EXPECT_EQ(master.readMasterTime(), 1700000000123);
    // The failed read switched the type to 1, so the second read left the device alone.
    EXPECT_EQ(device.reads, 1);
    // Selecting the device again repeats the sequence once.
    master.setClockType(0);
    master.readMasterTime();
    host.waitFor(2);
    // The queue is stopped before codes is read without the lock.
    notify.stop();
    EXPECT_EQ(host.codes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{3, 19}, {3, 19}}));
}

TEST(MasterClock, WorkingDeviceIsRead)
{
    FixedClock device(1234567);
    MasterClock master(&device, &fixedNetworkClock());
    master.setClockType(0);
    std::int64_t jump = 9;
    EXPECT_EQ(master.readMasterTime(&jump), 1234567);
    EXPECT_EQ(jump, 0);
    master.setCurrentFrameTime(555);
    EXPECT_EQ(master.currentFrameTime(), 555);
}

TEST(TimeDevice, StandInDeviceDrivesTheHardwareClock)
{
    StandIn standIn;
    ASSERT_NE(standIn.handle, nullptr) << dlerror();
    // The fields run from nanoseconds up to the year, here noon on 1 March 2024 plus 250 ms.
    DeviceTime t{250000000, 0, 0, 0, 12, 1, 3, 2024};
    standIn.set(0, t);
    HardClock clock(OST_TIME_DEVICE_STANDIN);
    EXPECT_EQ(clock.openResult(), 0);
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, hence 124 and 2; an isdst of -1 lets
    // mktime work out daylight saving. The device time is taken as local time, so the test holds
    // in any time zone.
    tm.tm_year = 124;
    tm.tm_mon = 2;
    tm.tm_mday = 1;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    EXPECT_EQ(clock.GetTime(), std::int64_t(std::mktime(&tm)) * 1000 + 250);
    EXPECT_EQ(deviceTimeToEpochMs(t), std::int64_t(std::mktime(&tm)) * 1000 + 250);
}

TEST(TimeDevice, DeviceThatDoesNotOpenGivesNoTime)
{
    StandIn standIn;
    ASSERT_NE(standIn.handle, nullptr);
    // The open result must be in place before the HardClock is constructed.
    standIn.set(3, DeviceTime{});
    HardClock clock(OST_TIME_DEVICE_STANDIN);
    EXPECT_EQ(clock.openResult(), 3);
    const int reads = standIn.reads();
    EXPECT_EQ(clock.GetTime(), -1);
    EXPECT_EQ(standIn.reads(), reads); // the device is not asked
    // The result is kept in the library, not in StandIn, so it is put back in case the library
    // stays loaded.
    standIn.set(0, DeviceTime{});
}

TEST(TimeDevice, LibraryIsLoadedByAbsolutePathOnly)
{
    // A bare file name would send the loader through its search path; it is refused although a
    // library of that kind may exist.
    EXPECT_EQ(HardClock("libtimedevice_standin.so").GetTime(), -1);
    EXPECT_EQ(HardClock("").GetTime(), -1);
    EXPECT_EQ(HardClock("/nonexistent/libmirelundtime.so").GetTime(), -1);
    const std::string folder = engineFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder[0], '/');
}
