// The input-source page: the binding to one file item of a processor program
// through the bus, the refresh from the model and the edits, each of which
// becomes a command or an effect call of the item.
#include "panels/properties/r6inputsrcargpage.h"

#include "commands/programfileplacement.h"
#include "commands/programfilesettingcommands.h"
#include "core/any.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/pointrect.h"
#include "core/safeobject.h"
#include "effects/rendereffectobj.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/renderrect.h"
#include "model/renderrectmanager.h"
#include "panels/effects/panelrows.h"
#include "panels/properties/progfilequicksettingdlg.h"
#include "ui/formathelpers.h"
#include "ui/uilib/slider.h"
#include "ui/uilib/toolbutton.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using EffectPanelRows::roundAway;
using EffectPanelRows::truncate;

namespace {

// These ids are used in three places that have to agree: looking up the item's effect, sending it
// back changed, and recognising the EffectChanged notice.
constexpr int kHslaEffectId = 25;
constexpr int kClipEffectId = 26;
// The media kind of a screen: it has neither transparency nor clipping.
constexpr int kScreenKind = 0x4000000;
// The change codes of bus 1270 the page follows: lost-signal state, lock and
// the whole record applied.
constexpr int kLostSignalChanged = 0x100;
// The codes are single bits and are tested together as a mask of 0x8500. A notice with code 0x400
// passes the test, while 0x200 gives zero and is ignored.
constexpr int kLockChanged = 0x400;
constexpr int kWholeRecord = 0x8000;

// In pixels, and equal to the minimum width given to the name label in setupTopRows.
constexpr int kNameWidth = 150;

// True while a slider of this page is held with the left button. Every way a drag can end has to
// reset it: release, hiding, disabling and destruction of the page.
const QString kMousePressSetting = QStringLiteral("RT_MousePressInR6Canvas");

// The nearest whole number within [low, high]; a value the fields cannot
// take is shown at the nearest end of their range, and the model keeps it.
QString clampedText(double value, int low, int high)
{
    // NaN would pass through std::clamp unchanged, and converting it to an integer is undefined,
    // so it is caught first. Infinities also show as the low end.
    if (!std::isfinite(value))
        return QString::number(low);
    // In the default rounding mode halves go to the even neighbour: 10.5 gives 10 and 11.5 gives
    // 12.
    const double rounded = std::nearbyint(value);
    // Clamping happens before the conversion, so a huge value cannot overflow the integer. With a
    // range starting at 0, -3.2 rounds to -3 and is shown as 0.
    return QString::number(static_cast<long long>(std::clamp(rounded, double(low), double(high))));
}

// Keeps NaN and infinity away from the clip sliders and spin boxes, where they would have no
// usable position.
double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// The index must be 0 to 3 and is not checked. Indexes 0 and 1 are the edges measured against the
// height, 2 and 3 those against the width, and other methods rely on that split by testing edge <
// 2.
const QString& edgeName(int edge)
{
    // Being static, the names outlive the call, so returning a reference is sound.
    static const QString names[] = {QStringLiteral("up"), QStringLiteral("down"), QStringLiteral("left"),
                                    QStringLiteral("right")};
    return names[edge];
}

}  // namespace

// ---- construction -------------------------------------------------------------------

R6InputSrcArgPage::R6InputSrcArgPage(QWidget* parent) : QWidget(parent)
{
    // The order matters: the widgets must exist before they are listed, the list must be complete
    // before the handlers are wired, and the refresh comes last.
    setupUi();
    // These are the editors updatePage mutes while it writes to them. A new editor with a change
    // handler belongs in this list too.
    m_watched = {m_ui.lineEdit_X,        m_ui.lineEdit_Y,          m_ui.lineEdit_W,   m_ui.lineEdit_H,
                 m_ui.spinBox_alpha,     m_ui.slider_alpha,        m_ui.radio_blackScreen,
                 m_ui.radio_stopLastFrame, m_ui.radio_Rate,        m_ui.radio_Pixel,  m_ui.spin_Left,
                 m_ui.spin_Top,          m_ui.spin_Right,          m_ui.spin_Bottom,  m_ui.slider_Left,
                 m_ui.slider_Top,        m_ui.slider_Right,        m_ui.slider_Bottom, m_ui.btn_Lock};
    wireSlots();
    // This subscription has no filter and lasts as long as the page. The others are added by bind
    // for one item and taken away by dropBinding.
    VMsgEngine::instance()->subscribe(this, MsgId::FileItemSelected);
    // Nothing is bound yet, so this clears the controls and disables the page.
    updatePage();
}

R6InputSrcArgPage::~R6InputSrcArgPage()
{
    VMsgEngine::instance()->unsubscribeAll(this);
    // A page destroyed in mid-drag never sees the release, and the setting would stay true after
    // it.
    if (m_sliderHeld)
        VConfiger::instance()->setValue(kMousePressSetting, false);
}

// Both the stored pointer and the registry have to confirm the item. This is a pure query with no
// side effects, which the refresh needs; handlers call liveItem, which also clears up a lost
// binding.
VProgramFileItemBase* R6InputSrcArgPage::boundItem() const
{
    VProgramFileItemBase* item = m_item.data();
    return item && VSafeObjectRegistry::instance().isAlive(item) ? item : nullptr;
}

// ---- bus ----------------------------------------------------------------------------

void R6InputSrcArgPage::customEvent(QEvent* event)
{
    // The bus delivers its messages as Qt events whose type is the message id.
    const int id = int(event->type());
    // Handled before the filter test further down, because a newly selected item is by nature not
    // the bound one. A null item is passed on too, and bind then empties the page.
    if (id == MsgId::FileItemSelected) {
        bind(VMsgEngine::dataOf(MsgId::FileItemSelected, event));
        return;
    }
    if (id == MsgId::RenderRectApplied) {
        // The address is compared as that of the QObject base, the form in which bind stored it.
        // The manager is also asked whether it still has the rect.
        VRenderRectBase* rect = VMsgEngine::dataOf(MsgId::RenderRectApplied, event);
        // Queued: the rect may be gone, or belong to an item bound before.
        if (!rect || static_cast<void*>(static_cast<QObject*>(rect)) != m_rectFilter ||
            !VRenderRectManager::instance()->contains(rect))
            return;
        // The item may have been given another rect since binding, so its current one is compared
        // as well.
        VProgramFileItemBase* item = liveItem();
        if (item && item->renderRect() == rect)
            updatePage();
        return;
    }

    // Events that carry no such payload give a null pointer here and are dropped by the next test.
    auto* anyEvent = dynamic_cast<VAnyDataEvent*>(event);
    // Only the notices of the bound item; a queued one of an item bound
    // before carries that item as its filter.
    if (!anyEvent || !m_itemFilter || anyEvent->filter() != m_itemFilter)
        return;
    // Reading a payload as the type its message id promises can throw. The handler below then logs
    // the message and drops it, so no exception leaves the event handler.
    try {
        switch (id) {
        case MsgId::FileItemLeavingLayer:
            // The item leaves its program: the page lets go of it and stops
            // taking edits; what it shows stays until the next pick.
            dropBinding();
            // There is deliberately no refresh here: updatePage would find no item and clear what
            // is shown.
            setEnabled(false);
            return;
        case MsgId::EffectChanged: {
            // The payload is the id of the changed effect. Changes to effects other than the two
            // on this page cause no refresh.
            const int effectId = VMsgEngine::anyData(MsgId::EffectChanged, event);
            if ((effectId == kHslaEffectId || effectId == kClipEffectId) && liveItem())
                updatePage();
            return;
        }
        case MsgId::FileItemPropertyChanged: {
            // The code may combine several bits, and one match is enough. If the item turns out to
            // be gone, liveItem has already refreshed the page itself.
            const int code = VMsgEngine::anyData(MsgId::FileItemPropertyChanged, event);
            if ((code & (kLostSignalChanged | kLockChanged | kWholeRecord)) && liveItem())
                updatePage();
            return;
        }
        default:
            return;
        }
    } catch (const Any::bad_cast_exception&) {
        qWarning() << "R6InputSrcArgPage: bus message" << id << "carries an unexpected payload";
    }
}

// Whatever was bound is let go first, even when the same item is selected again, so subscriptions
// never pile up. An item that is null, no longer alive, without a program or in a program of
// another kind leaves the page unbound and cleared.
void R6InputSrcArgPage::bind(VProgramFileItemBase* item)
{
    dropBinding();
    if (item && VSafeObjectRegistry::instance().isAlive(item)) {
        const VProgramItem* program = item->program();
        if (program && program->isR6Program()) {
            m_item = item;
            // The address is kept separately from m_item so that the subscriptions can still be
            // removed by filter after the item itself is gone.
            m_itemFilter = item;
            // The lists belong to the item they were read from.
            m_hsla.clear();
            // An empty list means the effect is absent, and the edit handlers then return without
            // sending anything.
            m_clip.clear();
            VMsgEngine* bus = VMsgEngine::instance();
            for (int id : std::initializer_list<int>{MsgId::EffectChanged, MsgId::FileItemLeavingLayer, MsgId::FileItemPropertyChanged})
                bus->subscribe(this, id, m_itemFilter);
            // An item may have no rect. Its position and size fields then stay empty and disabled,
            // and no rect notices are subscribed to.
            if (VRenderRectBase* rect = item->renderRect()) {
                // The rect posts itself as a QObject filter.
                m_rectFilter = static_cast<QObject*>(rect);
                bus->subscribe(this, MsgId::RenderRectApplied, m_rectFilter);
            }
            // An item destroyed without its leaving notice (its program
            // removed) unbinds the page at once.
            connect(item, &QObject::destroyed, this, [this] {
                // Dropping the binding clears m_item, so the refresh that follows does not touch
                // the half-destroyed object.
                dropBinding();
                updatePage();
            });
        }
    }
    // Reached on every path, so a refused item also clears the page.
    updatePage();
}

// Can be called repeatedly: the filters are null after the first call, so nothing is unsubscribed
// twice. It does not refresh the page, which is left to the caller.
void R6InputSrcArgPage::dropBinding()
{
    VMsgEngine* bus = VMsgEngine::instance();
    if (m_rectFilter)
        bus->unsubscribeFiltered(this, MsgId::RenderRectApplied, m_rectFilter);
    if (m_itemFilter)
        for (int id : std::initializer_list<int>{MsgId::EffectChanged, MsgId::FileItemLeavingLayer, MsgId::FileItemPropertyChanged})
            bus->unsubscribeFiltered(this, id, m_itemFilter);
    // If the item still exists, its destroyed connection must go. Otherwise the end of an item
    // bound earlier would unbind whatever is bound by then.
    if (VProgramFileItemBase* item = m_item.data())
        disconnect(item, &QObject::destroyed, this, nullptr);
    m_item = nullptr;
    m_itemFilter = nullptr;
    m_rectFilter = nullptr;
    // Sizes typed but not finished were meant for the old item. If they stayed listed, leaving the
    // field later would resize the new one.
    m_pendingSize.clear();
}

// The entry point for handlers: it returns the bound item or, if that has vanished, unbinds and
// clears the page before returning null. Callers just have to return.
VProgramFileItemBase* R6InputSrcArgPage::liveItem()
{
    if (VProgramFileItemBase* item = boundItem())
        return item;
    // The filter shows that a binding had been made. After dropBinding it is null, and updatePage
    // uses boundItem, so the two methods cannot call each other endlessly.
    if (m_itemFilter) {
        // Gone without its leaving notice.
        dropBinding();
        updatePage();
    }
    return nullptr;
}

// ---- refresh ------------------------------------------------------------------------

void R6InputSrcArgPage::setWatchedSignalsBlocked(bool blocked)
{
    // Blocking is a plain switch and does not count: the first unblock ends it, however often it
    // was set before.
    for (QObject* editor : qAsConst(m_watched))
        editor->blockSignals(blocked);
}

void R6InputSrcArgPage::updatePage()
{
    VProgramFileItemBase* item = boundItem();
    // The item has vanished, so its subscriptions are removed before the controls are cleared.
    if (!item && m_itemFilter)
        dropBinding();
    // The flag doubles the blocked signals: handlers that test it return even if a signal from an
    // editor outside the watched list reaches them.
    m_updating = true;
    setWatchedSignalsBlocked(true);
    if (item)
        fillFromItem(item);
    else
        clearControls();
    // Signals come back only when all controls hold their new values, so no handler sees a
    // half-filled page.
    setWatchedSignalsBlocked(false);
    m_updating = false;
}

void R6InputSrcArgPage::fillFromItem(VProgramFileItemBase* item)
{
    // The media type is a set of bits, so the screen kind is tested with a mask and not by
    // equality.
    const bool screen = item->mediaType() & kScreenKind;
    for (QFrame* frame : {m_ui.frame_alpha, m_ui.frame_cut, m_ui.frame_cutUp, m_ui.frame_cutDown, m_ui.frame_cutLeft,
                          m_ui.frame_cutRight})
        frame->setVisible(!screen);

    const st_ProgramFileStru& record = item->fileInfo();
    // The label shows the name cut to fit, and the tooltip carries it in full.
    m_ui.label_nameText->setText(elideText(record.name, m_ui.label_nameText->font(), kNameWidth));
    m_ui.label_nameText->setToolTip(record.name);

    VRenderRectBase* rect = item->renderRect();
    auto show = [this](QLineEdit* field, const QString& text) {
        // A size being typed keeps its text until its entry is finished.
        if (m_pendingSize.contains(field) && field->hasFocus())
            return;
        // setText moves the cursor to the end and drops the undo history. Skipping equal text
        // keeps the cursor in place when the user's own position edit comes back as a refresh.
        if (field->text() != text)
            field->setText(text);
    };
    if (rect) {
        // The rect stores four corners, so width and height are worked out from them. The position
        // shown is the left-top corner.
        const PointRect quad = rect->destRect();
        float width = 0;
        float height = 0;
        quad.size(width, height);
        // Rounded for display alone: a left edge at 12.6 shows as 13, and the rect keeps 12.6
        // until the user edits the field.
        show(m_ui.lineEdit_X, clampedText(quad.ltx, 0, kMaxCoordinate));
        show(m_ui.lineEdit_Y, clampedText(quad.lty, 0, kMaxCoordinate));
        show(m_ui.lineEdit_W, clampedText(width, kMinSide, kMaxCoordinate));
        show(m_ui.lineEdit_H, clampedText(height, kMinSide, kMaxCoordinate));
    } else {
        for (QLineEdit* field : {m_ui.lineEdit_X, m_ui.lineEdit_Y, m_ui.lineEdit_W, m_ui.lineEdit_H})
            field->clear();
    }

    // Any state other than 0 shows as holding the last frame.
    if (item->lostSignalState() != 0)
        m_ui.radio_stopLastFrame->setChecked(true);
    else
        m_ui.radio_blackScreen->setChecked(true);

    const bool locked = item->isLocked();
    // The tooltip set next names what a click would do, so a locked item offers unlocking.
    m_ui.btn_Lock->setChecked(locked);
    m_ui.btn_Lock->setToolTip(locked ? tr("解锁") : tr("锁定"));

    // Transparency: without the effect the window is opaque.
    const auto hsla = rect ? rect->effectInstance(kHslaEffectId) : nullptr;
    // The complete parameter list is kept, so that an edit can change one value and send the
    // others back as they were.
    m_hsla = hsla ? hsla->params() : EffectParams{};
    m_ui.slider_alpha->setRange(0, 100);
    // The effect stores a fraction and the controls show percent, so 0.5 becomes 50.
    const int percent = hsla ? roundAway(double(getEffectParamFloat(m_hsla, QStringLiteral("alpha"))) * 100.0) : 100;
    m_ui.slider_alpha->setValue(percent);
    m_ui.spinBox_alpha->setValue(percent);

    const auto clip = rect ? rect->effectInstance(kClipEffectId) : nullptr;
    // Must be set before loadClipParams, which reads the mode and the edges from this list.
    m_clip = clip ? clip->params() : EffectParams{};
    loadClipParams();

    setEnabled(true);
    // Comes after both parameter lists are loaded, since it decides from them which rows can be
    // edited. The page itself is enabled first because a child of a disabled widget stays
    // disabled.
    setRowsEnabled(locked);
}

// A row needs an unlocked item and something to edit. The name row is left out on purpose: it
// holds the lock button, which must still work for unlocking.
void R6InputSrcArgPage::setRowsEnabled(bool locked)
{
    VProgramFileItemBase* item = boundItem();
    // Without a rect there is no position or size to change.
    const bool placed = item && item->renderRect();
    m_ui.frame_layer->setEnabled(!locked);
    m_ui.frame_sigLost->setEnabled(!locked);
    m_ui.frame_pos->setEnabled(!locked && placed);
    m_ui.frame_size->setEnabled(!locked && placed);
    // An effect the item lacks cannot be edited: its rows stay off.
    m_ui.frame_alpha->setEnabled(!locked && !m_hsla.isEmpty());
    for (QFrame* frame :
         {m_ui.frame_cut, m_ui.frame_cutUp, m_ui.frame_cutDown, m_ui.frame_cutLeft, m_ui.frame_cutRight})
        frame->setEnabled(!locked && !m_clip.isEmpty());
}

// Called from updatePage with the signals blocked, so the zeros written here are not taken for
// edits.
void R6InputSrcArgPage::clearControls()
{
    setEnabled(false);
    m_ui.label_nameText->clear();
    m_ui.label_nameText->setToolTip(QString());
    for (QLineEdit* field : {m_ui.lineEdit_X, m_ui.lineEdit_Y, m_ui.lineEdit_W, m_ui.lineEdit_H})
        field->clear();
    // Zero is within every range these controls are given, so it is accepted whichever clip mode
    // was shown last.
    m_ui.slider_alpha->setValue(0);
    m_ui.spinBox_alpha->setValue(0);
    for (VSlider* slider : {m_ui.slider_Top, m_ui.slider_Bottom, m_ui.slider_Left, m_ui.slider_Right})
        slider->setValue(0);
    for (QDoubleSpinBox* spin : {m_ui.spin_Top, m_ui.spin_Bottom, m_ui.spin_Left, m_ui.spin_Right})
        spin->setValue(0);
    m_ui.btn_Lock->setChecked(false);
    m_ui.btn_Lock->setToolTip(tr("锁定"));
}

void R6InputSrcArgPage::loadClipParams()
{
    if (m_clip.isEmpty()) {
        // No clipping on the item: nothing is cut away.
        setClipRanges();
        for (VSlider* slider : {m_ui.slider_Top, m_ui.slider_Bottom, m_ui.slider_Left, m_ui.slider_Right})
            slider->setValue(0);
        for (QDoubleSpinBox* spin : {m_ui.spin_Top, m_ui.spin_Bottom, m_ui.spin_Left, m_ui.spin_Right})
            spin->setValue(0);
        return;
    }
    bool ok = false;
    // A missing or unreadable mode counts as 0.
    const int mode = EffectPanelRows::paramValue(m_clip, QStringLiteral("mode")).toInt(&ok);
    m_clipMode = ok ? mode : 0;
    // The ranges come before the values, because the controls cut a value to their current range:
    // 270 pixels set while the range is still 0 to 100 would end up as 100.
    setClipRanges();
    if (m_clipMode == ClipByProportion)
        m_ui.radio_Rate->setChecked(true);
    else
        m_ui.radio_Pixel->setChecked(true);
    showClipValues();
}

// Fits the clip controls to m_clipMode: percent with four decimals, or whole pixels up to the size
// of the source. Without a bound item the ranges stay as they are.
void R6InputSrcArgPage::setClipRanges()
{
    VProgramFileItemBase* item = boundItem();
    if (!item)
        return;
    if (m_clipMode == ClipByProportion) {
        for (VSlider* slider : {m_ui.slider_Top, m_ui.slider_Bottom, m_ui.slider_Left, m_ui.slider_Right})
            slider->setRange(0, 100);
        for (QDoubleSpinBox* spin : {m_ui.spin_Top, m_ui.spin_Bottom, m_ui.spin_Left, m_ui.spin_Right}) {
            spin->setDecimals(4);
            spin->setRange(0, 100);
        }
        return;
    }
    const st_ProgramFileStru& record = item->record();
    // A negative size is taken as 0. The range then holds just 0, and the edge cannot be moved.
    const int width = std::max(0, record.width);
    const int height = std::max(0, record.height);
    // Top and bottom are measured along the height, left and right along the width.
    m_ui.slider_Top->setRange(0, height);
    m_ui.slider_Bottom->setRange(0, height);
    m_ui.slider_Left->setRange(0, width);
    m_ui.slider_Right->setRange(0, width);
    for (QDoubleSpinBox* spin : {m_ui.spin_Top, m_ui.spin_Bottom, m_ui.spin_Left, m_ui.spin_Right})
        spin->setDecimals(0);
    m_ui.spin_Top->setRange(0, height);
    m_ui.spin_Bottom->setRange(0, height);
    m_ui.spin_Left->setRange(0, width);
    m_ui.spin_Right->setRange(0, width);
}

void R6InputSrcArgPage::showClipValues()
{
    VProgramFileItemBase* item = boundItem();
    if (!item)
        return;
    const st_ProgramFileStru& record = item->record();
    VSlider* const sliders[] = {m_ui.slider_Top, m_ui.slider_Bottom, m_ui.slider_Left, m_ui.slider_Right};
    QDoubleSpinBox* const spins[] = {m_ui.spin_Top, m_ui.spin_Bottom, m_ui.spin_Left, m_ui.spin_Right};
    for (int edge = 0; edge < 4; ++edge) {
        // Edges are stored as fractions of the side in both modes, and the mode affects display
        // and input alone.
        const double percent = finiteOrZero(double(getEffectParamFloat(m_clip, edgeName(edge))) * 100.0);
        double value = percent;
        if (m_clipMode != ClipByProportion) {
            const int side = edge < 2 ? record.height : record.width;
            // With a height of 1080, a stored 0.25 is 25 percent and gives 270 pixels for the top
            // edge.
            value = double(side) * percent / 100.0;
        }
        // Out of range, the controls show their nearest end.
        spins[edge]->setValue(value);
        // The slider takes whole numbers, while the spin box has just received the value with its
        // decimals. In proportion mode 12.75 percent is therefore exact in the spin box alone.
        sliders[edge]->setValue(truncate(value));
    }
}

// ---- edits --------------------------------------------------------------------------

void R6InputSrcArgPage::onPositionChange()
{
    if (m_updating)
        return;
    // sender() is valid only while a signal is being delivered. Called any other way, the field
    // matches neither editor and the method returns.
    auto* field = qobject_cast<QLineEdit*>(sender());
    if (field != m_ui.lineEdit_X && field != m_ui.lineEdit_Y)
        return;
    // An empty field is an entry under way, not a position.
    if (!field->hasAcceptableInput())
        return;
    VProgramFileItemBase* item = liveItem();
    VRenderRectBase* rect = item ? item->renderRect() : nullptr;
    if (!rect)
        return;
    // Only the edited axis moves: the other field may show a clamped value.
    PointRect quad = rect->destRect();
    // The validator has already accepted the text as a whole number from 0 to kMaxCoordinate.
    const float typed = field->text().toFloat();
    const bool horizontal = field == m_ui.lineEdit_X;
    if (horizontal) {
        // The other three corners move by the same distance, which keeps size and rotation. With
        // the left-top corner at 100 and 130 typed, each is shifted by 30, and the left-top corner
        // takes the typed number itself.
        const float offset = typed - float(quad.ltx);
        quad.rtx += offset;
        quad.lbx += offset;
        quad.rbx += offset;
        quad.ltx = typed;
    } else {
        const float offset = typed - float(quad.lty);
        quad.rty += offset;
        quad.lby += offset;
        quad.rby += offset;
        quad.lty = typed;
    }
    // The change goes through a command with the whole new quad, and the rotation is passed on
    // unchanged.
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::ChangeRenderRect>(
        QList<CmdImpl::ProgramFile::ChangeRenderRect::Entry>{{item->guid(), quad, rect->rotation()}}));
}

void R6InputSrcArgPage::onSizeEdited()
{
    auto* field = qobject_cast<QLineEdit*>(sender());
    // Leaving a field without typing ends here. So does the loss of focus after Enter, since Enter
    // has already taken the field off the list.
    if (m_updating || !m_pendingSize.contains(field))
        return;
    // Removed before anything else, so that a refresh below may overwrite the field even while it
    // has the focus.
    m_pendingSize.remove(field);
    VProgramFileItemBase* item = liveItem();
    VRenderRectBase* rect = item ? item->renderRect() : nullptr;
    if (!rect)
        return;
    bool ok = false;
    const int typed = field->text().toInt(&ok);
    if (!ok || typed < kMinSide || typed > kMaxCoordinate) {
        // Never applied: the field shows the model's size again.
        updatePage();
        return;
    }
    // The starting point is the model's size, not the other field's text, which may be rounded or
    // clamped. Editing the width thus leaves the height exactly as it was.
    const PointRect old = rect->destRect();
    float width = 0;
    float height = 0;
    old.size(width, height);
    if (field == m_ui.lineEdit_W)
        width = float(typed);
    else
        height = float(typed);
    // The quad is rebuilt from the old top-left corner with the same rotation, so that corner
    // stays put and the window grows or shrinks away from it.
    const PointRect quad = PointRect::fromOrigin(old.topLeft(), rect->rotation(), width, height);
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::ChangeRenderRect>(
        QList<CmdImpl::ProgramFile::ChangeRenderRect::Entry>{{item->guid(), quad, rect->rotation()}}));
}

void R6InputSrcArgPage::onAlphaChanged(int percent)
{
    // With no transparency effect on the item there is no list to change, and nothing is added.
    if (m_updating || m_hsla.isEmpty())
        return;
    VProgramFileItemBase* item = liveItem();
    if (!item)
        return;
    // A percentage of 65 is stored as 0.65, the reverse of the conversion in fillFromItem.
    setEffectParamValue(m_hsla, QStringLiteral("alpha"), QVariant(float(percent) / 100.0f));
    item->modifyEffect(kHslaEffectId, m_hsla);
}

// Finds the edge from the control that changed, turns its value back into a fraction and sends the
// whole clip list. The partner control is not set here.
void R6InputSrcArgPage::onClipEdgeChanged(const QObject* control, double value)
{
    if (m_updating || m_clip.isEmpty())
        return;
    VProgramFileItemBase* item = liveItem();
    if (!item)
        return;
    const QObject* const sliders[] = {m_ui.slider_Top, m_ui.slider_Bottom, m_ui.slider_Left, m_ui.slider_Right};
    const QObject* const spins[] = {m_ui.spin_Top, m_ui.spin_Bottom, m_ui.spin_Left, m_ui.spin_Right};
    // Stays -1 if the control is none of the eight, and nothing is written in that case.
    int edge = -1;
    bool fromSlider = false;
    for (int i = 0; i < 4; ++i) {
        if (control == sliders[i]) {
            edge = i;
            fromSlider = true;
        } else if (control == spins[i]) {
            edge = i;
        }
    }
    if (edge < 0)
        return;
    // In proportion mode 25 is divided by 100. In pixel mode 270 is divided by a height of 1080.
    // Both store 0.25.
    double divisor = 100.0;
    if (m_clipMode != ClipByProportion)
        divisor = edge < 2 ? item->record().height : item->record().width;
    // A source of unknown size cannot be clipped by pixels.
    if (divisor <= 0)
        return;
    const double fraction = value / divisor;
    setEffectParamValue(m_clip, edgeName(edge), fromSlider ? QVariant(float(fraction)) : QVariant(fraction));
    sendClip();
}

void R6InputSrcArgPage::sendClip()
{
    // Checked again here because the slider paths in eventFilter call this directly, including for
    // the transparency slider and for items without clipping.
    VProgramFileItemBase* item = liveItem();
    if (item && !m_clip.isEmpty())
        item->modifyEffect(kClipEffectId, m_clip);
}

void R6InputSrcArgPage::onClipModeChange()
{
    if (m_clip.isEmpty() || !liveItem())
        return;
    // The radio button already shows the new choice when its click arrives.
    m_clipMode = m_ui.radio_Pixel->isChecked() ? ClipByPixel : ClipByProportion;
    // The edges stay fractions: the refresh that follows shows them in the new mode.
    setEffectParamValue(m_clip, QStringLiteral("mode"), QVariant(m_clipMode));
    sendClip();
}

void R6InputSrcArgPage::onRstCut()
{
    if (m_clip.isEmpty() || !liveItem())
        return;
    // Just the edges return to 0. The mode stays as the user chose it.
    for (int edge = 0; edge < 4; ++edge)
        setEffectParamValue(m_clip, edgeName(edge), QVariant(0));
    sendClip();
}

void R6InputSrcArgPage::onLostSigSrcState()
{
    VProgramFileItemBase* item = liveItem();
    if (!item)
        return;
    // Works on a copy of the record with one field changed. The setting kind handed to the command
    // says which part of the record is meant.
    st_ProgramFileStru record = item->fileInfo();
    record.lostSigSrcState = m_ui.radio_stopLastFrame->isChecked() ? 1 : 0;
    VCMD::runCommand(
        std::make_shared<CmdImpl::ProgramFile::BaseSetting>(item->guid(), CmdImpl::ProgramFile::SettingLostSignal,
                                                            record, QMap<int, bool>()));
}

void R6InputSrcArgPage::onBtnLockClicked()
{
    VProgramFileItemBase* item = liveItem();
    if (!item)
        return;
    // The button has already switched, so its checked state is the wanted lock state, not the
    // present one.
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Lock>(item->guid(), m_ui.btn_Lock->isChecked()));
}

void R6InputSrcArgPage::postLayerAction(int action)
{
    // The program editor moves its selected item; no binding is needed.
    VMsgEngine::instance()->postAny(MsgId::UiActionTriggered, action, true);
}

// ---- event filter -------------------------------------------------------------------

bool R6InputSrcArgPage::eventFilter(QObject* watched, QEvent* event)
{
    // The filter serves sliders and spin boxes alike, so the slider cases test this before acting.
    const bool slider = watched == m_ui.slider_Top || watched == m_ui.slider_Left || watched == m_ui.slider_Bottom ||
                        watched == m_ui.slider_Right || watched == m_ui.slider_alpha;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // buttons() lists everything held down, so a press counts only if the left button is the
        // sole one.
        if (slider && static_cast<QMouseEvent*>(event)->buttons() == Qt::LeftButton) {
            VConfiger::instance()->setValue(kMousePressSetting, true);
            m_sliderHeld = true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (slider) {
            // The setting is reset before the clip list is sent, so the final state goes out with
            // the hold already lifted.
            VConfiger::instance()->setValue(kMousePressSetting, false);
            m_sliderHeld = false;
            // The processor takes the window's final state in one step.
            sendClip();
        }
        break;
    case QEvent::EnabledChange:
    case QEvent::Hide:
        // A slider disabled (the item locked elsewhere) or hidden while held
        // gets no release: the processor must not stay held back.
        if (slider && m_sliderHeld &&
            (event->type() == QEvent::Hide || !static_cast<QWidget*>(watched)->isEnabled())) {
            // The same steps as on release. Since m_sliderHeld is cleared, a slider that is first
            // disabled and then hidden runs them once.
            VConfiger::instance()->setValue(kMousePressSetting, false);
            m_sliderHeld = false;
            sendClip();
        }
        break;
    case QEvent::Wheel:
        // A spin box that has the focus keeps the wheel for changing its value. One that is merely
        // under the pointer must not change while the user scrolls the page.
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(watched); spin && !spin->hasFocus()) {
            // The value stays; the page scrolls instead.
            QWheelEvent scroll(*static_cast<QWheelEvent*>(event));
            // The scroll bar gets a copy of the event, and returning true afterwards keeps the
            // original from the spin box.
            QCoreApplication::sendEvent(m_ui.scrollArea->verticalScrollBar(), &scroll);
            return true;
        }
        break;
    default:
        break;
    }
    // Events not consumed above continue to the widget, so sliders still react normally to press
    // and release.
    return QWidget::eventFilter(watched, event);
}

// ---- start-up wiring ----------------------------------------------------------------

void installInputSourcePageServices()
{
    // The dialog gets the page as a plain QWidget through this function and needs no knowledge of
    // its class. The new page belongs to the given parent.
    VProgFileQuickSettingDlg::services().createInputSourcePage = [](QWidget* parent) -> QWidget* {
        return new R6InputSrcArgPage(parent);
    };
}
