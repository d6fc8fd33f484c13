/*
 * Builds the JSON values that describe a program's file items and the view of the canvas, leaving
 * the message around them to the caller.
 */
#include "tablet/tabletprogramview.h"

#include "core/pointrect.h"
#include "tablet/websocketresponehandler.h"
#include "renderedit/rendereditwidget.h"

#include <QJsonArray>

namespace TabletProgramView {

QJsonValue fileItemList(const QList<VProgramFileItemBase*>& items)
{
    QJsonArray entries;
    for (const VProgramFileItemBase* item : items) {
        const QJsonValue entry = VWebSocketResponeHandler::fileItemEntry(item);
        // A QJsonArray stores an undefined value as null, so without this test an item lacking a
        // render rect would reach the tablet as a null entry.
        if (!entry.isUndefined())
            entries.append(entry);
    }
    return entries.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(entries);
}

// Width is measured along the top edge and height along the left edge: corners at x 100 and 1380
// give a width of 1280.
QJsonObject canvasView(const VRenderEditWidget& surface)
{
    PointRect visible;
    surface.visibleCanvasQuad(visible);
    int width = 0;
    int height = 0;
    surface.canvasSize(width, height);
    // The visible part is made of whole numbers, so the conversions stay in range.
    return QJsonObject{{QStringLiteral("cavasXOffset"), int(visible.ltx)},
                       {QStringLiteral("cavasYOffset"), int(visible.lty)},
                       {QStringLiteral("canvasViewWidth"), int(visible.rtx - visible.ltx)},
                       {QStringLiteral("canvasViewHeight"), int(visible.lby - visible.lty)},
                       {QStringLiteral("canvasWidth"), width},
                       {QStringLiteral("canvasHeight"), height}};
}

}  // namespace TabletProgramView
