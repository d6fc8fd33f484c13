"""Notices the moment a process's window becomes viewable on an X server.

Listens to the server's structure events instead of polling: every window
made on the root is watched from its creation, and after each map event (or
every few milliseconds, should an event have been missed) the process's
watched windows are asked for their map state and size. The time taken is
that of the event's arrival, so it is never earlier than the map itself.

Only the Python standard library and the system's libX11 are used.
"""

import ctypes
import ctypes.util
import select
import time

_CREATE_NOTIFY = 16
_MAP_NOTIFY = 19
_REPARENT_NOTIFY = 21
_STRUCTURE_NOTIFY_MASK = 1 << 17
_SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
_IS_VIEWABLE = 2
_XA_CARDINAL = 6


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


class _AnyEvent(ctypes.Structure):
    # The fields every structure event starts with; "window" is the window
    # the event is about (CreateNotify, MapNotify, ReparentNotify).
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
    ]


class _Event(ctypes.Union):
    _fields_ = [("any", _AnyEvent), ("pad", ctypes.c_long * 24)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# A window that goes away while it is asked about is no reason to end.
_ignore_errors = _ERROR_HANDLER(lambda display, error: 0)


def _xlib():
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_WindowAttributes)]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
        ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
    x.XSetErrorHandler.restype = ctypes.c_void_p
    return x


class MapWatch:
    """Open before the process starts, so that none of its windows is missed."""

    def __init__(self, display, recheck=0.005):
        self._x = _xlib()
        self._x.XSetErrorHandler(_ignore_errors)
        self._display = self._x.XOpenDisplay(display.encode())
        if not self._display:
            raise OSError("cannot open the X display " + display)
        self._recheck = recheck
        self._pid_atom = self._x.XInternAtom(self._display, b"_NET_WM_PID", 0)
        self._windows = {}  # window -> its process id, once known
        root = self._x.XDefaultRootWindow(self._display)
        self._x.XSelectInput(self._display, root, _SUBSTRUCTURE_NOTIFY_MASK)
        self._x.XSync(self._display, 0)

    def close(self):
        if self._display:
            self._x.XCloseDisplay(self._display)
            self._display = None

    def _pid(self, window):
        kind = ctypes.c_ulong()
        form = ctypes.c_int()
        count = ctypes.c_ulong()
        after = ctypes.c_ulong()
        data = ctypes.c_void_p()
        if self._x.XGetWindowProperty(self._display, window, self._pid_atom, 0, 1, 0, _XA_CARDINAL,
                                      ctypes.byref(kind), ctypes.byref(form), ctypes.byref(count),
                                      ctypes.byref(after), ctypes.byref(data)) != 0:
            return None
        try:
            if form.value != 32 or count.value < 1 or not data.value:
                return None
            return ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0]
        finally:
            if data.value:
                self._x.XFree(data)

    def _shown(self, pid, min_size):
        for window in list(self._windows):
            if self._windows[window] is None:
                self._windows[window] = self._pid(window)
            if self._windows[window] != pid:
                continue
            attributes = _WindowAttributes()
            if not self._x.XGetWindowAttributes(self._display, window, ctypes.byref(attributes)):
                continue
            if (attributes.map_state == _IS_VIEWABLE and attributes.width >= min_size[0]
                    and attributes.height >= min_size[1]):
                return True
        return False

    def wait_viewable(self, pid, min_size, deadline, still_running):
        """The monotonic time at which a window of pid of at least min_size
        (width, height) was seen viewable. Raises TimeoutError past deadline
        and ChildProcessError when still_running() turns false first."""
        fd = self._x.XConnectionNumber(self._display)
        event = _Event()
        while True:
            while self._x.XPending(self._display):
                self._x.XNextEvent(self._display, ctypes.byref(event))
                if event.any.type == _CREATE_NOTIFY and event.any.window not in self._windows:
                    # Each new top-level window tells of its own map, also
                    # once the window manager has put it into a frame.
                    self._windows[event.any.window] = None
                    self._x.XSelectInput(self._display, event.any.window, _STRUCTURE_NOTIFY_MASK)
            if self._shown(pid, min_size):
                # Taken after the answer: never before the window was viewable.
                return time.monotonic()
            if not still_running():
                raise ChildProcessError("the process ended")
            if time.monotonic() > deadline:
                raise TimeoutError()
            self._x.XFlush(self._display)
            select.select([fd], [], [], self._recheck)
