// Placeholder until the byte form and the table image land.
#include "panels/table/tableview.h"

void VTableView::setGridColor(const QColor& color) { m_gridColor = color; }
QImage VTableView::renderRange(const QItemSelectionRange&, const QRect&) const { return {}; }
QImage VTableView::renderImage() const { return {}; }
void VTableView::writeTo(QDataStream&) const {}
void VTableView::readFrom(QDataStream&) {}
void VTableView::loadFile(const QString&) {}
void VTableView::saveFile(const QString&) const {}
