// Placeholder until the cell delegate lands.
#include "panels/table/tabledelegate.h"

VTableDelegate::VTableDelegate(VTableModel* model, QObject* parent) : QItemDelegate(parent), m_model(model) {}
void VTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const { QItemDelegate::paint(painter, option, index); }
QWidget* VTableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const { return QItemDelegate::createEditor(parent, option, index); }
void VTableDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const { QItemDelegate::setEditorData(editor, index); }
void VTableDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const { QItemDelegate::setModelData(editor, model, index); }
