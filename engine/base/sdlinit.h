#pragma once
// SDL's subsystems as the engine starts them: without SDL's own SIGINT and
// SIGTERM handlers. SDL would turn those signals into a quit event that no
// one in this process reads, so a service stop or a system shutdown could end
// the host program only by SIGKILL; the host handles the signals itself.

#include <cstdint>

namespace pellumar {

// SDL_InitSubSystem(flags) with SDL's signal handlers off; true on success.
bool initSdlSubSystem(std::uint32_t flags);

} // namespace pellumar
