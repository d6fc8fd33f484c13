#pragma once
// Small helpers of the tests that drive the engine through its exports.

#include "engine/include/pellumar.h"

#include <string>

// The quadrilateral of the axis-aligned rectangle from (x0, y0) to (x1, y1).
inline pellumar::PointRect rect(double x0, double y0, double x1, double y1)
{
    return pellumar::PointRect{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
}

// A path in the exports' UTF-16 form (the tests' paths are ASCII).
inline std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Releases an export object and forgets it.
template <class T> void release(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}
