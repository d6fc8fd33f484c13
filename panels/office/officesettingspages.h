#pragma once
// Connects the office documents' settings operations to their pages at
// start-up: a workbook's page clipping page in the "Excel设置" frame, a
// presentation's or text document's property page in the "设置" frame; on Ok
// each runs the kind's settings command.

class QWidget;
class VOfficeMedia;

void installOfficeSettingsServices();

// The two pages run modally for the item; what the hooks call.
void runExcelSettings(VOfficeMedia* item, QWidget* parent);
void runOfficeSettings(VOfficeMedia* item, QWidget* parent);
