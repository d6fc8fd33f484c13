/*
 * Fades a row of tool buttons in and out over the parent widget, driven by the parent's events,
 * which arrive through an event filter. Mouse moves, enter, leave and show end in setShown, which
 * records the wanted state in m_shown and starts the fade; when a fade ends, the finished slot
 * hides the group if that state is off. Buttons are laid out once, at the first Show event seen
 * from the parent, so they have to be added before it.
 */
#include "ui/simplebuttongroup.h"

#include "ui/uilib/toolbutton.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>

namespace {

// Loaded on the first call and kept for later ones. Id 4 has no entry because addButton gives it
// the drawn cross instead.
const QMap<int, QImage>& pictureIcons()
{
    static const QMap<int, QImage> icons{
        {0, QImage(QStringLiteral(":/dialog/Resources/dialog/btn_little_dis_nor_hot_pre.png"))},
        {1, QImage(QStringLiteral(":/dialog/Resources/dialog/btn_big_dis_nor_hot_pre.png"))},
        {2, QImage(QStringLiteral(":/dialog/Resources/dialog/btn_prepage_dis_nor_hot_pre.png"))},
        {3, QImage(QStringLiteral(":/dialog/Resources/dialog/btn_nextpage_dis_nor_hot_pre.png"))},
        {5, QImage(QStringLiteral(":/dialog/Resources/dialog/btn_noname_dis_nor_hot_pre.png"))},
    };
    return icons;
}

const QColor checkedFill(0, 128, 128, 128);

}  // namespace

VSimpleButtonGroup::VSimpleButtonGroup(QWidget* parent) : QWidget(parent)
{
    // The parent is used at once, so it must not be null. Without mouse tracking it would get move
    // events only while a button is held, and the filter ignores those.
    parent->installEventFilter(this);
    parent->setMouseTracking(true);
    m_effect = new QGraphicsOpacityEffect(this);
    m_effect->setOpacity(1.0);
    setGraphicsEffect(m_effect);
    m_animation = new QPropertyAnimation(m_effect, "opacity", this);
    m_animation->setDuration(500);
    connect(m_animation, &QPropertyAnimation::finished, this, &VSimpleButtonGroup::slot_animation_finished);
    m_layoutBuilder = [](QWidget* group, const QList<QWidget*>& buttons) {
        auto* layout = new QHBoxLayout(group);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (QWidget* b : buttons)
            layout->addWidget(b);
    };
}

VSimpleButtonGroup::~VSimpleButtonGroup()
{
    m_animation->stop();
}

void VSimpleButtonGroup::paintPictureButton(QPainter& painter, int id, int state, const QSize& size)
{
    // Filled before setWindow, while size is still in the painter's own units; afterwards the same
    // rectangle would be scaled.
    if (state & VUILIB::VToolButton::Checked)
        painter.fillRect(QRect(QPoint(), size), checkedFill);
    const QImage icon = pictureIcons().value(id);
    if (icon.isNull())
        return;
    // Logical units of 30 by 30 make the icon scale with the button: on a 60 by 60 viewport the
    // rectangle 5,5,20,20 lands at 10,10 and is 40 by 40.
    painter.setWindow(0, 0, 30, 30);
    VUILIB::VToolButton::paintIcon(painter, state, QRectF(5, 5, 20, 20), icon, {});
}

void VSimpleButtonGroup::paintCloseButton(QPainter& painter, int state, const QSize& size)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(QFont(QStringLiteral("SimSun"), 9));
    if (state & VUILIB::VToolButton::Checked)
        painter.fillRect(QRect(QPoint(), size), checkedFill);
    QColor pen = Qt::white;
    if (state & VUILIB::VToolButton::Disabled)
        pen = Qt::gray;
    else if (state & VUILIB::VToolButton::Hovered)
        pen = Qt::blue;
    painter.setPen(pen);
    painter.setWindow(0, 0, 12, 12);
    painter.drawText(QRect(0, 0, 12, 12), Qt::AlignCenter, QStringLiteral("×"));
}

VUILIB::VToolButton* VSimpleButtonGroup::addButton(int id, const QSize& size)
{
    auto* button = new VUILIB::VToolButton(this);
    if (id == 4) {
        button->setPainter([button](QPainter& painter, int state) { paintCloseButton(painter, state, button->size()); });
    } else {
        button->setPainter(
            [button, id](QPainter& painter, int state) { paintPictureButton(painter, id, state, button->size()); });
    }
    button->setFixedSize(size);
    m_buttons.append(button);
    return button;
}

// The margins are added to the edges, so widening the area takes a negative left and top. With
// -10, -10, 10, 10 a group at 100,50 of size 60 by 20 reacts in a rectangle at 90,40 of size 80 by
// 40.
void VSimpleButtonGroup::setHoverMargins(const QMargins& m)
{
    m_hoverArea = [m](QRect& r) { r.adjust(m.left(), m.top(), m.right(), m.bottom()); };
}

// Only stores the rule; the filter applies it at the parent's next resize. An axis with no
// matching flag keeps its position. Centred in a parent 400 wide, a group 100 wide gets x = (400 -
// 100) / 2 = 150.
void VSimpleButtonGroup::setPlacement(Qt::Alignment alignment)
{
    m_placement = [this, alignment](QRect& r) {
        const QWidget* parent = parentWidget();
        QPoint topLeft = r.topLeft();
        if (alignment & Qt::AlignLeft)
            topLeft.setX(0);
        else if (alignment & Qt::AlignHCenter)
            topLeft.setX((parent->width() - r.width()) / 2);
        else if (alignment & Qt::AlignRight)
            topLeft.setX(parent->width() - r.width());
        if (alignment & Qt::AlignTop)
            topLeft.setY(0);
        else if (alignment & Qt::AlignVCenter)
            topLeft.setY((parent->height() - r.height()) / 2);
        else if (alignment & Qt::AlignBottom)
            topLeft.setY(parent->height() - r.height());
        r.moveTopLeft(topLeft);
    };
}

void VSimpleButtonGroup::setShown(bool show)
{
    // Repeated mouse moves ask for the same state; without this test each would restart the fade.
    if (!m_fadeEnabled || m_frozen || show == m_shown)
        return;
    m_shown = show;
    if (show)
        setVisible(true);
    // Stopping a fade midway does not emit finished, so reversing a fade out does not hide the
    // group.
    m_animation->stop();
    m_animation->setStartValue(show ? 0.0 : 1.0);
    m_animation->setEndValue(show ? 1.0 : 0.0);
    m_animation->start();
}

void VSimpleButtonGroup::fadeOut()
{
    // m_hovered follows the parent, not the group, so the timed fade is dropped while the mouse is
    // anywhere over the parent.
    if (m_hovered || !m_fadeEnabled || m_frozen || isHidden())
        return;
    m_shown = false;
    m_animation->stop();
    m_animation->setStartValue(1.0);
    m_animation->setEndValue(0.0);
    m_animation->start();
}

void VSimpleButtonGroup::slot_animation_finished()
{
    // Opacity 0 alone would leave an invisible widget that still takes the mouse.
    if (!m_shown)
        hide();
}

bool VSimpleButtonGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != parentWidget())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
            QRect area = geometry();
            if (m_hoverArea)
                m_hoverArea(area);
            setShown(area.contains(static_cast<QMouseEvent*>(event)->pos()));
        }
        break;
    case QEvent::Enter:
        m_hovered = true;
        setShown(true);
        break;
    case QEvent::Leave:
        m_hovered = false;
        setShown(false);
        break;
    case QEvent::Resize: {
        QRect r = geometry();
        if (m_placement)
            m_placement(r);
        setGeometry(r);
        break;
    }
    case QEvent::Show:
        if (m_layoutPending) {
            m_layoutPending = false;
            if (m_layoutBuilder)
                m_layoutBuilder(this, m_buttons);
        }
        setShown(true);
        QTimer::singleShot(5000, this, &VSimpleButtonGroup::fadeOut);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void VSimpleButtonGroup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_paintBackground) {
        QPainterPath path;
        // The rectangle reaches 30 pixels below the widget, so its lower corners are cut off and
        // only the top ones look rounded.
        path.addRoundedRect(QRectF(painter.viewport().adjusted(0, 0, 0, 30)), 5, 5);
        painter.fillPath(path, QColor(29, 29, 29));
    }
}
