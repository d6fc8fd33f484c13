#include "panels/programeditwidget.h"

void VProgramEditWidget::subscribeMessages() {}
void VProgramEditWidget::customEvent(QEvent* event) { QWidget::customEvent(event); }
void VProgramEditWidget::addMonitorRects(VMonitorItem*) {}
void VProgramEditWidget::createRegionRect() {}
void VProgramEditWidget::onLockChanged() {}
void VProgramEditWidget::onProjectReady(int) {}
void VProgramEditWidget::onProjectClosed() {}
void VProgramEditWidget::onMonitorChanged(VMonitorItem*) {}
void VProgramEditWidget::onFileItemAdded(VProgramFileItemBase*) {}
void VProgramEditWidget::onReplaceByDoubleClick(VMediaItemBase*) {}
void VProgramEditWidget::onStackingFromProgram(VProgramFileItemBase*) {}
void VProgramEditWidget::onReplacementFinished(VProgramFileItemBase*) {}
void VProgramEditWidget::onScreenMoved(VRenderRectBase*) {}
void VProgramEditWidget::onPrePlanSwitchFromLan(bool, bool, const QString&) {}
void VProgramEditWidget::onRegionEditing(bool) {}
void VProgramEditWidget::onRegionShown(bool) {}
void VProgramEditWidget::destroyRegionRect() {}
