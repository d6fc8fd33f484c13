/*
 * Draws a button's state as a one pixel frame, and lets the user choose a colour through a swatch
 * and its neighbour. The check button keeps a hover flag that the mouse events set and paintEvent
 * reads. In the colour button, choose hands a copy of the stored colour to the picker and passes
 * an accepted result to setColor, which updates the stored colour and the swatch before clicked
 * goes out.
 */
#include "ui/uilib/framebuttons.h"

#include "ui/uilib/colordialogs.h"

#include <QHBoxLayout>
#include <QPainter>

VCheckButton::VCheckButton(QWidget* parent) : QPushButton(parent)
{
    setCheckable(true);
    // Without tracking, move events come only while a mouse button is held, and the hover frame
    // would not show before a press.
    setMouseTracking(true);
}

void VCheckButton::mouseMoveEvent(QMouseEvent*)
{
    hover = true;
    update();
}

void VCheckButton::leaveEvent(QEvent*)
{
    hover = false;
    update();
}

void VCheckButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    const QRect frame = painter.viewport().adjusted(0, 0, -1, -1);
    // Hover wins over checked; with neither, the frame is drawn in the pen the painter starts
    // with.
    if (hover)
        painter.setPen(QPen(hoverColor, 1));
    else if (isChecked())
        painter.setPen(QPen(checkedColor, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
}

namespace {

VColorButton::ColorPicker& pickerSlot()
{
    // One picker serves all colour buttons; while it is empty, choose falls back to dialogPick.
    static VColorButton::ColorPicker picker;
    return picker;
}

bool dialogPick(QColor& colour)
{
    VUILIB::VSubColorDialog dialog(nullptr);
    dialog.setCurrentColor(colour);
    if (dialog.exec() != 1)
        return false;
    colour = dialog.currentColor();
    return true;
}

}  // namespace

void VColorButton::setColorPicker(ColorPicker picker)
{
    pickerSlot() = std::move(picker);
}

VColorButton::VColorButton(QWidget* parent) : QWidget(parent)
{
    m_swatch = new QPushButton(this);
    setColor(Qt::white);
    m_chooser = new QPushButton(QStringLiteral("..."), this);
    connect(m_chooser, &QPushButton::clicked, this, &VColorButton::choose);
    m_chooser->setStyleSheet(QStringLiteral("QPushButton:hover{background-color: rgba(255, 255, 0, 128);}"));
    m_chooser->setFixedWidth(18);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_swatch);
    layout->addWidget(m_chooser);
    setFixedSize(40, 20);
    connect(m_swatch, &QPushButton::clicked, this, &VColorButton::clicked);
}

void VColorButton::setColor(const QColor& colour)
{
    m_color = colour;
    // The swatch shows the colour opaque (its alpha stays in the stored colour);
    // the toolkit reads four values only in rgba().
    m_swatch->setStyleSheet(
        QStringLiteral("QPushButton{ background-color: rgba(%1,%2,%3,255);}QPushButton:hover{background-color: rgba(255, "
                       "255, 0, 128);}")
            .arg(colour.red())
            .arg(colour.green())
            .arg(colour.blue()));
}

void VColorButton::choose()
{
    QColor chosen = m_color;
    // The copy keeps the running picker alive if setColorPicker replaces the slot meanwhile.
    const ColorPicker picker = pickerSlot() ? pickerSlot() : ColorPicker(dialogPick);
    if (!picker(chosen))
        return;
    setColor(chosen);
    emit clicked();
}
