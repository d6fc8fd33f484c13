// The office rows of the program-file page (page turning and the start page)
// and the effect group with one panel per applied effect.
#include "panels/properties/programfileargpage.h"

#include "commands/officecommands.h"
#include "commands/programfilesettingcommands.h"
#include "core/commandmanager.h"
#include "effects/effectcatalogue.h"
#include "panels/effects/effectpanelbase.h"
#include "effects/rendereffectobj.h"
#include "media/mediaitembase.h"
#include "media/office/officemedia.h"
#include "model/programfileitem.h"
#include "model/programmanager.h"
#include "model/programofficeitem.h"
#include "model/renderrect.h"
#include "panels/effects/effectpanelbody.h"
#include "ui/uilib/toolbutton.h"

#include <QAbstractSpinBox>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>

namespace {

// Goes by the media type the item records, not by the media object, so it can be true while
// officeMediaOf still yields null. Null items count as not office.
bool isOfficeItem(const VProgramFileItemBase* item)
{
    return item && fileItemClassOf(item->mediaType()) == E_FileItemClass::Office;
}

// Gives null for a null item, for an item without media and for media of another kind, since
// dynamic_cast turns all of these into null. Callers test the result instead of the item's type.
VOfficeMedia* officeMediaOf(const VProgramFileItemBase* item)
{
    return item ? dynamic_cast<VOfficeMedia*>(item->media()) : nullptr;
}

// The number of pages of the item's document, 0 while it is not known (the
// document is still being converted).
int officePageCount(const VProgramFileItemBase* item)
{
    // Callers must read 0 as "no upper limit yet", never as a limit to clamp to.
    const VOfficeMedia* document = officeMediaOf(item);
    return document ? document->pageCount() : 0;
}

// Shows the effect's state in its panel without the panel running commands:
// the header's check buttons act on the file item when they toggle, and a
// refresh only repeats what the model holds.
void showEffectState(VEffectPanelBase* panel, const VRenderEffectObj& effect)
{
    {
        // Blocks only what the panel itself emits; its child buttons still emit, hence the
        // separate blockers below.
        const QSignalBlocker blocker(panel);
        panel->setParams(effect.params());
    }
    {
        const QSignalBlocker blocker(panel->enabledCheck());
        panel->setEffectEnabled(effect.isEnabled());
    }
    const bool lineEdit = effect.isLineEdit();
    // Left alone when the button already agrees, so the enabled states below are rewritten only on
    // a change. As the button is blocked, its toggle handler does not run and the form has to be
    // brought in line by hand.
    if (panel->timeEditButton()->isChecked() != lineEdit) {
        const QSignalBlocker blocker(panel->timeEditButton());
        panel->setTimeEdit(lineEdit);
        // What the panel's own toggle does to its form, without its commands.
        if (panel->body())
            panel->body()->setEnabled(!lineEdit);
        // For an effect without parameters the restore button keeps whatever state it has.
        if (!getEffectParams(panel->effectId()).isEmpty())
            panel->restoreButton()->setEnabled(!lineEdit);
    }
}

}  // namespace

// ---- office rows --------------------------------------------------------------------

void VProgramFileArgPage::refreshOfficeRows()
{
    if (!m_item)
        return;
    const st_ProgramFileStru& r = m_item->fileInfo();
    // The type is tested as a bit mask: one office bit is enough to show the rows. Otherwise both
    // frames are hidden and their editors keep their old values.
    if (!(r.type & MediaType::OfficeKinds)) {
        m_ui.frame_startPage->hide();
        m_ui.frame_pageTurning->hide();
        return;
    }
    const bool specify = r.enableSpecifyStartPage;
    m_ui.btnSpecifyStartPage->setChecked(specify);
    m_ui.btnAutoStartPage->setChecked(!specify);
    // Relies on the caller for silence: refreshAll and refreshByChange mute this spin box while
    // m_updating is set, and onStartPageChanged returns early under that flag. Without that,
    // showing the model's page would send it back as an edit.
    m_ui.spinBox_startPage->setValue(r.startPage);
    m_ui.spinBox_startPage->setVisible(specify);
    m_ui.label_24->setVisible(specify);
    m_ui.label_35->setVisible(specify);
    // The page shown, from 1.
    const auto* office = dynamic_cast<const VProgramOfficeFileItem*>(m_item);
    const VOfficeMedia* document = officeMediaOf(m_item);
    // The two sources count differently: the office item's page is used as it is, the document's
    // counts from 0 and gets 1 added. A document at page 4 shows as 5; with neither source the row
    // shows 1.
    const int shown = office ? office->currentPage() : document ? document->currentPage() + 1 : 1;
    {
        // The field may already be muted by the running refresh. QSignalBlocker puts back the
        // state it found, so it does not unmute the field too early.
        const QSignalBlocker blocker(m_ui.lineEdit_page);
        m_ui.lineEdit_page->setText(QString::number(shown));
    }
    m_ui.frame_startPage->show();
    m_ui.frame_pageTurning->show();
}

void VProgramFileArgPage::onBtnPrevPageClicked()
{
    // Must come before m_item is used: liveItem may find the item gone and unbind it.
    if (!liveItem())
        return;
    // No page number is worked out here; the command gets the document and a direction, true for
    // back and false for forward.
    if (VOfficeMedia* document = officeMediaOf(m_item))
        VCMD::runCommand(std::make_shared<CmdImpl::Media::OfficePrevNext>(document, true));
}

void VProgramFileArgPage::onBtnNextPageClicked()
{
    if (!liveItem())
        return;
    if (VOfficeMedia* document = officeMediaOf(m_item))
        VCMD::runCommand(std::make_shared<CmdImpl::Media::OfficePrevNext>(document, false));
}

// Brings the typed text into 1..count, writes a corrected number back and turns it into the
// document's count from 0. With 12 pages, "40" becomes 12 and the command gets 11; "abc" becomes 1
// and the command gets 0.
void VProgramFileArgPage::onLineEditPageChanged()
{
    if (!liveItem() || m_updating)
        return;
    QLineEdit* field = m_ui.lineEdit_page;
    bool ok = false;
    int page = field->text().toInt(&ok);
    if (!ok)
        page = 0;
    // Covers both corrections below, so rewriting the field emits no further change.
    const QSignalBlocker blocker(field);
    if (page < 1) {
        page = 1;
        field->setText(QStringLiteral("1"));
    }
    const int count = officePageCount(m_item);
    // While the count is unknown the number passes unclamped: 40 is sent as 39.
    if (count > 0 && count < page) {
        page = count;
        field->setText(QString::number(count));
    }
    if (VOfficeMedia* document = officeMediaOf(m_item))
        VCMD::runCommand(std::make_shared<CmdImpl::Media::OfficeChanagePage>(document, page - 1));
}

// Stores the start page together with mode 1, the specified start page. Unlike the page-turning
// command this one counts from 1: with 8 pages, an entry of 20 is corrected to 8 and 8 is what the
// command gets.
void VProgramFileArgPage::onStartPageChanged()
{
    if (!liveItem() || m_updating || !isOfficeItem(m_item))
        return;
    QSpinBox* spin = m_ui.spinBox_startPage;
    int page = spin->value();
    if (page <= 0)
        page = 1;
    // The upper bound only once the document's pages are known: a count of 0
    // would make every start page 0.
    const int count = officePageCount(m_item);
    if (count > 0 && page > count)
        page = count;
    if (page != spin->value()) {
        // The correction must not emit a value change, or one edit could run the command twice.
        const QSignalBlocker blocker(spin);
        spin->setValue(page);
    }
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::OfficeSetting>(m_item->guid(), 1, page));
}

// Switches between automatic (0) and specified (1) start page. The spin box value is sent in both
// modes, and the page widgets follow the button at once, by the same rule as in refreshOfficeRows.
void VProgramFileArgPage::onStartPageSettingModeChanged()
{
    if (!liveItem() || !isOfficeItem(m_item))
        return;
    const bool specify = m_ui.btnSpecifyStartPage->isChecked();
    const int page = m_ui.spinBox_startPage->value();
    m_ui.spinBox_startPage->setVisible(specify);
    m_ui.label_24->setVisible(specify);
    m_ui.label_35->setVisible(specify);
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::OfficeSetting>(m_item->guid(), specify ? 1 : 0, page));
}

// ---- effect panels ------------------------------------------------------------------

VEffectPanelBase* VProgramFileArgPage::effectPanel(int effectId)
{
    VEffectPanelBase* panel = m_effectPanels.value(effectId);
    if (!panel) {
        // The page is the parent and the map only finds panels by effect id. Panels are kept when
        // an effect goes and used again when it returns, so there is at most one per id.
        panel = new VEffectPanelBase(effectId, this);
        m_effectPanels.insert(effectId, panel);
        // Done once, on creation: the page's eventFilter then keeps the wheel from changing a spin
        // box that has no focus.
        for (QAbstractSpinBox* spin : panel->findChildren<QAbstractSpinBox*>())
            spin->installEventFilter(this);
    }
    // Needed for a reused panel too, since it was detached with a null item when its effect went.
    panel->setFileItem(m_item);
    panel->show();
    if (getEffectParams(effectId).isEmpty())
        panel->setHasParams(false);
    // Appended, or moved to the end when it is in the group already.
    m_ui.layout_EffectGroup->removeWidget(panel);
    m_ui.layout_EffectGroup->addWidget(panel);
    return panel;
}

// Works in two passes: panels of effects no longer applied are detached and hidden, then each
// applied effect gets its panel. As effectPanel moves a panel to the end, the group finishes in
// the order of the effect list. With panels 3, 5, 7 and effects 5, 9, panels 3 and 7 are hidden, 5
// is reused and 9 is created after it.
void VProgramFileArgPage::refreshEffectPanels()
{
    if (!m_item)
        return;
    VRenderRectBase* rect = m_item->renderRect();
    if (!rect)
        return;
    // Held as a list of its own, whose shared pointers keep the effects alive through both passes.
    const QList<std::shared_ptr<VRenderEffectObj>> effects = rect->effectInstances();
    QList<int> applied;
    for (const auto& effect : effects)
        if (effect)
            applied << effect->id();
    for (auto it = m_effectPanels.cbegin(); it != m_effectPanels.cend(); ++it) {
        if (!applied.contains(it.key())) {
            it.value()->setFileItem(nullptr);
            it.value()->hide();
        }
    }
    for (const auto& effect : effects)
        if (effect)
            showEffectState(effectPanel(effect->id()), *effect);
}

void VProgramFileArgPage::onEffectAdded(int effectId)
{
    if (!liveItem())
        return;
    VEffectPanelBase* panel = effectPanel(effectId);
    // effectPanel only ever switches the parameters off, so they are switched on here.
    if (!getEffectParams(effectId).isEmpty())
        panel->setHasParams(true);
    QString name;
    QString key;
    getEffectNameAndKey(effectId, name, key);
    panel->setEffectName(name);
    // Enabled as the rest of the page: not while the item is locked.
    panel->setEnabled(!m_item->isLocked());
    if (VRenderRectBase* rect = m_item->renderRect())
        if (const std::shared_ptr<VRenderEffectObj> effect = rect->effectInstance(effectId))
            showEffectState(panel, *effect);
}

// Needs no bound item, only the id. The panel stays in the map for effectPanel to reuse.
void VProgramFileArgPage::onEffectRemoved(int effectId)
{
    VEffectPanelBase* panel = m_effectPanels.value(effectId);
    if (!panel)
        return;
    panel->setFileItem(nullptr);
    panel->hide();
}

// Updates a panel that exists and never creates one; an unknown id, a missing rect or a missing
// effect leaves everything as it is.
void VProgramFileArgPage::onEffectChanged(int effectId)
{
    VEffectPanelBase* panel = m_effectPanels.value(effectId);
    if (!panel || !m_item)
        return;
    VRenderRectBase* rect = m_item->renderRect();
    const std::shared_ptr<VRenderEffectObj> effect = rect ? rect->effectInstance(effectId) : nullptr;
    if (effect)
        showEffectState(panel, *effect);
}

void VProgramFileArgPage::onDefaultEffectsAttached()
{
    if (!liveItem())
        return;
    VRenderRectBase* rect = m_item->renderRect();
    if (!rect)
        return;
    // Going through effectPanel makes sure each panel exists, is bound to the item and stands in
    // list order before it is folded.
    for (const auto& effect : rect->effectInstances())
        if (effect)
            effectPanel(effect->id())->fold();
}
