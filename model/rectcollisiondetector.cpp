/*
 * Keeps an index of rectangles and tells, for one of them, which edges of the others its edges
 * catch on and which corners its corners may snap to. Each edge is one shared object, held by its
 * rect's entry and by a list sorted by coordinate, so moving a rect writes through the pointers
 * and then sorts the lists again. The edge search looks at neighbours in those lists, while the
 * corner search compares with the corners of every other rect. A rect must be registered with
 * addRect before the other calls affect it.
 */
#include "model/rectcollisiondetector.h"

#include "model/pointrectmapper.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Nearest integer with ties to even, held to the 32-bit range.
int roundEven(double v)
{
    // NaN would pass both range checks below, as its comparisons are false, and converting it to
    // int is undefined.
    if (std::isnan(v))
        return 0;
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(v);
    if (r >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(r);
}

// Relation code of a moving edge side and an other edge side, with the guide edge.
struct Relation
{
    int code;
    int guideEdge;
};

Relation relationOf(int movingSide, int otherSide)
{
    // Vertical and horizontal edges are kept in separate lists, so a side that is not the same is
    // the opposite one: moving 1 against other 2 gives code 2 with guide edge 1.
    switch (movingSide) {
    case 1: return otherSide == 1 ? Relation{1, 0} : Relation{2, 1};
    case 2: return otherSide == 2 ? Relation{4, 1} : Relation{8, 0};
    case 4: return otherSide == 4 ? Relation{16, 2} : Relation{32, 3};
    default: return otherSide == 8 ? Relation{64, 3} : Relation{128, 2};
    }
}

}  // namespace

VRectCollisionDetector::VRectCollisionDetector(QObject* parent) : QObject(parent) {}

VRectCollisionDetector::~VRectCollisionDetector() = default;

int VRectCollisionDetector::catchDistance() const
{
    return m_mapper ? m_mapper->toCanvasLength(10) : 10;
}

void VRectCollisionDetector::sortList(QList<PointPtr>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const PointPtr& a, const PointPtr& b) {
        // Ties go by id and then side, so edges at one coordinate have a fixed order whatever the
        // order of adding.
        if (a->coordinate != b->coordinate)
            return a->coordinate < b->coordinate;
        if (a->id != b->id)
            return a->id < b->id;
        return a->side < b->side;
    });
}

void VRectCollisionDetector::addRect(int id, int left, int right, int top, int bottom, int flags)
{
    if (m_entries.contains(id))
        return;
    Entry e;
    e.id = id;
    e.flags = flags;
    e.edges[0] = std::make_shared<VCollisionPoint>(VCollisionPoint{id, left, 1});
    e.edges[1] = std::make_shared<VCollisionPoint>(VCollisionPoint{id, right, 2});
    e.edges[2] = std::make_shared<VCollisionPoint>(VCollisionPoint{id, top, 4});
    e.edges[3] = std::make_shared<VCollisionPoint>(VCollisionPoint{id, bottom, 8});
    e.corners[0] = std::make_shared<VCollisonVertex>(VCollisonVertex{id, double(left), double(top), 1});
    e.corners[1] = std::make_shared<VCollisonVertex>(VCollisonVertex{id, double(right), double(top), 2});
    e.corners[2] = std::make_shared<VCollisonVertex>(VCollisonVertex{id, double(right), double(bottom), 4});
    e.corners[3] = std::make_shared<VCollisonVertex>(VCollisonVertex{id, double(left), double(bottom), 8});
    m_xList << e.edges[0] << e.edges[1];
    m_yList << e.edges[2] << e.edges[3];
    m_entries.insert(id, e);
    sortList(m_xList);
    sortList(m_yList);
}

void VRectCollisionDetector::updateRect(int id, const PointRect& q)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    Entry& e = *it;
    // The edges are rounded while the corners below keep their fractions. The right edge takes its
    // x from the top-right corner and the bottom edge its y from the bottom-left one.
    e.edges[0]->coordinate = roundEven(q.ltx);
    e.edges[1]->coordinate = roundEven(q.rtx);
    e.edges[2]->coordinate = roundEven(q.lty);
    e.edges[3]->coordinate = roundEven(q.lby);
    *e.corners[0] = {id, q.ltx, q.lty, 1};
    *e.corners[1] = {id, q.rtx, q.rty, 2};
    *e.corners[2] = {id, q.rbx, q.rby, 4};
    *e.corners[3] = {id, q.lbx, q.lby, 8};
    sortList(m_xList);
    sortList(m_yList);
}

void VRectCollisionDetector::setMask(int id, int flags)
{
    auto it = m_entries.find(id);
    if (it != m_entries.end())
        it->flags = flags;
}

void VRectCollisionDetector::removeRect(int id)
{
    if (!m_entries.contains(id))
        return;
    auto ofId = [id](const PointPtr& p) { return p->id == id; };
    m_xList.erase(std::remove_if(m_xList.begin(), m_xList.end(), ofId), m_xList.end());
    m_yList.erase(std::remove_if(m_yList.begin(), m_yList.end(), ofId), m_yList.end());
    m_entries.remove(id);
}

void VRectCollisionDetector::searchEdge(const Entry& moving, const PointPtr& edge, const QList<PointPtr>& list,
                                        int mask, int threshold, QList<VCollisionRecord>& out) const
{
    if (mask == 0)
        return;
    const int at = list.indexOf(edge);
    if (at < 0)
        return;
    auto takesPart = [this](const PointPtr& p) {
        auto it = m_entries.constFind(p->id);
        return it != m_entries.cend() && (it->flags & EdgeCollision);
    };
    auto within = [&](const PointPtr& p) {
        // Widened to 64 bits because coordinates at opposite ends of the int range would overflow
        // the subtraction. The limit itself does not catch: with a threshold of 10, a gap of 9
        // does and a gap of 10 does not.
        return std::abs(qint64(edge->coordinate) - qint64(p->coordinate)) < qint64(threshold);
    };

    PointPtr candidate;
    // The first edge of another participating rect is the nearest on this side, so the search ends
    // there, within reach or not. The lower side has priority: with a threshold of 10 and the edge
    // at 100, edges at 92 and 103 give 92, as the upper side is tried only when nothing caught
    // here.
    for (int i = at - 1; i >= 0; --i) {
        const PointPtr& p = list.at(i);
        if (p->id == moving.id || !takesPart(p))
            continue;
        if (within(p))
            candidate = p;
        break;
    }
    if (!candidate) {
        for (int i = at + 1; i < list.size(); ++i) {
            const PointPtr& p = list.at(i);
            if (p->id == moving.id || !takesPart(p))
                continue;
            if (within(p))
                candidate = p;
            break;
        }
    }
    if (!candidate)
        return;

    // The mask is applied to the edge already chosen, so an unwanted relation ends the search
    // without a record instead of moving on to the next edge.
    const Relation rel = relationOf(edge->side, candidate->side);
    if (!(rel.code & mask))
        return;
    const Entry& other = m_entries[candidate->id];
    VCollisionRecord rec;
    rec.relation = rel.code;
    rec.otherId = candidate->id;
    rec.guideEdge = rel.guideEdge;
    const double c = candidate->coordinate;
    if (edge->side == 1 || edge->side == 2) {
        // The guide lies on the other rect's edge and spans both rects: with tops at 100 and 150
        // and bottoms at 200 and 400 it runs from 100 to 400.
        const double top = std::min(moving.edges[2]->coordinate, other.edges[2]->coordinate);
        const double bottom = std::max(moving.edges[3]->coordinate, other.edges[3]->coordinate);
        rec.guide = {c, top, c, top, c, bottom, c, bottom};
    } else {
        const double left = std::min(moving.edges[0]->coordinate, other.edges[0]->coordinate);
        const double right = std::max(moving.edges[1]->coordinate, other.edges[1]->coordinate);
        rec.guide = {left, c, right, c, left, c, right, c};
    }
    out << rec;
}

QList<VCollisionRecord> VRectCollisionDetector::collisions(int id, int mask) const
{
    QList<VCollisionRecord> out;
    const int threshold = catchDistance();
    auto it = m_entries.constFind(id);
    if (it == m_entries.cend() || !(it->flags & EdgeCollision))
        return out;
    const Entry& e = *it;
    // Codes 1 to 8 belong to the vertical edges and 16 to 128 to the horizontal ones, so each pair
    // gets its half of the mask; an empty half makes searchEdge return at once.
    searchEdge(e, e.edges[0], m_xList, mask & 0x0F, threshold, out);
    searchEdge(e, e.edges[1], m_xList, mask & 0x0F, threshold, out);
    searchEdge(e, e.edges[2], m_yList, mask & 0xF0, threshold, out);
    searchEdge(e, e.edges[3], m_yList, mask & 0xF0, threshold, out);
    return out;
}

QList<VSnapRecord> VRectCollisionDetector::snapTargets(int id, bool nearestOnly) const
{
    QList<VSnapRecord> out;
    auto it = m_entries.constFind(id);
    if (it == m_entries.cend())
        return out;
    const int threshold = catchDistance();
    if (!(it->flags & CornerSnap))
        return out;

    struct Best
    {
        // Corners at a distance of 2000 or more are not taken, and found stays false.
        int distance = 2000;
        bool found = false;
        QPointF target;
    };
    Best best[4];
    int overall = 2000;
    for (int i = 0; i < 4; ++i) {
        const QPointF corner(it->corners[i]->x, it->corners[i]->y);
        for (auto o = m_entries.cbegin(); o != m_entries.cend(); ++o) {
            if (o.key() == id)
                continue;
            for (const VertexPtr& v : o->corners) {
                // The fraction is cut off, so 9.9 counts as 9 and still catches with a threshold
                // of 10. On equal distances the first corner met is kept, in ascending order of
                // rect id.
                const int d = int(pointDistance(corner, QPointF(v->x, v->y)));
                if (d < best[i].distance) {
                    best[i] = {d, true, QPointF(v->x, v->y)};
                }
            }
        }
        overall = std::min(overall, best[i].distance);
    }
    static const int kCorners[4] = {1, 2, 4, 8};
    for (int i = 0; i < 4; ++i) {
        if (!best[i].found || best[i].distance >= threshold)
            continue;
        // Ties survive: with corner distances 3, 3 and 7, both corners at 3 are reported.
        if (nearestOnly && best[i].distance != overall)
            continue;
        out << VSnapRecord{kCorners[i], best[i].target.x(), best[i].target.y(), best[i].distance};
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const VSnapRecord& a, const VSnapRecord& b) { return a.distance < b.distance; });
    return out;
}
