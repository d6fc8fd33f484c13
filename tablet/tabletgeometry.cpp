/*
 * Checks the numbers a tablet sends and turns drop fractions into points of the edit panel or the
 * canvas. Both conversions enlarge or shrink the preview until it covers the target from the
 * top-left corner, so it may overhang on the right or at the bottom. Neither tests its fractions,
 * so ratioAccepted has to be asked beforehand.
 */
#include "tablet/tabletgeometry.h"

#include "commands/commandpattern.h"

#include <algorithm>
#include <cmath>

namespace TabletGeometry {

const char* const kCornerKeys[8] = {"leftTop.x",    "leftTop.y",    "rightTop.x",    "rightTop.y",
                                    "leftBottom.x", "leftBottom.y", "rightBottom.x", "rightBottom.y"};

bool ratioAccepted(double ratio)
{
    return std::isfinite(ratio) && ratio >= -1.0 && ratio <= 2.0;
}

QPointF panelDropPoint(const QSize& panel, double x, double y)
{
    const double scale = std::max(panel.width() / kPreviewWidth, panel.height() / kPreviewHeight);
    return QPointF(x * kPreviewWidth * scale, y * kPreviewHeight * scale);
}

bool canvasDropPoint(const PointRect& visible, double x, double y, QPointF& point)
{
    const int width = int(visible.rtx - visible.ltx);
    const int height = int(visible.lby - visible.lty);
    if (width <= 0 || height <= 0)
        return false;
    const float w = float(width);
    const float h = float(height);
    // The inverse ratios are compared, so the larger scale wins: for 1280 x 1080, 0.5 > 0.33 picks
    // 1080 / 360 = 3, and x = 0.5 lands 960 pixels from the left edge.
    const float scale = 640.0f / w > 360.0f / h ? h / 360.0f : w / 640.0f;
    const float left = float(std::trunc(visible.ltx));
    const float top = float(std::trunc(visible.lty));
    point = QPointF(double(left + float(x) * 640.0f * scale), double(top + float(y) * 360.0f * scale));
    return true;
}

bool coordinateAccepted(const QJsonObject& params, const QString& key)
{
    const QJsonValue value = params.value(key);
    if (!value.isDouble())
        return true;
    const double number = value.toDouble();
    return std::isfinite(number) && std::abs(number) <= CmdImpl::kMaxCanvasCoordinate;
}

}  // namespace TabletGeometry
