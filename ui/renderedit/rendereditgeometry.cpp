// Moving, resizing, rotating, snapping and alignment on the render-rect surface.
#include "ui/renderedit/rendereditwidget.h"

void VRenderEditWidget::onBtnAlign(RenderAlignMode align)
{
    qWarning("VRenderEditWidget: alignment %d is not available in this build", int(align));
}
