/*
 * Holds one process-wide engine pointer, swapped atomically and not owned; null until installed.
 */
#include "model/programengine.h"

#include <atomic>

namespace {
std::atomic<VProgramEngine*> g_engine{nullptr};
}

VProgramEngine* VProgramEngine::current() { return g_engine.load(); }

void VProgramEngine::install(VProgramEngine* engine) { g_engine.store(engine); }
