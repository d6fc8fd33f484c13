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
// A window of that size centred over the owner's rectangle and kept inside
// the monitor (its top-left corner stays inside when it is larger).
QRect placeOver(const QRect& owner, const QRect& monitor, const QSize& size);

}  // namespace VWindowPlacement
