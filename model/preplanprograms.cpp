/*
 * Turns the programs stored in a preplan into live programs on the edit or output canvas, and
 * gives the preplan code its way back to the live programs, their media and pictures of them.
 * Stored packs are first copied under new ids, then either inserted beside what already plays or
 * opened for a switch. A switch runs in two stages: opening marks render rects as entering or
 * leaving and queues actions with the effect controller, and the push-out starts the effect and
 * tidies the canvases in its completion callback. Work that is put off finds its objects again by
 * guid through the object registry, since they may be gone by then.
 */
#include "model/preplanprograms.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/programrecords.h"
#include "core/registrations/fixedids.h"
#include "media/mediafilecache.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "media/thumbnails.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/engineapi.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "model/rendereffectcontroller.h"
#include "model/rendereffector.h"
#include "model/renderrect.h"
#include "model/renderrectmanager.h"

#include <QDebug>
#include <QDir>
#include <QImage>
#include <QMap>
#include <QPainter>

namespace {

// Tested with a bitwise AND against a media type, so one bit in common is enough to count as
// moving.
constexpr int kMovingMediaMask = 0x80b4e9;

QString canvasName(bool output)
{
    return output ? QStringLiteral("OutputCanvas") : QStringLiteral("EditCanvas");
}

// Null counts as not alive. For any other pointer the registry is asked, so the object itself is
// not touched to find out.
bool isAlive(const VSafeObject* object)
{
    return object && VSafeObjectRegistry::instance().isAlive(object);
}

// Only asks for the removal by message; taking the item out of its program is left to whoever
// handles it.
void postRemoveLater(VProgramFileItemBase* item)
{
    VMsgEngine::instance()->postData(MsgId::RemoveFileItemLater, item, true);
}

// Kind-2 main key visuals show still pictures in place of moving media.
void snapshotDynamicFile(VPrePlanMediaItem* preplan, VDataPack node, QHash<QString, VMediaItemBase*>& clones)
{
    // The stored node and the live item share a guid, which is how the node being saved leads back
    // to what plays. A node without a live item stays as it was stored.
    auto* item = VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(
        node.attribute(QStringLiteral("guid")).toString());
    if (!item)
        return;
    VProgramItem* program = item->program();
    // All the conditions must hold: the item belongs to a program, that program is not an R6 one,
    // the preplan is of the still kind, and the medium is a moving one.
    const bool still = program && !program->isR6Program() && preplan->kvType() == VPrePlanMediaItem::KvMainStill &&
                       (item->mediaType() & kMovingMediaMask);
    // Here the node keeps its own medium, and the preplan is only connected to that medium.
    if (!still) {
        if (VMediaItemBase* media = item->media())
            preplan->connectCreator(media);
        return;
    }
    // A node without the attribute reads as the null guid, which means it belongs to no clone
    // group and gets a picture of its own.
    const QString cloneId = node.attribute(QStringLiteral("cloneID"), kNullGuid).toString();
    VMediaItemBase* picture = nullptr;
    if (cloneId == kNullGuid) {
        picture = VMediaManager::instance()->captureMainKvPicture(item);
    } else {
        // The first file of a clone group captures the picture and the others reuse it: three
        // nodes with one clone id cost one capture. A failed capture is not recorded, so the next
        // node of the group tries again.
        picture = clones.value(cloneId);
        if (!picture) {
            picture = VMediaManager::instance()->captureMainKvPicture(item);
            if (picture)
                clones.insert(cloneId, picture);
        }
    }
    // Without a picture the node must keep pointing at its moving medium, so nothing in it has
    // been changed up to here.
    if (!picture)
        return;
    node.setAttribute(QStringLiteral("type"), 4);
    node.setAttribute(QStringLiteral("name"), picture->name());
    node.setAttribute(QStringLiteral("resourceid"), picture->info().resourceid);
    // Only this one play mode and, below, the freeze end mode are replaced; other stored modes are
    // kept.
    if (item->playMode() == PlayModeCount)
        node.setAttribute(QStringLiteral("playMode"), int(PlayModeLoop));
    if (item->endMode() == EndModeFreeze)
        node.setAttribute(QStringLiteral("endMode"), int(EndModeStop));
    node.setAttribute(QStringLiteral("enableTimeCut"), false);
    preplan->connectCreator(picture);
}

// A still of what a file item shows, from what the library already holds:
// a picture file itself, else the medium's cached or held thumbnail.
QImage stillOf(VProgramFileItemBase* item)
{
    VMediaItemBase* media = item ? item->media() : nullptr;
    if (!media)
        return QImage();
    QImage image;
    // A picture file that cannot be loaded from its path falls through to the thumbnails instead
    // of ending the search.
    if (media->type() == MediaType::Picture && image.load(media->path()))
        return image;
    // A cache hit that holds a null image is treated as a miss.
    if (VThumbnailManager::instance()->cachedImage(media, image) && !image.isNull())
        return image;
    return media->thumbnail().toImage();
}

// Without the engine's capture: the stills of the shown file items drawn at
// their places, scaled from the area to the picture.
bool paintSnapshot(const QList<VRenderRectBase*>& rects, const PointRect& area, int width, int height,
                   const QString& path)
{
    // Only the left-top and right-bottom corners count, so the area is taken as an upright
    // rectangle. One without width or height is refused before the divisions below.
    const QRectF from(area.ltx, area.lty, area.rbx - area.ltx, area.rby - area.lty);
    if (from.width() <= 0 || from.height() <= 0)
        return false;
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    // The painter applies the later call first: a point is moved by the area's origin, then
    // scaled. For an area from (100, 0) to (740, 480) and a 320 x 240 picture the factors are 0.5,
    // and (420, 240) lands on (160, 120). Each axis has its own factor, so an area of another
    // shape is stretched.
    painter.scale(width / from.width(), height / from.height());
    painter.translate(-from.topLeft());
    for (VRenderRectBase* rect : rects) {
        // An owner that is not a file item casts to null, which gives a null still, and the rect
        // is skipped.
        const QImage still = stillOf(dynamic_cast<VProgramFileItemBase*>(rect->owner()));
        if (still.isNull())
            continue;
        const PointRect& d = rect->destRect();
        painter.drawImage(QRectF(QPointF(d.ltx, d.lty), QPointF(d.rbx, d.rby)), still);
    }
    // Painting has to be finished before the image is saved.
    painter.end();
    return picture.save(path, "JPG");
}

// The canvas into "__prepan.jpg" of the media file cache, 320 x 240.
QString takeCanvasSnapshot()
{
    const bool real = VConfiger::instance()->getBool(QStringLiteral("RealMode"));
    QList<PointRect> quads;
    QList<VRenderRectBase*> shown;
    const int ownerKind = real ? OwnerOutputFileItem : OwnerEditFileItem;
    // Only enabled file rects with no part in a switch are taken, so items that are entering or
    // leaving neither appear in the painted picture nor widen the area.
    for (VRenderRectBase* rect : VRenderRectManager::instance()->renderRectsOfKind(ownerKind))
        if (rect->isEnabled() && rect->objectKind() == int(VEngineObjectKind::File) &&
            rect->switchRole() == SwitchNone) {
            quads.append(rect->destRect());
            shown.append(rect);
        }
    // With nothing shown the area is a 100 x 100 square at the origin, so that the capture still
    // gets a valid area.
    const PointRect area = quads.isEmpty() ? PointRect{0, 0, 100, 0, 0, 100, 100, 100} : PointRect::boundingOf(quads);
    VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(canvasName(real));
    VEngineApi* api = VEngineApi::current();
    // The engine api and a render target are required even though the painted fallback uses
    // neither; without them there is no snapshot.
    if (!canvas || !canvas->renderTarget() || !api)
        return QString();
    const QString path = QStringLiteral("%1//%2").arg(mediaFileCache()->folder().absolutePath(), "__prepan.jpg");
    if (api->captureImage(nullptr, canvas->renderTarget(), area, 320, 240, path))
        return path;
    // An empty path tells the caller that no picture was written.
    return paintSnapshot(shown, area, 320, 240, path) ? path : QString();
}

// What the file item's first render rect shows, into path. Without the
// engine's capture the medium's still stands for it.
bool captureFileItem(VProgramFileItemBase* item, const QString& path)
{
    VRenderRectBase* rect = item->renderRect();
    if (!rect || !rect->engineItem())
        return false;
    float w = 0, h = 0;
    // The picture gets the size of the rect's place on the canvas, cut to whole pixels, while the
    // engine capture is given the source rect as the part to show.
    rect->destRect().size(w, h);
    const int width = int(w);
    const int height = int(h);
    VEngineApi* api = VEngineApi::current();
    if (api && api->captureImage(rect->engineItem(), nullptr, rect->sourceRect(), width, height, path))
        return true;
    const QImage still = stillOf(item);
    if (still.isNull())
        return false;
    // A side below one pixel was cut to 0, and scaling to 0 would give a null image, so 0.6 ends
    // as 1. The still is stretched to the size without keeping its proportions.
    return still.scaled(qMax(1, width), qMax(1, height)).save(path, "JPG");
}

// The same old id gives the same new id for as long as the map lives. That keeps references and
// clone groups together across files.
QString renewedId(const QString& old, QMap<QString, QString>& guidMap)
{
    auto it = guidMap.find(old);
    if (it == guidMap.end())
        it = guidMap.insert(old, VSafeObjectRegistry::createGuid());
    return it.value();
}

}  // namespace

void installPrePlanProgramServices()
{
    // Starts from the hooks already set, so those not assigned below stay in place when the
    // changed set is stored at the end.
    VPrePlanServices s = prePlanServices();
    s.isMainProgram = [](VProgramItem* program) { return program && program->isMain(); };
    s.saveProgram = [](VProgramItem* program) {
        VDataPack node;
        node.setName(QStringLiteral("Program"));
        program->saveToPack(node, false);
        return node;
    };
    s.snapshotDynamicFile = snapshotDynamicFile;
    s.takeSnapshot = takeCanvasSnapshot;
    s.currentProgram = [](bool output) -> VProgramItem* {
        VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(canvasName(output));
        return canvas ? canvas->currentProgram() : nullptr;
    };
    s.mediaOfFileItem = [](VProgramFileItemBase* item) { return item->media(); };
    s.captureFileItem = captureFileItem;
    s.thumbnail = [](const QString& resourceId) { return VProjectManager::instance()->thumbnailMap().value(resourceId); };
    s.setThumbnail = [](const QString& resourceId, const QImage& image) {
        VProjectManager::instance()->thumbnailMap().insert(resourceId, image);
    };
    setPrePlanServices(s);
}

// The stored flag is compared as a whole, not bit by bit, and its side is ignored; only the kind
// survives. Stored 2 opened for output gives 1, and stored 8 gives 4. Any value other than 1 and 2
// counts as a processor program, so 0 for output also gives 4.
int prePlanUseFlag(int storedFlag, bool output)
{
    const bool ordinary = storedFlag == UseFlagOutput || storedFlag == UseFlagPreedit;
    if (ordinary)
        return output ? UseFlagOutput : UseFlagPreedit;
    return output ? UseFlagProcessorOutput : UseFlagProcessorPreedit;
}

QList<VDataPack> storedPrePlanPrograms(VPrePlanMediaItem* preplan)
{
    if (!preplan)
        return {};
    const VDataPack content = preplan->content();
    // The content is checked as a whole before any program is handed out, so one malformed part
    // keeps the entire preplan closed.
    const QString problem = VPrePlanMediaItem::validateContent(content);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "Preplan" << preplan->name() << "is not opened:" << problem;
        return {};
    }
    return QList<VDataPack>(content.children().cbegin(), content.children().cend());
}

VDataPack preparePrePlanProgram(const VDataPack& stored, const QString& guid, int useFlag,
                                QMap<QString, QString>& guidMap)
{
    // The loops below change nodes through copies of their packs, so the writes reach the shared
    // node. Without this clone they would alter the preplan's stored content.
    VDataPack program = stored.clone();
    program.setAttribute(QStringLiteral("guid"), guid);
    program.setAttribute(QStringLiteral("useFlag"), useFlag);
    for (VDataPack list : program.children()) {
        if (list.name() != QLatin1String("LayerList"))
            continue;
        for (VDataPack layer : list.children()) {
            layer.setAttribute(QStringLiteral("guid"),
                               renewedId(layer.attribute(QStringLiteral("guid")).toString(), guidMap));
            forEachStoredFileNode(layer, [&](VDataPack file) {
                file.setAttribute(QStringLiteral("guid"),
                                  renewedId(file.attribute(QStringLiteral("guid")).toString(), guidMap));
                // Clones stay together, under a clone id of their own.
                const QString clone = file.attribute(QStringLiteral("cloneID"), kNullGuid).toString();
                // The null clone id must stay as it is. Renewed through the map, it would become
                // one ordinary id shared by all files without a group, and they would turn into
                // clones of each other.
                if (clone != kNullGuid)
                    file.setAttribute(QStringLiteral("cloneID"), renewedId(clone, guidMap));
            });
        }
    }
    return program;
}

QList<VDataPack> preparePrePlanPacks(VPrePlanMediaItem* preplan, bool output)
{
    QList<VDataPack> packs;
    // One map serves all programs of the preplan, so a clone group that spans two of them stays
    // one group. The program guids are created apart from it and are not recorded in it.
    QMap<QString, QString> guidMap;
    for (const VDataPack& stored : storedPrePlanPrograms(preplan))
        packs.append(preparePrePlanProgram(stored, VSafeObjectRegistry::createGuid(),
                                           prePlanUseFlag(stored.attribute(QStringLiteral("useFlag")).toInt(), output),
                                           guidMap));
    return packs;
}

VProgramItem* openPrePlanProgram(const VDataPack& pack)
{
    VProgramItem* program = VProgramManager::instance()->createProgram(pack, true);
    if (!isAlive(program))
        return nullptr;
    auto* controller = VRenderEffectController::instance();
    // The old items are those of the other programs on the same canvas; programs on other canvases
    // take no part in this hand-over.
    const QList<VProgramFileItemBase*> newItems = program->fileItems(-1);
    QList<VProgramFileItemBase*> oldItems;
    if (VCanvasItem* canvas = program->canvas())
        for (VProgramItem* other : canvas->programs())
            if (other != program)
                oldItems << other->fileItems(-1);
    // Engine media now used by a new item. The first loop must fill this list before the second
    // one reads it to decide whose sound may fade.
    QList<VEngineObject*> shared;

    // Carry-over: items continuing an old item's media take it over.
    for (VProgramFileItemBase* item : newItems) {
        bool carried = false;
        if (item->continueProgress()) {
            VProgramFileItemBase* partner = nullptr;
            // The first old item with the same medium and a live engine medium is the partner.
            // Without one the new item enters like any other.
            for (VProgramFileItemBase* old : oldItems)
                if (old->media() && old->media() == item->media() && old->engineMedia()) {
                    partner = old;
                    break;
                }
            if (partner) {
                item->switchToCore(partner->engineMedia());
                if (!shared.contains(partner->engineMedia()))
                    shared.append(partner->engineMedia());
                // Only the play modes, the time cut and the next resource come from the partner;
                // the rest of the record stays the new item's own.
                st_ProgramFileStru record = item->record();
                const st_ProgramFileStru& p = partner->record();
                record.endMode = p.endMode;
                record.playCount = p.playCount;
                record.playMode = p.playMode;
                record.enableTimeCut = p.enableTimeCut;
                record.starttime = p.starttime;
                record.endtime = p.endtime;
                record.nextPlayResourceId = p.nextPlayResourceId;
                item->setFileInfo(record, false);
                VProgramFileItemBase::PlayProperty block = item->timeInfo();
                // Playing goes on where the partner is: if its play time stands at 12000, the new
                // item starts from 12000 too.
                block.llPlayTime = partner->timeInfo().llPlayTime;
                item->setTimeInfo(block, true);
                carried = true;
            }
        }
        VRenderRectBase* rect = item->renderRect();
        if (!rect)
            continue;
        // Carried items and play lists with no engine medium are shown at once. They get no
        // entering role and no pending action.
        const bool emptyPlayList = item->mediaType() == MediaType::PlayList && !item->engineMedia();
        if (carried || emptyPlayList) {
            rect->setEnabled(true);
            continue;
        }
        rect->setSwitchRole(SwitchEnters);
        // The action keeps the guid, not the pointer, because the item may be removed before the
        // switch ends; the lookup then finds nothing and the action does nothing.
        const QString guid = item->guid();
        controller->addPendingAction(rect, [guid] {
            if (auto* entered = VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(guid))
                if (VRenderRectBase* r = entered->renderRect())
                    r->setSwitchRole(SwitchNone);
        });
    }

    // Fade out what showed before.
    for (VProgramFileItemBase* old : oldItems) {
        VRenderRectBase* rect = old->renderRect();
        // An item already leaving had its action queued by an earlier opening, and a second one
        // would ask for its removal twice.
        if (!rect || rect->switchRole() == SwitchLeaves)
            continue;
        // An item that has played to its end and stops there has nothing to fade, so it is
        // switched off and its removal is asked for now.
        if (old->state() == pellumar::kStatusPlayComplete && old->endMode() == EndModeStop) {
            old->setEnabled(false);
            old->setAudioEnabled(false, false);
            postRemoveLater(old);
            continue;
        }
        rect->setFrameVisible(false, false);
        rect->setSwitchRole(SwitchLeaves);
        if (auto fade = rect->effector(2)) {
            if (shared.contains(old->engineMedia()))
                fade->setVolumeEnabled(false);  // the sound goes on in the new item
            if (!old->isOnlyPlacement())
                fade->setPictureEnabled(false);  // a twin stays at the same place
        }
        const QString guid = old->guid();
        // The old item stays in its program until the switch ends; then it is hidden and its
        // removal is asked for, even if it has no render rect by then.
        controller->addPendingAction(rect, [guid] {
            auto* leaving = VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(guid);
            if (!leaving)
                return;
            if (VRenderRectBase* r = leaving->renderRect())
                r->setEnabled(false);
            postRemoveLater(leaving);
        });
    }
    return program;
}

QList<VProgramItem*> insertPrePlanPrograms(VPrePlanMediaItem* preplan, bool output)
{
    // Preparing reads the preplan's content before the liveness check in the callee, so a preplan
    // that is not null must still exist. Null gives an empty list.
    return insertPreparedPrograms(preplan, preparePrePlanPacks(preplan, output), output);
}

QList<VProgramItem*> insertPreparedPrograms(VPrePlanMediaItem* preplan, const QList<VDataPack>& prepared,
                                            bool output)
{
    QList<VProgramItem*> created;
    if (!isAlive(preplan))
        return created;
    VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(canvasName(output));
    // Read before anything is created, so the new programs affect neither the duplicate check nor
    // the offset.
    const QList<VProgramItem*> shown = canvas ? canvas->programs() : QList<VProgramItem*>();
    for (VProgramItem* program : shown)
        if (program->prePlanId() == preplan->guid())
            return created;
    // With the first program at position 5000, each ordinary pack gets an insert offset of 5000;
    // an empty canvas gives 0.
    const qint64 offset = shown.isEmpty() ? 0 : shown.first()->currentPosition();
    for (VDataPack pack : prepared) {
        // The mask is 1 | 2 = 3, so processor packs with 4 or 8 are passed on unchanged. The
        // attributes have to be in the pack before the program is created from it.
        if (pack.attribute(QStringLiteral("useFlag")).toInt() & (UseFlagOutput | UseFlagPreedit)) {
            pack.setAttribute(QStringLiteral("isMain"), false);
            pack.setAttribute(QStringLiteral("insertOffset"), offset);
        }
        VProgramItem* program = VProgramManager::instance()->createProgram(pack, true);
        if (!isAlive(program))
            continue;
        program->setPrePlanId(preplan->guid());
        // No switch effect runs for an insertion, so nothing else would turn these rects on later.
        for (VProgramFileItemBase* item : program->fileItems(-1))
            if (VRenderRectBase* rect = item->renderRect())
                rect->setEnabled(true);
        created.append(program);
    }
    // The preplan is marked as in use only when at least one program came of it, and the first one
    // created becomes current on its canvas.
    if (!created.isEmpty()) {
        output ? preplan->setOutputUsing(true) : preplan->setEditUsing(true);
        if (VCanvasItem* target = created.first()->canvas())
            target->setCurrentProgram(created.first());
    }
    return created;
}

QList<VProgramItem*> preOpenPrePlan(VPrePlanMediaItem* preplan, bool output)
{
    return preOpenPreparedPrograms(preplan, preparePrePlanPacks(preplan, output), output);
}

QList<VProgramItem*> preOpenPreparedPrograms(VPrePlanMediaItem* preplan, const QList<VDataPack>& prepared,
                                             bool output)
{
    QList<VProgramItem*> created;
    if (!isAlive(preplan))
        return created;
    for (const VDataPack& pack : prepared)
        if (VProgramItem* program = openPrePlanProgram(pack)) {
            // This id is what later makes an insertion of the same preplan on this canvas be
            // refused.
            program->setPrePlanId(preplan->guid());
            created.append(program);
        }
    // When nothing could be opened, neither the media manager nor the preplan records a switch.
    if (created.isEmpty())
        return created;
    VMediaManager* media = VMediaManager::instance();
    if (output) {
        media->setCurrentPrePlan(preplan);
        preplan->setPreOpened(true);
    } else {
        media->setPendingPrePlan(preplan);
        preplan->setEditPreOpened(true);
    }
    return created;
}

void pushOutPrograms(const QList<VProgramItem*>& created, const QList<VCanvasItem*>& canvases)
{
    // Programs and canvases are kept as guids because the callback runs when the effect is over,
    // and either may have been removed by then.
    QStringList newGuids;
    for (VProgramItem* program : created)
        if (isAlive(program))
            newGuids << program->guid();
    QStringList canvasGuids;
    for (VCanvasItem* canvas : canvases)
        if (canvas)
            canvasGuids << canvas->guid();
    VRenderEffectController::instance()->startSwitch([newGuids, canvasGuids] {
        auto& registry = VSafeObjectRegistry::instance();
        for (const QString& canvasGuid : canvasGuids) {
            auto* canvas = registry.findAs<VCanvasItem>(canvasGuid);
            if (!canvas)
                continue;
            // What is not among the new programs goes, so an empty list of new programs clears the
            // listed canvases.
            for (VProgramItem* program : canvas->programs())
                if (!newGuids.contains(program->guid()))
                    VProgramManager::instance()->removeProgram(program);
            // The order of creation decides. If A and C were created on one canvas and B on
            // another, the first canvas gets A and the second gets B.
            for (const QString& guid : newGuids) {
                auto* program = registry.findAs<VProgramItem>(guid);
                if (program && program->canvas() == canvas) {
                    canvas->setCurrentProgram(program);
                    break;
                }
            }
        }
        // The switch is over: the switch detector lets the next one start.
        VMsgEngine::instance()->postMessage(MsgId::PreplanSwitchRefused, false);
        // Sent after the canvases have their new programs, so that the current program read here
        // is the one after the switch.
        VMsgEngine::instance()->postData(MsgId::CurrentOutputProgram, VProgramManager::instance()->currentProgram(),
                                         true);
    });
}
