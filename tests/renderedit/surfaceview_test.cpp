// The surface's view: zoom levels, mapping, fitting, wheel, scroll bars and
// the tool-button column.
#include "surfacefixture.h"

#include "core/msgids.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

using namespace renderedittest;

namespace {

void wheel(QWidget* w, int delta, Qt::KeyboardModifiers mods)
{
    const QPointF at(100, 100);
    QWheelEvent e(at, w->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(w, &e);
}

bool sameQuad(const PointRect& a, const PointRect& b, double tolerance = 1e-6)
{
    const double* pa = &a.ltx;
    const double* pb = &b.ltx;
    for (int i = 0; i < 8; ++i)
        if (std::abs(pa[i] - pb[i]) > tolerance)
            return false;
    return true;
}

}  // namespace

TEST_F(SurfaceTest, ZoomLevelsOfTheCanvasInTheRenderArea)
{
    ASSERT_EQ(surface->renderArea()->size(), QSize(1000, 600));
    // fit x = 950 / 1920, fit y = 600 / 1080: the smaller is the last level.
    ASSERT_EQ(surface->zoomLevels.size(), 3);
    EXPECT_FLOAT_EQ(surface->zoomLevels[0], 1.0f);
    EXPECT_NEAR(surface->zoomLevels[1], 0.6667f, 1e-4);
    EXPECT_NEAR(surface->zoomLevels[2], 950.0f / 1920.0f, 1e-6);

    struct Case
    {
        int canvasW, canvasH;
        QList<float> levels;
    } cases[] = {
        {3840, 2160, {1.0f, 0.6667f, 0.4444f, 0.2963f, 950.0f / 3840.0f}},
        {800, 400, {1.0f, 1.1875f}},  // the whole canvas fits at more than 1
        {100000, 1000, {}},           // raised to the smallest level
    };
    for (const Case& c : cases) {
        VCanvasItem big(QStringLiteral("big"), c.canvasW, c.canvasH);
        surface->setCanvas(&big);
        if (c.levels.isEmpty()) {
            EXPECT_FLOAT_EQ(surface->zoomLevels.last(), 0.03125f);
        } else {
            ASSERT_EQ(surface->zoomLevels.size(), c.levels.size()) << c.canvasW;
            for (int i = 0; i < c.levels.size(); ++i)
                EXPECT_NEAR(surface->zoomLevels[i], c.levels[i], 1e-4) << c.canvasW << " level " << i;
        }
        surface->setCanvas(nullptr);
    }
}

TEST_F(SurfaceTest, NearestLevel)
{
    surface->zoomLevels = {1.0f, 0.6667f, 0.4444f, 0.3f};
    struct Case
    {
        float factor;
        int index;
    } cases[] = {{2.0f, 0}, {1.0f, 0}, {0.9f, 0}, {0.8f, 1}, {0.5f, 2}, {0.6f, 1}, {0.3f, 3}, {0.01f, 3}};
    for (const Case& c : cases) {
        surface->setZoomNearest(c.factor);
        EXPECT_EQ(surface->zoomIndex, c.index) << c.factor;
        EXPECT_EQ(surface->visibleSize().width(), int(1000 / surface->zoomLevels[c.index])) << c.factor;
    }
}

TEST_F(SurfaceTest, MappingRoundTrips)
{
    surface->pixelRatio = 2.0f;
    surface->zoomIndex = 1;  // 0.6667
    surface->setScrollPos(300, 120);
    const PointRect canvasQuad{100, 50, 400, 80, 90, 350, 390, 380};

    const PointRect target = surface->mapRect(canvasQuad);
    const double z = surface->zoomFactor();
    EXPECT_NEAR(target.ltx, (100 - 300) * z, 1e-6);
    EXPECT_NEAR(target.rby, (380 - 120) * z, 1e-6);

    // Surface coordinates are target pixels over the ratio; both ways round.
    const PointRect onSurface = surface->mapRectToSurface(canvasQuad);
    EXPECT_TRUE(sameQuad(surface->unmapRect(onSurface), canvasQuad, 1e-4));
    const QPointF back = surface->mapToCanvas(QPointF(onSurface.rtx, onSurface.rty));
    EXPECT_NEAR(back.x(), 400, 1e-4);
    EXPECT_NEAR(back.y(), 80, 1e-4);

    // Lengths: n * r / z truncated; the mapper interface answers the same.
    EXPECT_EQ(surface->mapLength(10), int(10 * 2 / z));
    const VPointRectMapper* mapper = surface.get();
    EXPECT_EQ(mapper->toCanvasLength(14), surface->mapLength(14));
    EXPECT_TRUE(sameQuad(mapper->toView(canvasQuad), target));
}

TEST_F(SurfaceTest, FitWithoutRectsShowsTheDefaultArea)
{
    surface->updateScrollRange();
    // a = min(1000 / 4096, 600 / 2304) = 0.244: the first level at most a is the last one.
    EXPECT_EQ(surface->zoomIndex, surface->zoomLevels.size() - 1);
    EXPECT_EQ(surface->scrollPos(), QPoint(0, 0));
}

TEST_F(SurfaceTest, FitScrollsToFarRects)
{
    VCanvasItem wide(QStringLiteral("wide"), 8000, 3000);
    surface->setCanvas(&wide);
    VRenderRectBase* far = makeRect(axisRect(5000, 1000, 5400, 1200));
    surface->addRenderRect(far, 0, 0xFFFF, true);
    surface->updateScrollRange();
    // The fit area is the rect's own bounding rectangle: the largest level (1)
    // shows it, and the view scrolls to its top-left corner.
    EXPECT_EQ(surface->zoomIndex, 0);
    EXPECT_EQ(surface->scrollPos(), QPoint(5000, 1000));

    // When everything is on screen already the fit changes nothing.
    surface->onBtnScaleSub();
    const int index = surface->zoomIndex;
    surface->updateScrollRange();
    EXPECT_EQ(surface->zoomIndex, index);
    surface->removeRenderRect(far);
    surface->setCanvas(canvas.get());
}

TEST_F(SurfaceTest, ZoomButtonsStopAtTheEndsAndKeepTheScrollPosition)
{
    surface->zoomIndex = 0;
    surface->applyZoomLevel(0);
    surface->updateScrollBars();
    surface->xAxisScrollbar()->setValue(200);
    surface->onBtnScaleAdd();
    EXPECT_EQ(surface->zoomIndex, 0);
    surface->onBtnScaleSub();
    EXPECT_EQ(surface->zoomIndex, 1);
    EXPECT_EQ(surface->scrollPos().x(), 200) << "the top-left canvas point stays";
    // Scroll range: canvas size less the visible size at the zoom.
    EXPECT_EQ(surface->xAxisScrollbar()->maximum(), int(1920 - 1000 / surface->zoomFactor()));
    EXPECT_EQ(surface->yAxisScrollbar()->maximum(), int(1080 - 600 / surface->zoomFactor()));
    surface->onBtnScaleSub();
    surface->onBtnScaleSub();
    EXPECT_EQ(surface->zoomIndex, 2);
    EXPECT_EQ(surface->xAxisScrollbar()->maximum(), 0) << "the whole canvas width shows";
    EXPECT_EQ(surface->scrollPos().x(), 0) << "the bar's clamped value scrolls the view";
}

TEST_F(SurfaceTest, WheelZoomsAndScrolls)
{
    surface->zoomIndex = 0;
    surface->applyZoomLevel(0);
    surface->updateScrollBars();
    wheel(surface.get(), 120, Qt::ControlModifier);
    EXPECT_EQ(surface->zoomIndex, 0) << "zooming in at the first level does nothing";
    wheel(surface.get(), -120, Qt::ControlModifier);
    EXPECT_EQ(surface->zoomIndex, 1);
    wheel(surface.get(), 120, Qt::ControlModifier);
    EXPECT_EQ(surface->zoomIndex, 0);

    surface->xAxisScrollbar()->setValue(500);
    surface->yAxisScrollbar()->setValue(400);
    wheel(surface.get(), 120, Qt::ShiftModifier);
    EXPECT_EQ(surface->scrollPos(), QPoint(350, 400)) << "one notch: 150 canvas units sideways";
    wheel(surface.get(), 120, Qt::NoModifier);
    EXPECT_EQ(surface->scrollPos(), QPoint(350, 250));
    wheel(surface.get(), -120, Qt::AltModifier);
    EXPECT_EQ(surface->scrollPos(), QPoint(350, 400)) << "other modifiers scroll vertically";
    wheel(surface.get(), 7, Qt::NoModifier);  // less than a degree
    EXPECT_EQ(surface->scrollPos(), QPoint(350, 400));
}

TEST_F(SurfaceTest, ScrollPositionAndViewMessages)
{
    surface->zoomIndex = 0;
    surface->applyZoomLevel(0);
    surface->updateScrollBars();
    drain();
    int posts = 0;
    struct Counter : QObject
    {
        int* n;
        explicit Counter(int* c) : n(c) {}
        void customEvent(QEvent*) override { ++*n; }
    } counter(&posts);
    VMsgEngine::instance()->subscribe(&counter, MsgId::SurfaceViewChanged);

    // Beyond the range: the bar shows its clamped value, the view uses the value given.
    surface->setScrollPos(5000, 10);
    EXPECT_EQ(surface->xAxisScrollbar()->value(), surface->xAxisScrollbar()->maximum());
    EXPECT_EQ(surface->scrollPos(), QPoint(5000, 10));
    PointRect visible;
    surface->visibleCanvasQuad(visible);
    EXPECT_EQ(visible, axisRect(5000, 10, 6000, 610));
    EXPECT_EQ(surface->viewRect()->sourceRect(), visible);
    drain();
    EXPECT_GE(posts, 1);

    // Back to the origin: the view shows the canvas from its origin again.
    surface->onBtnBackToOrigin();
    EXPECT_EQ(surface->scrollPos(), QPoint(0, 0));
    EXPECT_EQ(surface->xAxisScrollbar()->value(), 0);
    VMsgEngine::instance()->unsubscribeAll(&counter);
}

TEST_F(SurfaceTest, TheCanvasInUseIsFittedOnTheBackToOriginButtonAndWhenShown)
{
    // The program's canvases are far larger than what a show uses.
    VCanvasItem large(QStringLiteral("large-canvas"), 49920, 27904);
    surface->setCanvas(&large);
    surface->createToolButtons();
    surface->zoomIndex = 0;
    surface->applyZoomLevel(0);
    surface->setScrollPos(7000, 5000);
    const auto shows = [&](const QRectF& area) {
        PointRect visible;
        surface->visibleCanvasQuad(visible);
        const QRectF seen = visible.toRectF();
        // All of it, and no level above would hold it.
        const int i = surface->zoomIndex;
        const bool largest = i == 0 || area.width() * surface->zoomLevels.at(i - 1) > 1000 ||
                             area.height() * surface->zoomLevels.at(i - 1) > 600;
        return seen.contains(area) && seen.topLeft() == area.topLeft() && largest;
    };
    struct Case
    {
        const char* name;
        QList<QRectF> rects;
        QRectF shown;
    } cases[] = {
        {"nothing placed: the standard frame", {}, QRectF(0, 0, 1920, 1080)},
        {"media and screens: their bounding area", {QRectF(3000, 2000, 2000, 1000), QRectF(9000, 2500, 1000, 500)},
         QRectF(3000, 2000, 7000, 1000)},
    };
    QList<VRenderRectBase*> placed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QRectF& r : c.rects) {
            VRenderRectBase* rect = makeRect(axisRect(r.left(), r.top(), r.right(), r.bottom()));
            surface->addRenderRect(rect, 0, VRenderEditWidget::RectSelectable, false);
            placed.append(rect);
        }
        surface->zoomIndex = 0;
        surface->applyZoomLevel(0);
        surface->setScrollPos(7000, 5000);
        ASSERT_FALSE(shows(c.shown));
        // The column's own button.
        QWidget* button = surface->toolButtons().value(0);
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(button->toolTip(), QStringLiteral("回到画布原点"));
        QTest::mouseClick(qobject_cast<QAbstractButton*>(button), Qt::LeftButton);
        EXPECT_TRUE(shows(c.shown));
        EXPECT_EQ(surface->xAxisScrollbar()->value(), int(c.shown.x()));
    }

    // Asked while hidden (a project opened behind the start page), the fit
    // waits for the surface to be shown at its size.
    surface->hide();
    surface->setScrollPos(7000, 5000);
    surface->fitCanvasToView();
    EXPECT_EQ(surface->scrollPos(), QPoint(7000, 5000));
    surface->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(surface.get()));
    EXPECT_TRUE(shows(cases[1].shown));
    QImage picture = surface->grab().toImage();
    picture.save(QStringLiteral(OST_SCREENSHOT_DIR "/renderedit_fit.png"));
    for (VRenderRectBase* rect : placed)
        surface->removeRenderRect(rect);
    surface->setCanvas(canvas.get());
}

TEST_F(SurfaceTest, FitRectIntoView)
{
    surface->zoomIndex = 0;
    surface->applyZoomLevel(0);  // 1000 x 600 visible
    surface->setScrollPos(100, 100);
    struct Case
    {
        PointRect in;
        PointRect out;
    } cases[] = {
        {axisRect(200, 200, 300, 300), axisRect(200, 200, 300, 300)},    // already inside
        {axisRect(-50, -20, 50, 80), axisRect(0, 0, 100, 100)},          // left of and above the origin
        {axisRect(1000, 600, 1200, 800), axisRect(900, 500, 1100, 700)},  // ends at the visible area
        {axisRect(0, 0, 2000, 600), axisRect(100, 150, 1100, 450)},       // shrunk about its centre, then moved
    };
    for (const Case& c : cases) {
        PointRect q = c.in;
        surface->fitRectIntoView(q);
        EXPECT_TRUE(sameQuad(q, c.out, 1e-3)) << c.in.ltx << "," << c.in.lty << " -> " << q.ltx << "," << q.lty
                                              << "," << q.rbx << "," << q.rby;
    }
}

TEST_F(SurfaceTest, ToolColumnGrowsUpFromTheBottomRight)
{
    surface->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(surface.get()));
    surface->createToolButtons();
    surface->addToolSeparator();
    auto* outside = new QWidget;
    surface->addToolWidget(outside);
    const QList<QWidget*> column = surface->toolButtons();
    ASSERT_EQ(column.size(), 5);
    const QRect area = surface->renderArea()->geometry();
    EXPECT_EQ(column[4]->geometry(), QRect(area.right() + 1 - 28, area.bottom() + 1 - 28, 28, 28));
    EXPECT_EQ(column[3]->geometry(), QRect(area.right() + 1 - 28, area.bottom() + 1 - 56 + 20, 28, 8))
        << "a separator takes the lower 8 pixels of its square";
    EXPECT_EQ(column[2]->geometry().bottom() + 1, column[3]->geometry().top());
    EXPECT_EQ(column[0]->geometry().bottom() + 1, column[1]->geometry().top());
    EXPECT_EQ(outside->parentWidget(), surface.get());
    EXPECT_EQ(column[0]->toolTip(), QStringLiteral("回到画布原点"));

    // The buttons act: zoom out, zoom in, back to the origin.
    surface->updateScrollBars();
    const int index = surface->zoomIndex;
    ASSERT_GT(index, 0) << "the first show fits the default area at the smallest level";
    QTest::mouseClick(static_cast<QAbstractButton*>(column[1]), Qt::LeftButton);
    EXPECT_EQ(surface->zoomIndex, index - 1);
    QTest::mouseClick(static_cast<QAbstractButton*>(column[2]), Qt::LeftButton);
    EXPECT_EQ(surface->zoomIndex, index);
    surface->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/renderedit_toolcolumn.png"));
}

TEST_F(SurfaceTest, PublishedPixelRatioRebuildsAndFits)
{
    surface->zoomIndex = 0;
    surface->applyZoomLevel(0);
    // Bus 1101 with the same whole-number ratio changes nothing.
    VMsgEngine::instance()->postAny(MsgId::ScreenPixelRatio, int(1), false);
    EXPECT_EQ(surface->zoomIndex, 0);

    VMsgEngine::instance()->postAny(MsgId::ScreenPixelRatio, int(2), false);
    EXPECT_FLOAT_EQ(surface->pixelRatio, 2.0f);
    // In target pixels the render area is 2000 x 1200: the smallest level
    // still shows the whole canvas less the margin, and the fit shows the
    // default area (4096 x 2304) at the first level small enough for it.
    EXPECT_NEAR(surface->zoomLevels.last(), 1900.0f / 1920.0f, 1e-5);
    EXPECT_EQ(surface->zoomIndex, surface->zoomLevels.size() - 1);
    EXPECT_GE(surface->visibleSize().width(), 1920);
    EXPECT_EQ(surface->mapLength(10), int(10 * 2 / surface->zoomFactor()));
    VMsgEngine::instance()->postAny(MsgId::ScreenPixelRatio, int(1), false);
}

// A surface laid out by its parent gets its final size only while it is being
// shown; the visible canvas area must follow the render area's final size,
// also when its rects fit and the fit keeps the zoom, or the engine stretches
// the canvas into the area.
TEST_F(SurfaceTest, TheVisibleAreaFollowsTheRenderAreaLaidOutByTheParent)
{
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    layout->setContentsMargins(0, 120, 0, 0);
    auto* laidOut = new VRenderEditWidget(&parent);
    laidOut->pixelRatio = 1.0f;
    layout->addWidget(laidOut);
    laidOut->setCanvas(canvas.get());
    laidOut->addRenderRect(makeRect(axisRect(100, 100, 400, 300)), 4, 0xFFFF, false);
    parent.resize(700, 420);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    auto matchesArea = [&] {
        const QSize area = laidOut->renderArea()->size();
        const QSize visible = laidOut->visibleSize();
        const float z = laidOut->zoomFactor();
        return std::abs(visible.width() - area.width() / z) <= 1 && std::abs(visible.height() - area.height() / z) <= 1;
    };
    EXPECT_TRUE(matchesArea()) << "area " << laidOut->renderArea()->width() << "x" << laidOut->renderArea()->height()
                               << ", visible " << laidOut->visibleSize().width() << "x"
                               << laidOut->visibleSize().height();
    // Later resizes of the parent keep it so.
    parent.resize(900, 380);
    EXPECT_TRUE(QTest::qWaitFor(matchesArea, 5000));
    laidOut->removeRenderRect(made.last());
}
