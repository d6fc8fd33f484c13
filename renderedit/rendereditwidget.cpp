// The render-rect editing surface: construction, canvas binding, the rects on
// the surface with their edit flags, selection, current rect, hit tests and the
// bus messages that keep the snapping index in step.
#include "renderedit/rendereditwidget.h"

#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/canvasitem.h"
#include "model/renderrectmanager.h"
#include "ui/shortcutmanager.h"

#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

#include <cmath>

namespace {

// The device pixel ratio last published by the main window (bus 1101); until
// then that of the primary screen.
float g_publishedRatio = 0.0f;

// The published value wins once there is one; without a primary screen the ratio falls back to 1.
float publishedPixelRatio()
{
    if (g_publishedRatio > 0.0f)
        return g_publishedRatio;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return float(screen->devicePixelRatio());
    return 1.0f;
}

// The messages that follow a single rect, filtered by that rect as sender. Adding, removing and
// dropping rects walk this one list, so a new id here is both subscribed and unsubscribed;
// customEvent needs a case for it.
const int kBusPerRectAdded[] = {MsgId::RenderRectDestroying, MsgId::RenderRectApplied,
                                MsgId::RenderRectEnabledChanged, MsgId::RenderRectFrameVisibility};

}  // namespace

VRenderEditWidget::VRenderEditWidget(QWidget* parent) : QWidget(parent)
{
    // Must come first: the code below uses the render area's window handle and the scroll bars.
    setupUi();
    pixelRatio = publishedPixelRatio();
    // Recursive mode lets the thread that holds the lock take it again in the same mode, for
    // instance when a listener of the selection signal, which is sent under the write lock,
    // selects another rect.
    m_extraLock = new QReadWriteLock(QReadWriteLock::Recursive);
    m_detector = new VRectCollisionDetector(this);
    m_detector->setMapper(this);
    // Starting list until a canvas with a size is bound and rebuildZoomLevels replaces it; index 4
    // is the level 0.3.
    zoomLevels = {1.0f, 0.67f, 0.5f, 0.44f, 0.3f, 0.2f, 0.125f, 0.0625f, 0.03125f};
    zoomIndex = 4;

    // Without an engine there is no render target; the guide rects and the view rect are then not
    // created, while the widget itself still works as a list of rects.
    if (VEngineApi* api = VEngineApi::current()) {
        m_renderTarget = api->createRenderTarget();
        if (m_renderTarget) {
            api->targetBindWindow(m_renderTarget, quint64(m_renderArea->winId()));
            api->targetSetBackColor(m_renderTarget, 0x0B0B0B);
        }
    }
    // Needs m_renderTarget, so it has to follow the block above.
    createGuideRects();

    for (QScrollBar* bar : {m_xAxisScrollbar, m_yAxisScrollbar}) {
        bar->setSingleStep(100);
        connect(bar, &QScrollBar::valueChanged, this, &VRenderEditWidget::onScrollPosChanged);
    }
    setFocusPolicy(Qt::StrongFocus);
    registerNudgeShortcuts();
    // Subscribed without a sender filter, unlike the messages of single rects.
    VMsgEngine::instance()->subscribe(this, MsgId::ProjectLoadFinished);
    VMsgEngine::instance()->subscribe(this, MsgId::ScreenPixelRatio);
}

VRenderEditWidget::~VRenderEditWidget()
{
    // Comes first, so that the teardown below does not bring messages back to this object.
    VMsgEngine::instance()->unsubscribeAll(this);
    // The current rect and the selection may point at rects about to go.
    m_currentRect = nullptr;
    m_pressedRect = nullptr;
    // The manager calls removeRenderRect for the rects it destroys, and that method uses
    // m_extraLock and the detector. Both must therefore still exist here, and the lock is deleted
    // only afterwards.
    VRenderRectManager::instance()->destroyRenderRectsOf(this);
    delete m_extraLock;
    m_extraLock = nullptr;
    // The target goes after the rects that draw into it.
    if (m_renderTarget) {
        if (VEngineApi* api = VEngineApi::current()) {
            api->removeRenderTarget(m_renderTarget);
            api->release(m_renderTarget);
        }
        m_renderTarget = nullptr;
    }
}

// Prepares the snap guides and the selection band once, disabled, so that a drag only has to place
// and enable them.
void VRenderEditWidget::createGuideRects()
{
    VEngineApi* api = VEngineApi::current();
    if (!m_renderTarget || !api)
        return;
    auto make = [&](const VFrameStyle& style, const PointRect& quad) -> VRenderRectBase* {
        VEngineObject* frame = api->createFrame();
        if (!frame)
            return nullptr;
        api->frameSetStyle(frame, style);
        st_RenderRectInfoStru info;
        info.name = QStringLiteral("RenderEditGuide");
        info.owner = this;
        info.engineObject = frame;
        info.targetObject = m_renderTarget;
        info.objectKind = int(VEngineObjectKind::Frame);
        // Their quads are target pixels, so zooming and scrolling do not resize them.
        info.surfaceSpace = true;
        info.enabled = false;
        info.sourceRect = quad;
        info.destRect = quad;
        info.frameStyle = style;
        VRenderRectBase* rect = VRenderRectManager::instance()->createRenderRect(info);
        // Ownership of the frame passes to the rect; if no rect could be made, the frame is
        // released here, as nothing else would do it.
        if (rect)
            rect->setOwnsEngineObject(true);
        else
            api->release(frame);
        return rect;
    };
    const PointRect unit{0, 0, 1, 0, 0, 1, 1, 1};
    for (VRenderRectBase*& guide : m_guideRects)
        guide = make(VFrameStyle{0xFFFFD33Cu, 2, 1, 0, 0, 1}, unit);
    // All corners lie on one point outside the target, so the band has no area until it is given a
    // real quad.
    const PointRect away{-10, -10, -10, -10, -10, -10, -10, -10};
    m_bandRect = make(VFrameStyle{0xFF2687FEu, 1, 2, 0, 0, 0}, away);
}

// ---- canvas binding -------------------------------------------------------------

void VRenderEditWidget::setCanvas(VCanvasItem* canvas)
{
    // The member is cleared before the rect is destroyed, so nothing reached from the destruction
    // can use the old view through it.
    if (m_viewRect) {
        VRenderRectBase* old = m_viewRect;
        m_viewRect = nullptr;
        VRenderRectManager::instance()->destroyRenderRect(old);
    }
    m_canvas = canvas;
    if (canvas) {
        m_canvasWidth = int(canvas->width());
        m_canvasHeight = int(canvas->height());
        st_RenderRectInfoStru info;
        info.name = QStringLiteral("RenderEditView");
        info.owner = this;
        // The canvas's own render target is the source and this surface's target the destination:
        // the view is a picture of the finished canvas.
        info.engineObject = canvas->renderTarget();
        info.targetObject = m_renderTarget;
        info.objectKind = int(VEngineObjectKind::RenderTarget);
        info.surfaceSpace = true;
        // The whole canvas to begin with; refreshView replaces this with the visible part.
        info.sourceRect = PointRect::fromRectF(QRectF(0, 0, m_canvasWidth, m_canvasHeight));
        info.destRect = PointRect::fromRectF(
            QRectF(0, 0, m_renderArea->width() * pixelRatio, m_renderArea->height() * pixelRatio));
        if (m_renderTarget && info.engineObject)
            m_viewRect = VRenderRectManager::instance()->createRenderRect(info);
    }
    // The index is carried over, not the factor: index 4 means 0.3 in the starting list but may be
    // 0.25 in the rebuilt one. setZoomNearest then applies the level and refreshes the view.
    const int index = zoomIndex;
    rebuildZoomLevels();
    if (!zoomLevels.isEmpty())
        setZoomNearest(zoomLevels.at(qBound(0, index, int(zoomLevels.size()) - 1)));
    updateScrollBars();
}

VEngineObject* VRenderEditWidget::canvasObject() const
{
    return m_canvas ? m_canvas->renderTarget() : nullptr;
}

// Leaves width and height untouched without a canvas, so callers must initialise them. The size is
// read from the canvas itself, not from the values cached at binding.
void VRenderEditWidget::canvasSize(int& width, int& height) const
{
    if (!m_canvas)
        return;
    width = int(m_canvas->width());
    height = int(m_canvas->height());
}

void VRenderEditWidget::setBackColor(quint32 colour)
{
    if (m_renderTarget)
        if (VEngineApi* api = VEngineApi::current())
            api->targetSetBackColor(m_renderTarget, colour);
}

// ---- rects on the surface ---------------------------------------------------------

bool VRenderEditWidget::containsRect(VRenderRectBase* rect) const
{
    return rect && m_surfaceRects.contains(rect);
}

std::shared_ptr<RenderExtraInfo> VRenderEditWidget::extraInfo(VRenderRectBase* rect) const
{
    // The destructor deletes the lock and sets it to null, so late calls end here.
    if (!rect || !m_extraLock)
        return {};
    QReadLocker lock(m_extraLock);
    // The returned shared pointer keeps the record alive after the lock is released, even if the
    // rect is removed meanwhile. Unknown rects give an empty pointer.
    return m_extraInfo.value(rect);
}

// Rotations by a multiple of 180 degrees keep the sides parallel to the axes and the full mask;
// others get 1. So 180 leaves a remainder of 0 and gives 255, while 30 gives 1, and so does 90.
// The tolerance absorbs rounding in the float angle.
int VRenderEditWidget::detectorMaskFor(VRenderRectBase* rect)
{
    const double rest = std::fmod(double(rect->rotation()), 180.0);
    return (rest > -0.00001 && rest < 0.00001) ? 255 : 1;
}

// The detector knows rects by their number and takes whole units, so fractions of the quad are cut
// off.
void VRenderEditWidget::registerWithDetector(VRenderRectBase* rect)
{
    const PointRect& q = rect->destRect();
    m_detector->addRect(int(rect->number()), int(q.ltx), int(q.rtx), int(q.lty), int(q.lby), 255);
}

bool VRenderEditWidget::addRenderRect(VRenderRectBase* rect, int role, int editFlags, bool withFrame)
{
    return addRenderRect(rect, role, editFlags, false, withFrame);
}

// Puts a rect on the surface, optionally converting it from canvas to surface space. A null rect
// is accepted and reported as success.
bool VRenderEditWidget::addRenderRect(VRenderRectBase* rect, int role, int flags, bool mapToSurface,
                                      bool withFrame)
{
    if (!rect)
        return true;
    // A rect without an owner is adopted and will be destroyed with the surface; the test against
    // the existing list prevents a second entry.
    if (!rect->owner() && !rectsMatching().contains(rect))
        VRenderRectOwner::addRenderRect(rect);
    {
        QWriteLocker lock(&m_listLock);
        // Adding a rect twice only updates its flags; its role, place in the list and frame stay
        // as they were.
        if (containsRect(rect)) {
            lock.unlock();
            setRenderRectFlags(rect, flags);
            return true;
        }
        // Converts once, using the zoom and scroll of this moment. The test for surface space
        // keeps a quad that is already in target pixels from being mapped again.
        if (mapToSurface && !rect->isSurfaceSpace()) {
            rect->setModeBits(0);
            rect->setTargetObject(m_renderTarget);
            rect->setSurfaceSpace(true);
            rect->setMapper(this);
            // A window delegate keeps its canvas place and maps it itself.
            if (!qobject_cast<VRenderRectWindowDelegate*>(rect))
                rect->destRect() = mapRect(rect->destRect());
            rect->setFramePlacement(1);
            rect->applyToEngine(true);
        }
        if (withFrame && !rect->frame()) {
            rect->setMapper(this);
            rect->setFrameTarget(m_renderTarget);
            rect->createFrame(rect->frameStyle());
        }
        m_surfaceRects.append(rect);
        // The record has to exist before setRenderRectFlags runs below, which stores the flags
        // only in an existing record.
        auto info = std::make_shared<RenderExtraInfo>();
        info->role = role;
        QWriteLocker extra(m_extraLock);
        m_extraInfo.insert(rect, info);
    }
    for (int id : kBusPerRectAdded)
        VMsgEngine::instance()->subscribe(this, id, static_cast<QObject*>(rect));
    // Also enters the rect into the snapping index or keeps it out, depending on the flags.
    setRenderRectFlags(rect, flags);
    return true;
}

bool VRenderEditWidget::insertRenderRect(VRenderRectBase* rect, int role, int flags, int index)
{
    if (!rect)
        return true;
    if (!rect->owner() && !rectsMatching().contains(rect))
        VRenderRectOwner::addRenderRect(rect);
    bool added = false;
    {
        QWriteLocker lock(&m_listLock);
        if (!containsRect(rect)) {
            // An index out of range is clamped: with three rects, 10 appends and -1 inserts at the
            // back.
            m_surfaceRects.insert(qBound(0, index, int(m_surfaceRects.size())), rect);
            auto info = std::make_shared<RenderExtraInfo>();
            info->role = role;
            info->editFlags = flags;
            QWriteLocker extra(m_extraLock);
            m_extraInfo.insert(rect, info);
            registerWithDetector(rect);
            added = true;
        }
    }
    if (added) {
        VMsgEngine::instance()->subscribe(this, MsgId::RenderRectDestroying, static_cast<QObject*>(rect));
        VMsgEngine::instance()->subscribe(this, MsgId::RenderRectApplied, static_cast<QObject*>(rect));
    }
    // Corrects the registration made above: a rect without RectSnaps leaves the detector again.
    setRenderRectFlags(rect, flags);
    return true;
}

// Takes the rect off the surface without destroying it. Only a null rect gives false; a rect that
// is not on the surface counts as removed.
bool VRenderEditWidget::removeRenderRect(VRenderRectBase* rect)
{
    if (!rect)
        return false;
    // The render-rect manager calls this for rects it is destroying (no longer
    // registered): those also leave the list of rects destroyed with the surface.
    if (!VRenderRectManager::instance()->contains(rect))
        VRenderRectOwner::removeRenderRect(rect);
    // These pointers are cleared before the membership test, because the view, band and guide
    // rects are held by their own members and may not be in the list.
    if (rect == m_viewRect)
        m_viewRect = nullptr;
    if (rect == m_bandRect)
        m_bandRect = nullptr;
    for (VRenderRectBase*& guide : m_guideRects)
        if (guide == rect)
            guide = nullptr;
    if (rect == m_pressedRect)
        m_pressedRect = nullptr;

    bool clearedCurrent = false;
    {
        QWriteLocker lock(&m_listLock);
        if (!containsRect(rect))
            return true;
        for (int id : kBusPerRectAdded)
            VMsgEngine::instance()->unsubscribeFiltered(this, id, static_cast<QObject*>(rect));
        {
            QWriteLocker selection(&m_selectionLock);
            m_selection.removeAll(rect);
        }
        if (m_currentRect == rect) {
            m_currentRect = nullptr;
            clearedCurrent = true;
        }
        {
            QWriteLocker extra(m_extraLock);
            m_extraInfo.remove(rect);
        }
        // Set directly on the rect, so no selection signal is sent for a removed rect.
        rect->setSelected(false);
        m_surfaceRects.removeAll(rect);
        m_detector->removeRect(int(rect->number()));
    }
    // Announced outside the list lock, so that listeners may read the surface.
    if (clearedCurrent)
        emit currentRenderRectChanged(nullptr);
    return true;
}

// Returns a copy in stacking order, rearmost first. The predicate runs under the read lock and
// must not add, remove or move rects, as those need the write lock.
QList<VRenderRectBase*> VRenderEditWidget::renderRects(const RectPredicate& pred) const
{
    QReadLocker lock(&m_listLock);
    if (!pred)
        return m_surfaceRects;
    QList<VRenderRectBase*> out;
    for (VRenderRectBase* r : m_surfaceRects)
        if (pred(r))
            out.append(r);
    return out;
}

// Gives -1 for a rect that is not here; several methods use it as a membership test that does its
// own locking.
int VRenderEditWidget::renderRectIndex(VRenderRectBase* rect) const
{
    QReadLocker lock(&m_listLock);
    return int(m_surfaceRects.indexOf(rect));
}

// The index is the position after the move: moving the first of three to 2 puts it last. Unlike
// insertRenderRect, an index out of range is ignored, not clamped. Only the order in this list
// changes here.
void VRenderEditWidget::moveRenderRect(VRenderRectBase* rect, int index)
{
    QWriteLocker lock(&m_listLock);
    const int from = int(m_surfaceRects.indexOf(rect));
    if (from < 0 || index < 0 || index >= m_surfaceRects.size())
        return;
    m_surfaceRects.move(from, index);
}

void VRenderEditWidget::sendRenderRectToBack(VRenderRectBase* rect)
{
    moveRenderRect(rect, 0);
}

void VRenderEditWidget::bringRenderRectToFront(VRenderRectBase* rect)
{
    // The size is read, and its lock released, before moveRenderRect asks for the write lock.
    moveRenderRect(rect, int(renderRects().size()) - 1);
}

void VRenderEditWidget::setRenderRectDestRect(VRenderRectBase* rect, const PointRect& quad)
{
    if (renderRectIndex(rect) < 0)
        return;
    rect->destRect() = quad;
    rect->applyToEngine(true);
}

// Hiding a rect also takes it out of snapping and ends its role as current rect; it stays on the
// surface and this method leaves the selection as it is.
void VRenderEditWidget::setRenderRectVisible(VRenderRectBase* rect, bool visible)
{
    bool clearedCurrent = false;
    {
        QReadLocker lock(&m_listLock);
        if (!containsRect(rect))
            return;
        rect->setEnabled(visible);
        rect->setFrameVisible(visible, false);
        const int id = int(rect->number());
        if (visible) {
            // The mask is worked out again from the rotation, which may have changed while the
            // rect was hidden.
            m_detector->setMask(id, detectorMaskFor(rect));
        } else {
            m_detector->setMask(id, 0);
            if (m_currentRect == rect) {
                m_currentRect = nullptr;
                clearedCurrent = true;
            }
        }
    }
    // Sent after the list lock is released, so that listeners can call back into the surface.
    if (clearedCurrent)
        emit currentRenderRectChanged(nullptr);
}

// Passes the quad on in every mode; only modes 1 and 2 also renew the mask. A rect turned from 0
// to 30 degrees thus keeps mask 255 until a call with one of them sets it to 1.
void VRenderEditWidget::updateCollisionShape(VRenderRectBase* rect, int mode)
{
    if (renderRectIndex(rect) < 0)
        return;
    const int id = int(rect->number());
    m_detector->updateRect(id, rect->destRect());
    if (mode == 1 || mode == 2)
        m_detector->setMask(id, rect->isEnabled() ? detectorMaskFor(rect) : 0);
}

void VRenderEditWidget::setRenderRectFlags(VRenderRectBase* rect, int flags)
{
    if (!rect)
        return;
    {
        QWriteLocker extra(m_extraLock);
        if (auto info = m_extraInfo.value(rect))
            info->editFlags = flags;
    }
    // This flag alone decides whether other rects can snap to this one, so changing flags adds or
    // removes the detector entry.
    if (flags & RectSnaps)
        registerWithDetector(rect);
    else
        m_detector->removeRect(int(rect->number()));
    // Bits 5 and 6 of the flags are the mode: 0x20 gives 1, 0x40 gives 2 and 0x60 gives 3.
    rect->setModeBits((flags >> 5) & 3);
}

int VRenderEditWidget::editFlags(VRenderRectBase* rect) const
{
    const auto info = extraInfo(rect);
    // A rect without a record has all of the low 16 flags here, whereas hasEditFlag answers false
    // for it.
    return info ? info->editFlags : 0xFFFF;
}

bool VRenderEditWidget::hasEditFlag(VRenderRectBase* rect, int mask) const
{
    const auto info = extraInfo(rect);
    // One common bit is enough; a mask of several flags does not require all of them.
    return info && (info->editFlags & mask) != 0;
}

int VRenderEditWidget::renderRectRole(VRenderRectBase* rect) const
{
    const auto info = extraInfo(rect);
    return info ? info->role : 0;
}

void VRenderEditWidget::setRenderRectTitleVisible(VRenderRectBase* rect, bool visible)
{
    const auto info = extraInfo(rect);
    if (!info)
        return;
    rect->setFrameTitleVisible(visible);
    QWriteLocker extra(m_extraLock);
    info->titleVisible = visible;
}

void VRenderEditWidget::setRenderRectName(VRenderRectBase* rect, const QString& name)
{
    QReadLocker lock(&m_listLock);
    if (!containsRect(rect))
        return;
    const auto info = extraInfo(rect);
    // The name is passed on only while the title is recorded as visible; otherwise the call has no
    // effect.
    if (info && info->titleVisible)
        rect->setName(name);
}

void VRenderEditWidget::setRenderRectFrozen(VRenderRectBase* rect, bool frozen)
{
    const auto info = extraInfo(rect);
    if (!info)
        return;
    // Freezing deselects the rect and unfreezing selects it. Without force, nothing is done or
    // signalled if that state is already reached.
    setRenderRectSelected(rect, !frozen, false);
    // setCurrentRenderRect switches the frame of the old current rect off itself, so only other
    // rects need the direct call.
    if (rect == m_currentRect)
        setCurrentRenderRect(nullptr);
    else
        rect->setFrameEnabled(!frozen);
    // Written last, so listeners of the signals sent above still see the old frozen state.
    QWriteLocker extra(m_extraLock);
    info->frozen = frozen;
}

bool VRenderEditWidget::isRenderRectFrozen(VRenderRectBase* rect) const
{
    const auto info = extraInfo(rect);
    return info && info->frozen;
}

bool VRenderEditWidget::isRenderRectShown(VRenderRectBase* rect) const
{
    QReadLocker lock(&m_listLock);
    return containsRect(rect) && rect->isEnabled();
}

// ---- selection and current rect -----------------------------------------------------

void VRenderEditWidget::setRenderRectSelected(VRenderRectBase* rect, bool selected, bool force)
{
    if (!rect || !m_extraLock)
        return;
    QWriteLocker extra(m_extraLock);
    const auto info = m_extraInfo.value(rect);
    if (!info)
        return;
    const bool changed = info->selected != selected;
    // With force the state is written again even if it is the same, but the signal further down
    // still goes out only for a real change.
    if (!force && !changed)
        return;
    rect->setSelected(selected);
    info->selected = selected;
    // New rects go to the end, so m_selection keeps the order in which they were selected; the
    // test avoids duplicates on a forced call.
    if (!selected)
        m_selection.removeAll(rect);
    else if (!m_selection.contains(rect))
        m_selection.append(rect);
    if (changed)
        emit renderRectSelectStateChangedSignal(rect, selected);
}

bool VRenderEditWidget::isRenderRectSelected(VRenderRectBase* rect) const
{
    const auto info = extraInfo(rect);
    return info && info->selected;
}

void VRenderEditWidget::toggleRenderRectSelected(VRenderRectBase* rect)
{
    setRenderRectSelected(rect, !isRenderRectSelected(rect));
}

// Only narrows the selection: rects missing from list are deselected, but rects in list that are
// not selected yet are not added.
void VRenderEditWidget::setSelectedRenderRects(const QList<VRenderRectBase*>& list)
{
    // The walk goes over a copy, outside the selection lock: listeners of the
    // selection signal may read the selection.
    QList<VRenderRectBase*> selected;
    {
        QReadLocker lock(&m_selectionLock);
        selected = m_selection;
    }
    for (VRenderRectBase* r : selected)
        if (!list.contains(r))
            setRenderRectSelected(r, false);
}

// The result is in the order of selection, so firstSelectedRenderRect gives the rect selected
// longest. The predicate runs under the selection lock.
QList<VRenderRectBase*> VRenderEditWidget::selectedRenderRects(const RectPredicate& pred) const
{
    QReadLocker lock(&m_selectionLock);
    if (!pred)
        return m_selection;
    QList<VRenderRectBase*> out;
    for (VRenderRectBase* r : m_selection)
        if (pred(r))
            out.append(r);
    return out;
}

int VRenderEditWidget::selectedCount(const RectPredicate& pred) const
{
    return int(selectedRenderRects(pred).size());
}

VRenderRectBase* VRenderEditWidget::firstSelectedRenderRect(const RectPredicate& pred) const
{
    const QList<VRenderRectBase*> list = selectedRenderRects(pred);
    return list.isEmpty() ? nullptr : list.first();
}

void VRenderEditWidget::setCurrentRenderRect(VRenderRectBase* rect)
{
    // The current rect shows its frame only while it is selected and not locked.
    auto highlight = [this](VRenderRectBase* r) {
        r->setFrameEnabled(isRenderRectSelected(r) && !r->isLocked());
    };
    // Setting the same rect again refreshes the frame, for example after its selection changed,
    // and sends no signal.
    if (rect == m_currentRect) {
        if (rect)
            highlight(rect);
        return;
    }
    // The old rect is touched only if it is still in the list; the lookup compares pointers and
    // does not need a live object.
    if (m_currentRect && renderRectIndex(m_currentRect) >= 0)
        m_currentRect->setFrameEnabled(false);
    m_currentRect = rect;
    if (rect)
        highlight(rect);
    emit currentRenderRectChanged(rect);
}

// ---- hit tests ----------------------------------------------------------------------

QList<VRenderRectBase*> VRenderEditWidget::renderRectsAt(const QPointF& point, const RectPredicate& pred) const
{
    // The point is in widget coordinates and is converted both ways, because canvas rects and
    // surface-space rects keep their quads in different units.
    const QPointF canvasPoint = mapToCanvas(point);
    const QPointF targetPoint = (point - QPointF(m_renderArea->pos())) * double(pixelRatio);
    QList<VRenderRectBase*> surface, others;
    QReadLocker lock(&m_listLock);
    // Walked from the end, so the frontmost rect comes first in each list.
    for (auto it = m_surfaceRects.crbegin(); it != m_surfaceRects.crend(); ++it) {
        VRenderRectBase* r = *it;
        if (pred && !pred(r))
            continue;
        // Rects placed in surface space keep their places in target pixels.
        if (r->isSurfaceSpace()) {
            if (PointRect::contains(targetPoint, r->destRect()))
                surface.append(r);
        } else if (PointRect::contains(canvasPoint, r->destRect())) {
            others.append(r);
        }
    }
    // Surface-space rects come before all canvas rects, whatever their places in the stacking
    // order.
    return surface + others;
}

VRenderRectBase* VRenderEditWidget::renderRectAt(const QPointF& point, const RectPredicate& pred) const
{
    // Disabled rects are skipped here, while renderRectsAt itself returns them too.
    const QList<VRenderRectBase*> hits = renderRectsAt(point, [&](VRenderRectBase* r) {
        return r->isEnabled() && (!pred || pred(r));
    });
    // Surface-space hits come first in the list.
    return hits.isEmpty() ? nullptr : hits.first();
}

QPoint VRenderEditWidget::cursorInSurface() const
{
    return mapFromGlobal(QCursor::pos());
}

VRenderRectBase* VRenderEditWidget::renderRectAtCursor(const RectPredicate& pred) const
{
    return renderRectAt(cursorInSurface(), pred);
}

bool VRenderEditWidget::isCursorOverRenderRect(VRenderRectBase* rect) const
{
    if (!rect)
        return false;
    // Both branches give a quad in toolkit units to match the cursor. Surface-space quads only
    // need the pixel ratio removed, so x 200 at ratio 2 becomes 100; canvas quads also need zoom
    // and scroll.
    const PointRect quad =
        rect->isSurfaceSpace() ? [&] {
            PointRect q = rect->destRect();
            for (double* v : {&q.ltx, &q.lty, &q.rtx, &q.rty, &q.lbx, &q.lby, &q.rbx, &q.rby})
                *v /= double(pixelRatio);
            return q;
        }()
                               : mapRectToSurface(rect->destRect());
    return PointRect::contains(QPointF(cursorInSurface()), quad);
}

bool VRenderEditWidget::isCursorInCanvas() const
{
    const QPointF p = mapToCanvas(cursorInSurface());
    // The right and bottom borders count as inside.
    return p.x() >= 0 && p.y() >= 0 && p.x() <= m_canvasWidth && p.y() <= m_canvasHeight;
}

void VRenderEditWidget::setPanMode(bool on)
{
    m_panMode = on;
    m_renderArea->setCursor(on ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

// ---- bus ------------------------------------------------------------------------------

void VRenderEditWidget::dropAllRects()
{
    // The rects are about to be destroyed by their owners: nothing keeps a
    // pointer to them, and the snapping index forgets them.
    QList<VRenderRectBase*> dropped;
    {
        // The list is emptied under the lock, and the slower work below runs on the copy without
        // it.
        QWriteLocker lock(&m_listLock);
        dropped = m_surfaceRects;
        m_surfaceRects.clear();
    }
    // Uses each rect's number, so this has to run while the rects still exist.
    for (VRenderRectBase* r : dropped) {
        for (int id : kBusPerRectAdded)
            VMsgEngine::instance()->unsubscribeFiltered(this, id, static_cast<QObject*>(r));
        m_detector->removeRect(int(r->number()));
    }
    {
        QWriteLocker selection(&m_selectionLock);
        m_selection.clear();
    }
    {
        QWriteLocker extra(m_extraLock);
        m_extraInfo.clear();
    }
    // Remembered so that the signal goes out only if there was a current rect, and only after all
    // lists are empty.
    const bool hadCurrent = m_currentRect != nullptr;
    m_currentRect = nullptr;
    m_pressedRect = nullptr;
    if (hadCurrent)
        emit currentRenderRectChanged(nullptr);
}

// Bus messages arrive as events whose type is the message id; ids not handled here go to the base
// class.
void VRenderEditWidget::customEvent(QEvent* event)
{
    const int id = int(event->type());
    switch (id) {
    case MsgId::ScreenPixelRatio: {
        int ratio = 0;
        // A payload of another type is ignored, and so is a ratio of zero or less.
        try {
            ratio = VMsgEngine::anyData(MsgId::ScreenPixelRatio, event);
        } catch (const Any::bad_cast_exception&) {
            return;
        }
        if (ratio <= 0)
            return;
        // Kept for the whole file, so surfaces built later start with this ratio.
        g_publishedRatio = float(ratio);
        if (ratio != int(pixelRatio)) {
            pixelRatio = float(ratio);
            // The levels depend on the area in target pixels, so they are rebuilt before the fit
            // chooses among them.
            rebuildZoomLevels();
            updateScrollRange();
        }
        return;
    }
    case MsgId::ProjectLoadFinished:
        dropAllRects();
        return;
    case MsgId::RenderRectDestroying:
        {
            VRenderRectBase* rect = VMsgEngine::dataOf(MsgId::RenderRectDestroying, event);
            removeRenderRect(rect);
            // The rect is going: an adopted one leaves the list of rects
            // destroyed with the surface too.
            if (!rect->owner())
                VRenderRectOwner::removeRenderRect(rect);
        }
        return;
    case MsgId::RenderRectApplied:
    case MsgId::RenderRectEnabledChanged:
    case MsgId::RenderRectFrameVisibility:
    {
        const int id = int(event->type());
        VRenderRectBase* rect = id == MsgId::RenderRectApplied ? VMsgEngine::dataOf(MsgId::RenderRectApplied, event)
                                : id == MsgId::RenderRectEnabledChanged
                                    ? VMsgEngine::dataOf(MsgId::RenderRectEnabledChanged, event)
                                    : VMsgEngine::dataOf(MsgId::RenderRectFrameVisibility, event);
        QReadLocker lock(&m_listLock);
        // Messages for a rect that has left the surface are dropped; otherwise the snapping index
        // takes over the quad as it is now.
        if (containsRect(rect))
            m_detector->updateRect(int(rect->number()), rect->destRect());
        return;
    }
    default:
        QWidget::customEvent(event);
    }
}
