#pragma once
// What the tablet is shown of the programs and of the editing surface, the
// same in a reply and in a push: the list of a program's file items and the
// view of the canvas on the program edit panel's surface.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>

class VProgramFileItemBase;
class VRenderEditWidget;

namespace TabletProgramView {

// The file-item entries of the items, in their order; items without a render
// rect give none. Undefined when no entry results (the message then leaves
// "data" out).
QJsonValue fileItemList(const QList<VProgramFileItemBase*>& items);

// {"cavasXOffset", "cavasYOffset", "canvasViewWidth", "canvasViewHeight",
// "canvasWidth", "canvasHeight"}: the visible part of the canvas in canvas
// pixels, truncated toward zero, and the size of the bound canvas (0 and 0
// without one).
QJsonObject canvasView(const VRenderEditWidget& surface);

}  // namespace TabletProgramView
