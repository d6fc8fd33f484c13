/*
 * Computes places, sizes, orders and names for new display ports and screens from a list of editor
 * rows, and keeps nothing between calls. Placement starts from the reading order of the ports:
 * defaultItemRect lays a default-sized rect on the first port of that order and steps it clear of
 * items of the same kind, and newScreenRect and newPortOrigin fall back on that rect when they
 * find no better place. Splitting a quad and picking a name stand apart and use no rows. Rows
 * without a mapping rect are passed over throughout.
 */
#include "panels/monitoredit/monitoreditplacement.h"

#include <QMap>

#include <algorithm>

namespace MonitorPlacement {

namespace {

constexpr int kStep = 40;
constexpr double kMinFreeStrip = 50;
constexpr int kMaxNameNumber = 1000;

QList<Row> ports(const QList<Row>& rows)
{
    QList<Row> out;
    for (const Row& row : rows)
        if (!row.screen && row.hasMapRect)
            out << row;
    return out;
}

QRectF boundsOf(const PointRect& quad)
{
    return PointRect::boundingOf({quad}).toRectF();
}

// The pointer reaches into rows and is valid only as long as that list. The callers below
// dereference it unchecked, which holds because their ids come from portsInReadingOrder over the
// same list.
const Row* rowById(const QList<Row>& rows, int id)
{
    for (const Row& row : rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

}  // namespace

QSizeF defaultItemSize(const QList<Row>& rows)
{
    QSizeF held(1920, 1080);
    for (const Row& row : ports(rows)) {
        float w = 0, h = 0;
        row.mapQuad.size(w, h);
        // Only a strictly smaller area replaces the held size: a 1280 x 720 port (921600) beats
        // 1920 x 1080 (2073600), a 3840 x 2160 port does not. On equal areas the earlier row
        // stays.
        if (double(w) * double(h) < held.width() * held.height())
            held = QSizeF(w, h);
    }
    return held;
}

QList<int> portsInReadingOrder(const QList<Row>& rows)
{
    const QList<Row> candidates = ports(rows);
    if (candidates.isEmpty())
        return {};
    QList<PointRect> quads;
    for (const Row& row : candidates)
        quads << row.mapQuad;
    const QRectF bounds = PointRect::boundingOf(quads).toRectF();
    const double bottom = bounds.bottom();
    // A band of height 0 would never move: ports whose area ends above 50
    // still get a band of one unit.
    const int h = std::max(1, int(bottom / 50));
    QRectF band(bounds.left(), bounds.top(), bounds.width(), h);
    QList<int> result;
    // True when the ports' area ends at y = 1 or above it. Callers must therefore cope with an
    // empty order even though ports exist.
    if (!(h < bottom))
        return result;
    for (qint64 k = 1;; ++k) {
        // translate adds to the band's present place, so its top lies h, 3h, 6h ... below the top
        // of the bounds. With bounds from 0 to 1080, h is 21 and the first bands start at 21, 63
        // and 126.
        band.translate(0, double(h) * double(k));
        const PointRect bandQuad = PointRect::fromRectF(band);
        QMap<int, int> keyed;
        for (const Row& row : candidates) {
            // A tall port can meet several bands; it is listed with the first one only.
            if (result.contains(row.id) || !row.mapQuad.intersects(bandQuad))
                continue;
            // The map sorts by key, which gives left to right. Equal keys would overwrite each
            // other, so a taken key is stepped on: two ports at 100 get 100 and 101 and keep their
            // row order.
            int key = int(row.mapQuad.ltx);
            while (keyed.contains(key))
                ++key;
            keyed.insert(key, row.id);
        }
        result << keyed.values();
        if (!(double(h) * double(k + 1) < bottom))
            break;
    }
    return result;
}

QRectF defaultItemRect(const QList<Row>& rows, bool isScreen)
{
    QRectF r(QPointF(0, 0), defaultItemSize(rows));
    const QList<int> order = portsInReadingOrder(rows);
    if (!order.isEmpty())
        r.moveTopLeft(rowById(rows, order.first())->mapQuad.topLeft());
    int hits = 0;
    bool moved = true;
    // Each hit moves r further down and right, so a row is hit at most once;
    // the bound only guards against a list that changes under the scan.
    while (moved && hits <= rows.size()) {
        moved = false;
        for (const Row& row : rows) {
            if (row.screen != isScreen || !row.hasMapRect)
                continue;
            const QRectF b = boundsOf(row.mapQuad);
            if (qAbs(b.left() - r.left()) < 2 && qAbs(b.top() - r.top()) < 2 && qAbs(b.width() - r.width()) < 2 &&
                qAbs(b.height() - r.height()) < 2) {
                ++hits;
                // The steps add up, so the rect ends 40, 120, 240 ... from its start. The scan
                // then begins again at the first row, because the moved rect may now lie on a row
                // already passed.
                r.translate(kStep * hits, kStep * hits);
                moved = true;
                break;
            }
        }
    }
    return r;
}

QRectF newScreenRect(const QList<Row>& rows)
{
    const QRectF fallback = defaultItemRect(rows, true);
    for (int id : portsInReadingOrder(rows)) {
        const PointRect q = rowById(rows, id)->mapQuad;
        QList<PointRect> touching;
        for (const Row& row : rows)
            if (row.screen && row.hasMapRect && row.mapQuad.intersects(q))
                touching << row.mapQuad;
        if (touching.isEmpty())
            return boundsOf(q);
        const PointRect u = PointRect::boundingOf(touching);
        // Measured between right edges: a port from 0 to 1920 whose screens reach 1200 leaves 720.
        // The new screen then starts at 1200, 720 wide and as high as the port, with its top level
        // with the screens' bounds.
        const double gap = q.rtx - u.rtx;
        if (gap > kMinFreeStrip) {
            float w = 0, h = 0;
            q.size(w, h);
            return boundsOf(PointRect::fromOrigin(u.topRight(), 0, float(gap), h));
        }
    }
    return fallback;
}

QPointF newPortOrigin(const QList<Row>& rows)
{
    QPointF point = defaultItemRect(rows, false).topLeft();
    for (const Row& row : ports(rows))
        if (row.mapQuad.rtx > point.x())
            point = row.mapQuad.topRight();
    return point;
}

bool newPortStartsClosed(const QList<Row>& rows)
{
    for (const Row& row : ports(rows))
        if (row.mapEnabled)
            return true;
    return false;
}

QList<PointRect> splitTiles(const PointRect& quad, float angle, float width, float height, int rows, int columns)
{
    QList<PointRect> tiles;
    if (rows < 1 || columns < 1)
        return tiles;
    const float w = width / float(columns);
    const float h = height / float(rows);
    QList<PointRect> firstOfRow;
    for (int i = 0; i < rows; ++i) {
        PointRect previous;
        for (int j = 0; j < columns; ++j) {
            QPointF origin;
            // Each tile starts at a corner of its neighbour, so the grid turns with the angle and
            // needs no trigonometry here. A 1200 x 600 quad in 2 rows and 3 columns gives tiles of
            // 400 x 300.
            if (j == 0)
                origin = i == 0 ? quad.topLeft() : firstOfRow.at(i - 1).bottomLeft();
            else
                origin = previous.topRight();
            previous = PointRect::fromOrigin(origin, angle, w, h);
            if (j == 0)
                firstOfRow << previous;
            tiles << previous;
        }
    }
    return tiles;
}

QString uniqueName(const QString& prefix, const QStringList& taken)
{
    for (int n = 1; n <= kMaxNameNumber; ++n) {
        const QString name = prefix + QString::number(n);
        // The comparison is case-sensitive: with "A1" and "a2" taken, the prefix "A" gives "A2".
        if (!taken.contains(name))
            return name;
    }
    return prefix + QString::number(kMaxNameNumber);
}

}  // namespace MonitorPlacement
