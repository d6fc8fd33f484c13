#include "model/engineapi.h"

#include <atomic>

namespace {
std::atomic<VEngineApi*> g_installed{nullptr};
}

VEngineApi* VEngineApi::installed()
{
    return g_installed.load(std::memory_order_acquire);
}

VEngineApi* VEngineApi::current()
{
    return installed();
}

void VEngineApi::install(VEngineApi* api)
{
    g_installed.store(api, std::memory_order_release);
}
