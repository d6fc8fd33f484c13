// Off-screen host windows for machines without a window system.
#include "engine/include/pellumar.h"
#include "engine/render/gpu.h"

#include <cstring>

using namespace pellumar;

extern "C" PELLUMAR_API HWND PellumarCreateOffscreenWindow(std::int32_t width, std::int32_t height)
{
    // A zero or negative side returns 0 here, so the device is only asked for windows of at least
    // 1 x 1.
    if (width <= 0 || height <= 0)
        return 0;
    return gpu::Device::createOffscreenWindow(width, height);
}

extern "C" PELLUMAR_API void PellumarDestroyOffscreenWindow(HWND window)
{
    gpu::Device::destroyOffscreenWindow(window);
}

extern "C" PELLUMAR_API std::int32_t PellumarReadWindowPixels(HWND window, std::uint8_t* pixels, std::int32_t capacity,
                                                              std::int32_t* width, std::int32_t* height)
{
    int w = 0, h = 0;
    const std::vector<std::uint8_t> picture = gpu::Device::offscreenWindowPixels(window, &w, &h);
    if (width)
        *width = w;
    if (height)
        *height = h;
    const auto needed = static_cast<std::int32_t>(picture.size());
    // Too small a buffer gets nothing rather than part of the picture, and the size still goes
    // back. A caller can pass null first, allocate, then call again: 4 x 2 pixels need 32 bytes,
    // so a capacity of 31 copies none.
    if (pixels && capacity >= needed)
        std::memcpy(pixels, picture.data(), picture.size());
    return needed;
}
