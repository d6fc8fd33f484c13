#pragma once
// A placement quadrilateral on a canvas: four corners as doubles, in the order
// top-left, top-right, bottom-left, bottom-right (64 bytes, as the engine reads it).

struct PointRect
{
    double ltx = 0, lty = 0;  // top-left
    double rtx = 0, rty = 0;  // top-right
    double lbx = 0, lby = 0;  // bottom-left
    double rbx = 0, rby = 0;  // bottom-right

    friend bool operator==(const PointRect&, const PointRect&) = default;
};
static_assert(sizeof(PointRect) == 64, "PointRect is eight packed doubles");
