/*
 * Computes a running media time from an anchor instead of counting ticks. Setting a clock stores a
 * time and the moment it held; reading adds the time elapsed since, scaled by the speed.
 */
#include "engine/preview/previewclock.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace pellumar {

double previewNow()
{
    using namespace std::chrono;
    return static_cast<double>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()) /
           1000000.0;
}

PreviewClock::PreviewClock(const std::atomic<int>* followedSerial)
    : time_(std::numeric_limits<double>::quiet_NaN()), lastUpdated_(previewNow()), followed_(followedSerial)
{
}

double PreviewClock::get() const
{
    if (followed_ && followed_->load() != serial_.load())
        return std::numeric_limits<double>::quiet_NaN();
    if (paused_.load())
        return time_.load();
    const double now = previewNow();
    // Set to 5 at moment 100 with speed 2, the drift is -95; at 103 this gives 8 + 3 = 11.
    return drift_.load() + now - (now - lastUpdated_.load()) * (1.0 - speed_.load());
}

void PreviewClock::setAt(double time, int serial, double at)
{
    time_.store(time);
    lastUpdated_.store(at);
    drift_.store(time - at);
    serial_.store(serial);
}

void PreviewClock::set(double time, int serial)
{
    setAt(time, serial, previewNow());
}

// Anchors at the present reading first, otherwise the time already elapsed would be counted again
// at the new speed.
void PreviewClock::setSpeed(double speed)
{
    set(get(), serial_.load());
    speed_.store(speed);
}

void PreviewClock::follow(const PreviewClock& other)
{
    const double mine = get();
    const double theirs = other.get();
    if (!std::isnan(theirs) && (std::isnan(mine) || std::fabs(mine - theirs) > 10.0))
        set(theirs, other.serial());
}

} // namespace pellumar
