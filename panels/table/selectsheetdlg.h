#pragma once
// Asks which sheet of a workbook of several sheets to import.

#include <QDialog>

class QLabel;
class QSpinBox;
class QPushButton;

class VSelectSheetDlg : public QDialog
{
    Q_OBJECT

public:
    explicit VSelectSheetDlg(int sheetCount, QWidget* parent = nullptr);

    // The chosen sheet, counted from 1.
    int sheetNumber() const;

private:
    QLabel* m_label = nullptr;
    QSpinBox* m_spin = nullptr;
    QPushButton* m_ok = nullptr;
};
