// Window handles and the adapter record, shared by the renderer and the host interface.
#pragma once

#include <cstdint>

namespace pellumar {

// A host window: an X11 window id, or an off-screen window of this process.
using HWND = std::uint64_t;

// Adapter record handed to the host (40 bytes; the host frees both strings).
struct AdapterInfo {
    char16_t* description;
    char16_t* deviceId;
    std::int32_t displayWidth;
    std::int32_t displayHeight;
    std::int32_t maxTextureWidth;
    std::int32_t maxTextureHeight;
    std::int32_t refreshRate;
    std::int32_t padding;
};
static_assert(sizeof(AdapterInfo) == 40);

} // namespace pellumar
