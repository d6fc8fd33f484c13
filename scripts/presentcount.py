"""Counts the pictures a window is given on an X server.

Every picture a program presents into a window (put, copied or drawn into it)
damages the window; the X server's DAMAGE extension reports each damaged
area as it happens. Counting the reports whose series ends (the last area of
one request) counts the presents, whatever the program is, without asking it.

Only the Python standard library and the system's libX11 and libXdamage are used.
"""

import ctypes
import ctypes.util
import select
import threading

_DAMAGE_REPORT_RAW_RECTANGLES = 0
_DAMAGE_NOTIFY = 0


class _Rectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort)]


class _DamageNotify(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
        ("level", ctypes.c_int), ("more", ctypes.c_int), ("timestamp", ctypes.c_ulong),
        ("area", _Rectangle), ("geometry", _Rectangle),
    ]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("damage", _DamageNotify), ("pad", ctypes.c_long * 24)]


class _WindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
        ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# A window that goes away while it is looked at is no reason to end.
_ignore_errors = _ERROR_HANDLER(lambda display, error: 0)
_IS_VIEWABLE = 2


def _libraries():
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    d = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_WindowAttributes)]
    x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                        ctypes.POINTER(ctypes.c_ulong)]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
    x.XSetErrorHandler.restype = ctypes.c_void_p
    d.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                        ctypes.POINTER(ctypes.c_int)]
    d.XDamageCreate.restype = ctypes.c_ulong
    d.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    d.XDamageDestroy.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    return x, d


class PresentCounter:
    """Counts the presents into one window from a thread of its own, on a
    connection of its own, between start() and stop()."""

    def __init__(self, display):
        self._x, self._d = _libraries()
        self._x.XSetErrorHandler(_ignore_errors)
        self._display = self._x.XOpenDisplay(display.encode())
        if not self._display:
            raise OSError("cannot open the X display " + display)
        events, errors = ctypes.c_int(), ctypes.c_int()
        if not self._d.XDamageQueryExtension(self._display, ctypes.byref(events), ctypes.byref(errors)):
            self.close()
            raise OSError("the X server has no DAMAGE extension")
        self._notify = events.value + _DAMAGE_NOTIFY
        self._damage = 0
        self._count = 0
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._thread = None

    def close(self):
        self.stop()
        if self._display:
            if self._damage:
                self._d.XDamageDestroy(self._display, self._damage)
            self._x.XCloseDisplay(self._display)
            self._display = None

    def _children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if not self._x.XQueryTree(self._display, window, ctypes.byref(root), ctypes.byref(parent),
                                  ctypes.byref(children), ctypes.byref(count)):
            return []
        found = [children[i] for i in range(count.value)]
        if children:
            self._x.XFree(children)
        return found

    def window_at(self, x, y, width, height):
        """The innermost viewable window that covers exactly (x, y, width,
        height) of the screen (a window manager's frame holds the program's
        window): None when there is none."""
        root = self._x.XDefaultRootWindow(self._display)
        found, found_depth = None, -1
        stack = [(root, 0)]
        while stack:
            window, depth = stack.pop()
            for child in self._children(window):
                attributes = _WindowAttributes()
                if not self._x.XGetWindowAttributes(self._display, child, ctypes.byref(attributes)):
                    continue
                if attributes.map_state != _IS_VIEWABLE:
                    continue
                sx, sy, ignored = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
                self._x.XTranslateCoordinates(self._display, child, root, 0, 0, ctypes.byref(sx), ctypes.byref(sy),
                                              ctypes.byref(ignored))
                if (sx.value, sy.value, attributes.width, attributes.height) == (x, y, width, height) \
                        and depth + 1 > found_depth:
                    found, found_depth = child, depth + 1
                stack.append((child, depth + 1))
        return found

    def watch(self, window):
        """Counts the presents into window from now on."""
        self._damage = self._d.XDamageCreate(self._display, window, _DAMAGE_REPORT_RAW_RECTANGLES)
        self._x.XSync(self._display, 0)
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        fd = self._x.XConnectionNumber(self._display)
        event = _Event()
        while not self._stop.is_set():
            while self._x.XPending(self._display):
                self._x.XNextEvent(self._display, ctypes.byref(event))
                # A request that damaged several areas reports them in a
                # series: its last report counts the present.
                if event.type == self._notify and not event.damage.more:
                    with self._lock:
                        self._count += 1
            select.select([fd], [], [], 0.1)

    def count(self):
        """The presents counted so far."""
        with self._lock:
            return self._count

    def stop(self):
        if self._thread:
            self._stop.set()
            self._thread.join()
            self._thread = None
