// Small helpers the renderer's sources share.
#pragma once

#include "engine/base/adapter.h"
#include "engine/base/strings.h"

#include <cmath>
#include <string>

namespace pellumar::renderutil {

inline std::string narrow(const char16_t* text) { return text ? toUtf8(text) : std::string(); }

inline float len(PointD a, PointD b) { return static_cast<float>(std::hypot(b.x - a.x, b.y - a.y)); }
inline PointD add(PointD a, PointD b) { return {a.x + b.x, a.y + b.y}; }
inline PointD sub(PointD a, PointD b) { return {a.x - b.x, a.y - b.y}; }
inline PointD mul(PointD a, double k) { return {a.x * k, a.y * k}; }

// The whole pixel count nearest to v, halves rounded up. A value within a
// thousandth of a half counts as that half: the corners of a turned
// rectangle carry the rounding of the turn (the cosine of 90 degrees is not
// 0 in floating point), and corners that should round alike must not fall
// on both sides of a half.
inline double pixelRound(double v) { return std::floor(v + 0.5 + 1e-3); }

} // namespace pellumar::renderutil
