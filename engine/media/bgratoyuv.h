// BGRA pictures converted to studio-range BT.601 YUV 4:2:0 for the encoders,
// with the very values the scaler gives for that conversion with
// nearest-sample chroma (SWS_POINT), in under a third of its time: 1.0 ms
// against 3.2-4.4 ms for a 1080p picture on the development machine, most of
// the difference being the chroma of each pair of pixels (with chroma of
// every pixel the scaler takes 2.1 ms). The encoder output converts every
// picture it encodes: the scaler took a fifth of the CPU of a 1080p encode.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellumar {

// Converts width x height BGRA pixels (rows pitch bytes apart) into the three
// planes. Luma is computed from every pixel; each chroma sample from the
// horizontal pair of pixels it covers on the second row of its pair of rows,
// as the scaler's nearest-sample chroma does. Width and height must be even.
// Returns false without writing when the size is odd or when the scaler of
// this build gives other values at this size (checked once for each size on
// a picture of random pixels and extremes): the caller then converts with
// the scaler.
bool convertBgraToYuv420(const std::uint8_t* bgra, std::ptrdiff_t pitch, int width, int height,
                         std::uint8_t* const planes[3], const int linesizes[3]);

// Whether the scaler of this build gives the values this conversion gives
// at this size: the check convertBgraToYuv420 makes (and remembers).
bool bgraToYuv420MatchesScaler(int width, int height);

} // namespace pellumar
