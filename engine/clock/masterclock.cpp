/*
 * Supplies the master time from a time device or the network clock, and holds the current frame
 * time. The device clock loads its library from the engine's folder, and a read that finds no
 * device time switches to the network clock. The free functions forward to one process-wide
 * MasterClock, which is created with both its sources during static initialisation. The frame time
 * is a separate atomic value that changes only when it is set, not when the master time is read.
 */
#include "engine/clock/masterclock.h"

#include "engine/base/log.h"
#include "engine/base/notify.h"
#include "engine/clock/ptpclock.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>

namespace pellumar {

std::string engineFolder()
{
    Dl_info info{};
    // dladdr finds the binary that contains this very function, and realpath below resolves
    // symbolic links, so the folder is that of the real file.
    if (!dladdr(reinterpret_cast<void*>(&engineFolder), &info) || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved))
        return {};
    std::string path = resolved;
    const auto slash = path.rfind('/');
    // For a file directly under the root the slash is kept, giving / instead of an empty text.
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

HardClock::HardClock(const std::string& libraryPath)
{
    if (libraryPath.empty() || libraryPath[0] != '/')
        return; // never resolved through a search path
    library_ = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_)
        return;
    devOpen_ = reinterpret_cast<int (*)(int)>(dlsym(library_, "DevOpen"));
    devLocalTimeGet_ = reinterpret_cast<int (*)(DeviceTime*)>(dlsym(library_, "DevLocalTimeGet"));
    devClose_ = reinterpret_cast<int (*)()>(dlsym(library_, "DevClose"));
    // All three are required, because the destructor and GetTime call them on the strength of
    // library_ being set. openResult_ stays -1 here, so GetTime reports no time.
    if (!devOpen_ || !devLocalTimeGet_ || !devClose_) {
        writeLog("Time device library %s lacks its entry points\n", libraryPath.c_str());
        dlclose(library_);
        library_ = nullptr;
        return;
    }
    openResult_ = devOpen_(0);
}

HardClock::~HardClock()
{
    if (library_) {
        // Must come before dlclose, which may unmap the function's code.
        devClose_();
        dlclose(library_);
    }
}

std::int64_t deviceTimeToEpochMs(const DeviceTime& t)
{
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&tm);
    return std::int64_t(seconds) * 1000 + t.nanoseconds / 1000000;
}

std::int64_t HardClock::GetTime()
{
    if (!library_ || openResult_ != 0)
        return -1;
    DeviceTime t{};
    devLocalTimeGet_(&t);
    return deviceTimeToEpochMs(t);
}

MasterClock::MasterClock(IBaseClock* device, PTPClock* network, NotifyQueue* notify)
    : device_(device)
    , network_(network)
    , notify_(notify)
{
}

IBaseClock* MasterClock::getClock(bool network)
{
    return network ? static_cast<IBaseClock*>(network_) : device_;
}

std::int64_t MasterClock::readMasterTime(std::int64_t* jump)
{
    std::int64_t time = -1;
    if (clockType_.load() == 0) {
        time = device_ ? device_->GetTime() : -1;
        if (time == -1) {
            EngineNotification record;
            record.code = kNotifyTimeDeviceFailed;
            record.category = kNotifyTimeSync;
            (notify_ ? *notify_ : NotifyQueue::instance()).post(record, true);
            // Later reads skip the device and post nothing more until setClockType(0) selects it
            // again.
            clockType_.store(1);
        }
    }
    // The type is tested again so that a read whose device just failed goes on to the network
    // clock; with no network clock the result is -1.
    if (clockType_.load() != 0 || time == -1)
        time = network_ ? network_->GetTime() : -1;
    if (jump)
        *jump = (clockType_.load() != 0 && network_) ? network_->TakePendingJump() : 0;
    return time;
}

namespace {

HardClock& deviceClock()
{
    // Never deleted, so DevClose is not called for this clock at process exit.
    static HardClock* clock = new HardClock(engineFolder() + "/" + kTimeDeviceLibrary);
    return *clock;
}

} // namespace

// The clocks live as long as the process: a host may leave without shutting
// the engine down, and its render thread reads them until the very end.
PTPClock& networkClock()
{
    static PTPClock* clock = new PTPClock;
    return *clock;
}

MasterClock& masterClock()
{
    // No queue is passed, so a device failure is posted to NotifyQueue::instance().
    static MasterClock* clock = new MasterClock(&deviceClock(), &networkClock());
    return *clock;
}

IBaseClock* getClock(bool network) { return masterClock().getClock(network); }
void setClockType(int type) { masterClock().setClockType(type); }
std::int64_t readMasterTime(std::int64_t* jump) { return masterClock().readMasterTime(jump); }
std::int64_t currentFrameTime() { return masterClock().currentFrameTime(); }
void setCurrentFrameTime(std::int64_t t) { masterClock().setCurrentFrameTime(t); }

namespace {
// The clocks exist from library load: the device is opened once, then.
[[maybe_unused]] const bool g_clocksCreated = (masterClock(), true);
} // namespace

} // namespace pellumar
