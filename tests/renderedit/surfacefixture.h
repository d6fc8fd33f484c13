#pragma once
// A surface over a 1920 x 1080 canvas whose render area is exactly 1000 x 600
// at pixel ratio 1, with a recording engine in place of the real one, and
// rects made on the canvas the way programs make them.

#include "model/recordingengine.h"

#include "core/msgengine.h"
#include "model/canvasitem.h"
#include "model/renderrectmanager.h"
#include "renderedit/rendereditwidget.h"

#include <QApplication>
#include <QFrame>
#include <QLayout>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace renderedittest {

inline PointRect axisRect(double l, double t, double r, double b)
{
    return {l, t, r, t, l, b, r, b};
}

inline void drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Shows the surface and resizes it so that its render area gets the size asked
// for; false when the window system did not follow.
inline bool sizeRenderArea(VRenderEditWidget& surface, int width, int height)
{
    surface.show();
    if (!QTest::qWaitForWindowExposed(&surface))
        return false;
    const int bar = surface.yAxisScrollbar()->width();
    const int barH = surface.xAxisScrollbar()->height();
    surface.resize(width + bar, height + barH);
    return QTest::qWaitFor([&] { return surface.renderArea()->size() == QSize(width, height); }, 5000);
}

class SurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        canvas = std::make_unique<VCanvasItem>(QStringLiteral("canvas-guid"), 1920, 1080);
        canvas->setName(QStringLiteral("EditCanvas"));
        surface = std::make_unique<VRenderEditWidget>();
        surface->pixelRatio = 1.0f;
        ASSERT_TRUE(sizeRenderArea(*surface, 1000, 600));
        surface->setCanvas(canvas.get());
    }

    void TearDown() override
    {
        for (VRenderRectBase* r : made)
            VRenderRectManager::instance()->destroyRenderRect(r);
        surface.reset();
        canvas.reset();
        drain();
    }

    // A rect drawn on the canvas (not owned by the surface).
    VRenderRectBase* makeRect(const PointRect& dest, float angle = 0)
    {
        st_RenderRectInfoStru info;
        info.engineObject = nullptr;
        info.targetObject = canvas->renderTarget();
        info.objectKind = int(VEngineObjectKind::File);
        info.sourceRect = axisRect(0, 0, 100, 100);
        info.destRect = dest;
        info.frameStyle = VFrameStyle{0xFF00FF00u, 1, 1, 0, 0, 0};
        VRenderRectBase* rect = VRenderRectManager::instance()->createRenderRect(info);
        if (angle != 0)
            rect->setRotation(angle, false);
        made.append(rect);
        return rect;
    }

    RecordingEngine engine;
    std::unique_ptr<VCanvasItem> canvas;
    std::unique_ptr<VRenderEditWidget> surface;
    QList<VRenderRectBase*> made;
};

}  // namespace renderedittest
