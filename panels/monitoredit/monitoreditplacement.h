#pragma once
// Where the display mapping editor puts new display ports and screens, the
// reading order of the ports, the tiles of a split and the default names.
// Pure functions over the editor's live rows (rows deleted in the editor are
// left out by the caller), so that the rules can be checked on their own.

#include "core/pointrect.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace MonitorPlacement {

// One live row of the editor, in ascending row id.
struct Row
{
    int id = 0;
    bool screen = false;
    bool hasMapRect = true;
    PointRect mapQuad;        // the corners of its rect on the mapping canvas
    bool mapEnabled = true;   // that rect is enabled (a visible port)
};

// The size of the smallest port by area, 1920 x 1080 when no port is smaller.
QSizeF defaultItemSize(const QList<Row>& rows);
// The ids of the ports in reading order: rows of ports from top to bottom,
// left to right within a row. The rows are found with a horizontal band of
// height bottom / 50 (at least 1) stepped down the ports' bounding area.
QList<int> portsInReadingOrder(const QList<Row>& rows);
// The place of a new item of its kind: the default size at the first port in
// reading order (or the origin), moved on by 40, 80, 120 ... while an item of
// the same kind lies there already.
QRectF defaultItemRect(const QList<Row>& rows, bool isScreen);
// The place of a new screen: the first port in reading order that no screen
// touches, else the free strip (wider than 50) right of the screens on a
// port, else defaultItemRect for a screen.
QRectF newScreenRect(const QList<Row>& rows);
// The top-left corner of a new port: right of the rightmost port, level with
// its top edge; the default place when there is no port.
QPointF newPortOrigin(const QList<Row>& rows);
// A new port starts closed while another port is shown.
bool newPortStartsClosed(const QList<Row>& rows);
// The tiles of a split into rows x columns of the quad turned by angle
// (degrees) with the given size, row by row, left to right.
QList<PointRect> splitTiles(const PointRect& quad, float angle, float width, float height, int rows, int columns);
// prefix + n for the first n of 1 .. 1000 that no name in taken has; the
// name with 1000 when all are taken.
QString uniqueName(const QString& prefix, const QStringList& taken);

}  // namespace MonitorPlacement
