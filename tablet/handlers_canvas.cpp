// The canvas view of the editor panel and the file items of the current program.
#include "tablet/websocketresponehandler.h"

#include "commands/programfileplacement.h"
#include "core/any.h"
#include "core/commandmanager.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediaitembase.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/renderrect.h"
#include "panels/medialib/medialistcontainer.h"
#include "panels/programeditwidget.h"
#include "tablet/tabletgeometry.h"
#include "tablet/tabletprogramview.h"
#include "tablet/tabletwire.h"
#include "tablet/websocketmanager.h"
#include "renderedit/rendereditwidget.h"

#include <QDebug>

#include <cmath>

namespace {

// The editing surface of the panel the play page handed over; null without one.
VRenderEditWidget* editingSurface()
{
    VProgramEditWidget* panel = VWebSocketManager::instance()->programEditPanel();
    return panel ? panel->renderEditWidget() : nullptr;
}

VProgramFileItemBase* fileItemOf(const QJsonObject& params)
{
    const QString id = TabletWire::paramString(params, QStringLiteral("id"));
    // An empty id gives null without a lookup. The callers take null as nothing to do and still
    // answer 1.
    return id.isEmpty() ? nullptr : VProgramManager::instance()->fileItemByGuid(id);
}

// The media of the program's office file items, each once, in first-appearance order.
QList<VMediaItemBase*> officeMedia(VProgramItem* program)
{
    // Two file items can show the same document; without the contains test one key press would
    // turn it twice.
    QList<VMediaItemBase*> media;
    for (VProgramFileItemBase* item : program->fileItems(MediaType::OfficeKinds))
        if (VMediaItemBase* m = item->media(); m && (m->type() & MediaType::OfficeKinds) && !media.contains(m))
            media.append(m);
    return media;
}

// Turns every office document of the current program one page back or on;
// no reply at all without a current program.
QString pageTurnReply(const QString& identificationId, const char* name, bool previous)
{
    using namespace TabletWire;
    VProgramItem* program = VProgramManager::instance()->currentProgram();
    if (!program)
        return QString();
    const QList<VMediaItemBase*> documents = officeMedia(program);
    // A program without office documents is answered with 1, whether or not a page command is
    // connected.
    if (!documents.isEmpty()) {
        // The office page command is reached through the same route as the
        // library's page keys.
        const auto& turn = mediaListServices().officePrevNext;
        // The command is looked at before the first document, so either all of them are handed to
        // it or none is, and the tablet gets 0 in the second case.
        if (!turn) {
            qWarning() << "tablet: no office page command is connected;" << documents.size()
                       << "documents not turned";
            // The parameter hides the function of the same name that the using directive brings
            // in, so the call has to be qualified.
            return replyText(TabletWire::name(name), identificationId, 0, TabletWire::unknownErrorData());
        }
        for (VMediaItemBase* document : documents)
            turn(document, previous);
    }
    return replyText(TabletWire::name(name), identificationId, 1);
}

}  // namespace

QString VWebSocketResponeHandler::onUpdateViewCanvasInfo(const QJsonObject& request)
{
    using namespace TabletWire;
    const QString replyName = name("UpdateViewCanvasInfo");
    const QJsonObject p = params(request);
    if (p.isEmpty())
        return reply(replyName, 1);
    // The offsets are looked up by exactly these texts, so changing them here changes what the
    // tablet has to send.
    const QString xKey = QStringLiteral("cavasXOffset");
    const QString yKey = QStringLiteral("cavasYOffset");
    VRenderEditWidget* surface = editingSurface();
    // Both offsets are tested before either is used: a request with one unacceptable value does
    // not scroll at all.
    if (!surface || !TabletGeometry::coordinateAccepted(p, xKey) || !TabletGeometry::coordinateAccepted(p, yKey))
        return reply(replyName, 0, TabletWire::unknownErrorData());
    surface->setScrollPos(paramInt(p, xKey), paramInt(p, yKey));
    return reply(replyName, 1);
}

QString VWebSocketResponeHandler::onGetViewCanvasInfo(const QJsonObject&)
{
    using namespace TabletWire;
    const QString replyName = name("GetViewCanvasInfo");
    VRenderEditWidget* surface = editingSurface();
    if (!surface)
        return reply(replyName, 0, TabletWire::unknownErrorData());
    return reply(replyName, 1, TabletProgramView::canvasView(*surface));
}

QString VWebSocketResponeHandler::onCanvasScaleChanged(const QJsonObject& request)
{
    using namespace TabletWire;
    const QString replyName = name("CanvasScaleChanged");
    const QJsonObject p = params(request);
    if (p.isEmpty())
        return reply(replyName, 1);
    VRenderEditWidget* surface = editingSurface();
    if (!surface)
        return reply(replyName, 0, TabletWire::unknownErrorData());
    // The value gives a direction, not an amount: 1 and -1 move the scale by one button press
    // each. Other numbers, such as 0 or 2, change nothing and are still answered with 1.
    const int step = paramInt(p, QStringLiteral("scaleAdd"));
    if (step == 1)
        surface->onBtnScaleAdd();
    else if (step == -1)
        surface->onBtnScaleSub();
    return reply(replyName, 1);
}

QString VWebSocketResponeHandler::onUpdateProgFileList(const QJsonObject&)
{
    VProgramItem* program = VProgramManager::instance()->currentProgram();
    const QString replyName = TabletWire::name("UpdateProgFileList");
    // Having no current program is not an error here: the reply is 1, only without a list.
    if (!program)
        return reply(replyName, 1);
    // As a mask of media kinds, -1 has all bits set, so no kind is filtered out.
    return reply(replyName, 1, TabletProgramView::fileItemList(program->fileItems(-1)));
}

// Derives the rotation from the four corners the tablet sends, then brings the shown rectangle,
// the item's record and, through a command, the engine and the peers to the same placement.
QString VWebSocketResponeHandler::onFilePositionChanged(const QJsonObject& request)
{
    using namespace TabletWire;
    // This reply name begins with a small letter, unlike the others in these handlers; it is text
    // on the wire.
    const QString replyName = name("filePositionChanged");
    const QJsonObject p = params(request);
    if (p.isEmpty())
        return reply(replyName, 1);
    VProgramFileItemBase* item = fileItemOf(p);
    VRenderRectBase* rect = item ? item->renderRect() : nullptr;
    // An unknown id or an item without a rectangle ends here with the answer 1, and nothing is
    // changed.
    if (!rect)
        return reply(replyName, 1);
    double corners[8];
    // The corners are collected first and applied after the loop, so a refused value leaves the
    // item where it was, even when the seven before it were accepted.
    for (int i = 0; i < 8; ++i) {
        const QString key = QLatin1String(TabletGeometry::kCornerKeys[i]);
        if (!TabletGeometry::coordinateAccepted(p, key)) {
            qWarning() << "tablet: placement of" << item->guid() << "refused:" << key << "is out of range";
            return reply(replyName, 0, TabletWire::unknownErrorData());
        }
        corners[i] = paramDouble(p, key);
    }
    // The values fill the quad in the order of kCornerKeys, so that order has to agree with the
    // members of PointRect.
    const PointRect quad{corners[0], corners[1], corners[2], corners[3],
                         corners[4], corners[5], corners[6], corners[7]};

    // The angle of the top edge, in degrees.
    float radians = 0;
    // angle() writes its result into the argument, in radians.
    quad.angle(radians);
    // A quarter turn of about 1.5708 becomes 90 degrees.
    const float degrees = float(radians * 180.0f / 3.141592653589f);
    // The item takes the placement at once; the command then applies it to
    // the engine and hands it to the LAN peers.
    rect->setRotation(degrees, false);
    rect->destRect() = quad;
    // A reference, so the two assignments change the item's own record and not a copy.
    st_ProgramFileStru& record = item->fileInfo();
    record.position = quad;
    record.angle = degrees;
    using CmdImpl::ProgramFile::ChangeRenderRect;
    // The command takes a list, here with a single entry, and knows the item by its guid instead
    // of a pointer.
    VCMD::runCommand(std::make_shared<ChangeRenderRect>(QList<ChangeRenderRect::Entry>{{item->guid(), quad, degrees}}));
    // The accepted corners go back to the tablet as a push after this reply.
    VMsgEngine::instance()->sendAnyTo(MsgId::FileItemsDragged, QList<VProgramFileItemBase*>{item},
                                      VWebSocketManager::instance(), true);
    return reply(replyName, 1);
}

QString VWebSocketResponeHandler::onLayerAdjust(const QJsonObject& request)
{
    const QJsonObject p = TabletWire::params(request);
    // Empty parameters skip the lookup. Then, as when no item is found, nothing is posted and the
    // reply is still 1.
    if (VProgramFileItemBase* item = p.isEmpty() ? nullptr : fileItemOf(p)) {
        const int order = TabletWire::paramInt(p, QStringLiteral("layerAdjust"));
        // The number travels as decimal text, -1 as "-1" for instance, together with the item it
        // applies to.
        VMsgEngine::instance()->postString(MsgId::TabletLayerAdjust, item, std::to_string(order), true);
    }
    return reply(TabletWire::name("LayerAdjust"), 1);
}

QString VWebSocketResponeHandler::onDeleteProgFile(const QJsonObject& request)
{
    const QJsonObject p = TabletWire::params(request);
    // A request that finds no item runs no command and is answered with 1 as well, so sending the
    // same deletion twice does no harm.
    if (VProgramFileItemBase* item = p.isEmpty() ? nullptr : fileItemOf(p))
        VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Remove>(item->guid()));
    return reply(TabletWire::name("DeleteProgFile"), 1);
}

QString VWebSocketResponeHandler::onClearFileOnCanvas(const QJsonObject&)
{
    // No result comes back from the bus, so the 1 below says that the request was passed on, not
    // that the canvas is empty.
    VMsgEngine::instance()->postMessage(MsgId::TabletClearCanvas, true);
    return reply(TabletWire::name("ClearFileOnCanvas"), 1);
}

QString VWebSocketResponeHandler::onCopyOutPutToEdit(const QJsonObject&)
{
    // As with clearing the canvas, the reply does not depend on what the receivers do.
    VMsgEngine::instance()->postData(MsgId::CopyOutputToEdit, nullptr, true);
    return reply(TabletWire::name("CopyOutPutToEdit"), 1);
}

QString VWebSocketResponeHandler::onOutPutToEchoWindow(const QJsonObject&)
{
    // The outcome does not enter the reply, which is 1 even without a current program.
    VProgramManager::instance()->outputProgramDefault();
    return reply(TabletWire::name("OutPutToEchoWindow"), 1);
}

QString VWebSocketResponeHandler::onPrevPage(const QJsonObject&)
{
    // The helper is a free function without access to this object's reply(), so the identification
    // of the request is handed to it. Its empty result means that no reply is sent.
    return pageTurnReply(identificationId(), "PrevPage", true);
}

QString VWebSocketResponeHandler::onNextPage(const QJsonObject&)
{
    // Differs from onPrevPage only in the reply name and in the direction flag, false for forward.
    return pageTurnReply(identificationId(), "NextPage", false);
}
