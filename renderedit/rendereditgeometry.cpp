// Moving, resizing, rotating, snapping and alignment on the render-rect surface.
// The arithmetic lives in rendereditmath; these steps fetch the hits from the
// snapping index, apply the results to the rects and tell the owners.
#include "renderedit/rendereditmath.h"
#include "core/hookledger.h"
#include "renderedit/rendereditservices.h"
#include "renderedit/rendereditwidget.h"

#include <QFrame>
#include <QMouseEvent>
#include <QtDebug>

#include <cmath>

using namespace RenderEditMath;

// The instance is built on the first call, so static initialisers elsewhere can ask for it without
// depending on initialisation order. Callers get a reference to the same object, and a hook set
// through one call is seen by the next.
VRenderEditServices& renderEditServices()
{
    static VRenderEditServices services;
    return services;
}

namespace {

// Keeps the order of the records. The order matters because snapMovedRect takes the first usable
// hit for each axis.
QList<EdgeHit> edgeHitsOf(const QList<VCollisionRecord>& records)
{
    QList<EdgeHit> out;
    for (const VCollisionRecord& r : records)
        out.append({r.relation, r.guide});
    return out;
}

// Order is kept here too: snapMovedRect uses only the first point hit.
QList<PointHit> pointHitsOf(const QList<VSnapRecord>& records)
{
    QList<PointHit> out;
    for (const VSnapRecord& r : records)
        out.append({r.corner, QPointF(r.x, r.y), r.distance});
    return out;
}

}  // namespace

void VRenderEditWidget::fullSpanAxes(const PointRect& quad, float& dx, float& dy) const
{
    // The namespace qualifier is needed, since the member of the same name would otherwise hide
    // the free function.
    RenderEditMath::fullSpanAxes(quad, m_canvasWidth, m_canvasHeight, dx, dy);
}

void VRenderEditWidget::moveSelectedRenderRects(const QPoint& point)
{
    // The step is measured from m_lastMousePos, which mouseMoveEvent advances after this method
    // returns. Calling it twice without that update would apply the same distance again.
    const QPointF delta = mapToCanvas(point) - mapToCanvas(m_lastMousePos);
    const QList<VRenderRectBase*> selected = selectedRenderRects();
    QList<PointRect> quads;
    for (VRenderRectBase* r : selected)
        quads.append(r->destRect());
    // One offset is worked out for the bounding box of the whole selection, so the rects keep
    // their distances to each other at the canvas border. Locked rects count towards that box even
    // though the loop below doesn't move them.
    const QPointF offset = groupMoveOffset(quads, float(std::round(delta.x())), float(std::round(delta.y())),
                                           m_canvasWidth, m_canvasHeight);
    for (VRenderRectBase* r : selected) {
        if (r->isLocked())
            continue;
        r->destRect().translate(float(offset.x()), float(offset.y()));
        r->applyToEngine(true);
        emit renderRectPosChangedSignal(r);
        // The snapping index holds its own entry for each rect, keyed by number, and has to be
        // told about the new place.
        m_detector->updateRect(int(r->number()), r->destRect());
    }
}

void VRenderEditWidget::moveCurrentRenderRect(const QPoint& point)
{
    // Moves one rect in a fixed order: step, candidate, snap, clamp, apply. The candidate is where
    // the mouse alone would put the rect; the result is what is shown.
    VRenderRectBase* rect = m_currentRect;
    if (!rect || rect->isLocked())
        return;
    const PointRect current = rect->destRect();
    const QPointF delta = mapToCanvas(point) - mapToCanvas(m_lastMousePos);
    float dx = float(std::round(delta.x())), dy = float(std::round(delta.y()));
    // A rect that already covers the canvas on an axis does not move along that axis unless free
    // movement is on.
    if (!m_freeMove)
        fullSpanAxes(current, dx, dy);
    // While snapped, the step is added to the remembered unsnapped place, not to the shown one, so
    // small steps add up until the rect breaks free. With a rect snapped from x 97 to a guide at
    // 100, a step of 2 gives 99 rather than 102.
    PointRect candidate = m_snapped ? m_snapCandidate : current;
    candidate.translate(dx, dy);

    PointRect result = candidate;
    if (hasEditFlag(rect, RectSnaps)) {
        const int id = int(rect->number());
        // The index must hold the candidate before it is queried, because both queries identify
        // the rect by id alone.
        m_detector->updateRect(id, candidate);
        m_pointHits = m_detector->snapTargets(id, true);
        // Corner hits win over edge hits; collisions are looked up only when no corner matched.
        m_edgeHits = m_pointHits.isEmpty() ? m_detector->collisions(id, 255) : QList<VCollisionRecord>();
        m_snapped = !m_pointHits.isEmpty() || !m_edgeHits.isEmpty();
        if (m_snapped) {
            m_snapCandidate = candidate;
            result = snapMovedRect(current, candidate, edgeHitsOf(m_edgeHits), pointHitsOf(m_pointHits), m_freeMove,
                                   m_canvasWidth, m_canvasHeight);
        }
        // Also called when nothing was hit, so that the guides of the previous step disappear.
        showSnapGuides();
    }
    // Clamping comes after snapping, so a guide cannot pull the rect over the border unless free
    // movement is on. The place before the step serves as reference for the full-span test.
    result = clampedToCanvas(result, current, m_freeMove, m_canvasWidth, m_canvasHeight);
    rect->destRect() = result;
    rect->applyToEngine(true);
    emit renderRectPosChangedSignal(rect);
}

void VRenderEditWidget::resizeByHandle(VRenderRectBase* rect, int handleMode, QMouseEvent* event)
{
    if (!rect || !event)
        return;
    // Works from the absolute pointer position and the present quad, so m_lastMousePos plays no
    // part. When resizedRect refuses a size that is too small, the rect and the index stay as they
    // were.
    PointRect candidate;
    if (!resizedRect(rect->destRect(), rect->rotation(), handleMode, mapToCanvas(event->pos()), candidate))
        return;
    PointRect result = candidate;
    if (hasEditFlag(rect, RectSnaps)) {
        const int id = int(rect->number());
        m_detector->updateRect(id, candidate);
        m_pointHits = m_detector->snapTargets(id, false);
        m_edgeHits = m_pointHits.isEmpty() ? m_detector->collisions(id, 255) : QList<VCollisionRecord>();
        m_snapped = !m_pointHits.isEmpty() || !m_edgeHits.isEmpty();
        if (m_snapped) {
            m_snapCandidate = candidate;
            result = snapResizedRect(candidate, rect->rotation(), handleMode, edgeHitsOf(m_edgeHits),
                                     pointHitsOf(m_pointHits));
        }
        showSnapGuides();
        // The index was given the candidate for the query; this replaces it with the quad that is
        // really applied.
        m_detector->updateRect(id, result);
    }
    rect->destRect() = result;
    rect->applyToEngine(true);
}

void VRenderEditWidget::rotateByMouse(VRenderRectBase* rect, QMouseEvent* event)
{
    if (!m_currentRect || !rect || !event)
        return;
    // Centre and pointer must share one coordinate system, so the render area's position is taken
    // off the event position. A pointer straight above the centre gives 0 degrees, one to its
    // right 90.
    const QPointF centre = mapRectToSurface(rect->destRect()).center();
    const QPointF pos = QPointF(event->pos() - m_renderArea->pos());
    rect->setRotation(angleFromVector(pos.x() - centre.x(), pos.y() - centre.y()), true);
    setRenderRectSelected(rect, true);
}

void VRenderEditWidget::showSnapGuides()
{
    // The guides follow m_edgeHits and m_pointHits alone. Clearing both lists and calling this
    // method hides them, as mouseReleaseEvent does.
    const QList<PointRect> quads =
        guideQuads(edgeHitsOf(m_edgeHits), pointHitsOf(m_pointHits), mapLength(kGuideSquareSide));
    for (int i = 0; i < 4; ++i) {
        VRenderRectBase* guide = m_guideRects[i];
        if (!guide)
            continue;
        // The guide rects are reused: the first ones take the quads in order and the remaining
        // ones are switched off if they were on.
        if (i < quads.size()) {
            guide->destRect() = mapRect(quads.at(i));
            guide->applyToEngine(true);
            guide->setEnabled(true);
        } else if (guide->isEnabled()) {
            guide->setEnabled(false);
        }
    }
}

void VRenderEditWidget::onBtnAlign(RenderAlignMode align)
{
    // The last rect of the selection is the reference for alignment, and the region modes also
    // look up their region from it.
    const QList<VRenderRectBase*> selected = selectedRenderRects();
    if (selected.isEmpty())
        return;
    QList<PointRect> quads;
    for (VRenderRectBase* r : selected)
        quads.append(r->destRect());
    PointRect region;
    bool haveRegion = false;
    if (align == AlignRegionHorizontalCenter || align == AlignRegionVerticalCenter) {
        const VRenderEditServices& services = renderEditServices();
        // screensRegion is a hook and may be unset. Only the two region modes need it, so the
        // plain modes work without a display layout.
        if (!services.screensRegion) {
            qWarning("VRenderEditWidget: no display layout is available for region alignment");
            return;
        }
        haveRegion = services.screensRegion(quads.last(), region);
        if (!haveRegion)
            return;
    }
    const QList<PointRect> aligned = alignedRects(quads, int(align), haveRegion ? &region : nullptr);
    // aligned has the same length and order as selected, so one index serves both lists.
    for (int i = int(selected.size()) - 1; i >= 0; --i) {
        selected.at(i)->destRect() = aligned.at(i);
        selected.at(i)->applyToEngine(true);
    }
}

void VRenderEditWidget::createAlignButtons(int mask)
{
    // Mode values double as bits of the mask, and a button is added only if its bit is set.
    // Tooltips are marked with QT_TR_NOOP in the tables and translated by tr() when the button is
    // made.
    struct Button
    {
        RenderAlignMode mode;
        const char* tooltip;
        const char* image;
    };
    static const Button regional[] = {
        {AlignRegionHorizontalCenter, QT_TR_NOOP("分区水平居中"),
         ":/canvas/Resources/canvas/btn_vcenter_dis_nor_hot_press.png"},
        {AlignRegionVerticalCenter, QT_TR_NOOP("分区垂直居中"),
         ":/canvas/Resources/canvas/btn_scenter_dis_nor_hot_press.png"},
    };
    static const Button plain[] = {
        {AlignLeft, QT_TR_NOOP("左对齐"), ":/canvas/Resources/canvas/btn_left_dis_nor_hot_press.png"},
        {AlignRight, QT_TR_NOOP("右对齐"), ":/canvas/Resources/canvas/btn_right_dis_nor_hot_press.png"},
        {AlignHorizontalCenter, QT_TR_NOOP("水平居中"), ":/canvas/Resources/canvas/btn_middle_dis_nor_hot_press.png"},
        {AlignTop, QT_TR_NOOP("上对齐"), ":/canvas/Resources/canvas/btn_top_dis_nor_hot_press.png"},
        {AlignBottom, QT_TR_NOOP("下对齐"), ":/canvas/Resources/canvas/btn_bottom_dis_nor_hot_press.png"},
        {AlignVerticalCenter, QT_TR_NOOP("垂直居中"), ":/canvas/Resources/canvas/btn_center_dis_nor_hot_press.png"},
    };
    auto add = [&](const Button& b) {
        if (!(mask & b.mode))
            return;
        // The mode is copied into the click handler, which runs long after this lambda has
        // returned.
        const RenderAlignMode mode = b.mode;
        addToolButton(QString::fromLatin1(b.image), tr(b.tooltip), [this, mode] { onBtnAlign(mode); });
    };
    for (const Button& b : regional)
        add(b);
    addToolSeparator();
    for (const Button& b : plain)
        add(b);
}


// The hooks above, in the hook ledger.
namespace {

// decltype(auto) keeps the reference that renderEditServices returns. With plain auto the lambda
// would return a copy, and a hook set on that copy would never reach onBtnAlign.
const VHookGroup kUiRenderEditHooks(
    "ui.renderEdit",
    []() -> decltype(auto) { return renderEditServices(); },
    OST_HOOK(VRenderEditServices, screensRegion));

}  // namespace
