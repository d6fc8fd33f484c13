#include "panels/programeditwidget.h"

bool VProgramEditWidget::executeAction(int) { return true; }
bool VProgramEditWidget::isActionVisible(int) { return false; }
bool VProgramEditWidget::isActionChecked(int) { return false; }
QMenu* VProgramEditWidget::buildStageMenu() { return nullptr; }
void VProgramEditWidget::deleteRects(int) {}
void VProgramEditWidget::resetRotation() {}
void VProgramEditWidget::resetScale() {}
void VProgramEditWidget::saveAsPrePlan(int) {}
