/*
 * Converts the corners of a quad between canvas and view coordinates, each direction undoing the
 * other up to rounding.
 */
#pragma once
// A view of the canvas scrolled by an offset and zoomed by a factor.

#include "model/pointrectmapper.h"

class ZoomMapper : public VPointRectMapper
{
public:
    explicit ZoomMapper(double zoom, QPointF scroll = {}) : m_zoom(zoom), m_scroll(scroll) {}

    PointRect toView(const PointRect& q) const override
    {
        // Scroll is subtracted before scaling, so it counts in canvas units: zoom 2, scroll 10
        // takes 30 to 40.
        auto f = [this](double v, double s) { return (v - s) * m_zoom; };
        return {f(q.ltx, m_scroll.x()), f(q.lty, m_scroll.y()), f(q.rtx, m_scroll.x()), f(q.rty, m_scroll.y()),
                f(q.lbx, m_scroll.x()), f(q.lby, m_scroll.y()), f(q.rbx, m_scroll.x()), f(q.rby, m_scroll.y())};
    }
    PointRect fromView(const PointRect& q) const override
    {
        auto f = [this](double v, double s) { return v / m_zoom + s; };
        return {f(q.ltx, m_scroll.x()), f(q.lty, m_scroll.y()), f(q.rtx, m_scroll.x()), f(q.rty, m_scroll.y()),
                f(q.lbx, m_scroll.x()), f(q.lby, m_scroll.y()), f(q.rbx, m_scroll.x()), f(q.rby, m_scroll.y())};
    }
    // A length has no origin, so scroll plays no part; the cast truncates toward zero: 5 at zoom 2
    // gives 2.
    int toCanvasLength(double viewLength) const override { return int(viewLength / m_zoom); }

private:
    // Must not be zero, since the conversions back to the canvas divide by it.
    double m_zoom;
    QPointF m_scroll;
};
