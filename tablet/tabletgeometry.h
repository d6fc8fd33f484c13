#pragma once
// Points and coordinates the tablet sends. A drop point arrives as fractions
// of the tablet's 640 x 360 preview of the canvas; placements arrive as the
// eight corner numbers of a quadrilateral in canvas pixels.

#include "core/pointrect.h"

#include <QJsonObject>
#include <QPointF>
#include <QSize>
#include <QString>

namespace TabletGeometry {

inline constexpr double kPreviewWidth = 640;
inline constexpr double kPreviewHeight = 360;

// A drop fraction is a finite number from -1 to 2: on the preview, or at most
// one preview size beside it.
bool ratioAccepted(double ratio);

// The point of the program edit panel under the fractions (x, y) of the
// preview laid over a panel of that size at the larger of the two scales
// width / 640 and height / 360.
QPointF panelDropPoint(const QSize& panel, double x, double y);

// The canvas point under the fractions (x, y) of the preview laid over the
// visible part of the canvas (its corners in canvas pixels) at the larger of
// the two scales, in single precision from the truncated top-left corner.
// False when the visible part is empty.
bool canvasDropPoint(const PointRect& visible, double x, double y, QPointF& point);

// Whether a coordinate member of the request may be used: true when it is
// missing or not a number (it then reads as 0), false for a number that is
// not finite or lies beyond the canvas limit of placements.
bool coordinateAccepted(const QJsonObject& params, const QString& key);

// The eight corner keys of a placement.
extern const char* const kCornerKeys[8];

}  // namespace TabletGeometry
