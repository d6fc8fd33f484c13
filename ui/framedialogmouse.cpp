// Mouse interaction of the dialog frame (moving by the title band, resizing
// by the allowed edges, maximising by a double click on the title bar), the
// shadow painted into the wrapper's margin, and the active/inactive look.
#include "ui/framedialog.h"

#include "ui/framelessmouse.h"
#include "ui/uilib/toolbutton.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

DECLARE_SM_EVENT(AdapterPressEvent);
DECLARE_SM_EVENT(AdapterDragEvent);
DECLARE_SM_EVENT(AdapterMoveEvent);
DECLARE_SM_EVENT(AdapterLeaveEvent);
DECLARE_SM_EVENT(AdapterNoneEvent);
DECLARE_SM_EVENT(AdapterHeaderEvent);
DECLARE_SM_EVENT(AdapterBoundEvent);

struct FrameDialogEvents
{
    using Press = AdapterPressEvent;
    using Drag = AdapterDragEvent;
    using Move = AdapterMoveEvent;
    using Leave = AdapterLeaveEvent;
    using None = AdapterNoneEvent;
    using Header = AdapterHeaderEvent;
    using Bound = AdapterBoundEvent;
};

namespace {

using Machine = VFramelessMachine<FrameDialogEvents>;

// Height of the title band inside the 2-pixel border.
constexpr int kTitleBand = 38;
constexpr int kBorder = 2;

}  // namespace

// Here, where the mouse machine's type is complete.
VFrameDialog::~VFrameDialog()
{
    qApp->removeNativeEventFilter(this);
}

void VFrameDialog::startMouseMachine()
{
    m_mouse = std::make_unique<Machine>();
    Machine::Actions actions;
    actions.hitTest = [this](const QPoint& p) {
        return VFrameless::hitTest(rect(), p, kBorder, kTitleBand, m_resizeBorder, false);
    };
    actions.setCursor = [this](Qt::CursorShape shape) { setCursor(shape); };
    actions.move = [this](const StatePtr& s, const QPoint& global) { return moveBy(s, global); };
    actions.resize = [this](int mask, const QPoint& global) { return resizeTo(mask, global); };
    actions.handedOver = [this] { m_pressed = false; };
    m_mouse->start(this, std::move(actions));
}

bool VFrameDialog::moveBy(const StatePtr& state, const QPoint& global)
{
    if (state->data.isEmpty())
        return false;
    QPoint& press = state->data.cast<QPoint>();
    if (!m_max->isHidden() && m_max->isChecked()) {
        // Restored; the next drag moves it with the press keeping its share
        // of the title bar's width, so it stays under the pointer.
        const int frameWidth = std::max(1, width());
        press = QPoint(global.x() * m_savedGeometry.width() / frameWidth, press.y());
        m_max->setChecked(false);
        return false;
    }
    // The frame's place inside the window: the shadow margin in the wrapper, none alone.
    const QPoint offset = parentWidget() ? pos() : QPoint(0, 0);
    return VFrameless::moveAndHandOver(movingWindow(), m_pressGlobal, global - press - offset);
}

bool VFrameDialog::resizeTo(int mask, const QPoint& g)
{
    QWidget* window = movingWindow();
    // The shadow margin of the wrapper stays outside the pointer.
    const int shadow = parentWidget() ? m_shadowWidth : 0;
    return VFrameless::resizeAndHandOver(window, m_pressGlobal,
                                         VFrameless::draggedGeometry(window->geometry(), mask, g, shadow), mask);
}

void VFrameDialog::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    m_pressGlobal = event->globalPos();
    postEvent(Machine::event<AdapterPressEvent>(event->pos()));
}

void VFrameDialog::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && m_pressed)
        postEvent(Machine::event<AdapterDragEvent>(event->globalPos()));
    else
        postEvent(Machine::event<AdapterMoveEvent>(event->pos()));
}

void VFrameDialog::mouseReleaseEvent(QMouseEvent*)
{
    m_pressed = false;
}

void VFrameDialog::leaveEvent(QEvent*)
{
    postEvent(Machine::event<AdapterLeaveEvent>());
}

void VFrameDialog::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_max->isVisible() && m_header->geometry().contains(event->pos()))
        m_max->toggle();
}

bool VFrameDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter && (watched == m_central || watched == m_buttonBar)) {
        postEvent(Machine::event<AdapterNoneEvent>());
    } else if (watched == parentWidget() && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Paint:
            paintShadow(window);
            break;
        case QEvent::Show:
            if (m_max->isChecked()) {
                if (window->layout())
                    window->layout()->setContentsMargins(0, 0, 0, 0);
                window->showMaximized();
            }
            break;
        case QEvent::ActivationChange:
            // The window system's activation notice selects the shadow set.
            m_active = window->isActiveWindow();
            window->update();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VFrameDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(QStringLiteral("#3472c0")));
}

bool VFrameDialog::nativeEventFilter(const QByteArray&, void*, long*)
{
    // Activation reaches the frame as the wrapper's ActivationChange event
    // (eventFilter); no native message needs handling here.
    return false;
}

void VFrameDialog::paintShadow(QWidget* window)
{
    const int s = m_shadowWidth;
    if (s <= 0)
        return;
    struct Pieces
    {
        QImage a, b, edge, c;
    };
    auto load = [](const char* a, const char* b, const char* edge, const char* c) {
        const QString base = QStringLiteral(":/dialog/Resources/dialog/");
        return Pieces{QImage(base + a), QImage(base + b), QImage(base + edge), QImage(base + c)};
    };
    static const Pieces active = load("icon_tanyuanjiao.png", "icon_tanyuanjiao2.png", "icon_tanzhi.png",
                                      "icon_tanyuanjiao3.png");
    static const Pieces inactive = load("icon_seltanyuanjiao.png", "icon_seltanyuanjiao2.png",
                                        "icon_seltanzhi.png", "icon_seltanyuanjiao3.png");
    const Pieces& set = m_active ? active : inactive;

    QPainter painter(window);
    const QRect viewport = painter.viewport();
    const int w = viewport.width();
    const int h = viewport.height();
    for (int i = 0; i < 4; ++i) {
        const int v = (i == 0 || i == 2) ? w : h;
        painter.drawImage(QRect(0, 0, s, s), set.a);
        painter.drawImage(QRect(s, 0, s, s), set.b);
        painter.fillRect(QRect(2 * s, 0, v - 4 * s, s), QBrush(set.edge));
        painter.drawImage(QRect(v - 2 * s, 0, s, s), set.c);
        painter.translate(v, 0);
        painter.rotate(90);
    }
}
