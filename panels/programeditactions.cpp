// The stage menu of the program edit panel: which entries show, which are
// checked, and what each chosen id does to the show.
#include "panels/programeditwidget.h"
#include "panels/programeditrects.h"

#include "commands/canvascommands.h"
#include "commands/preplanlibrarycommands.h"
#include "commands/programfileplacement.h"
#include "commands/programfileplayback.h"
#include "commands/programfilesettingcommands.h"
#include "core/commandmanager.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "dialogs/addpreplandlg.h"
#include "display/monitoritem.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "ui/framedialog.h"
#include "ui/menumanager.h"
#include "renderedit/rendereditwidget.h"
#include "ui/tipdlg.h"

#include <QCursor>
#include <QDebug>

#include <cmath>

namespace {

constexpr int kAudio = MediaType::Audio;
constexpr int kPlayList = MediaType::PlayList;
// Kinds whose audio comes from the engine media they may share with another item.
constexpr int kSharedAudioKinds = 0x4A3;
// Kinds that have no play count (pictures, captures, documents, generated pictures ...).
constexpr int kNoPlayCountKinds = 0x7CB8FC;
// The file item change announced after a placement change.
constexpr int kPlacementChanged = 512;

// Tells whether a rotation leaves the sides of a rect parallel to the axes without swapping width
// and height. fmod keeps the sign, so fabs is needed for negative angles: 540 and -180 both leave
// 0 and pass, while 90 leaves 90 and fails.
bool isMultipleOf180(float angle)
{
    return std::fabs(std::fmod(double(angle), 180.0)) < 0.00001;
}

void announcePlacement(VProgramFileItemBase* item)
{
    VMsgEngine::instance()->postAnyFiltered(item, MsgId::FileItemPropertyChanged, kPlacementChanged, false);
}

// Corners and angle go out in one command, because the quad belongs to the angle it was computed
// for; a caller that changes one must pass the matching other.
void changePlacement(VProgramFileItemBase* item, const PointRect& quad, float angle)
{
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::ChangeRenderRect>(
        QList<RenderRectChange>{RenderRectChange{item->guid(), quad, angle}}));
}

}  // namespace

// Picks the command from mode: 0 stores an ordinary preplan, any other value a main key-visual
// one, with mode 2 setting an extra flag. Menu ids 1398, 1418 and 1417 arrive here as 0, 1 and 2
// through saveAsPrePlan, and the batch drop passes mainKvMode(). A result of another type gives
// nullptr.
VMediaItemBase* VProgramEditWidget::saveCurrentProgramAsPrePlan(int mode, const QString& name, const QString& guid,
                                                               int row, bool startTime)
{
    VCMD::CommandPtr command;
    if (mode == 0)
        command = std::make_shared<CmdImpl::Preplan::AddPreplan>(name, guid, row, startTime, nullptr);
    else
        command = std::make_shared<CmdImpl::Preplan::AddMainKV>(name, guid, row, mode == 2, startTime, nullptr);
    const Any result = VCMD::runCommand(command);
    return result.type() == typeid(VMediaItemBase*) ? result.cast<VMediaItemBase*>() : nullptr;
}

VProgramEditWidget::StageMenuCallbacks VProgramEditWidget::stageMenuCallbacks()
{
    StageMenuCallbacks c;
    // Every entry is enabled.
    c.visible = [this](int id) { return isActionVisible(id); };
    c.checked = [this](int id) { return isActionChecked(id); };
    c.triggered = [this](int id) { return executeAction(id); };
    return c;
}

QMenu* VProgramEditWidget::buildStageMenu()
{
    const StageMenuCallbacks c = stageMenuCallbacks();
    return VMenuManager::instance()->createStageEditMenu(c.enabled, c.visible, c.checked, c.triggered);
}

// Finds the rect a menu entry is judged against. With the cursor outside the panel the current
// rect is taken and no empty spot is reported, even if that rect is null. Inside the panel, null
// means an empty spot. isActionVisible relies on the difference, as the two null cases show
// different entries.
VRenderRectBase* VProgramEditWidget::menuTarget(bool& overEmptySpot) const
{
    overEmptySpot = false;
    if (!rect().contains(mapFromGlobal(QCursor::pos())))
        return m_currentRect;
    VRenderRectBase* target = m_ui.renderEditWidget->renderRectAtCursor();
    overEmptySpot = !target;
    return target;
}

// Narrows the choice in stages: a locked panel, then an empty spot, then a multiple selection, and
// last the state of the item. The early returns matter, since the switch would let more through,
// such as 1026 on a locked panel.
bool VProgramEditWidget::isActionVisible(int id)
{
    if (m_locked)
        return id == 1398 || id == 1418;
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    bool emptySpot = false;
    VRenderRectBase* target = menuTarget(emptySpot);
    if (emptySpot)
        return id == 1026 || id == 1398 || id == 1418 || id == 1564;

    const bool several = surface->selectedCount() > 1;
    if (several && ((id >= 1543 && id <= 1549) || id == 1557 || id == 1565 || id == 1567 || id == 1568 || id == 1569))
        return false;

    // A screen or no rect at all gives a null item, and kind and traits then stay 0. The cases
    // below that use them test item or unlocked first; without that, a kind of 0 would pass the
    // mask test of 1556.
    VProgramFileItemBase* item = fileItemOf(target);
    const bool unlocked = item && !item->isLocked();
    const int kind = item ? item->mediaType() : 0;
    const int traits = item ? VMediaManager::mediaTypeTraits(kind) : 0;
    const bool r6 = item && item->program() && item->program()->isR6Program();

    switch (id) {
    case 1026:
    case 1398:
    case 1418:
        return true;
    // Over an item that may be deleted, both entries need it unlocked, unless several rects are
    // selected: deleteRects then sorts out the locked ones. Without such an item 1541 is hidden,
    // while 1564 shows for a multiple selection or when the cursor is off the current rect.
    case 1541:
    case 1564: {
        if (target && (m_operationMask & EditOpDelete) && item)
            return several || unlocked;
        return id == 1564 && (several || !surface->isCursorOverRenderRect(m_currentRect));
    }
    case 1544:
        return target != nullptr;
    case 1542:
        return item && !r6 && surface->selectedCount() == 1;
    case 1566:
        return unlocked && (traits & 0x04);
    case 1547:
        return unlocked && (traits & 0x10);
    case 1565:
        return item && (traits & 0x08);
    case 1548:
        return unlocked && (traits & 0x20);
    case 1568:
        return unlocked && !r6 && kind != kAudio;
    case 1553:
        return unlocked;
    case 1555:
        return unlocked && kind != kPlayList;
    case 1556:
        return unlocked && !(kind & kNoPlayCountKinds);
    case 1567:
    case 1557:
    case 1558:
    case 1559:
    case 1560:
    case 1561:
    case 1546:
        return unlocked && kind != kAudio;
    case 1545: {
        if (item)
            return unlocked && !r6 && kind != kAudio;
        VMonitorItem* monitor = monitorOf(target);
        return monitor && !monitor->getInfo().locked;
    }
    case 1569:
        return item && (kind == MediaType::CaptureCard || kind == MediaType::Ndi);
    default:
        return false;
    }
}

// Check marks describe the current rect, wherever the cursor is, and executeAction works on that
// same rect. 1544 is settled first because it applies to monitors as well; the remaining entries
// need a file item.
bool VProgramEditWidget::isActionChecked(int id)
{
    if (!m_currentRect)
        return false;
    VProgramFileItemBase* item = fileItemOf(m_currentRect);
    if (id == 1544) {
        if (item)
            return item->isLocked();
        VMonitorItem* monitor = monitorOf(m_currentRect);
        return monitor && monitor->getInfo().locked;
    }
    if (!item)
        return false;
    switch (id) {
    case 1548:
        return !item->isAudioEnabled();
    case 1551:
        return item->endMode() == EndModeFreeze;
    case 1552:
        return item->endMode() == EndModeStop;
    case 1553:
        return item->endMode() == EndModeNextPreplan;
    case 1554:
        return item->endMode() == EndModeGivenPreplan;
    case 1568:
        return item->keepAspect();
    default:
        return false;
    }
}

// Returns true for an id handled here even if there was nothing to act on, for example a reload
// with no file item. False means that the id has no case in this switch.
bool VProgramEditWidget::executeAction(int id)
{
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    VRenderRectBase* target = m_currentRect;
    VProgramFileItemBase* item = fileItemOf(target);
    VMsgEngine* bus = VMsgEngine::instance();
    switch (id) {
    case 1026:
        surface->onBtnBackToOrigin();
        return true;
    case 1030:
        bus->postMessage(MsgId::QuvModeToggled, false);
        return true;
    case 1144:
    case 1145:
    case 1146:
    case 1147:
    case 1148:
    case 1149:
        // The id encodes the zoom as a power of two: 1144 gives 1, 1145 gives 1/2 and 1149 gives
        // 1/32. The six ids must stay consecutive and in this order.
        surface->setZoomNearest(1.0f / float(1 << (id - 1144)));
        return true;
    case 1398:
        saveAsPrePlan(0);
        return true;
    case 1418:
        saveAsPrePlan(1);
        return true;
    case 1417:
        saveAsPrePlan(2);
        return true;
    case 1541:
    case 1564:
        deleteRects(id);
        return true;
    case 1542:
        if (item && item->media())
            bus->postData(MsgId::MediaItemSelect, item->media(), true);
        return true;
    case 1544:
        toggleLock(target);
        return true;
    case 1545:
        resetRotation();
        return true;
    case 1546:
        resetScale();
        return true;
    case 1547:
    case 1565:
    case 1566:
        if (item && item->media())
            bus->postAny(MsgId::OpenMediaSettings, item->media(), true);
        return true;
    case 1548:
        if (item)
            toggleAudio(item);
        return true;
    case 1551:
        if (item)
            item->setEndMode(EndModeFreeze, 0, false, true);
        return true;
    case 1552:
        if (item)
            item->setEndMode(EndModeStop, 0, false, true);
        return true;
    case 1553:
        if (item)
            item->setEndMode(EndModeNextPreplan, 0, true, true);
        return true;
    case 1554:
        if (item)
            item->setEndMode(EndModeGivenPreplan, 0, true, true);
        return true;
    case 1558:
    case 1559:
    case 1560:
    case 1561:
        if (item)
            changeStacking(id, item);
        return true;
    case 1567:
        if (item)
            VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Clone>(VSafeObjectRegistry::createGuid(), item,
                                                                           nullptr, true));
        return true;
    case 1568:
        if (item) {
            // This is a copy, so the item keeps its old value until the command applies the new
            // one.
            st_ProgramFileStru record = item->fileInfo();
            record.keepAspect = !item->keepAspect();
            VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::BaseSetting>(
                item->guid(), CmdImpl::ProgramFile::SettingKeepAspect, record));
        }
        return true;
    case 1569:
        if (item)
            VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Reload>(item->guid()));
        return true;
    default:
        return false;
    }
}

// A file item is locked through a command, a monitor directly; in both cases the new value is the
// inverse of the state read here. A rect with neither owner is left alone.
void VProgramEditWidget::toggleLock(VRenderRectBase* target)
{
    if (VProgramFileItemBase* item = fileItemOf(target)) {
        VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Lock>(item->guid(), !item->isLocked()));
        return;
    }
    // Display ports and screens keep their lock flag on this host only.
    if (VMonitorItem* monitor = monitorOf(target))
        monitor->setLocked(!monitor->getInfo().locked);
}

void VProgramEditWidget::toggleAudio(VProgramFileItemBase* item)
{
    if (item->mediaType() & kSharedAudioKinds) {
        // Muting must not silence another item playing the same engine media:
        // the item first gets media of its own, unless it is the edit canvas's.
        VCanvasItem* edit = VCanvasManager::instance()->canvasByName(QStringLiteral("EditCanvas"));
        // Without an edit canvas this is null, and an item that belongs to some program then
        // counts as being outside it. The test does not look at the audio state, so unmuting can
        // detach the media too.
        VProgramItem* editProgram = edit ? edit->currentProgram() : nullptr;
        if (item->program() != editProgram && item->hasOtherUser(true)) {
            const VFileItemDetachCommands c = fileItemDetachCommands();
            if (c.replaceNewCore)
                c.replaceNewCore(item->guid());
            else
                qWarning() << "VProgramEditWidget: no media detach command installed; muting" << item->guid()
                           << "mutes every item sharing its media";
        }
    }
    // Passing the present audio state as the mute value makes this a toggle: an audible item
    // passes true and is muted, a muted one passes false. It has to follow the detaching above, or
    // it would act on media still shared.
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::SetMute>(item->guid(), item->isAudioEnabled()));
}

// Keeps two orders in step: the file items of the layer and the rects of the surface. Last in the
// layer corresponds to the front of the surface, first to the back. Changing one alone would make
// the panel show another stacking than the program has.
void VProgramEditWidget::changeStacking(int id, VProgramFileItemBase* item)
{
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    VRenderRectBase* target = m_currentRect;
    VProgramLayerItem* layer = item->layer();
    if (!layer)
        return;
    // Read before the switch, because the single steps are relative to the old place. With three
    // rects, index 2 can go back to 1 but not forward, as 2 + 1 is not below 3. A negative index
    // fails the tests of both steps.
    const int index = surface->renderRectIndex(target);
    const int count = int(surface->renderRects().size());
    switch (id) {
    case 1558:
        layer->moveFileItemToLast(item);
        surface->bringRenderRectToFront(target);
        break;
    case 1559:
        layer->moveFileItemToFirst(item);
        surface->sendRenderRectToBack(target);
        break;
    case 1560:
        layer->moveFileItemBackward(item);
        if (index > 0)
            surface->moveRenderRect(target, index - 1);
        break;
    case 1561:
        layer->moveFileItemForward(item);
        if (index >= 0 && index + 1 < count)
            surface->moveRenderRect(target, index + 1);
        break;
    default:
        return;
    }
    postProgramShown(false);
}

void VProgramEditWidget::postProgramShown(bool async)
{
    VMsgEngine::instance()->postData(MsgId::CurrentOutputProgram, VProgramManager::instance()->currentProgram(),
                                     async);
}

// 1541 works on the selected rects, any other id on all of them. Sorting by lock decides between
// refusing, deleting silently and deleting with a closing notice: of three selected items with one
// locked, two are removed and the notice appears, while three locked ones are refused outright.
void VProgramEditWidget::deleteRects(int id)
{
    const QString title = QStringLiteral("删除");
    if (m_locked) {
        VTipDlg::warning(this, title, QStringLiteral("画布处于锁定状态，不能执行删除操作!"));
        return;
    }
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    const QList<VRenderRectBase*> candidates = id == 1541 ? surface->selectedRenderRects() : surface->renderRects();
    if (candidates.isEmpty())
        return;
    QStringList unlockedItems;
    bool anyLocked = false;
    bool anyUnlocked = false;
    for (VRenderRectBase* rect : candidates) {
        if (rect->isLocked()) {
            anyLocked = true;
            continue;
        }
        // A rect without a file item, such as a screen's, can also count as unlocked, but it adds
        // no guid to the list.
        anyUnlocked = true;
        if (VProgramFileItemBase* item = fileItemOf(rect))
            unlockedItems << item->guid();
    }
    if (anyLocked && !anyUnlocked) {
        VTipDlg::warning(this, title, QStringLiteral("媒体被锁定，无法删除!"));
        return;
    }
    bool partial = anyLocked;
    if (id == 1541) {
        // Guids are taken first: each removal takes its rect off the surface.
        for (const QString& guid : unlockedItems)
            VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Remove>(guid));
    } else {
        // One command clears the whole canvas, and its bool result replaces the value gathered
        // above. A result of another type counts as nothing left behind.
        const Any left = VCMD::runCommand(std::make_shared<CmdImpl::Canvas::ClearCanvas>(nullptr));
        partial = left.type() == typeid(bool) && left.cast<bool>();
    }
    if (partial)
        VTipDlg::warning(this, QStringLiteral("提示"), QStringLiteral("删除完成，锁定状态媒体不支持删除!"));
}

void VProgramEditWidget::resetRotation()
{
    VProgramFileItemBase* item = fileItemOf(m_currentRect);
    if (!item)
        return;
    PointRect quad = m_currentRect->destRect();
    // The turned corners and the angle 0 go into the same command, so the record does not pair the
    // new corners with the old angle.
    quad.rotate(m_currentRect->rotation(), 0);
    changePlacement(item, quad, 0);
    announcePlacement(item);
}

// Takes the size from the item's record, corrects it for the media's aspect and shifts the result
// into the canvas. The rect on the surface is resized first, and the final quad is then read back
// from it, so the old size has to be saved before that.
void VProgramEditWidget::resetScale()
{
    VRenderRectBase* target = m_currentRect;
    VProgramFileItemBase* item = fileItemOf(target);
    if (!item)
        return;
    const st_ProgramFileStru& record = item->fileInfo();
    int width = record.width;
    int height = record.height;
    if (width == 0 && height == 0) {
        width = 960;
        height = 540;
    }
    const float aspect = item->media() ? item->media()->info().aspect : 0.0f;
    // Dividing by the aspect turns the stored height into the shown one: 1440x1080 with an aspect
    // of 4/3 becomes 1440x810. Clearing the lowest bit makes the height even, so 541 becomes 540.
    // An aspect of 0, which missing media also yields, leaves the height as it is.
    if (aspect != 0)
        height = int(std::lround(double(height) / double(aspect))) & ~1;

    float oldWidth = 0;
    float oldHeight = 0;
    target->destRect().size(oldWidth, oldHeight);
    target->setSizeCentered(float(width), float(height));

    int canvasWidth = m_canvasWidth;
    int canvasHeight = m_canvasHeight;
    m_ui.renderEditWidget->canvasSize(canvasWidth, canvasHeight);
    PointRect quad = target->destRect();
    float dx = 0;
    float dy = 0;
    const bool inside = quad.clampOffset(canvasWidth, canvasHeight, dx, dy);
    if (!inside)
        quad.translate(dx, dy);
    float newWidth = 0;
    float newHeight = 0;
    quad.size(newWidth, newHeight);
    const bool resized = newWidth != oldWidth || newHeight != oldHeight;
    // The new placement goes out as a command whenever it changed, so that
    // the item's record and the peers follow the rect.
    if (!inside || resized) {
        changePlacement(item, quad, target->rotation());
        announcePlacement(item);
    }
}

// Stretches the one selected rect over all the screens it touches. With screens at 0 to 1920 and
// 1920 to 3840, a rect from 1000 to 2500 ends up spanning 0 to 3840. The program is announced at
// the end even if no screen was touched.
void VProgramEditWidget::onBtnAutoFillScreen()
{
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    if (surface->selectedCount() != 1)
        return;
    VRenderRectBase* rect = surface->firstSelectedRenderRect();
    VProgramFileItemBase* item = fileItemOf(rect);
    if (!rect || (item && item->mediaType() == kAudio))
        return;
    PointRect shrunk = rect->destRect();
    // Pulling each side in by 1 keeps a shared edge from counting as an overlap: a rect ending at
    // 1920 is tested up to 1919, so a screen starting at 1920 is not included.
    shrunk.adjust(1, 1, -1, -1);
    if (isMultipleOf180(rect->rotation())) {
        QList<PointRect> screens;
        for (VRenderRectBase* r : surface->renderRects()) {
            // The rect itself is skipped because it may be a screen too and would then count among
            // the screens it is to cover.
            if (r == rect || !dynamic_cast<VScreenItem*>(r->owner()) || !isMultipleOf180(r->rotation()))
                continue;
            if (r->destRect().intersects(shrunk))
                screens << r->destRect();
        }
        if (!screens.isEmpty()) {
            const PointRect bounding = PointRect::boundingOf(screens);
            if (item)
                changePlacement(item, bounding, rect->rotation());
            else
                surface->setRenderRectDestRect(rect, bounding);
        }
    }
    postProgramShown(true);
}

// kind alone selects what is stored; mainKv affects just the captions and the suggested name.
// Nothing is stored without a current program or if the dialog ends with anything but OK.
void VProgramEditWidget::saveAsPrePlan(int kind)
{
    if (!VProgramManager::instance()->currentProgram())
        return;
    const VProgramEditServices& s = services();
    bool mainKv = false;
    if (s.isMainKvGroupCurrent)
        mainKv = s.isMainKvGroupCurrent();
    else
        qWarning() << "VProgramEditWidget: no preplan-group list tells whether the main key-visual group is current";

    auto* page = new VAddPrePlanDlg;
    page->setNameLabel(mainKv ? QStringLiteral("主KV名称 :") : QStringLiteral("预案名称 :"));
    VFrameDialog frame(mainKv ? QStringLiteral("另存为主KV") : QStringLiteral("另存为播放预案"), page,
                       VFrameDialog::Ok | VFrameDialog::Cancel, this, false);
    QString suggestion = VPrePlanMediaItem::uniquePrePlanName(mainKv);
    frame.setContentData(&suggestion);
    if (frame.exec(this) != VFrameDialog::Ok)
        return;
    st_PrePlanNameStru result;
    frame.getContentData(&result);

    // This value goes out when no hook supplies a row, unlike in the batch drop, whose helper
    // falls back to 0.
    int row = -1;
    if (s.currentPrePlanGroupRow)
        row = s.currentPrePlanGroupRow();
    else
        qWarning() << "VProgramEditWidget: no preplan-group list gives the current group row";
    saveCurrentProgramAsPrePlan(kind, result.name, VSafeObjectRegistry::createGuid(), row, result.bSaveStartTime);
}
