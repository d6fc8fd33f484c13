// The tree of the library's list view and its row delegate.

#include "panels/medialib/medialistcontainer.h"

#include "media/mediadrag.h"
#include "media/mediaitembase.h"
#include "panels/medialib/medialistitemwidget.h"
#include "panels/medialib/mediapageservices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidgetItemIterator>

namespace {

bool isOfficeKind(const VMediaItemBase* item)
{
    // The kind is tested against a mask, so one shared bit is enough; a null item is not an office
    // item.
    return item && (item->type() & MediaType::OfficeKinds);
}

} // namespace

// ---- tree ------------------------------------------------------------------------

VMediaTreeWidget::VMediaTreeWidget(QWidget* parent) : QTreeWidget(parent)
{
    m_delegate = new VMediaItemDelegate(this);
    // Returning 0 is how a row with isShow() false disappears without leaving the tree. An index
    // that belongs to no media row keeps its normal height. The hook captures the tree, which owns
    // the delegate.
    m_delegate->setSizeHook([this](int height, const QStyleOptionViewItem&, const QModelIndex& index) {
        VMediaListItemWidget* row = rowOf(index);
        return row && !row->isShow() ? 0 : height;
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this, &VMediaTreeWidget::onItemDoubleClickedSlot);
    // Connected before the delegate is installed, so the edited text is read
    // before the view's own editor handling closes the editor.
    connect(m_delegate, &QAbstractItemDelegate::closeEditor, this, &VMediaTreeWidget::onItemEditFinished);
    setItemDelegate(m_delegate);
}

VMediaListItemWidget* VMediaTreeWidget::asRow(QTreeWidgetItem* item)
{
    // QTreeWidgetItem is not a QObject, so qobject_cast cannot be used here. Plain tree items and
    // null both give null.
    return dynamic_cast<VMediaListItemWidget*>(item);
}

VMediaListItemWidget* VMediaTreeWidget::rowOf(const QModelIndex& index) const
{
    return index.isValid() ? asRow(itemFromIndex(index)) : nullptr;
}

void VMediaTreeWidget::onItemEditFinished(QWidget* editor)
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    // Escape closes the editor too, so the signal also follows a cancelled edit and carries
    // whatever text the editor held. An editor of another type gives an empty text.
    QString text = line ? line->text() : QString();
    emit itemTextEditFinished(currentItem(), currentColumn(), text);
}

void VMediaTreeWidget::onItemDoubleClickedSlot(QTreeWidgetItem*, int) {}

QList<VMediaListItemWidget*> VMediaTreeWidget::getSelectedItems() const
{
    QList<VMediaListItemWidget*> out;
    // Walks the tree from top to bottom, so the result follows the order on screen and not the
    // order of selection. The iterator takes only a non-const tree, hence the cast.
    for (QTreeWidgetItemIterator it(const_cast<VMediaTreeWidget*>(this), QTreeWidgetItemIterator::Selected); *it;
         ++it) {
        if (VMediaListItemWidget* row = asRow(*it))
            out.append(row);
    }
    return out;
}

bool VMediaTreeWidget::isSubNode(VMediaListItemWidget* parentRow, VMediaListItemWidget* row) const
{
    if (!parentRow || !row)
        return false;
    const QTreeWidgetItem* ancestor = parentRow;
    // The cast picks the tree item's parent, since a row is also a widget with a parent() of its
    // own. The walk starts above the row, so a row is not its own sub-node.
    for (const QTreeWidgetItem* up = static_cast<QTreeWidgetItem*>(row)->parent(); up; up = up->parent()) {
        if (up == ancestor)
            return true;
    }
    return false;
}

bool VMediaTreeWidget::isItemVisible(QTreeWidgetItem* item) const
{
    if (!item || !isVisible())
        return false;
    // Only collapsed ancestors and a hidden tree count; a row that is scrolled out of view is
    // still reported as visible.
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) {
        if (!up->isExpanded())
            return false;
    }
    return true;
}

void VMediaTreeWidget::clearItemsRelation(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // Deleting a tree item deletes its children, so the links are cut at every level below and
    // each row can then be deleted by its owner. The items stay alive, and the given item keeps
    // its own place in the tree.
    const QList<QTreeWidgetItem*> children = item->takeChildren();
    for (QTreeWidgetItem* child : children)
        clearItemsRelation(child);
}

void VMediaTreeWidget::mousePressEvent(QMouseEvent* event)
{
    // Remembered as the starting point from which mouseMoveEvent measures the drag.
    if (event->button() == Qt::LeftButton)
        m_pressPos = event->pos();
    QTreeWidget::mousePressEvent(event);
}

// Moves never reach the tree's own handling: dragging the mouse starts a drag
// of the selection and does not extend it.
void VMediaTreeWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!currentItem() || !(event->buttons() & Qt::LeftButton))
        return;
    // The distance is the sum of both axes. With a drag distance of 10, a move by (6, 3) gives 9
    // and is ignored, while (6, 4) gives 10 and starts the drag.
    if ((event->pos() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    startMediaListDrag();
}

void VMediaTreeWidget::startMediaListDrag()
{
    QList<VMediaListNodeItem*> nodes;
    for (VMediaListItemWidget* row : getSelectedItems()) {
        // A group row contributes its group alone; its child rows are added only if they are
        // selected themselves. Rows bound to nothing are left out.
        if (row->isGroupRow())
            nodes.append(row->group());
        else if (row->mediaItem())
            nodes.append(row->mediaItem());
    }
    if (nodes.isEmpty())
        return;
    MediaDrag::Package package = MediaDrag::listDrag(nodes);
    // A package without mime data means there is nothing to drag, and no drag is started.
    if (package.mimeData)
        MediaDrag::exec(this, std::move(package));
}

void VMediaTreeWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_PageUp && event->key() != Qt::Key_PageDown) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    // The page keys turn the pages of an office document and do nothing else.
    event->accept();
    // The event is accepted by now, so the page keys neither scroll the list nor reach a parent
    // widget, even when no page is turned.
    VMediaListItemWidget* row = asRow(currentItem());
    if (!row || row->isGroupRow() || !isOfficeKind(row->mediaItem()))
        return;
    const auto& turn = mediaListServices().officePrevNext;
    if (!turn) {
        MediaPages::logUnset("office page turn");
        return;
    }
    // The second argument is true for Page Up and false for Page Down.
    turn(row->mediaItem(), event->key() == Qt::Key_PageUp);
}

// ---- delegate --------------------------------------------------------------------

VMediaItemDelegate::VMediaItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* VMediaItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    return new QLineEdit(parent);
}

// The editor starts with the name selected up to its extension.
void VMediaItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line)
        return;
    const QString text = index.data(Qt::EditRole).toString();
    line->setText(text);
    // Only the last dot counts: "clip.final.mp4" selects the ten characters of "clip.final". A
    // name without a dot is selected whole, and one whose only dot comes first gets no selection.
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    line->setSelection(0, dot < 0 ? text.size() : dot);
}

void VMediaItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        model->setData(index, line->text(), Qt::EditRole);
}

void VMediaItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

void VMediaItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem look(option);
    // Drops the focus frame around the current cell; the change is made on a copy because the
    // option is const.
    look.state &= ~QStyle::State_HasFocus;
    const QVariant foreground = index.data(Qt::ForegroundRole);
    // Selected rows are drawn with the highlighted text colour, which ignores the item's
    // foreground. Copying the foreground there keeps the red, grey or optimised colour readable on
    // a selected row.
    if (foreground.canConvert<QBrush>())
        look.palette.setColor(QPalette::HighlightedText, foreground.value<QBrush>().color());
    QStyledItemDelegate::paint(painter, look, index);
}

QSize VMediaItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Only the height is replaced and the width stays. A tree row is as tall as its tallest cell,
    // so the hook has to answer 0 for every column of a hidden row, which it does by looking at
    // the row alone.
    if (m_sizeHook)
        size.setHeight(m_sizeHook(size.height(), option, index));
    return size;
}
