// Placeholder until the workbook import lands.
#include "panels/table/tableview.h"

void VTableView::importExcel(const QString&) {}
