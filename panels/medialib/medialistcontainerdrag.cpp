#include "panels/medialib/medialistcontainer.h"

#include "panels/medialib/medialistitemwidget.h"

#include <QLabel>

// Placeholder bodies: drag and drop of the list view is being built.

int VMediaTreeWidget::getLineInFolderItemModel(QTreeWidgetItem*, QRect, QPoint) const { return -1; }
void VMediaListContainer::importFolder(const QString&) {}
void VMediaListContainer::showDropIndicator(QTreeWidgetItem*, QRect, QPoint) {}
void VMediaListContainer::moveRowNextTo(VMediaListItemWidget*, VMediaListItemWidget*, int) {}
void VMediaListContainer::moveRowInto(VMediaListItemWidget*, VMediaListItemWidget*) {}
void VMediaListContainer::importFolderInto(const QString&, VMediaGroup*) {}
void VMediaListContainer::importFolderContents(const QString&, VMediaGroup*) {}
QTreeWidgetItem* VMediaListContainer::dropTargetAt(const QPoint&, QRect*) const { return nullptr; }
void VMediaListContainer::moveAction(st_GroupMove) {}
void VMediaListContainer::setDragAble(bool able) { m_dragAble = able; }
void VMediaListContainer::dragMoveEvent(QDragMoveEvent*) {}
void VMediaListContainer::dragLeaveEvent(QDragLeaveEvent*) {}
void VMediaListContainer::dropEvent(QDropEvent*) {}
void VMediaListContainer::dropRows(const QPoint&) {}
void VMediaListContainer::dropFiles(const QList<QUrl>&, const QPoint&) {}
void VMediaListContainer::appendToShownGroup(VMediaListItemWidget*) {}
void VMediaListContainer::hideDropLines() {}
