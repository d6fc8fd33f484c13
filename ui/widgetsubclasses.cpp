/*
 * Small subclasses of Qt widgets that report events as signals or change how an event is handled.
 * The line and time editors announce focus changes, the tree and table follow the current item,
 * and the frame can swallow a native mouse press. The list turns a finished drop into a call of
 * groupOrderHook. The menu is built from one string, and its entries are later addressed by name.
 */
#include "ui/widgetsubclasses.h"

#include <QAction>
#include <QDebug>
#include <QDragEnterEvent>
#include <QMouseEvent>

#include <xcb/xcb.h>

VLineEdit::VLineEdit(QWidget* parent) : QLineEdit(parent)
{
}

// The signal goes out first, so directly connected slots run before the base class has handled the
// focus change.
void VLineEdit::focusInEvent(QFocusEvent* event)
{
    emit focusIn();
    QLineEdit::focusInEvent(event);
}

void VLineEdit::focusOutEvent(QFocusEvent* event)
{
    emit focusOut();
    QLineEdit::focusOutEvent(event);
}

VPlayListTimeEdit::VPlayListTimeEdit() : VDurationEdit(nullptr)
{
    setShowMilliseconds(false);
}

void VPlayListTimeEdit::focusInEvent(QFocusEvent* event)
{
    // Passes itself along, so one slot can serve several editors.
    emit focusInChange(this);
    VDurationEdit::focusInEvent(event);
}

VPlayListEditTreeWidget::VPlayListEditTreeWidget(QWidget* parent) : QTreeWidget(parent)
{
}

bool VPlayListEditTreeWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The press is in the watched widget's coordinates, while itemAt expects the viewport's;
        // the global position links the two.
        const QPoint at = viewport()->mapFromGlobal(mouse->globalPos());
        if (QTreeWidgetItem* item = itemAt(at))
            setCurrentItem(item);
        // Not consumed: the watched widget still receives its press after the row becomes current.
        return false;
    }
    return QTreeWidget::eventFilter(watched, event);
}

VTableWidget::VTableWidget(QWidget* parent) : QTableView(parent)
{
}

void VTableWidget::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    emit currentItemChanged(current, previous);
    // An invalid index has row -1, so the first selection may report (0, -1). A move within a row
    // emits only the item signal.
    if (current.row() != previous.row())
        emit currentRowChanged(current.row(), previous.row());
}

VPlayareaFrame::VPlayareaFrame(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("VPlayareaFrame"));
    resize(400, 300);
}

bool VPlayareaFrame::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    if (eventType == "xcb_generic_event_t" && parentWidget() && parentWidget()->inherits("VAnalogMonitor")) {
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit of response_type marks events sent by another client and is masked off
        // before comparing. Returning true keeps a left press from Qt's own handling; other
        // buttons go on to the base.
        if ((event->response_type & ~0x80) == XCB_BUTTON_PRESS &&
            reinterpret_cast<xcb_button_press_event_t*>(event)->detail == XCB_BUTTON_INDEX_1)
            return true;
    }
    return QFrame::nativeEvent(eventType, message, result);
}

VListWidget::VListWidget(QWidget* parent) : QListWidget(parent)
{
    connect(this, &VListWidget::drop_Signal, this, &VListWidget::on_drop_Signal);
}

void VListWidget::dragEnterEvent(QDragEnterEvent* event)
{
    QListWidget::dragEnterEvent(event);
    // Set after the base call, which may have ignored the event or chosen another action; the drag
    // is thus accepted as a move in any case.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void VListWidget::dragMoveEvent(QDragMoveEvent* event)
{
    QListWidget::dragMoveEvent(event);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void VListWidget::dropEvent(QDropEvent* event)
{
    QListWidget::dropEvent(event);
    // Emitted after the base has handled the drop, so the slot reads the resulting row order.
    emit drop_Signal();
}

void VListWidget::on_drop_Signal()
{
    if (!groupOrderHook) {
        qWarning() << "VListWidget: no group-order function set; the media groups keep their order";
        return;
    }
    QList<QWidget*> rows;
    // Top to bottom; an item without a widget adds a null pointer, which the hook must expect.
    for (int i = 0; i < count(); ++i)
        rows << itemWidget(item(i));
    groupOrderHook(rows);
}

// "Open#Ctrl+O-separator-Quit" gives Open with a shortcut, a line and Quit. As the hyphen divides
// entries, neither a name nor a shortcut can contain one.
VMenu::VMenu(const QString& entries, QWidget* parent) : QMenu(parent)
{
    for (const QString& part : entries.split(QLatin1Char('-')))
        addEntry(part);
}

void VMenu::addEntry(const QString& text)
{
    if (text == QLatin1String("separator") || text == QLatin1String("seperator")) {
        addSeparator();
        return;
    }
    const int hash = text.indexOf(QLatin1Char('#'));
    const QString name = hash < 0 ? text : text.left(hash);
    const QString keys = hash < 0 ? QString() : text.mid(hash + 1);
    auto* action = new QAction(name, this);
    if (!keys.isEmpty())
        action->setShortcut(QKeySequence(keys, QKeySequence::NativeText));
    m_entries.insert(name, action);
    addAction(action);
    // The name is captured by value and identifies the entry in both signals; it excludes the
    // shortcut part.
    connect(action, &QAction::triggered, this, [this, name] { emit clicked(name); });
    connect(action, &QAction::toggled, this, [this, name](bool checked) { emit toggled(name, checked); });
}

// Takes names joined by hyphens, without shortcuts; unknown names are skipped.
void VMenu::setItemsEnabled(const QString& names, bool enabled)
{
    for (const QString& name : names.split(QLatin1Char('-'))) {
        QObject* entry = m_entries.value(name);
        if (!entry)
            continue;
        if (entry->inherits("QMenu"))
            static_cast<QWidget*>(static_cast<QMenu*>(entry))->setEnabled(enabled);
        else if (auto* action = qobject_cast<QAction*>(entry))
            action->setEnabled(enabled);
    }
}
