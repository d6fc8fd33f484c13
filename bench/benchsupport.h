// What the benchmarks that drive players on the headless renderer share:
// process and child CPU time, wall time, the load average, a render item
// that shows nothing of its own, and quads of a canvas.
#pragma once

#include "engine/player/filerenderif.h"

#include <chrono>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace benchsupport {

// CPU seconds (user and system) of RUSAGE_SELF, RUSAGE_CHILDREN or RUSAGE_THREAD.
inline double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// "one five" minutes, as the runs print it beside their ratios.
inline std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one + " " + five;
}

class NullItem final : public pellumar::IFileItem {
public:
    pellumar::IOstrevaneRenderItem* hostItem() override { return nullptr; }
    void setEffectState(const std::uint8_t*) override {}
    bool applyPendingChanges() override { return false; }
    void applyEffectChanges() override {}
    bool effectsAnimate(bool) override { return false; }
};

inline pellumar::PointRect rectOf(double x0, double y0, double x1, double y1)
{
    return pellumar::PointRect{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
}

} // namespace benchsupport
