#include "engine/base/sdlinit.h"

#include <SDL2/SDL.h>

namespace pellumar {

bool initSdlSubSystem(std::uint32_t flags)
{
    // Read when SDL's event subsystem starts (audio and video start it too).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(flags) == 0;
}

} // namespace pellumar
