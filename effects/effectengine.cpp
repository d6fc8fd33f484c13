/*
 * Keeps the process-wide engine pointer in an atomic, so install and current need no lock.
 */
#include "effects/effectengine.h"

#include <atomic>

namespace {
std::atomic<VEffectEngine*> g_engine{nullptr};
}

VEffectEngine* VEffectEngine::current()
{
    return g_engine.load(std::memory_order_acquire);
}

void VEffectEngine::install(VEffectEngine* engine)
{
    g_engine.store(engine, std::memory_order_release);
}
