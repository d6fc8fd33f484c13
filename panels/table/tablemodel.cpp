// Placeholder until the table model lands.
#include "panels/table/tablemodel.h"

#include <QItemSelectionModel>

VTableModel::VTableModel(QObject* parent) : QAbstractItemModel(parent), m_selection(new QItemSelectionModel(this, this)) {}
VTableModel::~VTableModel() = default;
QModelIndex VTableModel::index(int row, int column, const QModelIndex&) const { return createIndex(row, column); }
QModelIndex VTableModel::parent(const QModelIndex&) const { return {}; }
int VTableModel::rowCount(const QModelIndex&) const { return m_rowCount; }
int VTableModel::columnCount(const QModelIndex&) const { return m_columnCount; }
QVariant VTableModel::data(const QModelIndex&, int) const { return {}; }
bool VTableModel::setData(const QModelIndex&, const QVariant&, int) { return false; }
QVariant VTableModel::headerData(int, Qt::Orientation, int) const { return {}; }
Qt::ItemFlags VTableModel::flags(const QModelIndex&) const { return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled; }
void VTableModel::insertRowAt(int) {}
void VTableModel::insertColumnAt(int) {}
void VTableModel::removeRowAt(int) {}
void VTableModel::removeColumnAt(int) {}
void VTableModel::setRowCount(int rows) { m_rowCount = rows; }
void VTableModel::setColumnCount(int columns) { m_columnCount = columns; }
QString VTableModel::columnName(int) { return {}; }
QFont VTableModel::defaultFont() { return QFont(); }
