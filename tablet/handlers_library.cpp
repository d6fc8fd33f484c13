// The media library listings, thumbnails and drops onto the canvas.
#include "tablet/websocketresponehandler.h"

#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/projectmanager.h"
#include "panels/programeditwidget.h"
#include "tablet/tabletgeometry.h"
#include "tablet/tabletshapes.h"
#include "tablet/tabletthumbnails.h"
#include "tablet/tabletwire.h"
#include "tablet/websocketmanager.h"
#include "renderedit/rendereditwidget.h"

#include <QDebug>

namespace {

// Both listings pick groups by these type values; a group of some other type is left out of either
// reply. kPrePlanKind is compared with an item's type, the others with a group's type.
constexpr int kMediaGroup = 1;
constexpr int kPlaylistGroup = 2;
constexpr int kFurtherMediaGroup = 32;
constexpr int kPrePlanGroup = 8;
constexpr int kPrePlanKind = 0x20000;

// The type is compared whole, not tested bit by bit, so a group of type 3 is not listed although 3
// contains the bits of 1 and 2.
bool isListedMediaGroup(int type)
{
    return type == kMediaGroup || type == kPlaylistGroup || type == kFurtherMediaGroup;
}

// "data" is written even when the array is empty, so a group without entries still shows up in the
// listing with its name and type.
QJsonObject libraryGroup(const VMediaGroup* group, const QJsonArray& data)
{
    return QJsonObject{{QStringLiteral("MediaGroup"), group->name()},
                       {QStringLiteral("MediaGrouptype"), group->type()},
                       {QStringLiteral("data"), data}};
}

// Null for a null node, for a node that is not an item, and for an item of another class; callers
// need only the one null test.
VPrePlanMediaItem* asPrePlan(VMediaListNodeItem* node)
{
    return node && node->nodeKind() == VMediaListNodeItem::ItemNode ? dynamic_cast<VPrePlanMediaItem*>(node)
                                                                       : nullptr;
}

// The preplans among the group's direct children, flat, with bit 0 of their using state.
QJsonArray directPrePlans(const VMediaGroup* group)
{
    QJsonArray data;
    // Only the group's own nodes are looked at. A sub-group fails asPrePlan and is passed over, so
    // the preplans inside it do not appear.
    for (VMediaListNodeItem* node : group->nodes())
        if (VPrePlanMediaItem* preplan = asPrePlan(node)) {
            QJsonObject entry = TabletShapes::flatMediaEntry(preplan);
            // Higher bits are masked off before they reach the tablet: using bits of 5 give 1, of
            // 6 give 0.
            entry.insert(QStringLiteral("isusing"), preplan->usingBits() & 1);
            data.append(entry);
        }
    return data;
}

// The GetMediaLibs form below a library group: media entries, and for each
// visible sub-group the tree with flat lists below it.
void appendNestedLibrary(QJsonArray& array, const VMediaGroup* group)
{
    TabletShapes::appendTree(array, group, &VWebSocketResponeHandler::appendMediaTree);
}

// A listing reply: "MediaLibs" beside "code", left out when empty; no "data".
QString libraryReply(const char* name, const QString& identificationId, const QJsonArray& libs)
{
    // The array is empty only when no group of a listed type exists, since each such group adds an
    // entry whether or not it holds media.
    QJsonObject reply = TabletWire::envelope(TabletWire::name(name), &identificationId, 1);
    if (!libs.isEmpty())
        reply.insert(QStringLiteral("MediaLibs"), libs);
    return TabletWire::text(reply);
}

// JSON carries no raw bytes, hence Base64: 300 image bytes become 400 characters. The id goes back
// with them so the tablet can match the picture to its entry.
QJsonObject thumbnailData(const QByteArray& bytes, const QString& id)
{
    return QJsonObject{{QStringLiteral("image"), QString::fromLatin1(bytes.toBase64())}, {QStringLiteral("id"), id}};
}

}  // namespace

// The flat listing: media groups are filled by appendFlatMediaList, preplan groups by their direct
// preplans only. Groups keep the order in which the media manager returns them.
QString VWebSocketResponeHandler::onMediaLibs(const QJsonObject&)
{
    QJsonArray libs;
    for (VMediaGroup* group : VMediaManager::instance()->mediaGroups()) {
        if (isListedMediaGroup(group->type())) {
            QJsonArray data;
            appendFlatMediaList(data, group);
            libs.append(libraryGroup(group, data));
        } else if (group->type() == kPrePlanGroup) {
            libs.append(libraryGroup(group, directPrePlans(group)));
        }
    }
    return libraryReply("MediaLibs", identificationId(), libs);
}

// Takes the same groups as onMediaLibs, but keeps the nesting: media groups go through
// appendNestedLibrary and preplan groups through prePlansByListedGroup.
QString VWebSocketResponeHandler::onGetMediaLibs(const QJsonObject&)
{
    QJsonArray libs;
    for (VMediaGroup* group : VMediaManager::instance()->mediaGroups()) {
        if (isListedMediaGroup(group->type())) {
            QJsonArray data;
            appendNestedLibrary(data, group);
            libs.append(libraryGroup(group, data));
        } else if (group->type() == kPrePlanGroup) {
            libs.append(libraryGroup(group, TabletShapes::prePlansByListedGroup(group)));
        }
    }
    return libraryReply("GetMediaLibs", identificationId(), libs);
}

// Missing parameters, an empty or unknown id and an item without image bytes all end in the same
// bare code 0.
QString VWebSocketResponeHandler::onGetThumbnailImage(const QJsonObject& request)
{
    using namespace TabletWire;
    const QString replyName = name("GetThumbnailImage");
    const QJsonObject p = params(request);
    if (p.isEmpty())
        return reply(replyName, 0);
    const QString id = paramString(p, QStringLiteral("id"));
    VMediaItemBase* item = id.isEmpty() ? nullptr : VMediaManager::instance()->getMediaItem(id);
    if (!item)
        return reply(replyName, 0);
    QByteArray bytes;
    // A preplan's thumbnail is an image in the project manager's map, encoded to PNG for each
    // request; other items are served from their cached file.
    if (item->type() == kPrePlanKind) {
        const QMap<QString, QImage>& map = VProjectManager::instance()->thumbnailMap();
        const auto found = map.constFind(id);
        if (found != map.cend())
            bytes = TabletThumbnails::pngBytes(found.value());
    } else if (!TabletThumbnails::readServable(TabletThumbnails::cachedPath(item), bytes)) {
        // Drops whatever a failed read may have left, so that the empty test below covers failure
        // too.
        bytes.clear();
    }
    if (bytes.isEmpty())
        return reply(replyName, 0);
    return reply(replyName, 1, thumbnailData(bytes, id));
}

// Turns fractions of the preview into a surface point and a canvas point, then adds the media
// there. A request without parameters drops nothing yet is answered with 1; later refusals carry 0
// and the error data.
QString VWebSocketResponeHandler::onDropFile(const QJsonObject& request)
{
    using namespace TabletWire;
    const QString replyName = name("DropFile");
    const QJsonObject refused = unknownErrorData();
    const QJsonObject p = params(request);
    if (p.isEmpty())
        return reply(replyName, 1);
    const double x = paramDouble(p, QStringLiteral("x-ratio"));
    const double y = paramDouble(p, QStringLiteral("y-ratio"));
    const QString id = paramString(p, QStringLiteral("id"));
    if (!TabletGeometry::ratioAccepted(x) || !TabletGeometry::ratioAccepted(y)) {
        qWarning() << "tablet: a drop at the fractions" << x << y << "of the preview is refused";
        return reply(replyName, 0, refused);
    }
    VProgramEditWidget* panel = VWebSocketManager::instance()->programEditPanel();
    VRenderEditWidget* surface = panel ? panel->renderEditWidget() : nullptr;
    if (!surface)
        return reply(replyName, 0, refused);

    // The panel point finds what the drop lands on; the surface takes it in its own coordinates.
    const QPointF panelPoint = TabletGeometry::panelDropPoint(panel->size(), x, y);
    // mapTo gives the surface's origin within the panel, and the panel must be an ancestor of the
    // surface. With the origin at (40, 30), panel point (100, 90) becomes surface point (60, 60).
    const QPointF surfacePoint = panelPoint - QPointF(surface->mapTo(panel, QPoint(0, 0)));
    PointRect visible;
    surface->visibleCanvasQuad(visible);
    QPointF canvasPoint;
    // Must succeed before addMediaAt, so that a drop without a canvas point adds nothing.
    if (!TabletGeometry::canvasDropPoint(visible, x, y, canvasPoint))
        return reply(replyName, 0, refused);

    // Zero means the panel did not take the media; dropMedia may follow only a nonzero result.
    if (panel->addMediaAt(id, surfacePoint) == 0)
        return reply(replyName, 0, refused);
    panel->dropMedia(id, surfacePoint, canvasPoint);
    return reply(replyName, 1);
}
