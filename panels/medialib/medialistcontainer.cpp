#include "panels/medialib/medialistcontainer.h"

#include "panels/medialib/medialistitemwidget.h"

#include <QLabel>

// Placeholder bodies: the list view is being built.

VMediaTreeWidget::VMediaTreeWidget(QWidget* parent) : QTreeWidget(parent) {}
void VMediaTreeWidget::onItemEditFinished(QWidget*) {}
void VMediaTreeWidget::onItemDoubleClickedSlot(QTreeWidgetItem*, int) {}
QList<VMediaListItemWidget*> VMediaTreeWidget::getSelectedItems() const { return {}; }
bool VMediaTreeWidget::isSubNode(VMediaListItemWidget*, VMediaListItemWidget*) const { return false; }
bool VMediaTreeWidget::isItemVisible(QTreeWidgetItem*) const { return false; }
void VMediaTreeWidget::clearItemsRelation(QTreeWidgetItem*) {}
void VMediaTreeWidget::mousePressEvent(QMouseEvent* event) { QTreeWidget::mousePressEvent(event); }
void VMediaTreeWidget::mouseMoveEvent(QMouseEvent*) {}
void VMediaTreeWidget::keyPressEvent(QKeyEvent* event) { QTreeWidget::keyPressEvent(event); }

VMediaItemDelegate::VMediaItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
QWidget* VMediaItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    return QStyledItemDelegate::createEditor(parent, option, index);
}
void VMediaItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    QStyledItemDelegate::setEditorData(editor, index);
}
void VMediaItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    QStyledItemDelegate::setModelData(editor, model, index);
}
void VMediaItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}
void VMediaItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
}
QSize VMediaItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QStyledItemDelegate::sizeHint(option, index);
}

VMediaListContainer::VMediaListContainer(QWidget* parent) : VMediaContainerBase(parent) {}
VMediaListContainer::~VMediaListContainer() = default;
bool VMediaListContainer::addItem(VMediaItemBase*, bool) { return true; }
bool VMediaListContainer::refreshItem(VMediaItemBase*) { return false; }
void VMediaListContainer::selectItems(const QList<VMediaItemBase*>&) {}
void VMediaListContainer::makeItemCurrent(VMediaItemBase*) {}
bool VMediaListContainer::removeItem(VMediaItemBase*) { return true; }
bool VMediaListContainer::setGroup(VMediaGroup* group, ItemFilter filter)
{
    m_group = group;
    m_itemFilter = std::move(filter);
    return group != nullptr;
}
VMediaGroup* VMediaListContainer::addFolder() { return nullptr; }
void VMediaListContainer::insertFolder() {}
VMediaListNodeItem* VMediaListContainer::currentNode() const { return VMediaContainerBase::currentNode(); }
void VMediaListContainer::closeMenu() {}
void VMediaListContainer::setSelectionMode(int) {}
bool VMediaListContainer::addGroupRow(VMediaGroup*, bool) { return true; }
void VMediaListContainer::removeGroupRows(VMediaGroup*) {}
VMediaListItemWidget* VMediaListContainer::createRow() { return nullptr; }
void VMediaListContainer::insertRow(VMediaListItemWidget*, QTreeWidgetItem*, int) {}
QList<VMediaListItemWidget*> VMediaListContainer::rows() const { return {}; }
VMediaListItemWidget* VMediaListContainer::rowOfItem(VMediaItemBase*) const { return nullptr; }
VMediaListItemWidget* VMediaListContainer::groupRowOf(VMediaGroup*) const { return nullptr; }
VMediaListItemWidget* VMediaListContainer::rowOfNode(VMediaListNodeItem*) const { return nullptr; }
void VMediaListContainer::fillGroup(VMediaGroup*, const ItemFilter&, QTreeWidgetItem*) {}
void VMediaListContainer::moveCurrentAway(VMediaListItemWidget*) {}
void VMediaListContainer::onListItemSelected(QTreeWidgetItem*, QTreeWidgetItem*) {}
void VMediaListContainer::onItemSelectionChangedSlot() {}
void VMediaListContainer::onListItemDoubleClicked(QTreeWidgetItem*, int) {}
void VMediaListContainer::onItemTextEdit(QTreeWidgetItem*, int, QString&) {}
void VMediaListContainer::onItemExpanded(QTreeWidgetItem*) {}
void VMediaListContainer::onItemCollapsed(QTreeWidgetItem*) {}
void VMediaListContainer::setTreeWidgetType(int type) { m_treeType = type; }
void VMediaListContainer::resizeEvent(QResizeEvent* event) { VMediaContainerBase::resizeEvent(event); }
void VMediaListContainer::contextMenuEvent(QContextMenuEvent*) {}
void VMediaListContainer::showEvent(QShowEvent* event) { VMediaContainerBase::showEvent(event); }
void VMediaListContainer::applyColumnVisibility() {}
