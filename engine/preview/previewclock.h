// Clocks of the stand-alone preview player: a time that runs on from its last
// setting at a given speed, tagged with the serial of the stretch of media it
// belongs to (a seek or a loop restart starts a new serial).
#pragma once

#include <atomic>

namespace pellumar {

// Seconds of the system's relative microsecond clock.
double previewNow();

class PreviewClock {
public:
    // followedSerial: the serial of the media stretch the clock belongs to;
    // a clock whose own serial differs from it reads not-a-number.
    explicit PreviewClock(const std::atomic<int>* followedSerial = nullptr);

    void setFollowed(const std::atomic<int>* followedSerial) { followed_ = followedSerial; }
    // Not-a-number when stale, the frozen time while paused, else running on.
    double get() const;
    void setAt(double time, int serial, double at);
    void set(double time, int serial);
    void setSpeed(double speed);
    // Takes the other clock's reading when this one has none or differs by more than 10 s.
    void follow(const PreviewClock& other);
    void setPaused(bool paused) { paused_.store(paused); }

    bool paused() const { return paused_.load(); }
    int serial() const { return serial_.load(); }
    double speed() const { return speed_.load(); }
    double lastUpdated() const { return lastUpdated_.load(); }

private:
    std::atomic<double> time_;
    std::atomic<double> drift_{0};
    std::atomic<double> lastUpdated_;
    std::atomic<double> speed_{1.0};
    std::atomic<int> serial_{-1};
    std::atomic<bool> paused_{true};
    const std::atomic<int>* followed_ = nullptr;
};

} // namespace pellumar
