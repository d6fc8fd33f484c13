// The load monitor with given processor and memory readers: the processor
// value is the mean of the last five measurements, one measurement per 200 ms
// at most; the callback gets memory and processor load.
#include "shell/consumptiondetector.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A clock and processor counters that move only when the test calls second(), so each expected
// mean can be worked out by hand.
struct FakeSystem
{
    std::int64_t now = 0;
    VRcConsumptionDetector::CpuTimes times;
    int memory = 37;

    // Advances the clock by 1000 ms with the given load over that second.
    void second(int loadPercent)
    {
        now += 1000;
        times.total += 1000;
        // Idle time is the rest of the second: a load of 30 adds 700 idle to 1000 total.
        times.idle += std::uint64_t(1000 - 10 * loadPercent);
    }

    // The returned functions hold a pointer to this object and read it at each call, so it must
    // outlive the detector that uses them.
    VRcConsumptionDetector::Probes probes()
    {
        VRcConsumptionDetector::Probes p;
        p.cpuTimes = [this](VRcConsumptionDetector::CpuTimes& t) {
            t = times;
            return true;
        };
        p.memoryLoad = [this] { return memory; };
        p.tickMs = [this] { return now; };
        return p;
    }
};

struct Received
{
    std::vector<ConsumptionSample> samples;
};

}  // namespace

TEST(ConsumptionDetector, ProcessorValueIsTheMeanOfTheLastFiveMeasurements)
{
    FakeSystem system;
    VRcConsumptionDetector detector;
    detector.setProbes(system.probes());
    Received received;
    detector.setCallback([](void* target, const ConsumptionSample& s) { static_cast<Received*>(target)->samples.push_back(s); },
                         &received);

    // Loads of the seconds between ticks, and the published value after each tick.
    const int loads[] = {0, 10, 20, 30, 40, 50, 60, 70};
    // The first tick only sets the baseline, so its load does not enter the mean: tick 2 gives (10
    // + 20) / 2 = 15, not 10. At tick 6 the oldest measurement drops out: (20 + 30 + 40 + 50 + 60)
    // / 5 = 40.
    const int expected[] = {0, 10, 15, 20, 25, 30, 40, 50};
    for (int i = 0; i < 8; ++i) {
        system.second(loads[i]);
        detector.onTimerSlot();
        EXPECT_EQ(detector.cpuUsage(), expected[i]) << "tick " << i;
        // Each tick must deliver its sample before it returns. The check is fatal because back()
        // on an empty list is undefined.
        ASSERT_EQ(received.samples.size(), std::size_t(i + 1));
        EXPECT_EQ(received.samples.back().cpuLoad, expected[i]) << "the second sample within 200 ms repeats the mean";
        EXPECT_EQ(received.samples.back().memoryLoad, 37);
        EXPECT_EQ(received.samples.back().videoMemoryLoad, 0);
    }
    EXPECT_EQ(detector.memoryUsage(), 37);
    EXPECT_EQ(detector.gpuUsage(), 0);
    EXPECT_GE(detector.diskUsage(), 0);
    EXPECT_LE(detector.diskUsage(), 100);
}

TEST(ConsumptionDetector, UnreadableFiguresPublishZeroAndNoCallbackWithoutTarget)
{
    VRcConsumptionDetector detector;
    VRcConsumptionDetector::Probes probes;
    std::int64_t now = 0;
    probes.cpuTimes = [](VRcConsumptionDetector::CpuTimes&) { return false; };
    probes.memoryLoad = [] { return -1; };
    // Every clock reading is 1000 ms after the last, so the zero comes from the failed reading and
    // not from the 200 ms limit.
    probes.tickMs = [&now] { return now += 1000; };
    detector.setProbes(probes);
    int calls = 0;
    detector.setCallback([](void* target, const ConsumptionSample&) { ++*static_cast<int*>(target); }, nullptr);
    detector.onTimerSlot();
    detector.onTimerSlot();
    EXPECT_EQ(detector.cpuUsage(), 0);
    EXPECT_EQ(detector.memoryUsage(), 0);
    EXPECT_EQ(calls, 0);
}

TEST(ConsumptionDetector, RealSystemFiguresAreWithinRangeAndReadableFromOtherThreads)
{
    VRcConsumptionDetector detector;
    std::atomic<bool> stop{false};
    std::atomic<int> outOfRange{0};
    std::thread reader([&] {
        while (!stop) {
            for (int v : {detector.cpuUsage(), detector.memoryUsage(), detector.diskUsage(), detector.gpuUsage()})
                if (v < 0 || v > 100)
                    ++outOfRange;
        }
    });
    for (int i = 0; i < 3; ++i) {
        detector.onTimerSlot();
        // Longer than the 200 ms limit, so each tick can take a new measurement while the reader
        // thread polls.
        std::this_thread::sleep_for(std::chrono::milliseconds(210));
    }
    // Must come before join(), because the reader loops until it sees the flag.
    stop = true;
    reader.join();
    EXPECT_EQ(outOfRange, 0);
    EXPECT_GT(detector.memoryUsage(), 0) << "a running machine uses some memory";
}
