/*
 * Turns a drag within a list into a pair of row numbers, and checks typed numbers against a range.
 * The press remembers the row under the cursor; the drop corrects its target for the place the
 * moved row leaves, then emits the pair.
 */
#include "ui/uilib/orderlist.h"

#include <QDropEvent>
#include <QMouseEvent>

namespace VUILIB {

VOrderListWidget::VOrderListWidget(QWidget* parent) : QListWidget(parent)
{
    setDropIndicatorShown(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::InternalMove);
}

void VOrderListWidget::mousePressEvent(QMouseEvent* event)
{
    QListWidgetItem* item = itemAt(event->pos());
    m_dragRow = item ? row(item) : -1;
    QListWidget::mousePressEvent(event);
}

void VOrderListWidget::dropEvent(QDropEvent* event)
{
    event->setDropAction(Qt::MoveAction);
    QListWidgetItem* item = itemAt(event->pos());
    m_dropRow = item ? row(item) : -1;
    if (m_dropRow == -1 || m_dragRow == -1)
        return;
    switch (dropIndicatorPosition()) {
    case QAbstractItemView::AboveItem:
        // Taking out a row above the target shifts the target up: row 1 dropped above row 3 ends
        // at row 2.
        if (m_dropRow != 0 && m_dragRow < m_dropRow)
            --m_dropRow;
        break;
    case QAbstractItemView::BelowItem:
        // Row 4 dropped below row 1 ends at row 2, while row 1 dropped below row 3 ends at row 3
        // uncorrected.
        if (m_dropRow < m_dragRow)
            ++m_dropRow;
        break;
    default:
        break;
    }
    emit itemPosChanged(m_dragRow, m_dropRow);
    QListWidget::dropEvent(event);
}

VIntValidator::VIntValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent)
{
}

QValidator::State VIntValidator::validate(QString& input, int&) const
{
    if (input.isEmpty() || input == QLatin1String("-"))
        return Intermediate;
    bool ok = false;
    const int value = input.toInt(&ok, 10);
    return ok && value >= bottom() && value <= top() ? Acceptable : Invalid;
}

void VIntValidator::fixup(QString& input) const
{
    // A line edit calls this when editing ends on input that is not Acceptable, such as an empty
    // field.
    input = QString::number(bottom());
}

void VIntValidator::setRange(int bottom, int top)
{
    QIntValidator::setRange(bottom, top);
}

}  // namespace VUILIB
