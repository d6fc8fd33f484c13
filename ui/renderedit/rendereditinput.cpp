// Mouse and keyboard editing on the render-rect surface.
#include "ui/renderedit/rendereditwidget.h"

#include <QMouseEvent>

// QWidget's own handler ignores a press, so Qt offers it to the parent widget next. Code that
// handles a press here must not pass it on to the base as well, or it would be marked ignored
// again.
void VRenderEditWidget::mousePressEvent(QMouseEvent* event) { QWidget::mousePressEvent(event); }
void VRenderEditWidget::mouseMoveEvent(QMouseEvent* event) { QWidget::mouseMoveEvent(event); }
void VRenderEditWidget::mouseReleaseEvent(QMouseEvent* event) { QWidget::mouseReleaseEvent(event); }
// The base handler calls mousePressEvent(), so a double click also runs the press override above.
void VRenderEditWidget::mouseDoubleClickEvent(QMouseEvent* event) { QWidget::mouseDoubleClickEvent(event); }
void VRenderEditWidget::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }
void VRenderEditWidget::keyReleaseEvent(QKeyEvent* event) { QWidget::keyReleaseEvent(event); }
void VRenderEditWidget::focusOutEvent(QFocusEvent* event) { QWidget::focusOutEvent(event); }
void VRenderEditWidget::enterEvent(QEvent* event) { QWidget::enterEvent(event); }
void VRenderEditWidget::leaveEvent(QEvent* event) { QWidget::leaveEvent(event); }
void VRenderEditWidget::contextMenuEvent(QContextMenuEvent* event) { QWidget::contextMenuEvent(event); }
// A drag has to be accepted here before Qt delivers its move and drop events; the base handler
// does not accept it.
void VRenderEditWidget::dragEnterEvent(QDragEnterEvent* event) { QWidget::dragEnterEvent(event); }
void VRenderEditWidget::dragMoveEvent(QDragMoveEvent* event) { QWidget::dragMoveEvent(event); }
void VRenderEditWidget::dropEvent(QDropEvent* event) { QWidget::dropEvent(event); }

void VRenderEditWidget::registerNudgeShortcuts()
{
    qWarning("VRenderEditWidget: keyboard nudges are not registered in this build");
}
