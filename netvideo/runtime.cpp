/*
 * Hands out the process-wide runtime: the replacement installed by the latest ScopedRuntime still
 * alive, or realRuntime() when none is installed.
 */
#include "netvideo/netvideo.h"

#include <atomic>

namespace netvideo {

namespace {
std::atomic<Runtime*> g_current{nullptr};
}

Runtime& runtime()
{
    Runtime* current = g_current.load();
    return current ? *current : realRuntime();
}

ScopedRuntime::ScopedRuntime(Runtime& replacement) : m_previous(g_current.exchange(&replacement)) {}

ScopedRuntime::~ScopedRuntime()
{
    g_current.store(m_previous);
}

}  // namespace netvideo
