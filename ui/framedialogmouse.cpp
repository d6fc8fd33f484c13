// Mouse interaction of the dialog frame (moving by the title band, resizing
// by the allowed edges, maximising by a double click on the title bar), the
// shadow painted into the wrapper's margin, and the active/inactive look.
#include "ui/framedialog.h"

#include "ui/edgecursor.h"
#include "ui/uilib/toolbutton.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

namespace {

DECLARE_SM_EVENT(AdapterPressEvent);
DECLARE_SM_EVENT(AdapterDragEvent);
DECLARE_SM_EVENT(AdapterMoveEvent);
DECLARE_SM_EVENT(AdapterLeaveEvent);
DECLARE_SM_EVENT(AdapterNoneEvent);
DECLARE_SM_EVENT(AdapterHeaderEvent);
DECLARE_SM_EVENT(AdapterBoundEvent);

template <class E>
EventPtr makeEvent(Any data = {})
{
    auto event = QSharedPointer<E>::create(false);
    event->data = std::move(data);
    return event;
}

// Height of the title band inside the 2-pixel border.
constexpr int kTitleBand = 38;
constexpr int kBorder = 2;

}  // namespace

// The four state builders; they reach the frame's private actions.
struct FrameStates
{
    static void build(VFrameDialog* frame)
    {
        frame->m_normalBuilder = [frame](const StatePtr&, const EventPtr&) {
            auto state = StatePtr::create();
            frame->setCursor(Qt::ArrowCursor);
            state->addTransition(AdapterBoundEvent::kName,
                                 [frame](const StatePtr& s, const EventPtr& e) { return frame->m_borderBuilder(s, e); });
            state->addTransition(AdapterHeaderEvent::kName,
                                 [frame](const StatePtr& s, const EventPtr& e) { return frame->m_headerBuilder(s, e); });
            return state;
        };
        frame->m_borderBuilder = [frame](const StatePtr&, const EventPtr& event) {
            auto state = StatePtr::create();
            if (event) {
                state->data = event->data;
                frame->setCursorForMask(event->data.cast<int>());
            }
            state->addTransition(AdapterBoundEvent::kName, keepState, [frame](const StatePtr& s, const EventPtr& e) {
                s->data = e->data;
                frame->setCursorForMask(e->data.cast<int>());
            });
            state->addTransition(AdapterNoneEvent::kName, frame->m_normalBuilder);
            state->addTransition(AdapterHeaderEvent::kName, frame->m_headerBuilder);
            state->addTransition(AdapterDragEvent::kName, keepState, [frame](const StatePtr& s, const EventPtr& e) {
                frame->resizeTo(s->data.isEmpty() ? 0 : s->data.cast<int>(), e->data.cast<QPoint>());
            });
            return state;
        };
        frame->m_headerBuilder = [frame](const StatePtr&, const EventPtr&) {
            auto state = StatePtr::create();
            frame->setCursor(Qt::ArrowCursor);
            state->addTransition(AdapterNoneEvent::kName, frame->m_normalBuilder);
            state->addTransition(AdapterBoundEvent::kName, frame->m_borderBuilder);
            state->addTransition(AdapterPressEvent::kName, keepState, copyEventData);
            state->addTransition(AdapterDragEvent::kName, keepState, [frame](const StatePtr& s, const EventPtr& e) {
                frame->moveBy(s, e->data.cast<QPoint>());
            });
            return state;
        };
        frame->m_trackingBuilder = [frame](const StatePtr&, const EventPtr&) {
            auto state = StatePtr::create();
            state->addRegion(frame->m_normalBuilder);
            state->addTransition(AdapterMoveEvent::kName, keepState, [frame](const StatePtr&, const EventPtr& e) {
                frame->hitTest(e->data.cast<QPoint>());
            });
            state->addTransition(AdapterLeaveEvent::kName, frame->m_trackingBuilder);
            return state;
        };
    }
};

void VFrameDialog::startMouseMachine()
{
    FrameStates::build(this);
    start(m_trackingBuilder);
}

void VFrameDialog::setCursorForMask(int mask)
{
    Qt::CursorShape shape;
    if (edgeMaskCursor(mask, shape))
        setCursor(shape);
}

void VFrameDialog::hitTest(const QPoint& p)
{
    const QRect r = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
    if (r.contains(p)) {
        if (r.adjusted(0, kTitleBand, 0, 0).contains(p))
            postEvent(makeEvent<AdapterNoneEvent>());
        else
            postEvent(makeEvent<AdapterHeaderEvent>());
        return;
    }
    int mask = 0;
    if (p.x() <= r.left())
        mask |= 1;
    if (p.x() >= r.right())
        mask |= 2;
    if (p.y() <= r.top())
        mask |= 4;
    if (p.y() >= r.bottom())
        mask |= 8;
    mask &= m_resizeBorder;
    if (mask)
        postEvent(makeEvent<AdapterBoundEvent>(mask));
    else
        postEvent(makeEvent<AdapterNoneEvent>());
}

void VFrameDialog::moveBy(const StatePtr& state, const QPoint& global)
{
    if (state->data.isEmpty())
        return;
    QPoint& press = state->data.cast<QPoint>();
    if (m_max->isHidden() || !m_max->isChecked()) {
        // The frame's place inside the window: the shadow margin in the wrapper, none alone.
        const QPoint offset = parentWidget() ? pos() : QPoint(0, 0);
        movingWindow()->move(global - press - offset);
        return;
    }
    const int frameWidth = std::max(1, width());
    press = QPoint(global.x() * m_savedGeometry.width() / frameWidth, press.y());
    m_max->setChecked(false);
}

void VFrameDialog::resizeTo(int mask, const QPoint& g)
{
    QWidget* window = movingWindow();
    const int s = parentWidget() ? m_shadowWidth : 0;
    QRect r = window->geometry();
    if (mask & 1)
        r.setLeft(g.x() - s);
    if (mask & 2)
        r.setRight(g.x() + s);
    if (mask & 4)
        r.setTop(g.y() - s);
    if (mask & 8)
        r.setBottom(g.y() + s);
    window->setGeometry(r);
}

void VFrameDialog::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    postEvent(makeEvent<AdapterPressEvent>(event->pos()));
}

void VFrameDialog::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && m_pressed)
        postEvent(makeEvent<AdapterDragEvent>(event->globalPos()));
    else
        postEvent(makeEvent<AdapterMoveEvent>(event->pos()));
}

void VFrameDialog::mouseReleaseEvent(QMouseEvent*)
{
    m_pressed = false;
}

void VFrameDialog::leaveEvent(QEvent*)
{
    postEvent(makeEvent<AdapterLeaveEvent>());
}

void VFrameDialog::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_max->isVisible() && m_header->geometry().contains(event->pos()))
        m_max->toggle();
}

bool VFrameDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter && (watched == m_central || watched == m_buttonBar)) {
        postEvent(makeEvent<AdapterNoneEvent>());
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
