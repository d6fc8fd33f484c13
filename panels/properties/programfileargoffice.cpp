// The office rows of the program-file page (page turning and the start page)
// and the effect group with one panel per applied effect.
#include "panels/properties/programfileargpage.h"

#include "effects/panels/effectpanelbase.h"

void VProgramFileArgPage::onBtnPrevPageClicked() {}

void VProgramFileArgPage::onBtnNextPageClicked() {}

void VProgramFileArgPage::onLineEditPageChanged() {}

void VProgramFileArgPage::onStartPageChanged() {}

void VProgramFileArgPage::onStartPageSettingModeChanged() {}

void VProgramFileArgPage::refreshOfficeRows() {}

VEffectPanelBase* VProgramFileArgPage::effectPanel(int)
{
    return nullptr;
}

void VProgramFileArgPage::refreshEffectPanels() {}

void VProgramFileArgPage::onEffectAdded(int) {}

void VProgramFileArgPage::onEffectRemoved(int) {}

void VProgramFileArgPage::onEffectChanged(int) {}

void VProgramFileArgPage::onDefaultEffectsAttached() {}
