// Placeholder until rows, columns and merged areas land.
#include "panels/table/tableview.h"

void VTableView::insertRow(bool) {}
void VTableView::insertColumn(bool) {}
void VTableView::removeRows() {}
void VTableView::removeColumns() {}
void VTableView::removeRowAt(int) {}
void VTableView::removeColumnAt(int) {}
void VTableView::mergeOrSplit() {}
void VTableView::applySpans() {}
void VTableView::setSpanRect(const QRect&) {}
void VTableView::clearSpansIn(const QRect&) {}
VTableView::SpanHit VTableView::spanAt(const QModelIndex&, QRect*) const { return SpanHit::None; }
QList<QRect> VTableView::spansIn(const QRect&, bool) const { return {}; }
