/*
 * Implements three small widgets and a helper that posts a resize. The button group uses no Qt
 * layout: it sums button sizes as they are added, places the buttons itself at each resize, and
 * turns clicks into a callback with the button's id.
 */
#include "ui/smallcontrols.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QResizeEvent>

VButtonGroup::VButtonGroup(QWidget* parent) : QWidget(parent)
{
}

void VButtonGroup::addButton(QAbstractButton* button)
{
    // The size is summed once, so a button needs its final size before it is added. It is not
    // reparented here.
    m_buttons.append(button);
    m_totalWidth += button->width();
    m_totalHeight += button->height();
    connect(button, &QAbstractButton::clicked, this, &VButtonGroup::onBtnClicked);
}

void VButtonGroup::setAlignment(int alignment)
{
    m_alignment = alignment;
}

void VButtonGroup::setCallback(Callback callback, void* context)
{
    m_callback = callback;
    m_context = context;
}

QAbstractButton* VButtonGroup::button(int id) const
{
    for (QAbstractButton* b : m_buttons) {
        if (b->property("buttonID").toInt() == id)
            return b;
    }
    return nullptr;
}

void VButtonGroup::setButtonChecked(int mask, bool state)
{
    // With mask 2 and state true, ids 2 and 3 become checked and id 1 unchecked. setChecked emits
    // no clicked signal, so the callback does not run.
    for (QAbstractButton* b : m_buttons)
        b->setChecked((b->property("buttonID").toInt() & mask) ? state : !state);
}

void VButtonGroup::onBtnClicked()
{
    // A null context also turns the callback off, so even a callback that ignores it needs a
    // non-null pointer.
    if (!m_callback || !m_context)
        return;
    auto* button = qobject_cast<QAbstractButton*>(sender());
    if (!button)
        return;
    const int id = button->property("buttonID").toInt();
    if (id >= 0)
        m_callback(id, m_context);
}

void VButtonGroup::resizeEvent(QResizeEvent* event)
{
    const int n = m_buttons.size();
    // Three visible buttons 50 wide in a width of 300 leave 300 - 30 - 150 = 120: the row starts
    // at 120 when right aligned, at 60 when centred.
    const int free = width() - (n - 1) * m_spacing - m_totalWidth;
    int x = 0;
    if (m_alignment == Qt::AlignRight)
        x = free;
    else if (m_alignment == Qt::AlignHCenter)
        x = free / 2;
    for (QAbstractButton* b : m_buttons) {
        if (b->isHidden())
            continue;
        const int w = b->width();
        const int h = b->height();
        b->setGeometry(x, (height() - h) / 2, w, h);
        x += w + m_spacing;
    }
    QWidget::resizeEvent(event);
}

void sendResizeEvent(QWidget* widget)
{
    // The event queue takes ownership and deletes the event after delivery, so it has to be on the
    // heap.
    QCoreApplication::postEvent(widget, new QResizeEvent(widget->size(), widget->size()), Qt::NormalEventPriority);
}

namespace {
const char* const selectedStyle = "background: #223D5D; font:12px";
const char* const plainStyle = "background: transparent; font:12px";
}  // namespace

VClickedLabel::VClickedLabel(QWidget* parent) : QLabel(parent)
{
    setStyleSheet(QStringLiteral("color:#FFFFFF"));
}

void VClickedLabel::setSelectedStyle(bool selected)
{
    setStyleSheet(QString::fromLatin1(selected ? selectedStyle : plainStyle));
    m_selected = selected;
}

void VClickedLabel::enterEvent(QEvent* event)
{
    if (!m_selected)
        setStyleSheet(QStringLiteral("background:#2D4462; font:12px"));
    QLabel::enterEvent(event);
}

void VClickedLabel::leaveEvent(QEvent* event)
{
    setStyleSheet(QString::fromLatin1(m_selected ? selectedStyle : plainStyle));
    QLabel::leaveEvent(event);
}

void VClickedLabel::mouseReleaseEvent(QMouseEvent*)
{
    emit clicked(QString(m_payload));
}

VComboBox::VComboBox(QWidget* parent) : QComboBox(parent)
{
}

VComboBox::~VComboBox()
{
    hidePopupCallback = nullptr;
    showPopupCallback = nullptr;
}

void VComboBox::showPopup()
{
    // Read before the callback, which may refill the list and so change the current text; it is
    // put back once the popup is open.
    const QString text = currentText();
    if (showPopupCallback)
        showPopupCallback();
    QComboBox::showPopup();
    setCurrentText(text);
}

void VComboBox::hidePopup()
{
    if (hidePopupCallback)
        hidePopupCallback();
    QComboBox::hidePopup();
}

void VComboBox::focusOutEvent(QFocusEvent* event)
{
    emit focusOut();
    QComboBox::focusOutEvent(event);
}
