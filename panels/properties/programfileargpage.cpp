// The program-file page: the binding to one file item through the bus, and
// the refresh machinery that re-reads the model on every notice.
#include "panels/properties/programfileargpage.h"

#include "core/any.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "media/mediaitembase.h"
#include "model/programfileitem.h"
#include "panels/effects/effectpanelbase.h"
#include "ui/durationedit.h"
#include "ui/formathelpers.h"
#include "ui/smallcontrols.h"
#include "ui/uilib/slider.h"
#include "ui/uilib/toolbutton.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QWheelEvent>

namespace {

// Has to equal the context the strings have in the translation files; otherwise translate()
// returns the source text.
const char kContext[] = "VProgramFileArgPage";

// The bus messages the page always hears, and those it hears for its item only.
const int kUnfilteredMessages[] = {MsgId::PreplansMovedToGroup, MsgId::FileItemSelected,   MsgId::MediaItemChanged,
                                   MsgId::UiLockChanged,        MsgId::ProjectCloseStarted, MsgId::ProjectLoadFinished,
                                   MsgId::PreplanPreOpen};
// Subscribed in bind with the item as filter and dropped together in dropFilteredSubscriptions.
// RenderRectApplied is handled apart from these because its filter is the item's rect.
const int kItemMessages[] = {MsgId::FileItemPropertyChanged, MsgId::FileItemLeavingLayer, MsgId::EffectAdded,
                             MsgId::EffectRemoved, MsgId::EffectChanged, MsgId::FileItemEffectsAdded};

// The change code that stands for the whole record applied.
constexpr int kWholeRecord = 0x8000;
// The media type of preplans.
constexpr int kPreplanType = 0x20000;
// The width the name is elided to by both refreshName and onMediaSettingsChanged; the full name
// goes into the tool tip.
constexpr int kNameWidth = 150;

QString translated(const char* text)
{
    return QCoreApplication::translate(kContext, text);
}

}  // namespace

// ---- construction ---------------------------------------------------------------

VProgramFileArgPage::VProgramFileArgPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VProgramFileArgPage"));
    setupUi();
    fillModeLists();
    // Filled again whenever the popup asks for it, besides on every bind, so the list does not
    // depend on the moment of binding.
    m_ui.cmbPreplanList->showPopupCallback = [this] { fillJumpTargets(); };
    m_ui.cmbPreplanList->hide();
    m_ui.timeEdit_PlayTime->hide();
    m_ui.spinBox_playCount->hide();
    m_ui.frame_playMode_2->hide();
    m_ui.frame_endMode->hide();
    m_ui.frame_endMode_2->hide();
    setInputLimits();
    installWheelGuard();
    // The editors that setEditorSignalsBlocked silences. An editor that a refresh writes to and
    // that is missing here emits during the refresh as if the user had changed it, unless the
    // refresh blocks it itself.
    m_mutedEditors = {m_ui.timeEdit_PlayPos,
                      m_ui.timeEdit_PlayTime,
                      m_ui.cmbEndMode,
                      m_ui.cmbPreplanList,
                      m_ui.slider_volume,
                      m_ui.lineEdit_Volume,
                      m_ui.lineEdit_XAxis,
                      m_ui.lineEdit_YAxis,
                      m_ui.lineEdit_Width,
                      m_ui.lineEdit_Height,
                      m_ui.lineEdit_Angle,
                      m_ui.checkBox_fileAlpha,
                      m_ui.checkBox_YC,
                      m_ui.checkBox_continuePlayProgress,
                      m_ui.spinBox_startPage,
                      m_ui.lineEdit_page,
                      m_ui.spinBox_playCount};
    VMsgEngine* bus = VMsgEngine::instance();
    for (int id : kUnfilteredMessages)
        bus->subscribe(this, id);
    // Comes after the mode lists and input limits are set, so the connections made here do not
    // fire for those.
    wireSlots();
    refreshEnabledState();
}

VProgramFileArgPage::~VProgramFileArgPage()
{
    // The bus knows the page by its pointer and must forget it before the page is gone.
    VMsgEngine::instance()->unsubscribeAll(this);
    // Drops pointers only; the panels are child widgets and are deleted by the QWidget destructor.
    m_effectPanels.clear();
    m_mutedEditors.clear();
}
// ---- wheel guard ------------------------------------------------------------------

bool VProgramFileArgPage::eventFilter(QObject* watched, QEvent* event)
{
    // Keeps a wheel turn over an unfocused control from changing its value while the user scrolls
    // the page. Returning true below keeps the event from the control; a focused control gets it
    // as usual.
    if (event->type() == QEvent::Wheel && watched != this) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->hasFocus()) {
            // The value stays; the page scrolls instead.
            QWheelEvent scroll(*static_cast<QWheelEvent*>(event));
            QCoreApplication::sendEvent(m_ui.scrollArea->verticalScrollBar(), &scroll);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- bus ----------------------------------------------------------------------------

void VProgramFileArgPage::customEvent(QEvent* event)
{
    // Message ids are used directly as Qt event types, so the type is all that is needed to tell
    // messages apart.
    const int id = int(event->type());
    // Called for its effect: an item that died without notice is unbound here, before anything
    // below reads m_item.
    liveItem();
    auto* anyEvent = dynamic_cast<VAnyDataEvent*>(event);
    void* filter = anyEvent ? anyEvent->filter() : nullptr;
    // Posters hand their own pointers over as they are: each is read back as
    // the type it was posted as.
    void* boundFilter = m_item;

    // These messages are handled whether or not an item is bound, and each returns. Whatever falls
    // through to the default belongs to the bound item and is checked against it further down.
    switch (id) {
    case MsgId::FileItemSelected:
        bind(VMsgEngine::dataOf(MsgId::FileItemSelected, event));
        return;
    case MsgId::UiLockChanged:
        refreshEnabledState();
        return;
    case MsgId::ProjectCloseStarted:
        m_ui.scrollArea->horizontalScrollBar()->setValue(0);
        m_ui.scrollArea->verticalScrollBar()->setValue(0);
        return;
    case MsgId::ProjectLoadFinished:
        unbind();
        clearPage();
        return;
    case MsgId::MediaItemChanged:
        if (VMediaItemBase* media = VMsgEngine::dataOf(MsgId::MediaItemChanged, event))
            onMediaSettingsChanged(media);
        return;
    case MsgId::PreplanPreOpen:
        // Only the binding goes. m_shownItem stays, so the editors keep their values and liveItem
        // still clears them once that item is dead.
        unbind();
        refreshEnabledState();
        return;
    case MsgId::PreplansMovedToGroup:
        if (m_item)
            selectJumpTarget(m_item->nextPlayResourceId());
        return;
    case MsgId::FileItemLeavingLayer:
        // The item the editors show leaves: bound or left from a pick of nothing.
        if (anyEvent && filter && filter == static_cast<void*>(m_shownItem)) {
            clearPage();
            unbind();
            refreshEnabledState();
        }
        return;
    default:
        break;
    }

    // The messages of the bound item: filtered by it.
    if (!m_item)
        return;
    // Has to stand before the filter test below: this message is filtered by the rect, never by
    // the item, and would be dropped there. Comparing the payload with m_rectFilter ignores a
    // message from a rect bound earlier.
    if (id == MsgId::RenderRectApplied) {
        void* rect = VMsgEngine::dataOf(MsgId::RenderRectApplied, event);
        if (!rect || rect != m_rectFilter)
            return;
        // m_updating is not set on this path, so the editors are muted directly around the
        // refresh.
        setEditorSignalsBlocked(true);
        refreshPlacement();
        setEditorSignalsBlocked(false);
        return;
    }
    // A message posted for the previous item can arrive after another one is bound; its filter no
    // longer matches and it is ignored.
    if (!anyEvent || filter != boundFilter)
        return;
    try {
        switch (id) {
        case MsgId::FileItemPropertyChanged: {
            const int code = VMsgEngine::anyData(MsgId::FileItemPropertyChanged, event);
            // Makes the refresh mute the editors and makes slots that check the flag return early.
            // Effect panels are left out of both refreshes, as they follow the effect messages
            // below.
            m_updating = true;
            // refreshByChange would send this code to its default and refresh the same rows;
            // refreshAll also copies the start time into the record first.
            if (code == kWholeRecord)
                refreshAll(false);
            else
                refreshByChange(code, false);
            m_updating = false;
            return;
        }
        case MsgId::EffectAdded:
            onEffectAdded(VMsgEngine::anyData(MsgId::EffectAdded, event));
            return;
        case MsgId::EffectRemoved:
            onEffectRemoved(VMsgEngine::anyData(MsgId::EffectRemoved, event));
            return;
        case MsgId::EffectChanged:
            onEffectChanged(VMsgEngine::anyData(MsgId::EffectChanged, event));
            return;
        case MsgId::FileItemEffectsAdded:
            onDefaultEffectsAttached();
            return;
        default:
            return;
        }
    } catch (const Any::bad_cast_exception&) {
        // If the exception came out of a refresh, the flag would stay set and the slots that check
        // it would ignore the user's edits from then on.
        m_updating = false;
        qWarning() << "VProgramFileArgPage: bus message" << id << "carries an unexpected payload";
    }
}

// Names only the page and the message ids and never touches the old item or rect, so it can be
// called when both are already deleted.
void VProgramFileArgPage::dropFilteredSubscriptions()
{
    VMsgEngine* bus = VMsgEngine::instance();
    bus->unsubscribe(this, MsgId::RenderRectApplied);
    for (int id : kItemMessages)
        bus->unsubscribe(this, id);
    m_rectFilter = nullptr;
}

// Drops the old item's subscriptions first, whatever arrives. A null item unbinds and empties the
// name but leaves m_shownItem; a live one is subscribed to and shown in full. The flag stays set
// throughout, so filling the list and the editors is not taken for input.
void VProgramFileArgPage::bind(VProgramFileItemBase* item)
{
    m_updating = true;
    fillJumpTargets();
    dropFilteredSubscriptions();
    if (!item) {
        m_item = nullptr;
        m_ui.label_mediaName->setText(QString());
        m_ui.label_mediaName->setToolTip(QString());
        // The editors keep the last item's values: they go when it does.
        if (m_shownItem)
            VMsgEngine::instance()->subscribe(this, MsgId::FileItemLeavingLayer, static_cast<void*>(m_shownItem));
    } else if (VSafeObjectRegistry::instance().isAlive(item)) {
        // m_item is the item that commands act on, m_shownItem the one whose values are in the
        // editors. They differ after a pick of nothing or an unbind, when the first is null and
        // the second is not.
        m_item = item;
        m_shownItem = item;
        VMsgEngine* bus = VMsgEngine::instance();
        // Converted to void* from the same pointer type as boundFilter in customEvent. Another
        // base class could give another address, and the comparison there would fail.
        void* filter = item;
        for (int id : kItemMessages)
            bus->subscribe(this, id, filter);
        if (VRenderRectBase* rect = item->renderRect()) {
            // The rect posts itself as payload and as a QObject filter.
            m_rectFilter = rect;
            bus->subscribe(this, MsgId::RenderRectApplied, static_cast<QObject*>(rect));
        }
        // Effect panels are included, since they may still point to the item bound before.
        refreshAll(true);
    }
    // A payload that is no longer alive binds nothing: the page keeps its
    // previous item without its notices.
    m_updating = false;
    // Needed for a pick of nothing as well, where refreshAll has not run and the page has to be
    // disabled.
    refreshEnabledState();
}

// Neither clears nor disables the editors and leaves m_shownItem set; callers add clearPage or
// refreshEnabledState as they need.
void VProgramFileArgPage::unbind()
{
    dropFilteredSubscriptions();
    m_item = nullptr;
}

VProgramFileItemBase* VProgramFileArgPage::liveItem()
{
    // The item the editors show was removed and its removal's notice (1258)
    // has not come: the page shows nothing of it any more, as that notice has it.
    const VSafeObjectRegistry& registry = VSafeObjectRegistry::instance();
    // Both answers are taken before anything changes, because clearPage resets m_shownItem. The
    // registry is asked about the pointer alone, so a dead item is not dereferenced.
    const bool shownGone = m_shownItem && !registry.isAlive(m_shownItem);
    const bool boundGone = m_item && !registry.isAlive(m_item);
    if (shownGone)
        clearPage();
    // After a pick of nothing m_item is null while the shown item can still die, so either case
    // leads here.
    if (shownGone || boundGone) {
        unbind();
        refreshEnabledState();
    }
    return m_item;
}

void VProgramFileArgPage::onMediaSettingsChanged(VMediaItemBase* media)
{
    // Compared by resource id, not by pointer, so another media object with the same id also
    // updates the name.
    if (m_item && m_item->media() && media->info().resourceid == m_item->media()->info().resourceid) {
        const QString name = media->name();
        m_ui.label_mediaName->setText(elideText(name, m_ui.label_mediaName->font(), kNameWidth));
        m_ui.label_mediaName->setToolTip(name);
    }
    // Independent of the bound item: a changed preplan may be listed as a jump target even when
    // nothing is bound.
    if (media->info().type & kPreplanType)
        updateJumpTargetLabel(media);
}

// ---- refresh ------------------------------------------------------------------------

void VProgramFileArgPage::setEditorSignalsBlocked(bool blocked)
{
    // Blocking is not counted: one call with false frees the editors however often they were
    // blocked. The refreshes therefore block once around all rows, and a row refresh must not
    // unblock on its own.
    for (QWidget* editor : qAsConst(m_mutedEditors))
        editor->blockSignals(blocked);
}

void VProgramFileArgPage::refreshAll(bool withEffectPanels)
{
    if (!m_item)
        return;
    // Brings the record's start in line with the item's time info before the rows are refreshed.
    m_item->fileInfo().offsettime = m_item->timeInfo().llStart;
    // Read once, so that blocking and unblocking always pair up even if the flag changes in
    // between.
    const bool block = m_updating;
    if (block)
        setEditorSignalsBlocked(true);
    refreshName();
    refreshOfficeRows();
    refreshTimeRows();
    refreshPlacement();
    refreshSwitches();
    // Binding shows the item's own volume, not the last item's.
    refreshVolume();
    refreshEnabledState();
    refreshKeyFrameLocks();
    if (withEffectPanels)
        refreshEffectPanels();
    if (block)
        setEditorSignalsBlocked(false);
}

// Refreshes only the rows a change code concerns. Codes are matched as whole values, not as bits:
// 2 refreshes the time rows, but 3, though it is 1 and 2 together, matches no case and refreshes
// everything through the default, as does any code not listed.
void VProgramFileArgPage::refreshByChange(int code, bool withEffectPanels)
{
    if (!m_item)
        return;
    const bool block = m_updating;
    if (block)
        setEditorSignalsBlocked(true);
    switch (code) {
    case 1:
    case 2:
    case 4:
    case 2048:
        refreshTimeRows();
        break;
    case 8:
    case 16:
    case 64:
        refreshSwitches();
        break;
    case 512:
        refreshPlacement();
        break;
    case 1024:
        refreshEnabledState();
        break;
    case 4096:
        refreshVolume();
        break;
    case 8192:
        refreshOfficeRows();
        break;
    default:
        refreshName();
        refreshOfficeRows();
        refreshTimeRows();
        refreshPlacement();
        refreshSwitches();
        refreshVolume();
        refreshEnabledState();
        refreshKeyFrameLocks();
        if (withEffectPanels)
            refreshEffectPanels();
        break;
    }
    if (block)
        setEditorSignalsBlocked(false);
}

void VProgramFileArgPage::refreshName()
{
    if (!m_item)
        return;
    const QString name = m_item->fileInfo().name;
    m_ui.label_mediaName->setText(elideText(name, m_ui.label_mediaName->font(), kNameWidth));
    m_ui.label_mediaName->setToolTip(name);
}

// Without an item only the outer frames and the effect panels are disabled, as Qt disables
// children along with their parent. With one, the lock and the media type decide for each group,
// and later writes override earlier ones: frame_pageTurning is enabled for the binding, then
// disabled again if the item is locked.
void VProgramFileArgPage::refreshEnabledState()
{
    const bool bound = m_item != nullptr;
    m_ui.frame_name->setEnabled(bound);
    m_ui.frame_layer->setEnabled(bound);
    m_ui.frame_pageTurning->setEnabled(bound);
    m_ui.container_base->setEnabled(bound);
    if (!bound) {
        for (VEffectPanelBase* panel : qAsConst(m_effectPanels))
            panel->setEnabled(false);
        return;
    }
    m_locked = m_item->isLocked();
    m_ui.btn_Lock->setChecked(m_locked);
    m_ui.btn_Lock->setToolTip(m_locked ? translated("解锁") : translated("锁定"));
    // Stays enabled for a locked item, or it could not be unlocked from here.
    m_ui.btn_Lock->setEnabled(true);

    const int type = m_item->mediaType();
    // Audio has no place on the canvas: an unlocked audio item loses the layer, position, size and
    // rotation controls but keeps its volume, which depends on the lock alone.
    const bool placementOff = m_locked || (type & MediaType::Audio);
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui.btnMoveUpLayer, m_ui.btnMoveDownLayer,
                                                      m_ui.btnMoveToTopLayer, m_ui.btnMoveToButtonLayer,
                                                      m_ui.frame_position, m_ui.frame_size, m_ui.frame_rotate})
        w->setEnabled(!placementOff);
    // Play lists are excluded here as well as audio, although they can still be placed.
    m_ui.frame_filealpha_enabled->setEnabled(!(m_locked || (type & (MediaType::Audio | MediaType::PlayList))));
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_ui.frame_volume, m_ui.frame_playstart, m_ui.frame_playEnd, m_ui.frame_playMode, m_ui.frame_playMode_2,
             m_ui.frame_endMode, m_ui.frame_endMode_2, m_ui.frame_pageTurning, m_ui.frame_startPage,
             m_ui.frame_continuePlayProgress, m_ui.checkBox_enableTimeCut, m_ui.checkBox_YC, m_ui.frame_2})
        w->setEnabled(!m_locked);
    for (VEffectPanelBase* panel : qAsConst(m_effectPanels))
        panel->setEnabled(!m_locked);
}

void VProgramFileArgPage::clearPage()
{
    // From here on the page shows no item, so liveItem and the leaving notice have nothing left to
    // compare with.
    m_shownItem = nullptr;
    // Callers may clear before they unbind, so m_item can still be set. Unmuted, the default
    // values below would go out as edits of that item.
    setEditorSignalsBlocked(true);
    m_ui.label_mediaName->setText(QString());
    m_ui.label_mediaName->setToolTip(QString());
    m_ui.timeEdit_PlayTime->setValue(0);
    m_ui.btn_Lock->setChecked(false);
    m_ui.btnVolumCtrl->setChecked(false);
    m_ui.slider_volume->setValue(100);
    m_ui.lineEdit_Volume->setText(QStringLiteral("100"));
    for (QLineEdit* edit : {m_ui.lineEdit_XAxis, m_ui.lineEdit_YAxis, m_ui.lineEdit_Width, m_ui.lineEdit_Height,
                            m_ui.lineEdit_Angle})
        edit->setText(QStringLiteral("0"));
    m_ui.checkBox_fileAlpha->setChecked(true);
    m_ui.checkBox_continuePlayProgress->setChecked(false);
    m_ui.lineEdit_page->setText(QStringLiteral("1"));
    m_ui.spinBox_startPage->setValue(1);
    m_ui.spinBox_playCount->setValue(1);
    // Puts these three back to hidden, as the constructor leaves them.
    m_ui.cmbPreplanList->hide();
    m_ui.spinBox_playCount->hide();
    m_ui.timeEdit_PlayTime->hide();
    m_lastStart = 0;
    m_lastEnd = 0;
    setEditorSignalsBlocked(false);
}
