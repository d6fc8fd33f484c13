#pragma once
// Where the program's dialogs, message boxes and tool windows open: over the
// main window, on the monitor that shows it, never on an output display. The
// toolkit centres a dialog over its parent, but one without a parent it
// centres on the whole desktop (on a desktop of several monitors that is
// where the output displays lie), and a tool window without a place of its
// own opens at the desktop's corner. Installed once on the application object
// with the main window: each such window is checked when it is shown and
// moved over the main window when it would open elsewhere, or, never placed
// by its owner, at the corner; a window without a parent is made transient
// for the main window, so that it stays above it.
//
// Windows that belong elsewhere set the property kOwnPlace: the output
// windows, the screen colour picker, off-screen renderers.
//
// The filter also keeps the toolkit's idea of where a window lies true. A
// window manager that takes a new window into a frame of its own may tell
// the toolkit a place the window left at once (openbox reports a frameless
// dialog at the screen's corner), and every list and menu the toolkit then
// opens from a control in it (a combo box's list, a button's menu) opens as
// far from the control as the window is from that corner. So once a shown
// window is active, or at its first click, its place is read from the X
// server and given to the toolkit when the two differ.

#include <QList>
#include <QRect>

class QApplication;
class QWidget;

namespace VWindowPlacement {

inline constexpr const char* kOwnPlace = "ostOwnPlace";

void install(QApplication* app, QWidget* mainWindow);

// The desktop's monitors: the display server's RandR monitors, else the
// toolkit's screens.
QList<QRect> monitorRects();
// The monitor holding the centre of the widget's window; the first monitor
// when none does, an empty rectangle without any.
QRect monitorOf(const QWidget* widget);
QRect monitorAt(const QPoint& point);
// Reads where the X server has the shown window and makes that the
// toolkit's place of it when the two differ (once per showing); true when it
// was corrected. Nothing for hidden windows, lists, menus and tips, and off X.
bool syncPosition(QWidget* window);
// A window of that size centred over the owner's rectangle and kept inside
// the monitor (its top-left corner stays inside when it is larger).
QRect placeOver(const QRect& owner, const QRect& monitor, const QSize& size);

}  // namespace VWindowPlacement
