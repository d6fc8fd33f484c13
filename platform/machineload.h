#pragma once
// How busy the machine is, for waits that follow it. On a machine busy with
// other work a helper program takes longer to start, an office suite longer
// to export and a peer longer to answer, so such a wait is its quiet-machine
// value times the load factor: the processes that want a processor (the
// count now, or the last minute's average, whichever is higher) per
// processor this process may run on; at least 1, at most kMostFactor. (The
// Python test runners use the same figure, scripts/machineload.py.)
//
// The standard library and POSIX only, for every floor and the tests.

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace OstPlatform::MachineLoad {

inline constexpr double kMostFactor = 20;

// The processors this process may run on (its affinity: taskset, cpusets).
inline int processors()
{
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}

// The load factor from the kernel's load line (/proc/loadavg: three
// averages, "running/total", the last process id) and a processor count.
inline double factorOf(const std::string& loadLine, int processorCount)
{
    std::istringstream fields(loadLine);
    std::string average, fiveMinutes, fifteenMinutes, counts;
    if (!(fields >> average >> fiveMinutes >> fifteenMinutes >> counts) || processorCount <= 0)
        return 1;
    double minute = 0;
    double running = 0;
    try {
        minute = std::stod(average);
        // "running/total": the reader itself is one of the running.
        running = std::stod(counts.substr(0, counts.find('/'))) - 1;
    } catch (...) {
        return 1;
    }
    if (!std::isfinite(minute) || !std::isfinite(running))
        return 1;
    return std::clamp(std::max(minute, running) / processorCount, 1.0, kMostFactor);
}

// The machine's load factor now.
inline double factor()
{
    std::ifstream file("/proc/loadavg");
    std::string line;
    if (!std::getline(file, line))
        return 1;
    return factorOf(line, processors());
}

// A wait of baseMs on a quiet machine, at the load factor given (never
// shorter than baseMs), kept below maxMs.
inline int scaledMs(int baseMs, double loadFactor, double maxMs = 30 * 60 * 1000)
{
    return int(std::clamp(double(baseMs) * std::max(1.0, loadFactor), 0.0, maxMs));
}

// A wait of baseMs on a quiet machine, at the load factor now.
inline int stretchedMs(int baseMs)
{
    return scaledMs(baseMs, factor());
}

}  // namespace OstPlatform::MachineLoad
