/*
 * Answers questions about processes from /proc and about windows from the X server. Each X query
 * opens a connection of its own with openXConnection() and closes it before returning, so calls
 * share no connection. The two that look at single windows, which may vanish meanwhile, put in an
 * error handler that ignores X errors; Xlib keeps that handler for the whole process, so the
 * previous one is put back before the return.
 */
#include "platform/processes.h"
#include "platform/xconnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <functional>

namespace OstPlatform {

QList<qint64> processIdsByName(const QString& name)
{
    QList<qint64> ids;
    // An empty name would equal the empty command text of a process whose comm cannot be read.
    if (name.isEmpty())
        return ids;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile comm(proc.filePath(entry + QStringLiteral("/comm")));
        QString command;
        if (comm.open(QIODevice::ReadOnly))
            command = QString::fromLocal8Bit(comm.readAll()).trimmed();
        // The kernel cuts comm to 15 characters, so a program with a longer name matches only
        // through the target of its exe link.
        const QString exe = QFileInfo(proc.filePath(entry + QStringLiteral("/exe"))).symLinkTarget();
        if (command == name || (!exe.isEmpty() && QFileInfo(exe).fileName() == name))
            ids << pid;
    }
    return ids;
}

bool processIsRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // A zombie ("Z" after the command name) has ended.
    const QByteArray text = stat.readAll();
    // The command name stands in parentheses and may itself hold ")", so the search runs from the
    // end. In "7 (sh) Z 1" the last ")" is at 5 and the state at 7 is "Z": not running.
    const int close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

namespace {
// A window that goes away during the walk raises an X error; it is skipped.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}
}  // namespace

QList<unsigned long> windowsOfProcess(qint64 pid)
{
    QList<unsigned long> windows;
    Display* display = openXConnection();
    if (!display)
        return windows;
    XErrorHandler previous = XSetErrorHandler(&ignoreXError);
    // With True the atom is looked up but not created: if it does not exist, no window can carry
    // the property and the walk is skipped.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom != None) {
        std::function<void(Window)> visit = [&](Window window) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                                   &after, &data) == Success &&
                data) {
                // Xlib hands out items of format 32 as unsigned long, whatever the size of a long,
                // hence the cast.
                if (type == XA_CARDINAL && format == 32 && count == 1 &&
                    static_cast<qint64>(*reinterpret_cast<unsigned long*>(data)) == pid)
                    windows << window;
                XFree(data);
            }
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int n = 0;
            // The walk goes below the root's children because a window manager may have put a
            // program's window inside a frame of its own.
            if (XQueryTree(display, window, &root, &parent, &children, &n)) {
                for (unsigned int i = 0; i < n; ++i)
                    visit(children[i]);
                if (children)
                    XFree(children);
            }
        };
        for (int s = 0; s < ScreenCount(display); ++s)
            visit(RootWindow(display, s));
    }
    // Waits until the server has handled every request, so that a late error still meets
    // ignoreXError and not the handler put back next.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return windows;
}

std::optional<QPoint> windowRootPosition(unsigned long window)
{
    if (!window)
        return std::nullopt;
    Display* display = openXConnection();
    if (!display)
        return std::nullopt;
    // A window that went away raises an X error; it has no position.
    XErrorHandler previous = XSetErrorHandler(&ignoreXError);
    int x = 0, y = 0;
    Window child = 0;
    // Translates the window's own point (0, 0) to the root; the result is also false for a window
    // on a screen other than the default one.
    const bool known = XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    if (!known)
        return std::nullopt;
    return QPoint(x, y);
}

bool compositingManagerRunning()
{
    Display* display = openXConnection();
    if (!display)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), False);
    const bool owned = selection != None && XGetSelectionOwner(display, selection) != None;
    XCloseDisplay(display);
    return owned;
}

}  // namespace OstPlatform
