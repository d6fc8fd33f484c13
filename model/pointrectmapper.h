#pragma once
// Maps placements between canvas coordinates and the coordinates of a view that
// shows the canvas scrolled and zoomed. The rectangle editor is one; render rects
// that draw their frames in view coordinates and the snapping index use it.

#include "core/pointrect.h"

class VPointRectMapper
{
public:
    virtual ~VPointRectMapper() = default;

    // Canvas quadrilateral to view coordinates.
    virtual PointRect toView(const PointRect& canvasRect) const = 0;
    // View quadrilateral to canvas coordinates.
    virtual PointRect fromView(const PointRect& viewRect) const = 0;
    // A length in view pixels as a whole number of canvas pixels (truncated).
    virtual int toCanvasLength(double viewLength) const = 0;
};
