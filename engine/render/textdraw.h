// Text to pictures: one line of UTF-16 text rendered with FreeType, the face
// found through fontconfig ("Arial" and a fallback for characters it lacks).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pellumar {

class TextFont {
public:
    // A font of the family at the given pixel height; null when no face is found.
    static std::unique_ptr<TextFont> create(const char* family, int pixelHeight);
    ~TextFont();

    // Renders one line into a BGRA picture of exactly its ink box width and the
    // font's line height; pixels are colour with the glyph coverage as alpha.
    std::vector<std::uint8_t> render(const std::u16string& text, std::uint32_t argb, int* width, int* height);
    // Path of the primary face (for tests and diagnostics).
    const std::string& path() const { return path_; }

private:
    TextFont() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
};

} // namespace pellumar
