#include "model/engineapi.h"

// current() is defined with the engine binding, which it falls back to.

#include <atomic>

namespace {
std::atomic<VEngineApi*> g_installed{nullptr};
}

VEngineApi* VEngineApi::installed()
{
    return g_installed.load(std::memory_order_acquire);
}

void VEngineApi::install(VEngineApi* api)
{
    g_installed.store(api, std::memory_order_release);
}
