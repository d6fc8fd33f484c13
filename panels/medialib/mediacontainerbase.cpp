// Placeholder: replaced by the container base's own code.
#include "panels/medialib/mediacontainerbase.h"

VMediaContainerBase::VMediaContainerBase(QWidget* parent) : QWidget(parent) {}
VMediaContainerBase::~VMediaContainerBase() = default;
VMediaListNodeItem* VMediaContainerBase::currentNode() const { return nullptr; }
bool VMediaContainerBase::isMenuItemVisible(int) { return false; }
VMediaDisplayWidget* VMediaContainerBase::firstSelectedWidget() const { return m_selection.value(0); }
void VMediaContainerBase::contextMenuEvent(QContextMenuEvent*) {}
void VMediaContainerBase::dragEnterEvent(QDragEnterEvent*) {}
void VMediaContainerBase::dropEvent(QDropEvent*) {}
