// The renderer's built-in pictures (audio card, failed-media placard, edit
// handles and status icons), drawn at start-up as BGRA pictures.
#pragma once

#include <cstdint>
#include <vector>

namespace pellumar {

class TextFont;

struct BuiltinPicture {
    int id = 0;
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
};

// Every built-in picture; the ones loaded with a colour key have opaque black
// turned transparent. placardFont draws the placard's text (may be null).
std::vector<BuiltinPicture> makeBuiltinPictures(TextFont* placardFont);

} // namespace pellumar
