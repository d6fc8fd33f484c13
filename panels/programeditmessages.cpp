// The program edit panel's bus messages: what the panel reads from each
// message and how it keeps the surface, its buttons and its own state in step,
// and the rects the panel lays itself (display ports, screens and the
// video-production region).

#include "panels/programeditwidget.h"

#include "commands/preplaninvoker.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "display/monitoritem.h"
#include "display/monitormanager.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/engineapi.h"
#include "model/fileswitchdetector.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/programofficeitem.h"
#include "model/projectmanager.h"
#include "model/rendereffector.h"
#include "model/renderrectmanager.h"
#include "ui/dynamicmenu.h"
#include "ui/menumanager.h"
#include "renderedit/rendereditwidget.h"
#include "ui/shortcutmanager.h"
#include "ui/tipdlg.h"
#include "ui/uilib/slider.h"
#include "ui/uilib/toolbutton.h"

#include <QButtonGroup>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <QPointer>

#include <optional>
#include <tuple>

namespace {

// Every id the panel listens to (no filter).
constexpr int kSubscribedIds[] = {
    MsgId::UiActionTriggered, MsgId::GlobalVolumeChanged, MsgId::GlobalMuteChanged, MsgId::SettingsApplied,
    MsgId::OfficeUltraTurningChanged, MsgId::UiLockChanged, MsgId::WorkModeChanged, MsgId::ProcessorModeChanged,
    MsgId::ProjectClosing, MsgId::ProjectOpened, MsgId::ProjectCloseStarted, MsgId::ProjectLoadFinished,
    MsgId::MonitorChanged, MsgId::ScreenAdded, MsgId::ProgramRemoving, MsgId::FileItemAdded,
    MsgId::FileItemLeavingLayer, MsgId::LibraryItemChosen, MsgId::SelectFileItemRect, MsgId::OpenDocumentMedia,
    MsgId::PlaceMediaAt, MsgId::ShowSecondStageMenu, MsgId::FileItemLevelChanged, MsgId::FileItemSelectionChanged,
    MsgId::ReplaceBegin, MsgId::ReplaceEnd, MsgId::RenderRectApplied, MsgId::PreplanPreOpen,
    MsgId::PreplanSwitchRefused, MsgId::PreplanShortcutsChanged, MsgId::PreplanSwitchFromHost, MsgId::LanPlay,
    MsgId::LanPause, MsgId::LanStop, MsgId::NewProjectSetUp, MsgId::OutputSwitchBegin, MsgId::OutputSwitchEnd,
    MsgId::BlackSwitchBegin, MsgId::BlackSwitchEnd, MsgId::RecordRegionEditing, MsgId::RecordRegionShown,
    MsgId::LanBlackScreen, MsgId::TabletClearCanvas, MsgId::TabletLayerAdjust, MsgId::ProgramStatusChanged,
};

// Kind of the rects the panel lays for ports and screens on the program
// canvases and of the region rect: not saved with the project.
constexpr int kUnsavedRectKind = OwnerPanelRect;

// Separates clips from the other rects that share the surface's list (ports, screens, the region).
// onFileItemAdded counts the rects that fail this test to shift a clip's stacking position past
// them.
bool isFileItemRect(const VRenderRectBase* rect)
{
    return rect->ownerKind() == OwnerEditFileItem || rect->ownerKind() == OwnerOutputFileItem;
}
constexpr quint32 kWhite = 0xFFFFFFu;
// Media kinds read here.
constexpr int kAudioKind = 2;
constexpr int kPlaylistKind = 1024;
// Effector keys of a file-item rect that the audio item's program gates.
constexpr int kFadeEffector = 2;
constexpr int kCutEffector = 1;
// Stage actions the tablet asks for.
constexpr int kActionDeleteAll = 1564;

// Asks VConfiger on each call and caches nothing, so a handler sees the value at the moment it
// runs, even if an earlier step of the same handler changed it.
bool setting(const char* key)
{
    return VConfiger::instance()->getBool(QLatin1String(key));
}

// Accepts null, so a message payload can be passed in unchecked. A pointer that arrived in a
// message has to pass this before it is dereferenced, because the object may have gone since the
// message was posted.
bool alive(const VSafeObject* object)
{
    return object && VSafeObjectRegistry::instance().isAlive(object);
}

// "x,y" in the local 8-bit encoding; false when it is not two decimal integers.
bool parsePoint(const std::string& text, QPoint& point)
{
    // "12, 34" gives QPoint(12, 34), since each part is trimmed. "12" and "1,2,3" fail on the part
    // count and "1.5,2" fails in toInt. On failure the caller's point keeps its old value.
    const QStringList parts = QString::fromLocal8Bit(text.c_str(), int(text.size())).split(QLatin1Char(','));
    if (parts.size() != 2)
        return false;
    bool okX = false, okY = false;
    const int x = parts[0].trimmed().toInt(&okX);
    const int y = parts[1].trimmed().toInt(&okY);
    if (!okX || !okY)
        return false;
    point = QPoint(x, y);
    return true;
}

void setEnabledIf(QWidget* widget, bool enabled)
{
    if (widget)
        widget->setEnabled(enabled);
}

// For showing a state that was decided elsewhere: the button's signals are blocked until return,
// so the change is not taken for a click. A caller that does want the click's effect has to run
// the handler itself, as the LanBlackScreen case does with onBlackScreen.
void setCheckedQuietly(QAbstractButton* button, bool checked)
{
    if (!button)
        return;
    const QSignalBlocker block(button);
    button->setChecked(checked);
}

}  // namespace

// The id list and the switch in customEvent have to be kept together: an id subscribed here
// without a case there falls through to QWidget::customEvent, and a case without a subscription
// here gets no message through this method.
void VProgramEditWidget::subscribeMessages()
{
    VMsgEngine* bus = VMsgEngine::instance();
    for (int id : kSubscribedIds)
        bus->subscribe(this, id);
}

// The bus delivers a message as a QEvent whose type is the message id. Each case reads the payload
// with the accessor and id that fit its message, then either does the work in place or hands it to
// a method below.
void VProgramEditWidget::customEvent(QEvent* event)
{
    const int id = int(event->type());
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    VMsgEngine* bus = VMsgEngine::instance();
    // The block also spans the methods called from the cases, so a bad payload cast thrown inside
    // one of them ends that message too. Steps finished before the throw are not undone.
    try {
        switch (id) {
        case MsgId::UiActionTriggered:
            executeAction(VMsgEngine::anyData(MsgId::UiActionTriggered, event));
            break;
        case MsgId::GlobalVolumeChanged:
            if (m_ui.volumSlider) {
                // Without the blocker, showing the stored volume would come back through the
                // slider's valueChanged signal as if the user had moved it.
                const QSignalBlocker block(m_ui.volumSlider);
                m_ui.volumSlider->setValue(VConfiger::instance()->getInt(QStringLiteral("Volume")));
            }
            break;
        case MsgId::GlobalMuteChanged:
            setCheckedQuietly(m_ui.btnVolumCtrl, setting("Mute"));
            break;
        case MsgId::SettingsApplied: {
            // The payload names the settings that were applied; a part of the panel is refreshed
            // only if its setting is among them.
            const QStringList names = VMsgEngine::anyData(MsgId::SettingsApplied, event);
            if (names.contains(QStringLiteral("EnableEditRender")))
                surface->setVisible(setting("EnableEditRender"));
            if (names.contains(QStringLiteral("BlackForbidEdit"))) {
                // Four things must hold together: both settings on, the button present, and the
                // button checked. With BlackForbidEdit on but RealMode off, the overlay is hidden
                // even during black output.
                const bool covered = setting("BlackForbidEdit") && setting("RealMode") && m_ui.pBtnBlack &&
                                     m_ui.pBtnBlack->isChecked();
                m_overlayLabel->setVisible(covered);
                bus->postData(MsgId::BlackCoverChanged, covered, false);
            }
            break;
        }
        case MsgId::OfficeUltraTurningChanged:
            if (VShortCutHandler* handler = VShortCutManager::instance()->defaultHandler())
                handler->setShortcutsEnabled({QStringLiteral("Up"), QStringLiteral("Down"), QStringLiteral("Left"),
                                              QStringLiteral("Right")},
                                             setting("OfficeUltraTurning"), false);
            else
                qWarning() << "program edit panel: no default shortcut handler for the office page keys";
            break;
        case MsgId::UiLockChanged:
            onLockChanged();
            break;
        case MsgId::WorkModeChanged: {
            const bool realMode = VMsgEngine::anyData(MsgId::WorkModeChanged, event);
            {
                // A QSignalBlocker cannot be made for a group that may be missing, so the optional
                // is filled only when there is one. The inner braces end the blocking before
                // updateWorkMode runs, so signals sent from there are not swallowed.
                std::optional<QSignalBlocker> block;
                if (m_ui.projectModeGroup)
                    block.emplace(m_ui.projectModeGroup);
                if (m_ui.realModeButton)
                    m_ui.realModeButton->setChecked(realMode);
                if (m_ui.preModeButton)
                    m_ui.preModeButton->setChecked(!realMode);
            }
            updateWorkMode(realMode);
            break;
        }
        case MsgId::ProcessorModeChanged: {
            // The canvas is switched before the mode buttons are touched; the buttons then only
            // mirror the R6Mode setting, with the group's signals blocked so that the mirroring
            // does not start another mode change.
            setCanvas(VCanvasManager::instance()->currentCanvas());
            std::optional<QSignalBlocker> block;
            if (m_ui.N2R6Group)
                block.emplace(m_ui.N2R6Group);
            const bool r6 = setting("R6Mode");
            if (r6 && m_ui.btn_R6)
                m_ui.btn_R6->setChecked(true);
            else if (!r6 && m_ui.btn_N2)
                m_ui.btn_N2->setChecked(true);
            break;
        }
        case MsgId::ProjectClosing:
        case MsgId::ProjectOpened:
            onProjectReady(id);
            break;
        case MsgId::ProjectCloseStarted:
            destroyRegionRect();
            break;
        case MsgId::ProjectLoadFinished:
            onProjectClosed();
            break;
        case MsgId::MonitorChanged:
            onMonitorChanged(VMsgEngine::dataOf(MsgId::MonitorChanged, event));
            break;
        case MsgId::ScreenAdded: {
            VMonitorItem* monitor = VMsgEngine::dataOf(MsgId::ScreenAdded, event);
            // The monitor comes from a message, so it is checked for being alive here;
            // addMonitorRects itself tests only for null.
            if (alive(monitor))
                addMonitorRects(monitor);
            break;
        }
        case MsgId::ProgramRemoving: {
            auto* removed = VMsgEngine::anyData(MsgId::ProgramRemoving, event);
            VProgramItem* current = VProgramManager::instance()->currentProgram();
            // The removed program is compared by address and not dereferenced. If it is the
            // current one, or there is no current one, m_currentRect may point at a rect that goes
            // with it and is forgotten.
            if (!current || removed == current)
                m_currentRect = nullptr;
            break;
        }
        case MsgId::FileItemAdded:
            onFileItemAdded(VMsgEngine::dataOf(MsgId::FileItemAdded, event));
            break;
        case MsgId::FileItemLeavingLayer: {
            auto* item = VMsgEngine::anyData(MsgId::FileItemLeavingLayer, event);
            if (item && item->renderRect())
                surface->removeRenderRect(item->renderRect());
            break;
        }
        case MsgId::LibraryItemChosen:
            clearSurfaceSelection();
            break;
        case MsgId::SelectFileItemRect: {
            auto* item = VMsgEngine::dataOf(MsgId::SelectFileItemRect, event);
            // While the panel is locked the request is dropped, in line with onLockChanged, which
            // clears the selection. Otherwise the surface's selection, its current rect and
            // m_currentRect are all set to the same rect.
            if (!m_locked && item && item->renderRect()) {
                VRenderRectBase* rect = item->renderRect();
                surface->setSelectedRenderRects({rect});
                surface->setRenderRectSelected(rect, true);
                surface->setCurrentRenderRect(rect);
                m_currentRect = rect;
            }
            break;
        }
        case MsgId::OpenDocumentMedia:
            onReplaceByDoubleClick(VMsgEngine::dataOf(MsgId::OpenDocumentMedia, event));
            break;
        case MsgId::PlaceMediaAt: {
            QPoint point;
            // One message carries two things: the media as its data and the drop point as its
            // text. "640,360" places the media at (640, 360).
            if (parsePoint(VMsgEngine::textOf(MsgId::PlaceMediaAt, event), point))
                addMediaAtPoint(VMsgEngine::dataOf(MsgId::PlaceMediaAt, event), QPointF(point));
            else
                qWarning() << "program edit panel: a placement without a point \"x,y\" is ignored";
            break;
        }
        case MsgId::ShowSecondStageMenu:
            showLayerMenu(QString::fromLocal8Bit(VMsgEngine::textOf(MsgId::ShowSecondStageMenu, event).c_str(),
                                                 int(VMsgEngine::textOf(MsgId::ShowSecondStageMenu, event).size())));
            break;
        case MsgId::FileItemLevelChanged:
            onStackingFromProgram(
                std::get<0>(VMsgEngine::anyData(MsgId::FileItemLevelChanged, event)));
            break;
        case MsgId::FileItemSelectionChanged: {
            auto* item = VMsgEngine::dataOf(MsgId::FileItemSelectionChanged, event);
            // The comparison with m_currentRect stops an echo: when the panel has already made
            // this rect current, the message causes no second round of selecting.
            if (alive(item) && item->renderRect() && item->renderRect() != m_currentRect)
                selectOnly(item->renderRect());
            break;
        }
        case MsgId::ReplaceBegin: {
            auto* item = VMsgEngine::dataOf(MsgId::ReplaceBegin, event);
            // The old clip's rect and its place in the stack are noted before the replacement
            // starts. onReplacementFinished relies on both to put the new clip's rect in the same
            // place, so this message has to come before ReplaceEnd.
            if (alive(item)) {
                m_replaceRect = item->renderRect();
                m_replaceIndex = surface->renderRectIndex(m_replaceRect);
            }
            break;
        }
        case MsgId::ReplaceEnd:
            onReplacementFinished(VMsgEngine::dataOf(MsgId::ReplaceEnd, event));
            break;
        case MsgId::RenderRectApplied:
            onScreenMoved(VMsgEngine::dataOf(MsgId::RenderRectApplied, event));
            break;
        case MsgId::PreplanPreOpen:
        case MsgId::OutputSwitchBegin:
            // From here until the switch is refused or ends, onFileItemAdded leaves new clips
            // unselected. Otherwise the selection would jump from clip to clip while a whole set
            // is being added.
            m_selectAddedItems = false;
            break;
        case MsgId::PreplanSwitchRefused:
        case MsgId::OutputSwitchEnd:
            m_selectAddedItems = true;
            break;
        case MsgId::PreplanShortcutsChanged:
            updateKeyVisualButtons();
            break;
        case MsgId::PreplanSwitchFromHost: {
            const auto [force, toOutput, guid] = VMsgEngine::anyData(MsgId::PreplanSwitchFromHost, event);
            onPrePlanSwitchFromLan(force, toOutput, guid);
            break;
        }
        case MsgId::LanPlay:
        case MsgId::LanPause:
        case MsgId::LanStop: {
            // The three ids share one path: the id picks both the play command and the key under
            // which the payload is read, so the two choices must stay in the same order.
            const E_PlayCommand command = id == MsgId::LanPlay    ? PlayCommandPlay
                                          : id == MsgId::LanPause ? PlayCommandPause
                                                                  : PlayCommandStop;
            const auto lanId = id == MsgId::LanPlay ? MsgId::LanPlay : id == MsgId::LanPause ? MsgId::LanPause : MsgId::LanStop;
            const long long value = VMsgEngine::anyData(lanId, event);
            VProgramManager::instance()->playControl(setting("RealMode"), command, int(value), true, true, false);
            break;
        }
        case MsgId::NewProjectSetUp:
            surface->updateScrollRange();
            break;
        case MsgId::BlackSwitchBegin: {
            const bool black = VMsgEngine::dataOf(MsgId::BlackSwitchBegin, event);
            // The button shows the coming state at once and stays disabled until BlackSwitchEnd,
            // so the user cannot toggle it again in the middle of the switch.
            setCheckedQuietly(m_ui.pBtnBlack, black);
            setEnabledIf(m_ui.pBtnBlack, false);
            applyBlackCover(black);
            break;
        }
        case MsgId::BlackSwitchEnd: {
            const bool black = VMsgEngine::dataOf(MsgId::BlackSwitchEnd, event);
            setEnabledIf(m_ui.pBtnBlack, true);
            applyBlackCover(black);
            // The end message has the last word: the button takes the state reported here,
            // whatever BlackSwitchBegin announced.
            setCheckedQuietly(m_ui.pBtnBlack, black);
            break;
        }
        case MsgId::RecordRegionEditing:
            onRegionEditing(VMsgEngine::anyData(MsgId::RecordRegionEditing, event));
            break;
        case MsgId::RecordRegionShown:
            onRegionShown(VMsgEngine::anyData(MsgId::RecordRegionShown, event));
            break;
        case MsgId::LanBlackScreen: {
            const bool black = VMsgEngine::dataOf(MsgId::LanBlackScreen, event);
            // Acts only on a difference, so a repeated request does not run the switch again. The
            // button is set quietly, and onBlackScreen is then called by hand because no signal
            // will trigger it.
            if (m_ui.pBtnBlack && black != m_ui.pBtnBlack->isChecked()) {
                setCheckedQuietly(m_ui.pBtnBlack, black);
                onBlackScreen();
            }
            break;
        }
        case MsgId::ProgramStatusChanged:
            showPlayState();
            break;
        case MsgId::TabletClearCanvas:
            // The request is turned into an ordinary stage action. The panel subscribes to
            // UiActionTriggered itself, so the action comes back through the first case and
            // executeAction.
            bus->postAny(MsgId::UiActionTriggered, kActionDeleteAll, true);
            break;
        case MsgId::TabletLayerAdjust:
            tabletLayerAdjust(VMsgEngine::dataOf(MsgId::TabletLayerAdjust, event),
                              VMsgEngine::textOf(MsgId::TabletLayerAdjust, event));
            break;
        default:
            QWidget::customEvent(event);
            // Returns before the accept below, leaving an id without a case to the base class.
            return;
        }
    } catch (const Any::bad_cast_exception&) {
        qWarning() << "program edit panel: message" << id << "carries a payload of another type; ignored";
    }
    // Also reached after a payload of the wrong type: the event counts as handled once the warning
    // is written.
    event->accept();
}

// ---- helpers ----------------------------------------------------------------------------

void VProgramEditWidget::clearSurfaceSelection()
{
    // The selection, the surface's current rect and m_currentRect are cleared together. If
    // m_currentRect were left behind, onReplaceByDoubleClick would still replace a clip that no
    // longer looks selected.
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    surface->clearSelection();
    surface->setCurrentRenderRect(nullptr);
    m_currentRect = nullptr;
}

// Clears first, then selects, so the rect ends up as the whole selection, and the surface and
// m_currentRect agree on it. A null rect is not handled here; the callers check for it.
void VProgramEditWidget::selectOnly(VRenderRectBase* rect)
{
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    surface->clearSelection();
    surface->setRenderRectSelected(rect, true, true);
    surface->setCurrentRenderRect(rect);
    m_currentRect = rect;
}

void VProgramEditWidget::applyBlackCover(bool black)
{
    // The cover goes on only when black output, real mode and the BlackForbidEdit setting come
    // together. In any other combination it is taken off, so the method serves for both
    // directions.
    setCovered(black && setting("RealMode") && setting("BlackForbidEdit"), false);
}

void VProgramEditWidget::updateKeyVisualButtons()
{
    struct KeyVisual
    {
        VToolButton* button;
        const char* shortcut;
        const char* image;
    };
    const KeyVisual buttons[] = {
        {m_ui.btnKVRed, "Alt+1", "btn_kvred"},
        {m_ui.btnKVGreen, "Alt+2", "btn_kvgreen"},
        {m_ui.btnKVBlue, "Alt+3", "btn_kvblue"},
    };
    VMediaManager* media = VMediaManager::instance();
    for (const KeyVisual& kv : buttons) {
        if (!kv.button)
            continue;
        // The button's picture tells whether a preplan is bound to its shortcut. With one on Alt+1
        // the red button loads btn_kvredsel.png, without one btn_kvred.png, so both pictures must
        // exist for each name in the table.
        const bool bound = media->prePlanForShortcut(QLatin1String(kv.shortcut)) != nullptr;
        const QString image = QLatin1String(kv.image) + (bound ? QStringLiteral("sel") : QString());
        kv.button->setImage(QStringLiteral(":/control/Resources/control/%1.png").arg(image));
    }
}

void VProgramEditWidget::showLayerMenu(const QString& text)
{
    QPoint point;
    if (!parsePoint(text.toLocal8Bit().toStdString(), point)) {
        qWarning() << "program edit panel: a layer menu without a point \"x,y\" is ignored";
        return;
    }
    // The callbacks ask the panel when the menu calls them, so visibility, check marks and actions
    // follow the state at that moment and not at the time of creation. They hold this, so the
    // panel has to outlive the open menu.
    VDynamicMenu* menu = VMenuManager::instance()->createLayerEditMenu(
        {}, [this](int action) { return isActionVisible(action); },
        [this](int action) { return isActionChecked(action); }, [this](int action) { return executeAction(action); });
    if (!menu)
        return;
    // popup() returns at once while the menu is still open, so it cannot be deleted here; the
    // attribute makes Qt delete it when it closes. The point is taken as global screen
    // coordinates.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(point);
}

void VProgramEditWidget::tabletLayerAdjust(VProgramFileItemBase* item, const std::string& text)
{
    // The message is queued: the item may have been removed since it was posted.
    if (!alive(item) || !item->renderRect())
        return;
    // The action posted below carries just its number and not the clip, so the clip is made the
    // selected and current one first.
    selectOnly(item->renderRect());
    // top, bottom, up one, down one
    static const std::pair<const char*, int> actions[] = {{"1", 1558}, {"2", 1559}, {"3", 1561}, {"4", 1560}};
    for (const auto& [key, action] : actions)
        if (text == key)
            VMsgEngine::instance()->postAny(MsgId::UiActionTriggered, action, true);
}

// ---- lock, project and monitor changes -------------------------------------------------

void VProgramEditWidget::onLockChanged()
{
    // The setting is copied into m_locked, which the SelectFileItemRect case tests, so it must be
    // refreshed here on each change. The selection is cleared when locking and when unlocking
    // alike.
    m_locked = setting("RT_Locked");
    const bool enabled = !m_locked;
    setEnabledIf(m_ui.btnMonitorEdit, enabled);
    setEnabledIf(m_ui.pBtnBlack, enabled);
    setEnabledIf(m_ui.renderEditWidget, enabled);
    setEnabledIf(m_ui.frame, enabled);
    setEnabledIf(m_ui.btnOutput_Keepprogress, enabled);
    clearSurfaceSelection();
}

// Serves two messages, told apart by id. It undoes what onProjectClosed set: the surface's signals
// flow again, added clips are selected again, and the current rect is taken over from the surface.
void VProgramEditWidget::onProjectReady(int id)
{
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    surface->blockSignals(false);
    m_selectAddedItems = true;
    m_currentRect = surface->currentRenderRect();
    // For ProjectClosing the view is not fitted here; the flag makes addMonitorRects update the
    // scroll range as each port arrives on the current canvas. For the other message the canvas is
    // fitted at once.
    if (id == MsgId::ProjectClosing)
        m_fitOnPortAdded = true;
    else
        surface->fitCanvasToView();
    // ProjectCloseStarted destroys the region rect, so it is made anew here. If the surface has no
    // render target yet, m_regionRect stays null and the next call tries again.
    if (!m_regionRect)
        createRegionRect();
    VMsgEngine::instance()->postData(MsgId::FileItemSelected, nullptr, false);
}

void VProgramEditWidget::onProjectClosed()
{
    m_currentRect = nullptr;
    m_selectAddedItems = false;
    if (m_ui.pBtnBlack && m_ui.pBtnBlack->isChecked()) {
        // Leave black output at once: the next project starts without it.
        VConfiger* settings = VConfiger::instance();
        const QString key = QStringLiteral("SwitchEffLen");
        // The user's length is only borrowed. With 800 stored, the setting reads 100 while
        // onBlackScreen runs and 800 again afterwards. The restore must stay after the call, or
        // the user's value would be lost or the short length would not apply.
        const int length = settings->getInt(key);
        settings->setValue(key, 100);
        setCheckedQuietly(m_ui.pBtnBlack, false);
        onBlackScreen();
        settings->setValue(key, length);
    }
    // No blocker here, unlike in the WorkModeChanged case: if real mode was off, the button's
    // signals go out and what is connected to them runs.
    if (m_ui.realModeButton)
        m_ui.realModeButton->setChecked(true);
    // The surface stays silent from here until onProjectReady lifts the block; a path that skips
    // that method would leave the panel deaf to it.
    m_ui.renderEditWidget->blockSignals(true);
}

void VProgramEditWidget::onMonitorChanged(VMonitorItem* monitor)
{
    if (!alive(monitor))
        return;
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    const st_MonitorInfoStru& info = monitor->getInfo();
    // Visibility follows the monitor's closed flag for each of its rects. Name, geometry and title
    // are written only to the rects of the kind that addMonitorRects lays, so rects of another
    // kind keep their own placement.
    for (VRenderRectBase* rect : monitor->rectsMatching()) {
        surface->setRenderRectVisible(rect, !info.bClosed);
        if (rect->ownerKind() != kUnsavedRectKind)
            continue;
        rect->setFrameText(info.name);
        surface->setRenderRectName(rect, info.name);
        rect->setFrameTitleVisible(!info.bNameHidden);
        // sourceRect() and destRect() hand out references, so these assignments change the rect
        // itself. Both get the same quad, which keeps the monitor unscaled, and applyToEngine then
        // passes the finished geometry on in one go.
        rect->sourceRect() = info.position;
        rect->destRect() = info.position;
        rect->setRotation(info.angle, false);
        rect->applyToEngine(false);
    }
}

// Lays one rect for the monitor on each of two canvases, the edit and the output one of its
// family, so that both show it. A canvas that does not exist is skipped without giving up the
// other.
void VProgramEditWidget::addMonitorRects(VMonitorItem* monitor)
{
    if (!monitor)
        return;
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    VCanvasManager* canvases = VCanvasManager::instance();
    const bool screen = isScreenItem(monitor);
    const QStringList names = isR6MonitorItem(monitor)
                                  ? QStringList{QStringLiteral("OutputCanvas_R6"), QStringLiteral("EditCanvas_R6")}
                                  : QStringList{QStringLiteral("EditCanvas"), QStringLiteral("OutputCanvas")};
    const st_MonitorInfoStru& info = monitor->getInfo();
    VEngineApi* api = VEngineApi::current();
    for (const QString& name : names) {
        VCanvasItem* canvas = canvases->canvasByName(name);
        if (!canvas)
            continue;
        // Without an engine the frame is null, and the rect is still created, just without an
        // engine object.
        VEngineObject* frame = api ? api->createFrame() : nullptr;
        if (frame) {
            VFrameStyle fill;
            fill.outlineColor = screen ? 0xFF131313u : 0xFF000000u;
            fill.outlineKind = 3;
            api->frameSetStyle(frame, fill);
        }
        st_RenderRectInfoStru r;
        r.name = info.name;
        r.sourceRect = info.position;
        r.destRect = info.position;
        r.owner = monitor;
        r.mapper = surface;
        // This kind is how onMonitorChanged later recognises the rects whose name and geometry it
        // has to keep up to date.
        r.ownerKind = kUnsavedRectKind;
        r.targetObject = canvas->renderTarget();
        r.engineObject = frame;
        r.objectKind = int(VEngineObjectKind::Frame);
        r.enabled = !info.bClosed;
        r.rotation = info.angle;
        if (screen)
            r.frameStyle.outlineColor = 0xFF363738u;
        VRenderRectBase* rect = VRenderRectManager::instance()->createRenderRect(r);
        if (!rect) {
            // Until setOwnsEngineObject below, the frame belongs to this method, so it has to be
            // released when no rect was created to take it over.
            if (frame)
                api->release(frame);
            continue;
        }
        rect->setOwnsEngineObject(true);
        rect->setFrameTitle(info.name, kWhite, 0, 0, 0, !info.bNameHidden);
        // Only the rect on the current canvas joins the surface, and it is frozen there so that
        // handling clips does not move it. The rect on the other canvas exists but keeps its frame
        // hidden.
        if (canvas == canvases->currentCanvas()) {
            surface->addRenderRect(rect, screen ? RoleScreen : RolePort, VRenderEditWidget::RectSnaps, false);
            surface->setRenderRectFrozen(rect, true);
            if (m_fitOnPortAdded && !screen)
                surface->updateScrollRange();
        } else {
            rect->setFrameVisible(false, true);
        }
    }
    // Sent after the loop, so the rects are already in place when listeners react to the monitor.
    VMsgEngine::instance()->postDataFiltered(static_cast<QObject*>(monitor), MsgId::MonitorChanged, monitor, true);
}

// ---- file items ------------------------------------------------------------------------

void VProgramEditWidget::onFileItemAdded(VProgramFileItemBase* item)
{
    // Takes a new clip's rect onto the surface in a fixed order: style, flags, insertion, audio
    // gating, stacking position, then the check whether it belongs to the shown canvas. Stacking
    // needs the rect to be in the surface's list already. An item without a rect is ignored.
    VRenderRectBase* rect = item ? item->renderRect() : nullptr;
    if (!rect)
        return;
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    VProgramItem* program = item->program();
    const bool audio = item->mediaType() == kAudioKind;
    const bool r6 = program && program->isR6Program();

    // Starts from the rect's own style, so fields not set here survive. The rotation is copied
    // over because the outline has to turn with the clip.
    VFrameStyle style = rect->frameStyle();
    style.outlineColor = 0xFF00FFFFu;
    style.outlineWidth = 1;
    style.outlineKind = 1;
    style.rotation = rect->rotation();
    rect->setFrameStyle(style);

    // For audio, 0xFE9F is 0xFFFF without 0x0160, so bits 5, 6 and 8 are off. An R6 program takes
    // the rotation bit away on top of that, for audio and visual clips alike.
    int flags = audio ? 0xFE9F : 0xFFFF;
    if (r6)
        flags &= ~int(VRenderEditWidget::RectRotatable);
    surface->addRenderRect(rect, RoleFileItem, flags, audio, true);

    if (audio) {
        // An audio item is heard only while it belongs to the current program.
        const QPointer<VProgramFileItemBase> guard(item);
        // The effectors keep this predicate and ask it later, when the item may already be deleted
        // or the current program may have changed. The QPointer turns null on deletion, so the
        // answer is then false and no dangling pointer is used.
        auto heard = [guard]() {
            VProgramFileItemBase* it = guard.data();
            return it && alive(it) && it->program() &&
                   it->program() == VProgramManager::instance()->currentProgram();
        };
        for (int key : {kFadeEffector, kCutEffector})
            if (auto effector = rect->effector(key))
                effector->setEnablePredicate(heard);
        // The same predicate sets the starting state, so the rect is right from the beginning and
        // not just once an effector asks.
        rect->setEnabled(heard());
    }

    VProgramLayerItem* layer = item->layer();
    if (program && layer) {
        // The surface keeps ports, screens and clips in one list, while the program counts only
        // clips. With 5 clips in the layers before, index 2 within the layer and 4 other rects,
        // the rect goes to 5 + 2 + 4 = 11.
        const int unsaved =
            surface->renderRects([](VRenderRectBase* r) { return !isFileItemRect(r); }).size();
        surface->moveRenderRect(rect, program->filesBeforeLayer(layer) + layer->indexOf(item) + unsaved);
    }

    // An audio rect was just laid on the surface's own target: it is shown too.
    const VCanvasItem* shown = surface->canvas();
    const VEngineObject* target = rect->targetObject();
    if ((shown && target == shown->renderTarget()) || (audio && target && target == surface->renderTarget())) {
        // Writes back the value just read: a frame that was hidden stays hidden, and the call
        // serves to apply the state. A clip on a canvas that is not shown goes the other way, with
        // its frame hidden and its rect taken off the surface.
        rect->setFrameVisible(rect->isFrameVisible(), true);
    } else {
        rect->setFrameVisible(false, true);
        surface->removeRenderRect(rect);
    }

    // The title is cut to the first 8 characters: "Background loop" becomes "Backgrou".
    if (item->mediaType() == kPlaylistKind && item->media())
        rect->setFrameTitle(item->media()->name().left(8), kWhite, 0, 0, 0, true);

    if (m_selectAddedItems)
        selectOnly(rect);
    else
        surface->setRenderRectSelected(rect, false, true);

    // A document shown turns to its start page, or names the page it shows.
    if (auto* office = dynamic_cast<VProgramOfficeFileItem*>(item))
        office->applyStartPage();

    const auto& regionEditing = services().isRegionEditing;
    // The callback may be unset, and calling an empty one would fail, so it is tested first. While
    // a region is being edited the new rect is frozen, like the rects that onRegionEditing froze
    // when the editing began.
    if (!regionEditing)
        qWarning() << "program edit panel: the video-production page has not told whether it edits a region";
    else if (regionEditing())
        surface->setRenderRectFrozen(rect, true);
}

void VProgramEditWidget::onReplaceByDoubleClick(VMediaItemBase* media)
{
    if (!m_currentRect)
        return;
    // isHidden() reports whether the label itself was hidden, so the test also holds while a
    // parent window is not on screen, where isVisible() would be false.
    if (!m_overlayLabel->isHidden()) {
        VTipDlg::warning(this, QStringLiteral("提示"), QStringLiteral("当前黑屏中，请解除黑屏后再操作!"), VTipDlg::Ok);
        return;
    }
    // Ports, screens and the region rect are owned by a monitor or by this panel, so the cast
    // gives null for them and the double click does nothing.
    auto* item = dynamic_cast<VProgramFileItemBase*>(m_currentRect->owner());
    if (!item || item->isLocked() || !media || !VFileSwitchDetector::instance()->canSwitch())
        return;
    // Both sides are tested: the clip being replaced must be of a visual type and the new media of
    // a frame type. Otherwise an audio clip could be swapped for a picture.
    if (!VMediaManager::isVisualMediaType(item->mediaType()) || !VMediaManager::isFrameMediaType(media->type()))
        return;
    VProgramManager::instance()->replaceFileItem(item, media, true);
}

void VProgramEditWidget::onStackingFromProgram(VProgramFileItemBase* item)
{
    if (!alive(item) || !item->program() || !item->renderRect())
        return;
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    VProgramItem* program = item->program();
    // The program's order is the model, and the surface follows it. Index 0 goes to the back,
    // which also covers a program with a single clip, and the last index goes to the front.
    const QList<VProgramFileItemBase*> items = program->fileItems(-1);
    const int index = items.indexOf(item);
    VRenderRectBase* rect = item->renderRect();
    if (index < 0)
        return;
    if (index == 0) {
        surface->sendRenderRectToBack(rect);
    } else if (index == items.size() - 1) {
        surface->bringRenderRectToFront(rect);
    } else {
        // Placed relative to its neighbour's rect, because the surface's indexes also count ports
        // and screens. If the clip before it sits at 6 on the surface, position 7 is asked for.
        surface->moveRenderRect(rect, surface->renderRectIndex(items[index - 1]->renderRect()) + 1);
        VMsgEngine::instance()->postData(MsgId::CurrentOutputProgram, program, true);
    }
}

void VProgramEditWidget::onReplacementFinished(VProgramFileItemBase* item)
{
    if (!alive(item))
        return;
    const bool realMode = setting("RealMode");
    // The old rect may have been destroyed since ReplaceBegin noted it, so the manager is asked
    // whether it still knows the pointer before the pointer is used.
    if (!m_replaceRect || !VRenderRectManager::instance()->contains(m_replaceRect))
        return;
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    m_replaceRect->setEnabled(realMode);
    surface->setRenderRectSelected(m_replaceRect, false, true);
    VRenderRectBase* rect = item->renderRect();
    if (!rect)
        return;
    surface->setRenderRectSelected(rect, true, true);
    surface->setCurrentRenderRect(rect);
    m_currentRect = rect;
    // The new rect takes over the index stored at ReplaceBegin, so the replacement keeps the old
    // clip's depth in the stack.
    surface->moveRenderRect(rect, m_replaceIndex);
}

void VProgramEditWidget::onScreenMoved(VRenderRectBase* rect)
{
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    // Rects that are not selected are ignored, so geometry applied by other code is not written
    // back into the monitor as if the user had dragged the screen.
    if (!rect || !VRenderRectManager::instance()->contains(rect) || !surface->isRenderRectSelected(rect))
        return;
    auto* screen = dynamic_cast<VMonitorItem*>(rect->owner());
    if (!isScreenItem(screen))
        return;
    // This is a reference into the monitor, so the two assignments store the new placement
    // directly. updateItemRects is called afterwards because it has to work from the stored
    // values.
    st_MonitorInfoStru& info = screen->getInfo();
    info.position = rect->destRect();
    info.angle = rect->rotation();
    VMonitorManager::instance()->updateItemRects(screen);
}

void VProgramEditWidget::onPrePlanSwitchFromLan(bool force, bool toOutput, const QString& guid)
{
    auto* preplan = VSafeObjectRegistry::instance().findAs<VPrePlanMediaItem>(guid);
    const bool realMode = setting("RealMode");
    if (realMode && setting("RT_BlackOutput")) {
        // Called directly and not posted, so the action has been run before black output is
        // switched off and before the preplan switch below starts.
        executeAction(kActionDeleteAll);
        VProjectManager::instance()->switchBlackOutput(10);
    }
    if (preplan)
        VPreplanInvoker::switchPrePlan(preplan, toOutput, force);
    // In real mode, or when the switch goes to the output, the preplan becomes the current one;
    // otherwise it is only marked as pending. If the guid finds nothing, no switch is made, but
    // null is still handed on here.
    if (realMode || toOutput)
        VMediaManager::instance()->setCurrentPrePlan(preplan);
    else
        VMediaManager::instance()->setPendingPrePlan(preplan);
}

// ---- the video-production region --------------------------------------------------------

void VProgramEditWidget::createRegionRect()
{
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    // There is at most one region rect, and it needs the surface's target to draw on. Leaving
    // early keeps m_regionRect null, which the other region methods allow for.
    if (m_regionRect || !surface->renderTarget())
        return;
    VEngineApi* api = VEngineApi::current();
    VEngineObject* frame = api ? api->createFrame() : nullptr;
    if (frame) {
        VFrameStyle fill;
        fill.outlineColor = 0x33ECCAFEu;
        fill.outlineKind = 3;
        api->frameSetStyle(frame, fill);
    }
    const PointRect canvasQuad = PointRect::fromOrigin(QPointF(0, 0), 0, 1920, 1080);
    st_RenderRectInfoStru r;
    r.name = QStringLiteral("RecordRegion");
    r.engineObject = frame;
    r.objectKind = int(VEngineObjectKind::Frame);
    r.targetObject = surface->renderTarget();
    r.ownerKind = kUnsavedRectKind;
    r.framePlacement = 1;
    r.surfaceSpace = true;
    r.mapper = surface;
    r.owner = this;
    r.sourceRect = canvasQuad;
    // The source stays in canvas units, 1920 by 1080, while the destination is mapped to the
    // surface, because this rect is laid in surface space. The two differ as soon as the view is
    // zoomed or scrolled.
    r.destRect = surface->mapRectToSurface(canvasQuad);
    r.frameStyle.outlineColor = 0xFFECCAFEu;
    VRenderRectBase* rect = VRenderRectManager::instance()->createWindowDelegate(r);
    if (!rect) {
        if (frame)
            api->release(frame);
        return;
    }
    rect->setOwnsEngineObject(true);
    m_regionRect = rect;
    surface->addRenderRect(rect, RoleFileItem, 0xFFBF, true, false);
    // The region covers the whole canvas in surface space, where hits come
    // first: until the video-production page shows it (2113) and edits it
    // (2112) it stays hidden and frozen, or it would take every click meant
    // for the clips under it.
    surface->setRenderRectVisible(rect, false);
    surface->setRenderRectFrozen(rect, true);
    // Sent last, so listeners get a rect that is already on the surface, hidden and frozen.
    VMsgEngine::instance()->postAny(MsgId::RecordRegionRect, rect, false);
}

void VProgramEditWidget::destroyRegionRect()
{
    if (!m_regionRect)
        return;
    VRenderRectBase* rect = m_regionRect;
    // The pointers are cleared before the rect is taken down, so a handler that runs during the
    // removal finds no region and not one half destroyed. The rect leaves the surface before the
    // manager destroys it.
    m_regionRect = nullptr;
    if (m_currentRect == rect)
        m_currentRect = nullptr;
    m_ui.renderEditWidget->removeRenderRect(rect);
    VRenderRectManager::instance()->destroyRenderRect(rect);
}

void VProgramEditWidget::onRegionEditing(bool on)
{
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    for (VRenderRectBase* rect : surface->renderRects()) {
        const bool region = rect == m_regionRect;
        // While editing is on, every rect but the region is frozen, so a drag cannot catch a clip
        // underneath. Turning it off reverses this: the region is frozen and the others are freed.
        surface->setRenderRectFrozen(rect, on ? !region : region);
        if (!region)
            rect->setFrameEnabled(false);
    }
    if (!on)
        clearSurfaceSelection();
    // Announces the region's rect even though it was not moved, so listeners can take up its
    // present geometry whenever editing starts or stops.
    if (m_regionRect)
        VMsgEngine::instance()->postDataFiltered(static_cast<QObject*>(m_regionRect), MsgId::RenderRectApplied, m_regionRect, true);
}

void VProgramEditWidget::onRegionShown(bool shown)
{
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    if (m_regionRect)
        surface->setRenderRectVisible(m_regionRect, shown);
    // Hiding the region also ends its editing, with the same freezing as onRegionEditing(false),
    // or the clips would stay frozen behind a region nobody can see. Showing it changes only the
    // visibility; it stays as frozen as it was until editing is turned on.
    if (!shown) {
        for (VRenderRectBase* rect : surface->renderRects()) {
            const bool region = rect == m_regionRect;
            surface->setRenderRectFrozen(rect, region);
            if (!region)
                rect->setFrameEnabled(false);
        }
        clearSurfaceSelection();
    }
    if (m_regionRect)
        VMsgEngine::instance()->postDataFiltered(static_cast<QObject*>(m_regionRect), MsgId::RenderRectApplied, m_regionRect, true);
}
