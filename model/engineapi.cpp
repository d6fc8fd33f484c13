#include "model/engineapi.h"

#include <atomic>

namespace {
std::atomic<VEngineApi*> g_installed{nullptr};
}

// Replaced by the engine binding's lookup once the binding exists.
VEngineApi* VEngineApi::current()
{
    return g_installed.load(std::memory_order_acquire);
}

void VEngineApi::install(VEngineApi* api)
{
    g_installed.store(api, std::memory_order_release);
}
