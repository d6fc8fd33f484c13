#pragma once
// The row and the column header of the table grid: sections painted from the
// model's header data, the section under the mouse highlighted, the new size
// shown while a border is dragged, and, when the drag ends with Alt held,
// every selected section given the dragged one's size.

#include "core/statemachine.h"

#include <QHeaderView>

#include <functional>

class VTableModel;
class QLinearGradient;

namespace VHeaderViewSpace {
DECLARE_SM_EVENT(MousePressEvent);
DECLARE_SM_EVENT(MouseReleaseEvent);
DECLARE_SM_EVENT(SectionResizeEvent);
}  // namespace VHeaderViewSpace

class VHeaderView : public QHeaderView, public StateMachine
{
    Q_OBJECT

public:
    VHeaderView(Qt::Orientation orientation, VTableModel* model, QWidget* parent);
    ~VHeaderView() override;

    int hoveredSection() const { return m_hovered; }

    // Whether Alt is held at this moment. The release that ends a border drag
    // asks it instead of reading the mouse event's modifiers; the default
    // reader asks the windowing system for the keyboard state of the moment.
    using AltKeyReader = std::function<bool()>;
    void setAltKeyReader(AltKeyReader reader);
    static bool platformAltHeld();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    QVariant headerValue(int section, int role) const;
    void showSizeTip(const StatePtr& state) const;
    void resizeSelectedSections(const StatePtr& state);

    VTableModel* m_model = nullptr;
    int m_hovered = -1;
    QLinearGradient* m_hoverGradient = nullptr;
    Transition::Target m_idle;
    Transition::Target m_pressed;
    Transition::Target m_resizing;
    AltKeyReader m_altHeld;
};
