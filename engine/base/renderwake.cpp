#include "engine/base/renderwake.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace pellumar {

namespace {

std::atomic<std::uint64_t> g_wakes{0};
std::atomic<int> g_resting{0};

// The eventfds of the live loops; never destroyed (loops may end while the process exits).
std::mutex& restersMutex()
{
    static auto* m = new std::mutex;
    return *m;
}

std::vector<int>& resters()
{
    static auto* list = new std::vector<int>;
    return *list;
}

void signal(int fd)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

} // namespace

void wakeRenderLoops()
{
    // The count goes up before the resting loops are looked at, and a loop
    // says it rests before it compares the count: either the loop sees this
    // wake, or this call sees the loop and signals it.
    g_wakes.fetch_add(1);
    if (g_resting.load() == 0)
        return;
    std::lock_guard lock(restersMutex());
    for (int fd : resters())
        signal(fd);
}

std::uint64_t renderWakeCount() { return g_wakes.load(); }

RenderLoopRest::RenderLoopRest()
{
    fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd_ < 0)
        return;
    std::lock_guard lock(restersMutex());
    resters().push_back(fd_);
}

RenderLoopRest::~RenderLoopRest()
{
    if (fd_ < 0)
        return;
    {
        std::lock_guard lock(restersMutex());
        auto& list = resters();
        list.erase(std::remove(list.begin(), list.end(), fd_), list.end());
    }
    ::close(fd_);
}

void RenderLoopRest::wake()
{
    if (fd_ >= 0)
        signal(fd_);
}

bool RenderLoopRest::rest(std::uint64_t seen, int eventFd, int limitMs)
{
    if (fd_ < 0)
        return false;
    g_resting.fetch_add(1);
    if (g_wakes.load() == seen) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {eventFd, POLLIN, 0}};
        ::poll(fds, eventFd >= 0 ? 2 : 1, limitMs);
    }
    g_resting.fetch_sub(1);
    std::uint64_t drained = 0;
    while (::read(fd_, &drained, sizeof drained) > 0) {
    }
    return true;
}

} // namespace pellumar
