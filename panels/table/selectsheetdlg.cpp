// Placeholder until the sheet choice lands.
#include "panels/table/selectsheetdlg.h"

VSelectSheetDlg::VSelectSheetDlg(int, QWidget* parent) : QDialog(parent) {}
int VSelectSheetDlg::sheetNumber() const { return 1; }
