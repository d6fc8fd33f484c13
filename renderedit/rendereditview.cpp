// The render-rect surface's view: child widgets, coordinate mapping, zoom
// levels, fitting, scrolling, the wheel and the tool-button column.
#include "renderedit/rendereditwidget.h"

#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/canvasitem.h"
#include "ui/uilib/toolbutton.h"

#include <QFrame>
#include <QGridLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kToolSize = 28;
constexpr int kSeparatorHeight = 8;
// Kept in a separator's dynamic property "buttonID"; layoutToolButtons recognises separators by
// this value and gives them kSeparatorHeight instead of a full square.
constexpr int kSeparatorId = -100;
// The canvas area that updateScrollRange shows when the surface has no canvas rects, or when they
// all end short of its right and bottom edges.
const QRectF kDefaultFitArea(0, 0, 4096, 2304);
const QRectF kStandardFrame(0, 0, 1920, 1080);

// Maps each corner through f separately instead of mapping a bounding rectangle, so a rotated quad
// keeps its rotation.
template <class F>
PointRect mapCorners(const PointRect& q, F f)
{
    PointRect out;
    const QPointF tl = f(q.ltx, q.lty), tr = f(q.rtx, q.rty), bl = f(q.lbx, q.lby), br = f(q.rbx, q.rby);
    out.ltx = tl.x(), out.lty = tl.y();
    out.rtx = tr.x(), out.rty = tr.y();
    out.lbx = bl.x(), out.lby = bl.y();
    out.rbx = br.x(), out.rby = br.y();
    return out;
}

}  // namespace

void VRenderEditWidget::setupUi()
{
    // The style sheet set below selects the widget by this object name.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VRenderEditWidget"));
    setWindowModality(Qt::NonModal);
    resize(917, 606);
    setWindowTitle(QStringLiteral("VRenderEditWidget"));
    setWhatsThis(QString());
    setStyleSheet(QStringLiteral("QWidget#VRenderEditWidget{background:#2C2D2E;}"));

    m_gridLayout = new QGridLayout(this);
    m_gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_gridLayout->setSpacing(0);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);

    m_renderArea = new QFrame(this);
    m_renderArea->setObjectName(QStringLiteral("renderArea"));
    m_renderArea->setStyleSheet(QStringLiteral("background:rgb(0, 0, 0);"));
    m_renderArea->setFrameShape(QFrame::StyledPanel);
    m_renderArea->setFrameShadow(QFrame::Raised);
    // The engine draws the render area; the toolkit must not paint over it.
    m_renderArea->setAttribute(Qt::WA_NativeWindow);
    m_renderArea->setUpdatesEnabled(false);
    // Resize events of the render area arrive in eventFilter, which keeps the visible canvas size
    // in step with it.
    m_renderArea->installEventFilter(this);
    m_gridLayout->addWidget(m_renderArea, 0, 0);

    m_yAxisScrollbar = new QScrollBar(Qt::Vertical, this);
    m_yAxisScrollbar->setObjectName(QStringLiteral("yAxisScrollbar"));
    m_gridLayout->addWidget(m_yAxisScrollbar, 0, 1);

    m_xAxisScrollbar = new QScrollBar(Qt::Horizontal, this);
    m_xAxisScrollbar->setObjectName(QStringLiteral("xAxisScrollbar"));
    m_xAxisScrollbar->setStyleSheet(QString());
    m_gridLayout->addWidget(m_xAxisScrollbar, 1, 0);

    for (QScrollBar* bar : {m_xAxisScrollbar, m_yAxisScrollbar}) {
        bar->setSingleStep(100);
        bar->setPageStep(800);
        // Nothing can be scrolled until updateScrollBars knows the canvas size and the zoom.
        bar->setRange(0, 0);
    }
    QMetaObject::connectSlotsByName(this);
    // Lay out now, so that the render area has its size before the first show.
    m_gridLayout->activate();
}

// ---- coordinates ------------------------------------------------------------------------

float VRenderEditWidget::zoomFactor() const
{
    // With no levels the view counts as unscaled; otherwise the index is clamped, so a list that
    // has become shorter cannot be read past its end.
    if (zoomLevels.isEmpty())
        return 1.0f;
    return zoomLevels.at(qBound(0, zoomIndex, int(zoomLevels.size()) - 1));
}

// Canvas units to target pixels: the scroll offset comes off first, then the zoom applies. With
// scroll 100 and zoom 0.5, canvas x 300 becomes (300 - 100) * 0.5 = 100.
PointRect VRenderEditWidget::mapRect(const PointRect& quad) const
{
    const double z = zoomFactor(), sx = m_scrollX, sy = m_scrollY;
    return mapCorners(quad, [&](double x, double y) { return QPointF((x - sx) * z, (y - sy) * z); });
}

// As mapRect, but divided by the pixel ratio to give toolkit units: at ratio 2 the 100 target
// pixels of that example become 50.
PointRect VRenderEditWidget::mapRectToSurface(const PointRect& quad) const
{
    const double z = zoomFactor(), r = pixelRatio, sx = m_scrollX, sy = m_scrollY;
    return mapCorners(quad, [&](double x, double y) { return QPointF((x - sx) * z / r, (y - sy) * z / r); });
}

// Takes a point in this widget's coordinates, so the render area's position comes off before
// scaling. With the area at 0, ratio 2, zoom 0.5 and scroll 100, x 50 gives 2 * 50 / 0.5 + 100 =
// 300.
QPointF VRenderEditWidget::mapToCanvas(const QPointF& point) const
{
    const double z = zoomFactor(), r = pixelRatio;
    const QPoint area = m_renderArea->pos();
    return {r * (point.x() - area.x()) / z + m_scrollX, r * (point.y() - area.y()) / z + m_scrollY};
}

// The inverse of mapRectToSurface; both must change together or a quad will not survive the round
// trip.
PointRect VRenderEditWidget::unmapRect(const PointRect& quad) const
{
    const double z = zoomFactor(), r = pixelRatio, sx = m_scrollX, sy = m_scrollY;
    return mapCorners(quad, [&](double x, double y) { return QPointF(r * x / z + sx, r * y / z + sy); });
}

// Scales a length only, without the scroll offset, and cuts off the fraction: 10 units at ratio 2
// and zoom 0.3 are 66 canvas units.
int VRenderEditWidget::mapLength(int length) const
{
    return int(double(length) * double(pixelRatio) / double(zoomFactor()));
}

// ---- view -------------------------------------------------------------------------------

void VRenderEditWidget::visibleCanvasQuad(PointRect& out) const
{
    out = PointRect::fromRectF(QRectF(m_scrollX, m_scrollY, m_visibleWidth, m_visibleHeight));
}

// Pushes the current scroll position and zoom to the engine. m_scrollX, m_scrollY, zoomIndex and
// the visible size must be up to date before the call, because the view rect and the mapping
// functions read them.
void VRenderEditWidget::refreshView()
{
    if (m_viewRect) {
        visibleCanvasQuad(m_viewRect->sourceRect());
        const int w = int(m_renderArea->width() * pixelRatio);
        const int h = int(m_renderArea->height() * pixelRatio);
        // The view fills the whole render area in target pixels, so the source quad must have the
        // area's proportions or the canvas appears stretched; applyZoomLevel computes the visible
        // size for that.
        m_viewRect->destRect() = PointRect{0, 0, double(w), 0, 0, double(h), double(w), double(h)};
        m_viewRect->applyToEngine(false);
    }
    // The rects are applied again although their own quads have not changed, since their place on
    // screen depends on scroll and zoom. The loop runs over a copy, with the list lock already
    // released.
    for (VRenderRectBase* r : renderRects())
        r->applyToEngine(false);
    if (VEngineApi* api = VEngineApi::current(); api && m_renderTarget)
        api->requestRedraw();
    VMsgEngine::instance()->postMessage(MsgId::SurfaceViewChanged, true);
}

// Recomputes the visible canvas size for a level and refreshes. It does not store the index:
// callers set zoomIndex themselves first, because the mapping functions read the zoom from there.
void VRenderEditWidget::applyZoomLevel(int index)
{
    if (zoomLevels.isEmpty())
        return;
    const float factor = zoomLevels.at(qBound(0, index, int(zoomLevels.size()) - 1));
    // Target pixels divided by the zoom: an area 800 wide at ratio 1 and zoom 0.5 shows 1600
    // canvas units.
    m_visibleWidth = int(m_renderArea->width() * pixelRatio / factor);
    m_visibleHeight = int(m_renderArea->height() * pixelRatio / factor);
    refreshView();
}

// Builds the levels from 1 downwards in steps of 1.5 and ends with the level that fits the canvas.
// It changes only the list and, if needed, the index; callers still have to apply the zoom.
void VRenderEditWidget::rebuildZoomLevels()
{
    // Levels need a canvas of some size; until then the initial list stands.
    if (m_canvasWidth <= 0 || m_canvasHeight <= 0)
        return;
    // In target pixels, so that the smallest level shows the whole canvas at
    // any pixel ratio.
    const double r = pixelRatio;
    const double w = m_renderArea->width() * r, h = m_renderArea->height() * r;
    const double margin = 50 * r;
    // The margin is left out when the area is no wider than the margin itself, which keeps the
    // width positive for any area that has one.
    const double fitX = (w > margin ? (w - margin) : w) / m_canvasWidth;
    const double fitY = h / m_canvasHeight;
    float minimum = float(std::min(fitX, fitY));
    if (minimum < 0.03125f)
        minimum = 0.03125f;
    zoomLevels.clear();
    float level = 1.0f;
    zoomLevels.append(level);
    // An area of 1074 by 600 and a canvas of 4096 by 2304 at ratio 1 give fits of 0.25 and 0.26,
    // so the minimum is 0.25 and the levels are 1, 0.667, 0.444, 0.296 and 0.25. The strict
    // comparison keeps a step equal to the minimum from being listed twice.
    while (level / 1.5f > minimum) {
        level /= 1.5f;
        zoomLevels.append(level);
    }
    zoomLevels.append(minimum);
    // The index is kept where possible, though it may now stand for another factor.
    if (zoomIndex >= zoomLevels.size())
        zoomIndex = int(zoomLevels.size()) - 1;
}

// Picks the level closest to factor; factors beyond either end take the end level, and an empty
// list gives index 0, for which applyZoomLevel does nothing.
void VRenderEditWidget::setZoomNearest(float factor)
{
    int index = 0;
    const int n = int(zoomLevels.size());
    if (n == 0 || factor >= zoomLevels.first()) {
        index = 0;
    } else if (factor <= zoomLevels.last()) {
        index = n - 1;
    } else {
        int i = 0;
        while (i < n && zoomLevels.at(i) > factor)
            ++i;
        index = i;
        // The search stopped at the first level not above factor; the one before it may be nearer.
        // For 0.6 between 0.667 and 0.444 the distances are 0.067 and 0.156, so 0.667 wins. A tie
        // goes to the smaller level.
        if (i > 0 && zoomLevels.at(i - 1) - factor < factor - zoomLevels.at(i))
            index = i - 1;
    }
    zoomIndex = index;
    applyZoomLevel(index);
}

// Must run after zoomIndex has changed, as the ranges depend on the zoom.
void VRenderEditWidget::updateScrollBars()
{
    const double z = zoomFactor();
    const int areaW = int(m_renderArea->width() * pixelRatio);
    const int areaH = int(m_renderArea->height() * pixelRatio);
    // The furthest scroll position is the canvas size less the visible part: 4096 - 800 / 0.5 =
    // 2496. A canvas that fits gives zero or less, which becomes an empty range.
    const int maxX = int(m_canvasWidth - areaW / z);
    const int maxY = int(m_canvasHeight - areaH / z);
    // A bar whose value falls outside the new range moves the view with it.
    m_xAxisScrollbar->setRange(0, std::max(0, maxX));
    m_yAxisScrollbar->setRange(0, std::max(0, maxY));
    m_xAxisScrollbar->setPageStep(800);
    m_yAxisScrollbar->setPageStep(800);
    // Posted here as well, because refreshView runs from this method only when a bar's value
    // moves.
    VMsgEngine::instance()->postMessage(MsgId::SurfaceViewChanged, true);
}

// Chooses zoom and scroll so that the canvas rects can be seen. It needs valid zoom levels, hence
// callers run rebuildZoomLevels first.
void VRenderEditWidget::updateScrollRange()
{
    QRectF area = kDefaultFitArea;
    // Rects in surface space are left out: their quads are target pixels and would distort a
    // bounding area in canvas units.
    const QList<VRenderRectBase*> rects = renderRects([](VRenderRectBase* r) { return !r->isSurfaceSpace(); });
    if (!rects.isEmpty()) {
        QList<PointRect> quads;
        for (VRenderRectBase* r : rects)
            quads.append(r->destRect());
        const PointRect bounds = PointRect::boundingOf(quads);
        const QRectF onSurface = mapRectToSurface(bounds).toRectF();
        // Everything is visible already, so the zoom and scroll position stay as they are.
        if (QRectF(m_renderArea->geometry()).contains(onSurface))
            return;
        area = bounds.toRectF();
        if (area.right() < kDefaultFitArea.right() && area.bottom() < kDefaultFitArea.bottom())
            area = kDefaultFitArea;
    }
    // In target pixels: the fit shows the whole area at any pixel ratio.
    const double r = pixelRatio;
    double a = std::min(m_renderArea->width() * r / area.width(), m_renderArea->height() * r / area.height());
    // Small areas are not magnified beyond actual size.
    a = std::min(a, 1.0);
    int index = int(zoomLevels.size()) - 1;
    // The first level that is small enough is taken; if none is, the preset last index stands.
    for (int i = 0; i < zoomLevels.size(); ++i) {
        if (zoomLevels.at(i) <= a) {
            index = i;
            break;
        }
    }
    zoomIndex = std::max(0, index);
    applyZoomLevel(zoomIndex);
    // The ranges have to be set before the values, since a scroll bar clamps its value to its
    // current range.
    updateScrollBars();
    m_xAxisScrollbar->setValue(int(area.x()));
    m_yAxisScrollbar->setValue(int(area.y()));
}

void VRenderEditWidget::fitCanvasToView()
{
    // The canvas may have been given another size since it was bound.
    if (m_canvas) {
        m_canvasWidth = int(m_canvas->width());
        m_canvasHeight = int(m_canvas->height());
    }
    // A hidden surface may not have its final size yet, so the fit is put off; showEvent and
    // resizeEvent run it once the flag is set.
    if (!isVisible()) {
        m_pendingCanvasFit = true;
        return;
    }
    m_pendingCanvasFit = false;
    // The levels and the fit below read the render area's size, so a pending layout has to be
    // carried out first.
    m_gridLayout->activate();
    rebuildZoomLevels();
    // The part of the canvas in use: the bounding area of the rects placed on
    // it (display ports, screens, media); without any, the standard output
    // frame a new project records and shows.
    const QRectF canvas(0, 0, m_canvasWidth, m_canvasHeight);
    QRectF area = kStandardFrame;
    QList<PointRect> quads;
    for (VRenderRectBase* r : renderRects([](VRenderRectBase* r) { return !r->isSurfaceSpace(); }))
        quads.append(r->destRect());
    if (!quads.isEmpty())
        area = PointRect::boundingOf(quads).toRectF();
    // Parts of rects that hang over the canvas edge do not count. If nothing is left, the method
    // returns with the scroll position untouched.
    area = area.intersected(canvas);
    if (area.width() <= 0 || area.height() <= 0 || zoomLevels.isEmpty())
        return;
    const double r = pixelRatio;
    const double fit =
        std::min(m_renderArea->width() * r / area.width(), m_renderArea->height() * r / area.height());
    int index = int(zoomLevels.size()) - 1;
    for (int i = 0; i < zoomLevels.size(); ++i) {
        if (zoomLevels.at(i) <= fit) {
            index = i;
            break;
        }
    }
    zoomIndex = index;
    applyZoomLevel(zoomIndex);
    updateScrollBars();
    setScrollPos(std::max(0, int(area.x())), std::max(0, int(area.y())));
}

// Shrinks the quad, if it is too large for the visible area, and then shifts it so that its right
// and bottom edges do not pass that area.
void VRenderEditWidget::fitRectIntoView(PointRect& quad) const
{
    float width = 0, height = 0;
    quad.size(width, height);
    // The tests for positive sizes keep the divisions below away from zero.
    if ((width > m_visibleWidth || height > m_visibleHeight) && width > 0 && height > 0) {
        // One factor for both directions keeps the proportions, and the insets keep the centre. A
        // 2000 by 500 quad in a visible 1000 by 500 gets factor 0.5, insets 500 and 125, and ends
        // up 1000 by 250.
        const float factor = std::min(float(m_visibleWidth) / width, float(m_visibleHeight) / height);
        const float dx = (width - factor * width) / 2, dy = (height - factor * height) / 2;
        quad.adjust(dx, dy, -dx, -dy);
    }
    quad.size(width, height);
    const QRectF r = quad.toRectF();
    if (r.left() < 0)
        quad.translate(float(-r.left()), 0);
    if (r.top() < 0)
        quad.translate(0, float(-r.top()));
    const QRectF moved = quad.toRectF();
    if (moved.right() > m_scrollX + m_visibleWidth)
        quad.translate(float(m_scrollX + m_visibleWidth - moved.right()), 0);
    if (moved.bottom() > m_scrollY + m_visibleHeight)
        quad.translate(0, float(m_scrollY + m_visibleHeight - moved.bottom()));
}

void VRenderEditWidget::setScrollPos(int x, int y)
{
    {
        // With signals on, each changed bar would call onScrollPosChanged and refresh the view
        // with only one coordinate updated; blocked, there is a single refresh for both.
        const QSignalBlocker bx(m_xAxisScrollbar), by(m_yAxisScrollbar);
        m_xAxisScrollbar->setValue(x);
        m_yAxisScrollbar->setValue(y);
    }
    m_scrollX = x;
    m_scrollY = y;
    refreshView();
}

// Reads both bars and ignores the argument, so that one slot can serve either bar.
void VRenderEditWidget::onScrollPosChanged(int)
{
    m_scrollX = m_xAxisScrollbar->value();
    m_scrollY = m_yAxisScrollbar->value();
    refreshView();
}

// Fits the area in use again, which resets the zoom as well as the scroll position.
void VRenderEditWidget::onBtnBackToOrigin()
{
    fitCanvasToView();
}

void VRenderEditWidget::onBtnScaleAdd()
{
    // Index 0 is actual size, so zooming in means a lower index.
    if (zoomIndex <= 0)
        return;
    --zoomIndex;
    applyZoomLevel(zoomIndex);
    updateScrollBars();
}

void VRenderEditWidget::onBtnScaleSub()
{
    if (zoomIndex >= zoomLevels.size() - 1)
        return;
    ++zoomIndex;
    applyZoomLevel(zoomIndex);
    updateScrollBars();
}

// ---- toolkit handlers ---------------------------------------------------------------------

void VRenderEditWidget::wheelEvent(QWheelEvent* event)
{
    // The angle comes in eighths of a degree: a common wheel notch of 120 gives 15 steps, which
    // scrolls by 150 canvas units. Movements under one degree and purely horizontal ones give 0
    // and are passed on.
    const int steps = event->angleDelta().y() / 8;
    if (steps == 0) {
        event->ignore();
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Compared for equality, so Ctrl and Shift held together scroll vertically like no modifier.
    // Zooming moves one level per event, whatever the number of steps.
    if (mods == Qt::ControlModifier) {
        if (steps < 0)
            onBtnScaleSub();
        else
            onBtnScaleAdd();
    } else if (mods == Qt::ShiftModifier) {
        m_xAxisScrollbar->setValue(m_xAxisScrollbar->value() - steps * 10);
    } else {
        m_yAxisScrollbar->setValue(m_yAxisScrollbar->value() - steps * 10);
    }
    event->accept();
}

void VRenderEditWidget::showEvent(QShowEvent* event)
{
    // Set when the surface was resized while hidden. The order matters: the layout fixes the
    // area's size, the levels are built from that size, and the fit picks one of them.
    if (m_pendingFit) {
        m_gridLayout->activate();
        layoutToolButtons();
        rebuildZoomLevels();
        // The visible area follows the render area's size now, also when the
        // rects fit and the fit below leaves the zoom as it is.
        applyZoomLevel(zoomIndex);
        updateScrollRange();
        m_pendingFit = false;
    }
    if (m_pendingCanvasFit)
        fitCanvasToView();
    QWidget::showEvent(event);
}

bool VRenderEditWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The render area can change size after the surface did (a late layout
    // pass, the scroll bars): the visible canvas area follows the area, or the
    // engine would stretch the canvas into it.
    if (watched == m_renderArea && event->type() == QEvent::Resize && isVisible() && !m_pendingFit)
        applyZoomLevel(zoomIndex);
    // The event is only observed; the base class decides whether it is consumed.
    return QWidget::eventFilter(watched, event);
}

void VRenderEditWidget::resizeEvent(QResizeEvent* event)
{
    if (isVisible()) {
        layoutToolButtons();
        if (m_pendingFit) {
            rebuildZoomLevels();
            applyZoomLevel(zoomIndex);
            updateScrollRange();
            m_pendingFit = false;
        }
        // An ordinary resize keeps the zoom level and shows more or less of the canvas.
        applyZoomLevel(zoomIndex);
        if (m_pendingCanvasFit)
            fitCanvasToView();
    } else {
        m_pendingFit = true;
    }
    QWidget::resizeEvent(event);
}

// ---- tool-button column ----------------------------------------------------------------------

void VRenderEditWidget::createToolButtons()
{
    // The order of these calls is the order from top to bottom, since layoutToolButtons puts the
    // last entry lowest.
    addToolButton(QStringLiteral(":/canvas/Resources/canvas/btn_huiyuandian_dis_nor_hot_press.png"),
                  tr("回到画布原点"), [this] { onBtnBackToOrigin(); });
    addToolButton(QStringLiteral(":/canvas/Resources/canvas/btn_fangda_dis_nor_hot_press.png"), tr("画布比例放大"),
                  [this] { onBtnScaleAdd(); });
    addToolButton(QStringLiteral(":/canvas/Resources/canvas/btn_suoxiao_dis_nor_hot_press.png"), tr("画布比例缩小"),
                  [this] { onBtnScaleSub(); });
}

QWidget* VRenderEditWidget::addToolButton(const QString& image, const QString& tooltip, std::function<void()> onClick)
{
    auto* button = new VUILIB::VToolButton(this);
    button->setImage(image);
    button->setToolTip(tooltip);
    button->resize(kToolSize, kToolSize);
    // An empty function is not connected, because calling it on a click would throw.
    if (onClick)
        connect(button, &QPushButton::clicked, this, [onClick] { onClick(); });
    appendToolEntry(button);
    return button;
}

void VRenderEditWidget::addToolWidget(QWidget* widget)
{
    if (!widget)
        return;
    // Reparenting hides a widget, so it depends on appendToolEntry to show it again.
    widget->setParent(this);
    appendToolEntry(widget);
}

void VRenderEditWidget::addToolSeparator()
{
    auto* separator = new VUILIB::VToolButton(this);
    // The property must be set before appendToolEntry, which lays out the column at once.
    separator->setProperty("buttonID", kSeparatorId);
    separator->setEnabled(false);
    appendToolEntry(separator);
}

void VRenderEditWidget::appendToolEntry(QWidget* entry)
{
    // The render area is a native window the engine draws into; the column
    // stands over it only as native windows of its own.
    entry->setAttribute(Qt::WA_NativeWindow);
    m_toolButtons.append(entry);
    entry->show();
    layoutToolButtons();
}

// Stacks the entries upwards from the render area's bottom right corner, walking the list from its
// end.
void VRenderEditWidget::layoutToolButtons()
{
    const QRect area = m_renderArea->geometry();
    // QRect::right() is the last column inside, hence the + 1: in an area 800 wide from 0 the
    // square starts at 799 + 1 - 28 = 772.
    QRect square(area.right() + 1 - kToolSize, area.bottom() + 1 - kToolSize, kToolSize, kToolSize);
    for (int i = int(m_toolButtons.size()) - 1; i >= 0; --i) {
        QWidget* entry = m_toolButtons.at(i);
        // Only the top edge moves, so the separator stays on the entry below it: a square from 572
        // to 599 becomes 592 to 599, and the next entry takes 564 to 591.
        if (entry->property("buttonID").toInt() == kSeparatorId && entry->property("buttonID").isValid())
            square.setTop(square.top() + kToolSize - kSeparatorHeight);
        entry->setGeometry(square);
        entry->raise();
        square = QRect(square.left(), square.top() - kToolSize, kToolSize, kToolSize);
    }
}
