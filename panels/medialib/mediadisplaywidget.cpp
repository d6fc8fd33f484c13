// Placeholder: replaced by the entry widget base's own code.
#include "panels/medialib/mediadisplaywidget.h"
#include "panels/medialib/mediacontainerbase.h"

VMediaDisplayWidget::VMediaDisplayWidget(VMediaContainerBase* container) : QFrame(container), m_container(container) {}
VMediaDisplayWidget::~VMediaDisplayWidget() = default;
bool VMediaDisplayWidget::setMediaItem(VMediaItemBase*) { return true; }
bool VMediaDisplayWidget::isMenuItemVisible(int) { return false; }
bool VMediaDisplayWidget::onMenuItemTriggered(int) { return true; }
bool VMediaDisplayWidget::isMenuItemChecked(int) { return false; }
void VMediaDisplayWidget::setGroup(VMediaGroup*) {}
bool VMediaDisplayWidget::canDrag(VMediaItemBase*) { return true; }
bool VMediaDisplayWidget::isMenuItemEnabled(int) { return true; }
void VMediaDisplayWidget::showContextMenu() {}
void VMediaDisplayWidget::showProperties() {}
void VMediaDisplayWidget::showSettings() {}
void VMediaDisplayWidget::callPrePlan(bool) {}
void VMediaDisplayWidget::updatePrePlan(int) {}
bool VMediaDisplayWidget::deleteNode(VMediaListNodeItem*) { return false; }
void VMediaDisplayWidget::toggleMainKvShortCut(VMediaItemBase*, int) {}
void VMediaDisplayWidget::onShortCutChanged(QString) {}
void VMediaDisplayWidget::onKvShortCutChanged() {}
void VMediaDisplayWidget::customEvent(QEvent*) {}
void VMediaDisplayWidget::contextMenuEvent(QContextMenuEvent*) {}
