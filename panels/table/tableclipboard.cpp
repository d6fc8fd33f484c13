// Placeholder until the table clipboard lands.
#include "panels/table/tableview.h"

void VTableView::copySelection() {}
void VTableView::cutSelection() {}
void VTableView::paste() {}
QSize VTableView::pasteTableRecord(const QByteArray&, const QModelIndex&) { return {}; }
QSize VTableView::pasteHtml(const QString&, const QModelIndex&) { return {}; }
QSize VTableView::pasteText(const QString&, const QModelIndex&) { return {}; }
