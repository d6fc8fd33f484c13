#include "panels/programeditwidget.h"

#include <QWidget>

int VProgramEditWidget::addMediaAt(const QString&, const QPointF&) { return 0; }
void VProgramEditWidget::dropMedia(const QString&, const QPointF&, const QPointF&) {}
int VProgramEditWidget::placeMedia(VMediaItemBase*, const QPointF&) { return 0; }
VProgramFileItemBase* VProgramEditWidget::addMediaAtPoint(VMediaItemBase*, const QPointF&) { return nullptr; }
VProgramFileItemBase* VProgramEditWidget::addMediaInQuad(VMediaItemBase*, const PointRect&) { return nullptr; }
void VProgramEditWidget::generateBatch(const QList<VMediaItemBase*>&, int, VRenderRectBase*, const QPointF&) {}
void VProgramEditWidget::dragEnterEvent(QDragEnterEvent* event) { QWidget::dragEnterEvent(event); }
void VProgramEditWidget::dragMoveEvent(QDragMoveEvent* event) { QWidget::dragMoveEvent(event); }
void VProgramEditWidget::dragLeaveEvent(QDragLeaveEvent* event) { QWidget::dragLeaveEvent(event); }
void VProgramEditWidget::dropEvent(QDropEvent* event) { QWidget::dropEvent(event); }
