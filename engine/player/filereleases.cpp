/*
 * Keeps one process-wide count of file players whose worker is still ending them, changed and read
 * under a single mutex, and lets a caller wait until it falls to zero.
 */
#include "engine/player/filereleases.h"

#include "engine/base/log.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace pellumar {

namespace {

// Never destroyed: workers may still report their end while the process exits.
struct Releases {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

Releases& releases()
{
    static Releases* r = new Releases;
    return *r;
}

} // namespace

void fileReleaseStarted()
{
    Releases& r = releases();
    std::lock_guard lock(r.mutex);
    ++r.running;
}

void fileReleaseEnded()
{
    Releases& r = releases();
    {
        std::lock_guard lock(r.mutex);
        --r.running;
    }
    r.ended.notify_all();
}

bool waitForFileReleases(int timeoutMs)
{
    Releases& r = releases();
    std::unique_lock lock(r.mutex);
    // The test runs before any sleep, so without running releases the call returns at once.
    if (r.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return r.running <= 0; }))
        return true;
    writeLog("%d file players are still closing after %d ms", r.running, timeoutMs);
    return false;
}

} // namespace pellumar
