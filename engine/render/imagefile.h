// Writing BGRA pictures to image files (BMP written directly, JPEG and PNG
// through the FFmpeg encoders).
#pragma once

#include <cstdint>
#include <string>

namespace pellumar {

enum class ImageFileType { Bmp, Jpeg, Png };

// rows: top row first, pitch bytes apart. False when the file cannot be written.
bool writeImageFile(const std::string& path, ImageFileType type, const std::uint8_t* bgra, int width, int height,
                    int pitch);

} // namespace pellumar
