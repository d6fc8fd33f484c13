#pragma once
// Base of the frameless main window: dragging the title band moves the window
// with the pointer, dragging the 3-pixel border resizes it, both through the
// window manager (ui/framelessmouse.h), and the cursor shows what a press
// would do. The mouse handlers post small named events to the window's own
// state machine; the states choose their transitions by event name. The
// pointer's moves without a button are taken from the native window, so the
// hit test also runs over child widgets that do not track the mouse (the
// caption's frames, the pages at the border).

#include "core/statemachine.h"

#include <QMainWindow>

#include <memory>

struct MainWindowEvents;
template <class Events>
class VFramelessMachine;

class OstrevanBaseWindow : public QMainWindow, public StateMachine
{
    Q_OBJECT

public:
    explicit OstrevanBaseWindow(QWidget* parent = nullptr);
    ~OstrevanBaseWindow() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Border width and the height of the title band below it.
    static constexpr int kBorder = 3;
    static constexpr int kTitleBand = 38;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Moves the window so that the pressed point stays under the pointer.
    bool moveWithPointer(const StatePtr& state, const QPoint& global);
    bool resizeTo(int mask, const QPoint& global);

    // The four state builders and the hit test.
    std::unique_ptr<VFramelessMachine<MainWindowEvents>> m_mouse;
    bool m_pressed = false;
    QPoint m_pressGlobal;  // where the pointer was pressed, as the X server gave it
    // The native window whose pointer moves the hit test watches.
    class QWindow* m_trackedWindow = nullptr;
};
