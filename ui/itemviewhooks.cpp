/*
 * Lets callers restyle item views by assigning callbacks. The delegate's paint prepares a copy of
 * the option and hands it to paintHook or to the toolkit's paint, which in turn reaches the
 * overridden drawing steps and their hooks. The factories fill in those hooks for a plain and a
 * striped look, and the event filter fills a widget with a brush before the widget paints itself.
 */
#include "ui/itemviewhooks.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

VItemDelegate::VItemDelegate(QObject* parent) : QItemDelegate(parent)
{
}

void VItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The option arrives const, so initOptionHook changes a copy, and both paintHook and the
    // default paint see the change.
    QStyleOptionViewItem copy(option);
    if (initOptionHook)
        initOptionHook(copy);
    // A paintHook replaces the whole default paint, so the hooks for text, decoration, check and
    // focus run only if it calls those steps itself.
    if (paintHook)
        paintHook(painter, copy, index);
    else
        QItemDelegate::paint(painter, copy, index);
}

QWidget* VItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    // The hook's result is returned as it is; the default editor is not a fallback when the hook
    // returns null.
    return createEditorHook ? createEditorHook(parent, option, index)
                            : QItemDelegate::createEditor(parent, option, index);
}

void VItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (setModelDataHook && !setModelDataHook(editor, model, index))
        return;
    QItemDelegate::setModelData(editor, model, index);
}

void VItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    if (updateEditorGeometryHook && !updateEditorGeometryHook(editor, option, index))
        return;
    QItemDelegate::updateEditorGeometry(editor, option, index);
}

void VItemDelegate::drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                const QString& text) const
{
    if (drawDisplayHook)
        drawDisplayHook(painter, option, rect, text);
    else
        QItemDelegate::drawDisplay(painter, option, rect, text);
}

void VItemDelegate::drawDecoration(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                   const QPixmap& pixmap) const
{
    if (drawDecorationHook)
        drawDecorationHook(painter, option, rect, pixmap);
    else
        QItemDelegate::drawDecoration(painter, option, rect, pixmap);
}

void VItemDelegate::drawFocus(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect) const
{
    if (drawFocusHook)
        drawFocusHook(painter, option, rect);
    else
        QItemDelegate::drawFocus(painter, option, rect);
}

void VItemDelegate::drawCheck(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                              Qt::CheckState state) const
{
    if (drawCheckHook)
        drawCheckHook(painter, option, rect, state);
    else
        QItemDelegate::drawCheck(painter, option, rect, state);
}

void VItemDelegate::defaultBackground(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    // Forwards to the base class's protected step, so that a hook outside the class can reach it.
    QItemDelegate::drawBackground(painter, option, index);
}

VItemDelegate* newPlainDelegate()
{
    auto* delegate = new VItemDelegate;
    // Without the active state the toolkit would draw selected items in the inactive colours once
    // the window loses focus.
    delegate->initOptionHook = [](QStyleOptionViewItem& option) { option.state |= QStyle::State_Active; };
    delegate->drawFocusHook = [](QPainter*, const QStyleOptionViewItem&, const QRect&) {};
    return delegate;
}

VItemDelegate* newStripedDelegate(int indent)
{
    VItemDelegate* delegate = newPlainDelegate();
    delegate->drawBackgroundHook = [](QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
        // Row 0 is dark and row 1 lighter, the same order as in newRowStripeFilter; keep the two
        // colour pairs equal, or the stripes below the last row will not match. Selection
        // overrides the stripe.
        QColor colour(index.row() % 2 ? "#3c3d41" : "#2a2a2b");
        if (option.state & QStyle::State_Selected)
            colour = QColor("#223D5D");
        painter->fillRect(option.rect, colour);
    };
    // The hook lives inside the delegate it captures, so the pointer is valid as long as the hook
    // is not copied out to outlive it. It paints background and text only, with no decoration,
    // check box or focus.
    delegate->paintHook = [delegate, indent](QPainter* painter, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) {
        if (delegate->drawBackgroundHook)
            delegate->drawBackgroundHook(painter, option, index);
        else
            delegate->defaultBackground(painter, option, index);
        QStyleOptionViewItem textOption(option);
        // With the selected state set, the default drawDisplay would fill the text rectangle with
        // the palette's highlight and cover the background just painted.
        textOption.state &= ~QStyle::State_Selected;
        delegate->drawDisplay(painter, textOption, option.rect.adjusted(indent, 0, 0, 0),
                              index.data(Qt::DisplayRole).toString());
    };
    return delegate;
}

// The returned function keeps a bare pointer, so the other delegate must outlive every copy of it.
std::function<QWidget*(QWidget*, const QStyleOptionViewItem&, const QModelIndex&)> editorFactoryOf(
    QItemDelegate* other)
{
    return [other](QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) {
        return other->createEditor(parent, option, index);
    };
}

VHeaderViewer::VHeaderViewer(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent)
{
}

void VHeaderViewer::setSectionPainter(SectionPainter painter)
{
    m_sectionPainter = std::move(painter);
}

void VHeaderViewer::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (m_sectionPainter)
        m_sectionPainter(painter, rect, logicalIndex);
    else
        QHeaderView::paintSection(painter, rect, logicalIndex);
}

VBrushBackgroundFilter::VBrushBackgroundFilter(const QBrush& brush, QObject* parent)
    : QObject(parent), m_brush(brush)
{
}

bool VBrushBackgroundFilter::eventFilter(QObject* watched, QEvent* event)
{
    // A filter sees the paint event before the widget does, so the brush ends up beneath the
    // widget's own painting. The painter is destroyed at the end of this block, before the widget
    // opens its own.
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
        QPainter painter(static_cast<QWidget*>(watched));
        painter.fillRect(painter.viewport(), m_brush);
    }
    return QObject::eventFilter(watched, event);
}

VBrushBackgroundFilter* newRowStripeFilter(int rowHeight, QObject* parent)
{
    // One tile holds two rows and the brush repeats it: with rowHeight 30, y 0 to 29 is dark, 30
    // to 59 lighter, and 60 dark again. The height must be above zero, or the image is null. The
    // caller still has to install the filter.
    QImage stripes(10, 2 * rowHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&stripes);
    painter.fillRect(0, 0, 10, rowHeight, QColor("#2a2a2b"));
    painter.fillRect(0, rowHeight, 10, rowHeight, QColor("#3c3d41"));
    painter.end();
    return new VBrushBackgroundFilter(QBrush(stripes), parent);
}
