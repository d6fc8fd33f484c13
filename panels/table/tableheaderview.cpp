/*
 * Paints the header sections from the model's header data and follows a border drag through a
 * small state machine. The mouse handlers and the sectionResized signal only post events; the
 * transitions set up in the constructor decide what a resize means. The newest resize is kept in
 * the state's data, where both the size tip and the final resize of the selected sections read it.
 * Painting does not consult the machine: it uses m_hovered, the header data and the parent view's
 * grid colour.
 */
#include "panels/table/tableheaderview.h"

#include "panels/table/tablemodel.h"
#include "panels/table/tableview.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>
#include <QToolTip>

#include <typeinfo>

using namespace VHeaderViewSpace;

namespace {

// The remembered resize of a drag state: {logical index, new size}.
bool rememberedResize(const StatePtr& state, int* section, int* size)
{
    // The type is checked before the cast because a state that has seen no resize holds no such
    // vector. On false, section and size are left as they were.
    if (!state || state->data.type() != typeid(QVector<int>))
        return false;
    const QVector<int>& value = state->data.cast<QVector<int>>();
    if (value.size() != 2)
        return false;
    *section = value.at(0);
    *size = value.at(1);
    return true;
}

QBrush brushOf(const QVariant& value)
{
    // Header values may hold a plain colour or a brush; a value that converts to neither gives a
    // default brush, which fills nothing.
    if (value.type() == QVariant::Color)
        return QBrush(value.value<QColor>());
    return value.value<QBrush>();
}

}  // namespace

VHeaderView::VHeaderView(Qt::Orientation orientation, VTableModel* model, QWidget* parent)
    : QHeaderView(orientation, parent), m_model(model), m_altHeld(&VHeaderView::platformAltHeld)
{
    setHighlightSections(true);
    setSectionsClickable(true);
    // Without tracking, move events come only while a button is held, and the highlight would not
    // follow a free mouse.
    setMouseTracking(true);

    m_hoverGradient = new QLinearGradient(0, 0, 0, 18);
    m_hoverGradient->setColorAt(0, QColor(255, 224, 99));
    m_hoverGradient->setColorAt(1, QColor(255, 249, 162));

    // Idle -> Pressed on a press; Pressed -> Idle on a release, or -> Resizing
    // when a border drag resizes a section; Resizing stays on every further
    // resize and ends in Idle on the release. Resizes made by code arrive in
    // Idle and are ignored there.
    m_idle = [this](const StatePtr&, const EventPtr&) {
        StatePtr state = StatePtr::create();
        state->addTransition(MousePressEvent::kName, m_pressed);
        return state;
    };
    m_pressed = [this](const StatePtr&, const EventPtr&) {
        StatePtr state = StatePtr::create();
        state->addTransition(MouseReleaseEvent::kName, m_idle);
        state->addTransition(SectionResizeEvent::kName, m_resizing, [this](const StatePtr& s, const EventPtr& e) {
            // The data has to be in the state before the tip is shown, since showSizeTip reads the
            // size from there.
            copyEventData(s, e);
            showSizeTip(s);
        });
        return state;
    };
    m_resizing = [this](const StatePtr& previous, const EventPtr&) {
        StatePtr state = StatePtr::create();
        // The resize that led here was stored in the previous state. Carrying it over lets a
        // release after a single resize still find its section and size.
        if (previous)
            state->data = previous->data;
        state->addTransition(SectionResizeEvent::kName, keepState, [this](const StatePtr& s, const EventPtr& e) {
            copyEventData(s, e);
            showSizeTip(s);
        });
        state->addTransition(MouseReleaseEvent::kName, m_idle,
                             [this](const StatePtr& s, const EventPtr&) { resizeSelectedSections(s); });
        return state;
    };
    // The builders read m_idle, m_pressed and m_resizing when they run, so the machine starts only
    // after all three are assigned.
    start(m_idle);

    connect(this, &QHeaderView::sectionResized, this, [this](int logicalIndex, int, int newSize) {
        EventPtr event(new SectionResizeEvent);
        // Section first, then new size: the layout rememberedResize unpacks.
        event->data = QVector<int>{logicalIndex, newSize};
        postEvent(event);
    });
}

VHeaderView::~VHeaderView()
{
    // The machine goes before the toolkit header: no resize may reach it then.
    disconnect(this, &QHeaderView::sectionResized, this, nullptr);
    // A gradient is no QObject, so no parent frees it.
    delete m_hoverGradient;
}

void VHeaderView::setAltKeyReader(AltKeyReader reader)
{
    // An empty reader restores the default one, so m_altHeld can be called without a check.
    m_altHeld = reader ? std::move(reader) : AltKeyReader(&VHeaderView::platformAltHeld);
}

bool VHeaderView::platformAltHeld()
{
    // On X11 this asks the server for the keyboard state of the moment.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

void VHeaderView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    // Posted ahead of the base handling: the machine must have left Idle before the drag's first
    // resize, or that resize would be ignored.
    postEvent(EventPtr(new MousePressEvent));
    QHeaderView::mousePressEvent(event);
}

void VHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    postEvent(EventPtr(new MouseReleaseEvent));
    QHeaderView::mouseReleaseEvent(event);
}

void VHeaderView::mouseMoveEvent(QMouseEvent* event)
{
    const int section = logicalIndexAt(event->pos());
    // Only a change of section repaints, and only the two sections involved. Past the last section
    // logicalIndexAt gives -1, the same value that means nothing is hovered.
    if (section != m_hovered) {
        const int previous = m_hovered;
        m_hovered = section;
        if (previous >= 0)
            updateSection(previous);
        if (section >= 0)
            updateSection(section);
    }
    QHeaderView::mouseMoveEvent(event);
}

void VHeaderView::leaveEvent(QEvent* event)
{
    const int previous = m_hovered;
    m_hovered = -1;
    // Repainted at once, so that no section keeps the hover look.
    if (previous >= 0)
        updateSection(previous);
    QHeaderView::leaveEvent(event);
}

QVariant VHeaderView::headerValue(int section, int role) const
{
    // The model given to the constructor wins over the one attached to the view; with neither, the
    // result is an invalid value, which the painting code tests for.
    if (m_model)
        return m_model->headerData(section, orientation(), role);
    return model() ? model()->headerData(section, orientation(), role) : QVariant();
}

void VHeaderView::showSizeTip(const StatePtr& state) const
{
    int section = -1;
    int size = 0;
    if (rememberedResize(state, &section, &size))
        QToolTip::showText(QCursor::pos(), tr("%1像素").arg(size));
}

void VHeaderView::resizeSelectedSections(const StatePtr& state)
{
    int section = -1;
    int size = 0;
    if (!rememberedResize(state, &section, &size) || !m_altHeld())
        return;
    // The dragged section must itself be selected. With columns 1, 2 and 4 selected, dragging 2 to
    // 90 pixels gives 1 and 4 that width too, while dragging 3 changes only 3.
    if (!headerValue(section, VTableModel::SelectedRole).toBool() || count() <= 0)
        return;
    // These resizes reach the machine in Idle, where they are ignored.
    for (int i = 0; i < count(); ++i) {
        if (headerValue(i, VTableModel::SelectedRole).toBool())
            resizeSection(i, size);
    }
}

void VHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    if (logicalIndex == m_hovered) {
        painter->setBrush(QBrush(*m_hoverGradient));
    } else {
        const QVariant background = headerValue(logicalIndex, Qt::BackgroundRole);
        if (background.isValid())
            painter->setBrush(brushOf(background));
    }
    const auto* view = qobject_cast<const VTableView*>(parentWidget());
    const QPen gridPen(view ? view->gridColor() : QColor(Qt::white));
    painter->setPen(gridPen);
    // An outline reaches one pixel past its rectangle's width, hence the shift. A section at x
    // 100, 50 wide, gets lines at 99 and 149, so its right line lies on its own last pixel and its
    // left one on its neighbour's.
    painter->drawRect(rect.adjusted(-1, -1, -1, -1));

    const QVariant display = headerValue(logicalIndex, Qt::DisplayRole);
    const QString text = display.isValid() ? display.toString() : QString();
    const QVariant foreground = headerValue(logicalIndex, Qt::ForegroundRole);
    if (foreground.isValid())
        painter->setPen(QPen(brushOf(foreground), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const QVariant alignment = headerValue(logicalIndex, Qt::TextAlignmentRole);
    // VTableModel gives no header alignment, so its headers are centred here.
    const int align = alignment.isValid() ? alignment.toInt() : int(Qt::AlignHCenter | Qt::AlignVCenter);
    painter->drawText(QRectF(rect), text, QTextOption(Qt::Alignment(align)));
    painter->restore();
}
