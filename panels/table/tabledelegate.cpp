#include "panels/table/tabledelegate.h"

#include "core/invoker.h"
#include "panels/table/tablemodel.h"

#include <QBrush>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>

namespace {

// A colour role read as a colour: a solid brush gives its colour.
QColor colorOf(const QVariant& value)
{
    if (value.type() == QVariant::Brush)
        return value.value<QBrush>().color();
    return value.value<QColor>();
}

}  // namespace

VTableDelegate::VTableDelegate(VTableModel* model, QObject* parent) : QItemDelegate(parent), m_model(model) {}

void VTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cell is drawn in its own colours, never in the palette's highlight;
    // a selected cell gets a half-transparent light blue over it instead.
    QStyleOptionViewItem cell(option);
    cell.state &= ~QStyle::State_Selected;
    if (index.data(VTableModel::WrapRole).toBool())
        cell.features |= QStyleOptionViewItem::WrapText;
    else
        cell.features &= ~QStyleOptionViewItem::WrapText;
    QItemDelegate::paint(painter, cell, index);
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, QColor(165, 207, 241, 128));
}

QWidget* VTableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    QWidget* editor = QItemDelegate::createEditor(parent, option, index);
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line)
        return editor;
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    line->setAlignment(Qt::Alignment(alignment.isValid() ? alignment.toInt() : int(Qt::AlignLeft | Qt::AlignBottom)));

    // The editor looks like the cell: its text colour, fill, font size and family.
    const QColor text = colorOf(index.data(Qt::ForegroundRole));
    const QColor fill = colorOf(index.data(Qt::BackgroundRole));
    const QVariant fontValue = index.data(Qt::FontRole);
    const QFont font = fontValue.isValid() ? fontValue.value<QFont>() : (parent ? parent->font() : QFont());
    line->setStyleSheet(QStringLiteral("color: rgb(%1,%2,%3);").arg(text.red()).arg(text.green()).arg(text.blue())
                        + QStringLiteral("background-color: rgb(%1, %2, %3);")
                              .arg(fill.red())
                              .arg(fill.green())
                              .arg(fill.blue())
                        + QStringLiteral("font:%1pt \"%2\";").arg(font.pointSize()).arg(font.family()));
    return line;
}

void VTableDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) {
        QItemDelegate::setEditorData(editor, index);
        return;
    }
    line->setText(index.data(Qt::DisplayRole).toString());
    // The editor selects its text when it gets the focus, after this call;
    // once back in the event loop the caret stands after the text, nothing selected.
    QPointer<QLineEdit> guarded(line);
    InvokerHelper::instance()->invokeQueued([guarded] {
        if (guarded)
            guarded->deselect();
    });
}

void VTableDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // The grid records its undo snapshot here, before the text changes.
    emit const_cast<VTableDelegate*>(this)->beforeEditDone();
    QItemDelegate::setModelData(editor, model, index);
}
