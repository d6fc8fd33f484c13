// The picture of an off-screen host window as the engine last presented it,
// and the frame number of the counter video that tests play into it.
#pragma once

#include "engine/include/pellumar.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mediatest {

struct WindowPicture {
    std::vector<std::uint8_t> bgra;
    int width = 0, height = 0;
    const std::uint8_t* at(int x, int y) const { return &bgra[(static_cast<std::size_t>(y) * width + x) * 4]; }
    bool red(int x, int y) const
    {
        const std::uint8_t* p = at(x, y);
        return p[2] > 200 && p[1] < 40 && p[0] < 40;
    }
};

inline WindowPicture readWindow(pellumar::HWND window)
{
    WindowPicture pic;
    const std::int32_t needed = PellumarReadWindowPixels(window, nullptr, 0, &pic.width, &pic.height);
    if (needed <= 0)
        return pic;
    pic.bgra.resize(static_cast<std::size_t>(needed));
    PellumarReadWindowPixels(window, pic.bgra.data(), needed, &pic.width, &pic.height);
    return pic;
}

// The frame number burnt into the counter video (bit i white in the i-th 40-pixel bar of the
// window's middle row), -1 when the window is not of the expected size.
inline int counterOf(const WindowPicture& pic, int width, int height)
{
    if (pic.width != width || pic.height != height)
        return -1;
    int n = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (pic.at(bit * 40 + 20, height / 2)[1] > 128)
            n |= 1 << bit;
    return n;
}

} // namespace mediatest
