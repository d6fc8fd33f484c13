// Placeholder until the table grid lands.
#include "panels/table/tableview.h"

#include "panels/table/tablemodel.h"

VTableView::VTableView(QWidget* parent) : QTableView(parent), m_model(new VTableModel(this)) { setModel(m_model); }
VTableView::~VTableView() = default;
VHeaderView* VTableView::rowHeader() const { return nullptr; }
VHeaderView* VTableView::columnHeader() const { return nullptr; }
QItemSelectionRange VTableView::selectionRange() const { return {}; }
QModelIndexList VTableView::selectedIndexes() const { return QTableView::selectedIndexes(); }
int VTableView::rowCount() const { return m_model->rowCount(); }
int VTableView::columnCount() const { return m_model->columnCount(); }
int VTableView::defaultRowHeight() const { return 30; }
int VTableView::defaultColumnWidth() const { return 80; }
void VTableView::setRowCount(int) {}
void VTableView::setColumnCount(int) {}
void VTableView::setDefaultRowHeight(int) {}
void VTableView::setDefaultColumnWidth(int) {}
void VTableView::applyToSelection(const CellChange&) {}
void VTableView::clearSelectedText() {}
void VTableView::enableUndo() {}
void VTableView::keyPressEvent(QKeyEvent* event) { QTableView::keyPressEvent(event); }
void VTableView::contextMenuEvent(QContextMenuEvent*) {}
void VTableView::inputMethodEvent(QInputMethodEvent* event) { QTableView::inputMethodEvent(event); }
void VTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) { emit currentIndexChanged(current, previous); }
void VTableView::onMenuClicked(const QString&) {}
UndoStepGuard::UndoStepGuard(VTableView* view) : m_history(view->history()) {}
UndoStepGuard::~UndoStepGuard() = default;
