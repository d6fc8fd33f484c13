/*
 * Builds a small frameless dialog whose spin box is limited to the sheets of the workbook; the
 * button accepts the dialog and sheetNumber reads the spin box.
 */
#include "panels/table/selectsheetdlg.h"

#include "ui/formathelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

VSelectSheetDlg::VSelectSheetDlg(int sheetCount, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    resize(212, 125);
    setStyleSheet(loadDialogStyleSheet());

    auto* column = new QVBoxLayout(this);
    column->setSpacing(6);
    column->setContentsMargins(11, 11, 11, 11);
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    column->addWidget(m_label);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_spin = new QSpinBox(this);
    m_spin->setMinimum(1);
    m_spin->setMaximum(100);
    row->addWidget(m_spin);
    m_ok = new QPushButton(tr("确定"), this);
    row->addWidget(m_ok);
    column->addLayout(row);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    m_label->setText(tr("Excel文档有") + QStringLiteral("%1").arg(sheetCount) + tr("页,选择导入的页数!"));
    // Replaces the limit of 100 set above: 12 sheets give the range 1 to 12. Without qMax, a count
    // of 0 would pull the minimum down to 0 as well.
    m_spin->setMaximum(qMax(1, sheetCount));
    m_spin->setValue(1);
}

int VSelectSheetDlg::sheetNumber() const
{
    return m_spin->value();
}
