#pragma once
// What the surface tests on the real engine share: a canvas filled with one
// colour, and the surface bound to it with its drawing sent to an off-screen
// window of the render area's size, where the test can read it back.

#include "commands/enginehelpers.h"
#include "surfacefixture.h"

#include "model/canvasitem.h"
#include "model/renderrectmanager.h"
#include "model/videoplayerloader.h"
#include "renderedit/rendereditwidget.h"

namespace renderedittest {

// Fills the canvas with an engine frame of the colour; null when the engine made none.
inline VRenderRectBase* fillCanvas(VEngineApi* api, VCanvasItem& canvas, quint32 argb, int width, int height)
{
    VEngineObject* fill = api->createFrame();
    if (!fill)
        return nullptr;
    const VFrameStyle filled{argb, 1, 3, 0, 0, 0};
    api->frameSetStyle(fill, filled);
    st_RenderRectInfoStru info;
    info.engineObject = fill;
    info.targetObject = canvas.renderTarget();
    info.objectKind = int(VEngineObjectKind::Frame);
    info.sourceRect = enginetest::axisRect(0, 0, width, height);
    info.destRect = enginetest::axisRect(0, 0, width, height);
    info.frameStyle = filled;
    VRenderRectBase* rect = VRenderRectManager::instance()->createRenderRect(info);
    if (rect)
        rect->setOwnsEngineObject(true);
    return rect;
}

// Binds the surface to the canvas at a render area of width x height and its
// target to a new off-screen window of that size; 0 when the area could not be sized.
inline quint64 showOffscreen(VEngineApi* api, VRenderEditWidget& surface, VCanvasItem& canvas, int width, int height)
{
    surface.pixelRatio = 1.0f;
    surface.setCanvas(&canvas);
    if (!sizeRenderArea(surface, width, height))
        return 0;
    surface.rebuildZoomLevels();
    surface.updateScrollRange();
    const quint64 window = VVideoPlayerLoader::createOffscreenWindow(width, height);
    api->targetBindWindow(surface.renderTarget(), window);
    return window;
}

}  // namespace renderedittest
