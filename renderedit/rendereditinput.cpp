// Mouse and keyboard editing on the render-rect surface: picking, the rubber
// band, drags that move, resize or rotate, panning, nudges, select-all, the
// context menu, and the change command that records what a gesture did.
#include "renderedit/rendereditmath.h"
#include "renderedit/rendereditwidget.h"

#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/canvasitem.h"
#include "model/programfileitem.h"
#include "ui/dynamicmenu.h"
#include "ui/shortcutmanager.h"
#include "ui/tipdlg.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QtDebug>

#include <cmath>

namespace {

// The canvas is recognised by its name alone, and a null canvas counts as no match. Press and
// release both use this test to set and clear the same configuration flag.
bool isR6Canvas(VCanvasItem* canvas)
{
    if (!canvas)
        return false;
    const QString name = canvas->name();
    return name == QLatin1String("OutputCanvas_R6") || name == QLatin1String("EditCanvas_R6");
}

// Gives null for a null rect and for an owner that is not a program file item. Such rects can be
// selected and moved but are left out of the change records.
VProgramFileItemBase* fileItemOf(VRenderRectBase* rect)
{
    return rect ? dynamic_cast<VProgramFileItemBase*>(rect->owner()) : nullptr;
}

// The lock can sit on the rect or on the file item behind it, and either one is enough. The rect
// itself must not be null.
bool isRectLocked(VRenderRectBase* rect)
{
    if (rect->isLocked())
        return true;
    VProgramFileItemBase* item = fileItemOf(rect);
    return item && item->isLocked();
}

// Scales widget coordinates to the pixels of the render target, rounding to the nearest. With a
// ratio of 1.5, x 101 becomes 151.5 and then 152.
QPoint toTarget(const QPointF& p, float ratio)
{
    return {int(std::lround(p.x() * ratio)), int(std::lround(p.y() * ratio))};
}

}  // namespace

// ---- change records -------------------------------------------------------------------

QList<VProgramFileItemBase*> VRenderEditWidget::selectedFileItems() const
{
    QList<VProgramFileItemBase*> items;
    for (VRenderRectBase* r : selectedRenderRects())
        if (VProgramFileItemBase* item = fileItemOf(r))
            items.append(item);
    return items;
}

QList<RenderRectChange> VRenderEditWidget::selectionChangeList() const
{
    // Reads quad and rotation as they are now, so it has to run after the last update of a
    // gesture. The guid identifies the item in the record.
    QList<RenderRectChange> changes;
    for (VRenderRectBase* r : selectedRenderRects())
        if (VProgramFileItemBase* item = fileItemOf(r))
            changes.append({item->guid(), r->destRect(), r->rotation()});
    return changes;
}

void VRenderEditWidget::sendSelectionChange()
{
    // Release, focus loss and nudges all record through here. A selection without file items
    // produces no command at all.
    const QList<RenderRectChange> changes = selectionChangeList();
    if (changes.isEmpty())
        return;
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::ChangeRenderRect>(changes));
}

// ---- cursor confinement ------------------------------------------------------------------

void VRenderEditWidget::confineCursorToCanvas()
{
    // Nothing holds the cursor continuously: each mouse move compares its global position with the
    // canvas corners and puts it back if it has left. mapRectToSurface gives positions relative to
    // the render area, so the area's offset is added before going to global coordinates.
    const PointRect canvas = mapRectToSurface(PointRect::fromRectF(QRectF(0, 0, m_canvasWidth, m_canvasHeight)));
    const QPoint area = m_renderArea->pos();
    const QPoint topLeft = mapToGlobal(area + QPoint(int(canvas.ltx), int(canvas.lty)));
    const QPoint bottomRight = mapToGlobal(area + QPoint(int(canvas.rbx), int(canvas.rby)));
    // Once set, this keeps mouseMoveEvent calling the method until the release or a loss of focus,
    // even if the other gesture flags change.
    m_cursorConfined = true;
    const QPoint pos = QCursor::pos();
    const QPoint clamped(qBound(topLeft.x(), pos.x(), bottomRight.x()), qBound(topLeft.y(), pos.y(), bottomRight.y()));
    if (clamped != pos)
        QCursor::setPos(clamped);
}

void VRenderEditWidget::releaseCursorConfinement()
{
    // Clearing the flag is enough, as the confinement is only a correction repeated on mouse
    // moves.
    m_cursorConfined = false;
}

// ---- handles ------------------------------------------------------------------------------

int VRenderEditWidget::hitTestHandles(const QPoint& targetPoint)
{
    // A miss returns the mode already stored instead of HandleNone. That relies on
    // mouseReleaseEvent resetting m_handleMode after each gesture; otherwise an old handle would
    // answer for the next press.
    VRenderRectBase* rect = m_currentRect;
    if (!rect || isRenderRectFrozen(rect) || !isRenderRectSelected(rect) || isRectLocked(rect))
        return m_handleMode;
    // Bits 5 and 6 of the edit flags become bits 0 and 1, which stand for corner handles and the
    // rotation handle. Flags of 0x60 give 3 (both), 0x20 gives 1 (corners only).
    const int bits = (editFlags(rect) >> 5) & 3;
    if (!bits)
        return m_handleMode;
    // targetPoint is already scaled, so the render area's offset must be scaled by the same ratio
    // before it is subtracted.
    const QPointF point = QPointF(targetPoint) - QPointF(m_renderArea->pos()) * double(pixelRatio);
    const int mode = RenderEditMath::hitTestHandleSquares(mapRect(rect->destRect()), rect->rotation(), bits, point);
    if (mode != HandleNone)
        m_handleMode = mode;
    return m_handleMode;
}

// ---- mouse --------------------------------------------------------------------------------

void VRenderEditWidget::mousePressEvent(QMouseEvent* event)
{
    const auto pickable = [this](VRenderRectBase* r) {
        return !isRenderRectFrozen(r) && r->isEnabled() && hasEditFlag(r, RectSelectable);
    };
    // buttons() lists all buttons held, so this branch runs only when the left one is held alone.
    if (event->buttons() == Qt::LeftButton) {
        if (isR6Canvas(m_canvas))
            VConfiger::instance()->setValue(QStringLiteral("RT_MousePressInR6Canvas"), true);
        if (m_panMode) {
            m_lastMousePos = event->pos();
            m_renderArea->setCursor(Qt::ClosedHandCursor);
            return;
        }
        // Handles are tested before rects, so a handle lying over another rect still wins. Neither
        // m_readyToMove nor m_lastMousePos is set here: m_handleMode alone steers the drag, and
        // resizing and rotating use the absolute pointer position.
        if (hitTestHandles(toTarget(event->pos(), pixelRatio)) != HandleNone) {
            QWidget::mousePressEvent(event);
            return;
        }
        const QList<VRenderRectBase*> hits = renderRectsAt(event->pos(), pickable);
        if (hits.isEmpty()) {
            m_pressedRect = nullptr;
            clearSelection();
            setCurrentRenderRect(nullptr);
            if (m_bandRect) {
                const QPoint t = toTarget(event->pos() - m_renderArea->pos(), pixelRatio);
                // The band starts as a quad with all four corners on the press point, in target
                // pixels. Its top-left corner stays there as the anchor while mouseMoveEvent moves
                // the other three.
                m_bandRect->destRect() = {double(t.x()), double(t.y()), double(t.x()), double(t.y()),
                                          double(t.x()), double(t.y()), double(t.x()), double(t.y())};
                m_bandRect->applyToEngine(true);
                m_bandRect->setEnabled(true);
            }
            m_bandActive = true;
            return;
        }
        m_lastMousePos = event->pos();
        m_pressedRect = hits.first();
        // If any rect under the pointer is already selected, it is preferred to the first hit.
        // That way a selected rect lying beneath others can be dragged without losing the
        // selection.
        VRenderRectBase* selectedHit = nullptr;
        for (VRenderRectBase* r : hits) {
            if (isRenderRectSelected(r)) {
                selectedHit = r;
                break;
            }
        }
        if (!selectedHit) {
            // With Ctrl the pressed rect joins the existing selection; without it the rect
            // replaces the selection.
            if (m_ctrlHeld) {
                toggleRenderRectSelected(m_pressedRect);
            } else {
                clearSelection();
                setRenderRectSelected(m_pressedRect, true);
            }
            setCurrentRenderRect(m_pressedRect);
        } else {
            if (m_ctrlHeld)
                toggleRenderRectSelected(selectedHit);
            // The toggle above may just have deselected the rect, and a deselected rect must not
            // become the current one.
            if (isRenderRectSelected(selectedHit))
                setCurrentRenderRect(selectedHit);
        }
        // This only arms the drag. mouseMoveEvent starts it once the pointer has gone far enough,
        // so a plain click never moves anything.
        m_pressedOnRect = true;
        m_readyToMove = true;
        return;
    }
    if (event->buttons() == Qt::RightButton) {
        VRenderRectBase* rect = renderRectAt(event->pos(), pickable);
        // A right press on a selected rect leaves the selection alone, so a group of several rects
        // survives it. Elsewhere the selection is replaced or cleared.
        if (rect && isRenderRectSelected(rect))
            return;
        clearSelection();
        if (rect) {
            setRenderRectSelected(rect, true);
            setCurrentRenderRect(rect);
        }
    }
    QWidget::mousePressEvent(event);
}

void VRenderEditWidget::mouseMoveEvent(QMouseEvent* event)
{
    // A drag is followed only while the left button is the sole one held.
    if (event->buttons() != Qt::LeftButton)
        return;
    if (m_cursorConfined || m_moved || m_bandActive || m_readyToMove)
        confineCursorToCanvas();
    const QPoint delta = event->pos() - m_lastMousePos;

    if (m_panMode) {
        // m_lastMousePos advances only when the threshold is passed, so slow movement adds up: two
        // steps of 2 pixels make 4 and scroll the view. The scroll bars run against the pointer,
        // which makes the content follow it.
        if (delta.manhattanLength() > 3) {
            const QPointF d = mapToCanvas(event->pos()) - mapToCanvas(m_lastMousePos);
            m_lastMousePos = event->pos();
            m_xAxisScrollbar->setValue(m_xAxisScrollbar->value() - int(std::lround(d.x())));
            m_yAxisScrollbar->setValue(m_yAxisScrollbar->value() - int(std::lround(d.y())));
        }
        QWidget::mouseMoveEvent(event);
        return;
    }

    if (m_bandActive) {
        if (m_bandRect) {
            PointRect& band = m_bandRect->destRect();
            const QPoint t = toTarget(event->pos() - m_renderArea->pos(), pixelRatio);
            // Bottom-right follows the pointer, top-right takes only its x and bottom-left only
            // its y. A press at (10, 10) and a pointer at (50, 30) give corners (50, 10) and (10,
            // 30).
            band.rbx = t.x();
            band.rby = t.y();
            band.rtx = t.x();
            band.lby = t.y();
            m_bandRect->applyToEngine(true);
            const PointRect bandQuad = band;
            for (VRenderRectBase* r : renderRects()) {
                if (!hasEditFlag(r, RectSelectable) || !r->isEnabled() || isRenderRectFrozen(r))
                    continue;
                // The state is set both ways on each move, so a rect is deselected again when the
                // band shrinks away from it. Rects are mapped first because the band is in target
                // pixels.
                setRenderRectSelected(r, mapRect(r->destRect()).intersects(bandQuad));
            }
        }
        return;
    }

    // The drag starts after more than 3 pixels. m_lastMousePos still holds the press point then,
    // so the first step covers the whole distance and the rect does not lag behind the pointer.
    if (m_readyToMove && m_pressedOnRect && !m_moved && delta.manhattanLength() > 3) {
        for (VRenderRectBase* r : selectedRenderRects()) {
            if (isRectLocked(r)) {
                // One locked item stops the drag of the whole selection. The flag is cleared
                // before the message opens, so further moves with the same press don't bring it up
                // again.
                m_readyToMove = false;
                VTipDlg::information(this, tr("提示"), tr("媒体处于锁定状态无法移动，请解锁后重试!"), VTipDlg::Ok);
                return;
            }
        }
        m_moved = true;
    }

    // Handle drags skip the distance threshold and set m_moved at once, so even a tiny resize or
    // rotation is recorded on release.
    if (m_handleMode != HandleNone) {
        VRenderRectBase* rect = m_currentRect;
        if (!rect)
            return;
        if (m_handleMode == HandleRotate) {
            m_moved = true;
            rotateByMouse(rect, event);
            emit renderRectAngleChangedSignal(rect);
        } else if (hasEditFlag(rect, RectResizable)) {
            m_moved = true;
            resizeByHandle(rect, m_handleMode, event);
            // The size signal is sent here because resizeByHandle does not emit it. It goes out
            // even when the new size was refused.
            emit renderRectSizeChangedSignal(rect);
        }
    } else {
        if (!m_moved) {
            QWidget::mouseMoveEvent(event);
            return;
        }
        // Only a single rect goes through snapping; a group moves as one block without it.
        if (selectedCount() == 1)
            moveCurrentRenderRect(event->pos());
        else
            moveSelectedRenderRects(event->pos());
        m_lastMousePos = event->pos();
    }
    // Posted on each step of a drag so that listeners can follow it live. The command for the
    // change is run only when the gesture ends.
    if (m_moved)
        VMsgEngine::instance()->postAny(MsgId::FileItemsDragged, selectedFileItems(), false);
    QWidget::mouseMoveEvent(event);
}

void VRenderEditWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Done ahead of the pan check, so the flag set by a press is cleared in pan mode as well.
    if (isR6Canvas(m_canvas))
        VConfiger::instance()->setValue(QStringLiteral("RT_MousePressInR6Canvas"), false);
    if (m_panMode) {
        m_renderArea->setCursor(Qt::OpenHandCursor);
    } else {
        // A click without a drag reduces a selection of several rects, or of none, to the rect
        // under the cursor. Ctrl is excluded, since the press has already toggled the rect.
        if (event->button() == Qt::LeftButton && !m_moved && !m_bandActive && !m_ctrlHeld && selectedCount() != 1) {
            VRenderRectBase* under = renderRectAtCursor(
                [this](VRenderRectBase* r) { return !isRenderRectFrozen(r) && hasEditFlag(r, RectSelectable); });
            setSelectedRenderRects(under ? QList<VRenderRectBase*>{under} : QList<VRenderRectBase*>{});
        }
        if (m_bandActive) {
            if (m_bandRect) {
                // The band is moved off the visible area as well as disabled, so it does not
                // reappear at its old place when next used.
                m_bandRect->destRect() = {-10, -10, -10, -10, -10, -10, -10, -10};
                m_bandRect->applyToEngine(true);
                m_bandRect->setEnabled(false);
            }
            m_bandActive = false;
            const QList<VRenderRectBase*> selected = selectedRenderRects();
            setCurrentRenderRect(selected.isEmpty() ? nullptr : selected.last());
        }
        if (m_snapped) {
            m_snapped = false;
            // The hit lists must be empty before showSnapGuides runs, because it hides guides only
            // for hits that are gone.
            m_edgeHits.clear();
            m_pointHits.clear();
            showSnapGuides();
            const QList<VRenderRectBase*> selected = selectedRenderRects();
            // During a snapped move the index was left with the unsnapped candidate. It now gets
            // the quad where the rect came to rest.
            if (m_moved && selected.size() == 1)
                m_detector->updateRect(int(selected.first()->number()), selected.first()->destRect());
        }
        // A whole drag gives one change command, however many steps it had. A plain click instead
        // narrows the selection to the first rect hit at the press, even if the press had favoured
        // a selected one beneath it.
        if (m_moved) {
            sendSelectionChange();
        } else if (!m_ctrlHeld && m_pressedRect) {
            clearSelection();
            setRenderRectSelected(m_pressedRect, true);
            setCurrentRenderRect(m_pressedRect);
        }
    }
    // The gesture state is reset in pan mode too, and whichever button was released.
    // hitTestHandles depends on m_handleMode being HandleNone at the next press.
    m_readyToMove = false;
    m_pressedOnRect = false;
    m_moved = false;
    m_pressedRect = nullptr;
    m_handleMode = HandleNone;
    releaseCursorConfinement();
    QWidget::mouseReleaseEvent(event);
}

void VRenderEditWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The filter here rejects only frozen rects, so one that lacks the selectable flag can still
    // be double-clicked.
    VRenderRectBase* rect = renderRectAt(event->pos(), [this](VRenderRectBase* r) { return !isRenderRectFrozen(r); });
    if (rect)
        emit rectDoubleClicked(rect);
}

// ---- keyboard and focus ---------------------------------------------------------------------

void VRenderEditWidget::nudgeSelection(int dx, int dy)
{
    // Each rect is held inside the canvas on its own, unlike in a group drag. Rects at x 0 and 50
    // nudged by -10 end at 0 and 40, so their spacing can change at the border. A single command
    // records the result for all of them.
    for (VRenderRectBase* r : selectedRenderRects()) {
        r->destRect() =
            RenderEditMath::nudgedRect(r->destRect(), dx, dy, m_freeMove, m_canvasWidth, m_canvasHeight);
        r->applyToEngine(true);
    }
    sendSelectionChange();
}

void VRenderEditWidget::selectAllRenderRects()
{
    // Adds to the selection without clearing it first. The current rect is kept if there is one;
    // otherwise the last selected rect takes that role.
    for (VRenderRectBase* r : renderRects())
        if (hasEditFlag(r, RectSelectable) && !isRenderRectFrozen(r))
            setRenderRectSelected(r, true);
    const QList<VRenderRectBase*> selected = selectedRenderRects();
    if (!m_currentRect && !selected.isEmpty())
        setCurrentRenderRect(selected.last());
}

void VRenderEditWidget::registerNudgeShortcuts()
{
    m_shortcutHandler = VShortCutManager::instance()->createHandler(this);
    // Without a handler neither the nudges nor Ctrl+A are registered, while the rest of the widget
    // goes on working.
    if (!m_shortcutHandler) {
        qWarning("VRenderEditWidget: no shortcut handler for the keyboard nudges");
        return;
    }
    // Ctrl with an arrow moves by one canvas unit, Shift by ten. Negative dy means up.
    const struct
    {
        const char* keys;
        int dx, dy;
    } nudges[] = {
        {"Ctrl+Up", 0, -1},   {"Ctrl+Down", 0, 1},   {"Ctrl+Left", -1, 0},   {"Ctrl+Right", 1, 0},
        {"Shift+Up", 0, -10}, {"Shift+Down", 0, 10}, {"Shift+Left", -10, 0}, {"Shift+Right", 10, 0},
    };
    for (const auto& n : nudges) {
        const QString name = QString::fromLatin1(n.keys);
        // The offsets are copied so that the callback owns them: the table is a local array and is
        // gone when this method returns.
        const int dx = n.dx, dy = n.dy;
        m_shortcutHandler->addShortcut(name, QKeySequence(name), [this, dx, dy] { nudgeSelection(dx, dy); }, false,
                                       true);
    }
    m_shortcutHandler->addShortcut(QStringLiteral("Ctrl+A"), QKeySequence(QStringLiteral("Ctrl+A")),
                                   [this] { selectAllRenderRects(); }, false, true);
}

void VRenderEditWidget::keyPressEvent(QKeyEvent* event)
{
    // The mouse handlers read this flag rather than the modifiers of their own events, so it has
    // to follow both key presses and releases.
    if (event->modifiers() & Qt::ControlModifier)
        m_ctrlHeld = true;
    QWidget::keyPressEvent(event);
}

void VRenderEditWidget::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        m_ctrlHeld = false;
    QWidget::keyReleaseEvent(event);
}

void VRenderEditWidget::focusOutEvent(QFocusEvent* event)
{
    releaseCursorConfinement();
    // Losing focus in mid-drag records what has been done so far. Clearing m_moved keeps the later
    // mouse release from sending the same change again.
    if (m_moved) {
        sendSelectionChange();
        m_moved = false;
    }
    // The key release may go to another window, which would leave Ctrl stuck, so the flag is
    // dropped here.
    m_ctrlHeld = false;
    m_pressedRect = nullptr;
    QWidget::focusOutEvent(event);
}

void VRenderEditWidget::enterEvent(QEvent* event)
{
    m_mouseInside = true;
    QWidget::enterEvent(event);
}

void VRenderEditWidget::leaveEvent(QEvent* event)
{
    m_mouseInside = false;
    QWidget::leaveEvent(event);
}

// ---- context menu and drops ------------------------------------------------------------------

void VRenderEditWidget::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_contextMenuProvider)
        return;
    // Ownership of the menu passes to this method, which deletes it below. The provider therefore
    // has to return a newly allocated menu on each call.
    QMenu* menu = m_contextMenuProvider();
    if (!menu)
        return;
    if (auto* dynamic = qobject_cast<VDynamicMenu*>(menu))
        dynamic->popup(event->globalPos());
    else
        menu->exec(event->globalPos());
    delete menu;
}

void VRenderEditWidget::dragEnterEvent(QDragEnterEvent*)
{
    qDebug("dragEnterEvent....");
}

void VRenderEditWidget::dragMoveEvent(QDragMoveEvent*)
{
    qDebug("dragMoveEvent....");
}

void VRenderEditWidget::dropEvent(QDropEvent*)
{
    qDebug("dropEvent....");
}
