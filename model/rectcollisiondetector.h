#pragma once
// The snapping index of the rectangle editor: per rect id the four edges as
// integer coordinates and the four corners, with every edge in a list sorted by
// coordinate. While the operator drags a rect, its edges catch on the nearby
// edges of other rects (with a guide line to draw) and its corners on their
// corners, within a catch distance of 10 view pixels at any zoom. Main thread
// only; the detector moves nothing itself.

#include "core/pointrect.h"

#include <QList>
#include <QMap>
#include <QObject>

#include <memory>

class VPointRectMapper;

// One edge of a rect. Sides: 1 left, 2 right, 4 top, 8 bottom.
struct VCollisionPoint
{
    int id = 0;
    int coordinate = 0;  // x of a vertical edge, y of a horizontal one
    int side = 0;
};

// One corner of a rect. Corners: 1 top-left, 2 top-right, 4 bottom-right, 8 bottom-left.
struct VCollisonVertex
{
    int id = 0;
    double x = 0, y = 0;
    int corner = 0;
};

// An edge that caught. Relation codes (moving edge / other edge): 1 left/left,
// 2 left/right, 4 right/right, 8 right/left, 16 top/top, 32 top/bottom,
// 64 bottom/bottom, 128 bottom/top. Guide edge of the other rect: 0 left,
// 1 right, 2 top, 3 bottom; guide is the line to draw (a degenerate quadrilateral).
struct VCollisionRecord
{
    int relation = 0;
    int otherId = 0;
    int guideEdge = 0;
    PointRect guide;
};

// A corner snap target.
struct VSnapRecord
{
    int corner = 0;
    double x = 0, y = 0;
    int distance = 0;
};

class VRectCollisionDetector : public QObject
{
    Q_OBJECT
public:
    // Option bits of a rect entry.
    enum Flag { CornerSnap = 1, EdgeCollision = 2 };

    explicit VRectCollisionDetector(QObject* parent = nullptr);
    ~VRectCollisionDetector() override;

    // The mapper that turns the 10-pixel catch distance into canvas pixels
    // (not owned). Without one the distance is 10 canvas pixels.
    void setMapper(VPointRectMapper* mapper) { m_mapper = mapper; }

    // Registers a rect; an id that is registered already keeps its edges.
    void addRect(int id, int left, int right, int top, int bottom, int flags = 255);
    void updateRect(int id, const PointRect& quad);
    void setMask(int id, int flags);
    void removeRect(int id);
    bool hasRect(int id) const { return m_entries.contains(id); }

    // At most one record per edge of the moving rect, in the order left, right,
    // top, bottom; mask selects the relation codes wanted (255 for all).
    QList<VCollisionRecord> collisions(int id, int mask) const;
    // Corner snap targets sorted by distance; with nearestOnly only the corners
    // at the overall smallest distance.
    QList<VSnapRecord> snapTargets(int id, bool nearestOnly) const;

private:
    using PointPtr = std::shared_ptr<VCollisionPoint>;
    using VertexPtr = std::shared_ptr<VCollisonVertex>;
    struct Entry
    {
        int id = 0;
        int flags = 255;
        PointPtr edges[4];      // left, right, top, bottom
        VertexPtr corners[4];   // top-left, top-right, bottom-right, bottom-left
    };

    int catchDistance() const;
    static void sortList(QList<PointPtr>& list);
    // Searches one sorted list around the moving edge; adds at most one record.
    void searchEdge(const Entry& moving, const PointPtr& edge, const QList<PointPtr>& list, int mask,
                    int threshold, QList<VCollisionRecord>& out) const;

    QList<PointPtr> m_xList;
    QList<PointPtr> m_yList;
    QMap<int, Entry> m_entries;
    VPointRectMapper* m_mapper = nullptr;
};
