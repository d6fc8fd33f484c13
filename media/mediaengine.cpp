/*
 * Keeps the installed engine in one atomic pointer; install replaces it without deleting the
 * previous one.
 */
#include "media/mediaengine.h"

#include <atomic>

namespace {
std::atomic<VMediaEngine*> g_engine{nullptr};
}

VMediaEngine* VMediaEngine::current() { return g_engine.load(); }

void VMediaEngine::install(VMediaEngine* engine) { g_engine.store(engine); }
