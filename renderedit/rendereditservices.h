#pragma once
// What the rectangle editor needs from the display management, set by whoever
// owns the displays; an unset hook logs when it is called.

#include "core/pointrect.h"

#include <functional>

struct VRenderEditServices
{
    // The region for region alignment: the bounding quad, in the display
    // layout, of the open display items whose first render rect meets the
    // reference quad. False when no item qualifies.
    std::function<bool(const PointRect& reference, PointRect& region)> screensRegion;
};

VRenderEditServices& renderEditServices();
