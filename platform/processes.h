#pragma once
// Process and window queries: running processes from /proc, top-level X
// windows of a process from the _NET_WM_PID property of the window tree,
// where the X server has a window, and whether the X screen has a
// compositing manager.

#include <QList>
#include <QPoint>
#include <QString>

#include <optional>

namespace OstPlatform {

// Ids of the running processes whose command name (as in /proc/<pid>/comm)
// or executable file name equals name.
QList<qint64> processIdsByName(const QString& name);
bool processIsRunning(qint64 pid);
// X window ids whose _NET_WM_PID is pid; empty without an X display.
QList<unsigned long> windowsOfProcess(qint64 pid);
// Where the X server has the window's top-left corner, in root coordinates
// (wherever a window manager's frame holds it); nothing without an X
// display or for a window the server does not know.
std::optional<QPoint> windowRootPosition(unsigned long window);
// Whether a compositing manager owns the default X screen (the owner of the
// _NET_WM_CM_S<n> selection): only then do translucent windows show what
// lies beneath them. False without an X display.
bool compositingManagerRunning();

}  // namespace OstPlatform
