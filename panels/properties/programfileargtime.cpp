// The time and play rows of the program-file page: continue play, the time
// cut with its start and end, the play mode with its duration or count, the
// end mode and the preplan to jump to.
#include "panels/properties/programfileargpage.h"

#include "media/mediaitembase.h"

void VProgramFileArgPage::onTimeChange() {}

void VProgramFileArgPage::onTimeCutEffectiveDetector() {}

void VProgramFileArgPage::onComboBoxEndModeCurIndexChanged(int) {}

void VProgramFileArgPage::onComboBoxJumpResourceNameCurIndexChanged(int) {}

void VProgramFileArgPage::onComboBoxPlayModeCurIndexChanged(int) {}

void VProgramFileArgPage::onContinuePlayProgressClicked() {}

void VProgramFileArgPage::onPlayCountChanged() {}

void VProgramFileArgPage::onBtnAcquireStartTimeClicked() {}

void VProgramFileArgPage::onBtnAcquireEndTimeClicked() {}

void VProgramFileArgPage::onCheckBox_enableTimeCutClicked() {}

void VProgramFileArgPage::onBtnRestoreStartTimeClicked() {}

void VProgramFileArgPage::onBtnRestoreEndTimeClicked() {}

void VProgramFileArgPage::refreshTimeRows() {}

void VProgramFileArgPage::refreshPlayRows() {}

void VProgramFileArgPage::fillJumpTargets() {}

void VProgramFileArgPage::selectJumpTarget(const QString&) {}

void VProgramFileArgPage::updateJumpTargetLabel(VMediaItemBase*) {}
