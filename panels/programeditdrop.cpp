// Dropping media on the program edit panel: the drag events, the placement of
// one item (a new file item at the point, a screen filled, the media of a file
// item replaced, an effect applied), the batch of preplans made from several
// items dropped together, media files dropped from outside the program, and
// the tablet's two-step drop.

#include "panels/programeditwidget.h"
#include "panels/programeditrects.h"

#include "commands/mediacommands.h"
#include "commands/programcommands.h"
#include "commands/programfileplacement.h"
#include "commands/programfileplayback.h"
#include "core/commandmanager.h"
#include "core/logmsgmanage.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "display/monitoritem.h"
#include "display/monitormanager.h"
#include "media/effectmediaitem.h"
#include "media/entrancemediaitem.h"
#include "media/mediadrag.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/office/officemedia.h"
#include "media/preplanmediaitem.h"
#include "model/engineapi.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "renderedit/rendereditwidget.h"
#include "ui/tipdlg.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <memory>

#include <cmath>

namespace {

// Kinds a batch drop turns into preplans: video, picture, screen capture,
// capture card, PowerPoint, network stream, web page, Word, Excel, table, NDI.
constexpr int kBatchKinds = 0x88B0ED;
constexpr int kAudioKind = 2;
// Trait bit a kind must have, together with EditOpReplace, for a drop on a screen to cover that
// screen. A kind without it is added at the point instead.
constexpr int kFillsScreenTrait = 0x40;
constexpr int kLogModuleEdit = 32;

VProgramItem* currentProgram()
{
    return VProgramManager::instance()->currentProgram();
}

// A rect of an unlocked file item of the current program that shows frames:
// what a drop replaces.
bool isReplaceableRect(VRenderRectBase* rect)
{
    VProgramFileItemBase* file = fileItemOf(rect);
    VProgramItem* program = currentProgram();
    return file && program && file->program() == program && !file->isLocked() &&
           VMediaManager::isFrameMediaType(file->mediaType());
}

// Serves the batch check: a batch needs a replaceable item or a monitor under the point.
// placeMedia searches again with the narrower filter, because replacing an item and filling a
// screen are separate cases there.
bool isDropTargetRect(VRenderRectBase* rect)
{
    return isReplaceableRect(rect) || monitorOf(rect);
}

// The kind an item places: a tool tile stands for the kind it creates.
int placedKind(VMediaItemBase* item)
{
    if (auto* entrance = dynamic_cast<VEntranceMeidaItem*>(item))
        return entrance->entranceKind();
    return item->type();
}

qint64 alignedTime(int framesAhead)
{
    VEngineApi* api = VEngineApi::current();
    return api ? api->alignedTime(framesAhead) : 0;
}

// Lets the LAN peers catch up: a first wait that may pass quickly, then a short one.
void waitPeers(int kind, const QString& guid)
{
    const auto wait = VProgramManager::instance()->services().waitPeersReady;
    if (!wait) {
        qDebug() << "VProgramEditWidget: no LAN peer wait is connected; kind" << kind << "not waited for";
        return;
    }
    wait(kind, {guid}, 5000, true);
    wait(kind, {guid}, 2000, false);
}

bool mainKvGroupCurrent()
{
    const auto& hook = VProgramEditWidget::services().isMainKvGroupCurrent;
    if (!hook) {
        qDebug() << "VProgramEditWidget: the preplan-group list is not connected (main key-visual group)";
        return false;
    }
    return hook();
}

// The fallback of 0 makes saveCurrentProgramAsPrePlan store an ordinary preplan.
int mainKvMode()
{
    const auto& hook = VProgramEditWidget::services().mainKvMode;
    if (!hook) {
        qDebug() << "VProgramEditWidget: the preplan-group list is not connected (main key-visual mode)";
        return 0;
    }
    return hook();
}

int currentPrePlanGroupRow()
{
    const auto& hook = VProgramEditWidget::services().currentPrePlanGroupRow;
    if (!hook) {
        qDebug() << "VProgramEditWidget: the preplan-group list is not connected (current row)";
        return 0;
    }
    return hook();
}

void selectPrePlans(const QList<VMediaItemBase*>& preplans)
{
    const auto& hook = VProgramEditWidget::services().selectPrePlans;
    if (!hook) {
        qDebug() << "VProgramEditWidget: the preplan library is not connected;" << preplans.size()
                 << "new preplans not shown";
        return;
    }
    hook(preplans);
}

// The name of a preplan made from an item: its name without the extension, or
// the next free default name when a preplan has that name already.
QString prePlanNameFor(VMediaItemBase* item, bool mainKv)
{
    // Cuts at the last dot, so clip.final.mp4 becomes clip.final. Without a dot the index is -1,
    // for which left() returns the whole string, so a name such as Camera 1 stays intact.
    const QString name = item->name().left(item->name().lastIndexOf(QLatin1Char('.')));
    QList<VMediaItemBase*> preplans;
    VMediaManager::instance()->getMediaItemsByType(MediaDrag::kPrePlanKind, preplans);
    for (VMediaItemBase* preplan : preplans)
        if (preplan && preplan->name() == name)
            return VPrePlanMediaItem::uniquePrePlanName(mainKv);
    return name;
}

// The kinds a file from outside becomes in the library.
constexpr int kOutsideFileKinds = MediaType::Video | MediaType::Audio | MediaType::Picture;

// The item of the group (its own items, not its sub-groups') with that file.
VMediaItemBase* groupItemWithPath(VMediaGroup* group, const QString& path)
{
    // Both sides are normalised the same way before an exact comparison, so a path with a
    // redundant ./ or a doubled slash still finds its item. Differences in letter case are not
    // evened out.
    const QString wanted = QDir::cleanPath(QDir::fromNativeSeparators(path));
    for (VMediaItemBase* item : group->mediaItems(false))
        if (QDir::cleanPath(QDir::fromNativeSeparators(item->path())) == wanted)
            return item;
    return nullptr;
}

}  // namespace

// ---- drag events --------------------------------------------------------------------------

void VProgramEditWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Cleared first, so that an earlier effect drag cannot make this one be handled as an effect.
    m_dropTarget = DropNone;
    QWidget::dragEnterEvent(event);
    const bool overlayHidden = !m_overlayLabel || m_overlayLabel->isHidden();
    if (!overlayHidden || !(m_operationMask & (EditOpAddAtPoint | EditOpReplace)))
        return;
    const QString format = MediaDrag::canvasEnterFormat(event->mimeData());
    if (format.isEmpty()) {
        // Media files from outside the program are taken as they are offered
        // (a file manager proposes copying them).
        if (MediaDrag::firstMediaFormat(event->mimeData()).isEmpty() &&
            !droppedMediaFiles(event->mimeData()).isEmpty())
            event->acceptProposedAction();
        else
            event->ignore();
    } else {
        event->acceptProposedAction();
        if (format.contains(MediaDrag::kEffectFormat))
            m_dropTarget = DropEffect;
    }
    // Switched off while the drag is over the panel; dragLeaveEvent and a drop on the canvas
    // switch it on again.
    m_selectAddedItems = false;
}

// Selects the item a drop would replace while the cursor moves over it. Over other spots nothing
// is changed, so the previous selection stays. Without a current program no rect could pass
// isReplaceableRect, so the search is skipped.
void VProgramEditWidget::dragMoveEvent(QDragMoveEvent* event)
{
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    if (surface && currentProgram()) {
        const QPointF point = surface->mapFrom(this, event->pos());
        if (VRenderRectBase* rect = surface->renderRectAt(point, isReplaceableRect)) {
            surface->setSelectedRenderRects({rect});
            surface->setRenderRectSelected(rect, true);
        }
    }
    QWidget::dragMoveEvent(event);
}

void VProgramEditWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_selectAddedItems = true;
    m_dropTarget = DropNone;
    QWidget::dragLeaveEvent(event);
}

// Takes the drop along one of three routes: files from outside go to dropFiles, several formats to
// generateBatch, a single known item to placeMedia. A point outside the canvas ends it early, with
// the event accepted but nothing placed. The rect searches take points of the surface, while the
// size check needs canvas coordinates, hence the two conversions.
void VProgramEditWidget::dropEvent(QDropEvent* event)
{
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    const QPointF point = surface->mapFrom(this, event->pos());
    // The drop point is read from the event rather than the system cursor:
    // both agree in a real drag, and the event's is the one the toolkit delivered.
    int canvasWidth = 0;
    int canvasHeight = 0;
    surface->canvasSize(canvasWidth, canvasHeight);
    const QPointF canvasPoint = surface->mapToCanvas(point);
    if (!surface->canvas() || canvasPoint.x() < 0 || canvasPoint.y() < 0 || canvasPoint.x() > canvasWidth ||
        canvasPoint.y() > canvasHeight) {
        m_dropTarget = DropNone;
        event->accept();
        return;
    }
    m_selectAddedItems = true;

    const QMimeData* data = event->mimeData();
    if (MediaDrag::firstMediaFormat(data).isEmpty()) {
        const QStringList files = droppedMediaFiles(data);
        if (!files.isEmpty()) {
            dropFiles(files, point);
            surface->setFocus();
            event->acceptProposedAction();
            return;
        }
    }
    QList<VMediaItemBase*> batch;
    VMediaItemBase* last = nullptr;
    // Each media format carries the guid of one item; other formats and guids unknown to the
    // library are skipped. batch collects the kinds that can become preplans, while last remembers
    // any known item for the single drop.
    for (const QString& format : data->formats()) {
        if (!MediaDrag::isMediaFormat(format))
            continue;
        VMediaItemBase* item = VMediaManager::instance()->getMediaItem(MediaDrag::guidOf(data, format));
        if (!item)
            continue;
        if (placedKind(item) & kBatchKinds)
            batch.append(item);
        last = item;
    }
    VRenderRectBase* target = surface->renderRectAt(point, isDropTargetRect);

    // Counts every format offered, including those skipped above. It selects the batch route and
    // is the first number in the batch question.
    const int formatCount = data->formats().size();
    if (formatCount > 1) {
        if (!generateBatch(batch, formatCount, target, point))
            return;
    } else if (last) {
        placeMedia(last, point);
    }
    surface->setFocus();
    event->accept();
    QWidget::dropEvent(event);
}

// ---- batch --------------------------------------------------------------------------------

bool VProgramEditWidget::generateBatch(const QList<VMediaItemBase*>& batch, int formatCount,
                                       VRenderRectBase* target, const QPointF& point)
{
    const bool mainKv = mainKvGroupCurrent();
    const QString label = mainKv ? tr("主KV") : tr("预案");
    const QString title = tr("批量生成%1").arg(label);
    // False is returned as long as nothing was changed, that is without a target or after a
    // cancelled question. Once the batch has begun the result is true, even if it is cut short.
    if (!target) {
        VTipDlg::question(this, title, tr("目标位置不支持批量替换生成%1").arg(label), VFrameDialog::Ok);
        return false;
    }
    // The numbered places are filled in ascending order: the counts take %1 and %2, and the last
    // call puts the label into both %3 and %4. With 5 formats and 3 usable items the text names 5
    // and 3.
    VTipDlg box(VTipDlg::Warning, title,
                tr("目前仅支持图片、视频、office、采集卡、NDI、截屏、自定义表格、网络流素材类型批量生成%3,\n"
                   "您当前选中了%1个素材,支持批量替换的素材个数为%2,是否批量生成%4?")
                    .arg(formatCount)
                    .arg(batch.size())
                    .arg(label, label),
                VFrameDialog::Ok | VFrameDialog::Cancel, this);
    box.resize(736, 296);
    box.setDefaultButton(VFrameDialog::Ok, true);
    if (box.exec(nullptr, false) != VFrameDialog::Ok)
        return false;

    VProgramItem* program = currentProgram();
    const QString programGuid = program ? program->guid() : QString();
    if (program) {
        const int status = program->lastStatus();
        if (status == pellumar::kStatusPaused || status == pellumar::kStatusPlaying ||
            status == pellumar::kStatusStopped) {
            auto pause = std::make_shared<CmdImpl::Program::PlayPause>(program, false, alignedTime(2));
            pause->setFlag2(1, false);
            VCMD::runCommand(pause);
        }
    }
    waitPeers(2, programGuid);
    // Each way out from here on has to post EditorBusyEnd, as both the abort and the normal end
    // do.
    VMsgEngine::instance()->postMessage(MsgId::EditorBusyStart, false);

    QList<VMediaItemBase*> preplans;
    // All items go to the same point, one after another, and the program is saved after each. With
    // replacing allowed, a first picture put on a bare screen can become the item that the second
    // one replaces, so that each preplan holds one of them.
    for (VMediaItemBase* item : batch) {
        const int code = placeMedia(item, point);
        // The one non-zero code is the refusal of a locked editor. Preplans saved before it
        // remain, but they are not selected in the library, as selectPrePlans is skipped.
        if (code != 0) {
            VLogMsgManage::instance()->logInfo(
                kLogModuleEdit, tr("批量生成已中止：编辑区已被锁定，%1未能放置。").arg(item->name()));
            VMsgEngine::instance()->postMessage(MsgId::EditorBusyEnd, false);
            return true;
        }
        waitPeers(5, programGuid);
        const QString name = prePlanNameFor(item, mainKv);
        const int row = currentPrePlanGroupRow();
        const int mode = mainKvMode();
        if (VMediaItemBase* preplan =
                saveCurrentProgramAsPrePlan(mode, name, VSafeObjectRegistry::createGuid(), row, true))
            preplans.append(preplan);
    }
    VMsgEngine::instance()->postMessage(MsgId::EditorBusyEnd, false);
    selectPrePlans(preplans);
    return true;
}

// ---- placing one item ---------------------------------------------------------------------

int VProgramEditWidget::placeMedia(VMediaItemBase* item, const QPointF& point)
{
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    if (!item)
        return 0;
    // The effect goes to the item under the point, provided that item is not locked; the rect
    // becomes current either way. FileItemSelected is posted first, so that the selection is
    // announced before the item changes.
    if (m_dropTarget == DropEffect) {
        VRenderRectBase* rect = surface->renderRectAt(point);
        if (!rect)
            return 0;
        VProgramFileItemBase* file = fileItemOf(rect);
        auto* effect = dynamic_cast<VEffectMediaItem*>(item);
        if (effect && file && !file->isLocked()) {
            VMsgEngine::instance()->postData(MsgId::FileItemSelected, file, false);
            file->addEffect(effect->effectId, effect->effectParams);
        }
        surface->setCurrentRenderRect(rect);
        m_dropTarget = DropNone;
        return 0;
    }

    // Classifies the spot. A replaceable item is looked for first, since it may lie on a screen
    // that would match as well. If the plain search then gives a monitor, the drop is on a screen;
    // anything else, such as a locked item, stays DropAtPoint and is treated like free canvas.
    VRenderRectBase* rect = surface->renderRectAt(point, isReplaceableRect);
    m_dropTarget = DropAtPoint;
    if (rect) {
        m_dropTarget = DropOnFileItem;
    } else {
        rect = surface->renderRectAt(point);
        if (monitorOf(rect))
            m_dropTarget = DropOnScreen;
    }
    const QPointF canvasPoint = surface->mapToCanvas(point);
    const int kind = placedKind(item);
    const bool replace = m_operationMask & EditOpReplace;

    // A locked editor still lets one case through: visual media dropped on a replaceable item
    // while replacing is allowed. The rest is refused with code 1, which generateBatch takes as
    // the signal to stop.
    if (m_locked &&
        !(m_dropTarget == DropOnFileItem && replace && fileItemOf(rect) && VMediaManager::isVisualMediaType(kind))) {
        VTipDlg::warning(this, tr("添加文件"), tr("编辑区已被锁定，请解除锁定后操作!"), VFrameDialog::Ok);
        m_dropTarget = DropNone;
        return 1;
    }

    const bool addAtPoint = m_operationMask & EditOpAddAtPoint;
    switch (m_dropTarget) {
    case DropOnScreen:
        // Filling needs both the trait and the replace bit; otherwise the drop falls back to
        // adding at the point. monitorOf(rect) is not null here, as DropOnScreen was set on that
        // very condition.
        if ((VMediaManager::mediaTypeTraits(kind) & kFillsScreenTrait) && replace) {
            addMediaOnScreen(item, monitorOf(rect)->getInfo().position);
            break;
        }
        if (addAtPoint)
            addMediaAtPoint(item, canvasPoint);
        break;
    case DropOnFileItem:
        if (replace) {
            VProgramFileItemBase* file = fileItemOf(rect);
            // Media that is not visual does not take the place of the item; it becomes an item of
            // its own at the point.
            if (file->program() == currentProgram() && VMediaManager::isVisualMediaType(kind))
                VProgramManager::instance()->replaceFileItem(file, item, true);
            else
                addMediaAtPoint(item, canvasPoint);
            break;
        }
        if (addAtPoint)
            addMediaAtPoint(item, canvasPoint);
        break;
    default:
        if (addAtPoint)
            addMediaAtPoint(item, canvasPoint);
        break;
    }
    m_dropTarget = DropNone;
    return 0;
}

// Centres the item's size on the point and hands the quad to addMediaInQuad. A picture whose
// fitted size is 1920x1080, dropped at 1000, 600, spans 40 to 1960 across and 60 to 1140 down
// before fitRectIntoView adjusts it. Null means that nothing was placed.
VProgramFileItemBase* VProgramEditWidget::addMediaAtPoint(VMediaItemBase* item, const QPointF& canvasPoint)
{
    if (!item)
        return nullptr;
    VMediaItemBase* media = item;
    // A tool tile is turned into real media already here, because the size below comes from that
    // media. addMediaInQuad then receives the created item instead of the tile.
    if (dynamic_cast<VEntranceMeidaItem*>(item)) {
        VMediaManager* manager = VMediaManager::instance();
        media = manager->createFromEntrance(VSafeObjectRegistry::createGuid(), manager->getMediaGroup(1), item);
        if (!media)
            return nullptr;
    }
    const st_MediaInfoStru& info = media->info();
    const int kind = media->type();
    int width = info.width;
    int height = info.height;
    if (kind == kAudioKind) {
        width = 512;
        height = 512;
    } else {
        // Each missing side is filled in on its own: 1280x0 becomes 1280x540.
        if (width == 0)
            width = 960;
        if (height == 0)
            height = 540;
    }
    float aspect = std::fabs(info.aspect) < 0.00001f ? 1.0f : info.aspect;
    int fittedWidth = width;
    int fittedHeight = height;
    fitSizeKeepAspect(width, height, aspect, fittedWidth, fittedHeight);

    const double left = canvasPoint.x() - fittedWidth / 2;
    const double right = canvasPoint.x() + fittedWidth / 2;
    const double top = canvasPoint.y() - fittedHeight / 2;
    const double bottom = canvasPoint.y() + fittedHeight / 2;
    // The corner order is top left, top right, bottom left, bottom right, not a walk around the
    // outline.
    PointRect quad{left, top, right, top, left, bottom, right, bottom};
    m_ui.renderEditWidget->fitRectIntoView(quad);
    // Fitting into the view may have changed the size; an audio item goes back to 512x512 and
    // keeps just the new top-left corner.
    if (kind == kAudioKind)
        quad = PointRect::fromOrigin(quad.topLeft(), 0, 512, 512);
    return addMediaInQuad(media, quad);
}

// Adds the item to the current layer and sets its play state to match the program. Null is
// returned without a current layer, when a tile cannot be turned into media, or when the command
// fails.
VProgramFileItemBase* VProgramEditWidget::addMediaInQuad(VMediaItemBase* item, const PointRect& quad)
{
    if (!item)
        return nullptr;
    VMediaItemBase* media = item;
    if (dynamic_cast<VEntranceMeidaItem*>(item)) {
        VMediaManager* manager = VMediaManager::instance();
        media = manager->createFromEntrance(VSafeObjectRegistry::createGuid(),
                                            manager->findGroupByName(tr("素材")), item);
        if (!media)
            return nullptr;
    }
    VProgramItem* program = currentProgram();
    VProgramLayerItem* layer = program ? program->currentLayer() : nullptr;
    if (!layer) {
        qWarning() << "VProgramEditWidget: no current program layer to put" << media->name() << "on";
        return nullptr;
    }
    VProgramFileItemBase* file = nullptr;
    // A standard exception from the command or the cast becomes a null file, so callers have one
    // kind of failure to check.
    try {
        file = VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Add>(media, layer, quad, 0))
                   .cast<VProgramFileItemBase*>();
    } catch (const std::exception&) {
        file = nullptr;
    }
    if (!file)
        return nullptr;
    // The peers get time to learn of the new item before PlayPause names it by guid.
    waitPeers(3, file->guid());
    // The new item starts at once if its program is both playing and on output; in other cases the
    // command tells it not to play.
    const bool play = program->isPlaying() && program->isOutputProgram();
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::PlayPause>(file->guid(), play, alignedTime(2)));
    return file;
}

// Office pages are fitted inside the screen by their page size, while other media takes the whole
// screen rect. A page not yet converted first gets the whole screen and is corrected once its size
// is known.
VProgramFileItemBase* VProgramEditWidget::addMediaOnScreen(VMediaItemBase* item, const PointRect& screen)
{
    auto* page = dynamic_cast<VOfficeMedia*>(item);
    if (!page)
        return addMediaInQuad(item, screen);
    const st_MediaInfoStru& info = page->info();
    if (page->isConverted())
        return addMediaInQuad(item, PointRect::fittedInside(screen, info.width, info.height));
    // The page's size comes with the conversion: the screen stands in until then.
    VProgramFileItemBase* file = addMediaInQuad(item, screen);
    if (!file)
        return nullptr;
    // The callback may run after the item or the page is gone, so it keeps a guid and a guarded
    // pointer and checks both again.
    const QString fileGuid = file->guid();
    QPointer<VOfficeMedia> guarded(page);
    // Shared with the callback, because the connection is known only after connect returns, and
    // the callback needs it to end itself.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(page, &VCoreMediaCreator::initStateChangedSignal, this,
                          [guarded, fileGuid, screen, connection] {
                              // InitOpening keeps the wait going; any other state, or a page that
                              // is gone, ends it. The placement changes only if the page is ready
                              // and the item still exists and still shows this page, since its
                              // media may have been replaced meanwhile.
                              const int state = guarded ? guarded->initState() : InitFailed;
                              if (state == InitOpening)
                                  return;
                              QObject::disconnect(*connection);
                              auto* placed = VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(fileGuid);
                              if (!guarded || state != InitReady || !placed || placed->media() != guarded)
                                  return;
                              const st_MediaInfoStru& converted = guarded->info();
                              VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::ChangeRenderRect>(
                                  QList<CmdImpl::ProgramFile::ChangeRenderRect::Entry>{
                                      {fileGuid, PointRect::fittedInside(screen, converted.width, converted.height),
                                       0}}));
                          });
    return file;
}

// ---- files from outside the program -----------------------------------------------------

QStringList VProgramEditWidget::droppedMediaFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        // Folders and missing files fail isFile. The absolute path is what dropFiles later
        // compares with the library.
        const QFileInfo info(url.toLocalFile());
        if (info.isFile() && (VMediaManager::mediaTypeOfFile(info.absoluteFilePath()) & kOutsideFileKinds))
            files.append(info.absoluteFilePath());
    }
    return files;
}

// Takes the files into media group 1 first and places them afterwards. A file the group has
// already is reused rather than added again. The result counts the items taken, not those that
// ended up on the canvas.
int VProgramEditWidget::dropFiles(const QStringList& paths, const QPointF& point)
{
    VMediaManager* media = VMediaManager::instance();
    VMediaGroup* group = media->getMediaGroup(1);
    if (!group) {
        qWarning() << "VProgramEditWidget: no media group to add the dropped files to";
        return 0;
    }
    auto* bus = VMsgEngine::instance();
    bus->postMessage(MsgId::MediaBatchAddStarted, false);
    // Guarded pointers, because an item can be deleted between being taken and being placed; the
    // loop at the end skips such entries.
    QList<QPointer<VMediaItemBase>> taken;
    for (const QString& path : paths) {
        if (!(VMediaManager::mediaTypeOfFile(path) & kOutsideFileKinds))
            continue;
        VMediaItemBase* item = groupItemWithPath(group, path);
        if (!item) {
            try {
                item = VCMD::runCommand(std::make_shared<CmdImpl::Media::AddFile>(group->guid(), path,
                                                                                  VSafeObjectRegistry::createGuid()))
                           .cast<VMediaItemBase*>();
            } catch (const std::exception&) {
                item = nullptr;
            }
        }
        if (!item) {
            qWarning() << "VProgramEditWidget: the library did not take the dropped file" << path;
            continue;
        }
        taken.append(item);
    }
    bus->postMessage(MsgId::MediaBatchAddFinished, false);
    // Placed after the batch: the library's own messages may run meanwhile.
    for (const QPointer<VMediaItemBase>& item : taken)
        if (item)
            placeWhenOpened(item, point);
    return int(taken.size());
}

// Places the item now if it is no longer opening, otherwise when a state change shows that the
// wait is over. Both ways go through the same lambda, so mayBePlaced is asked after the opening
// has ended.
void VProgramEditWidget::placeWhenOpened(VMediaItemBase* item, const QPointF& point)
{
    const auto place = [this](VMediaItemBase* opened, const QPointF& at) {
        if (!MediaDrag::mayBePlaced(opened)) {
            qWarning() << "VProgramEditWidget: the dropped file" << opened->path() << "cannot be placed";
            return;
        }
        // A leftover DropEffect would make placeMedia treat the file as an effect.
        m_dropTarget = DropNone;
        placeMedia(opened, at);
    };
    if (item->initState() != InitOpening) {
        place(item, point);
        return;
    }
    // A file that goes missing while it opens never leaves the opening state:
    // its source state ends the wait as well.
    QPointer<VMediaItemBase> guarded(item);
    // Shared with settle, which is copied into both connections while the list is still being
    // filled. Whichever signal ends the wait disconnects both, so the item is placed once.
    auto connections = std::make_shared<QList<QMetaObject::Connection>>();
    const auto settle = [guarded, point, connections, place] {
        if (!guarded || (guarded->initState() == InitOpening && guarded->sourceState() != SourceMissing))
            return;
        for (const QMetaObject::Connection& c : *connections)
            QObject::disconnect(c);
        place(guarded, point);
    };
    // The panel is the context object, so both connections end with it and place is not run on a
    // deleted panel.
    connections->append(connect(item, &VCoreMediaCreator::initStateChangedSignal, this, settle));
    connections->append(connect(item, &VCoreMediaCreator::sourceStateChangedSignal, this, settle));
}

// ---- the tablet's drop --------------------------------------------------------------------

int VProgramEditWidget::addMediaAt(const QString& guid, const QPointF& point)
{
    // First of two steps. An effect is applied right here; for other media the spot is just
    // classified in m_dropTarget, which dropMedia reads. A result of 0 means that nothing is left
    // to place, -1 that the placing is still to come.
    VMediaItemBase* item = VMediaManager::instance()->getMediaItem(guid);
    if (!item)
        return 0;
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    if (m_dropTarget == DropEffect) {
        VRenderRectBase* rect = surface->renderRectAt(point);
        if (!rect)
            return 0;
        VProgramFileItemBase* file = fileItemOf(rect);
        if (auto* effect = dynamic_cast<VEffectMediaItem*>(item); effect && file)
            file->addEffect(effect->effectId, effect->effectParams);
        return 0;
    }
    m_dropTarget = DropAtPoint;
    if (surface->renderRectAt(point, isReplaceableRect))
        m_dropTarget = DropOnFileItem;
    else if (surface->renderRectAt(point))
        m_dropTarget = DropOnScreen;
    return -1;
}

// Second step, which depends on addMediaAt having set m_dropTarget for the same spot. point is in
// surface coordinates and finds the rect; canvasPoint is in canvas coordinates and serves the
// placing. With DropNone or DropEffect nothing is placed. The surface gets the focus in each case,
// even for an unknown guid.
void VProgramEditWidget::dropMedia(const QString& guid, const QPointF& point, const QPointF& canvasPoint)
{
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    VMediaItemBase* item = VMediaManager::instance()->getMediaItem(guid);
    if (!item) {
        qWarning() << "VProgramEditWidget::dropMedia: no media item" << guid;
        surface->setFocus();
        return;
    }
    const int kind = placedKind(item);
    const bool replace = m_operationMask & EditOpReplace;
    const bool addAtPoint = m_operationMask & EditOpAddAtPoint;
    switch (m_dropTarget) {
    case DropAtPoint:
        if (addAtPoint)
            addMediaAtPoint(item, canvasPoint);
        break;
    case DropOnScreen:
        if ((VMediaManager::mediaTypeTraits(kind) & kFillsScreenTrait) && replace) {
            // addMediaAt counts any rect that is not replaceable as a screen, so the real screen
            // is looked up here. If there is none at this position, nothing is placed.
            if (VScreenItem* screen = VMonitorManager::instance()->screenAt(canvasPoint, false))
                addMediaOnScreen(item, screen->getInfo().position);
        } else if (addAtPoint) {
            addMediaAtPoint(item, canvasPoint);
        }
        break;
    case DropOnFileItem:
        if (replace) {
            VProgramFileItemBase* file = fileItemOf(surface->renderRectAt(point));
            // The rect was searched anew, as the surface may have changed since addMediaAt. If it
            // gives no file item, or the media is not visual, the drop becomes a new item at the
            // point.
            if (file && VMediaManager::isVisualMediaType(kind))
                VProgramManager::instance()->replaceFileItem(file, item, true);
            else
                addMediaAtPoint(item, canvasPoint);
        } else if (addAtPoint) {
            addMediaAtPoint(item, canvasPoint);
        }
        break;
    default:
        break;
    }
    surface->setFocus();
}
