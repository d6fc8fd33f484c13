#!/usr/bin/env python3
"""The program's frameless windows move and resize with the pointer under a
window manager, the point pressed staying under the pointer.

The real program on a private X server with two monitors and openbox. The
时间设定 dialog (设置 › 定时设置) is dragged by its title; the log panel
(Ctrl+Shift+Alt+L over the version number) by its title, its bottom-right
corner, its right edge and its left edge; the main window, restored by a
double click on its title band, by its title band and its bottom-right corner.
Each drag must change the window's place or size by exactly the pointer's
travel: a drag handed to the window manager from anywhere but the point
pressed would lose the first steps of the pointer's way.

usage: frameless_drag.py --program PATH --shots FOLDER
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from operator_session import ACTION_TIMEOUT, OperatorSession, main  # noqa: E402
from xsession import StepFailed, wait_for  # noqa: E402

# Pixels a drag's result may be off by (the border's width).
SLACK = 2


class FramelessDragSession(OperatorSession):

    # -- helpers ----------------------------------------------------------

    def settled_geometry(self, window, before):
        """The window's geometry once it differs from before and holds still."""
        wait_for(lambda: self.session.geometry(window) != before, ACTION_TIMEOUT, "the window to change")
        last = None
        for _ in range(50):
            now = self.session.geometry(window)
            if now == last:
                return now
            last = now
            time.sleep(0.2)
        return last

    def drag_and_expect(self, window, start, travel, expected, what):
        """Hovers over start (so the window shows what a press does there),
        drags by travel and checks the geometry against expected(before)."""
        before = self.session.geometry(window)
        self.session.run(["xdotool", "mousemove", "--sync", str(start[0] - 3 * (travel[0] > 0) + 3 * (travel[0] < 0)),
                          str(start[1])])
        self.session.run(["xdotool", "mousemove", "--sync", str(start[0]), str(start[1])])
        self.session.drag(start, (start[0] + travel[0], start[1] + travel[1]))
        after = self.settled_geometry(window, before)
        wanted = expected(before)
        self.shot(what.replace(" ", "-"))
        if any(abs(a - b) > SLACK for a, b in zip(after, wanted)):
            raise StepFailed("%s: the window went from %s to %s, not to %s" % (what, before, after, wanted))
        return after

    # -- steps ------------------------------------------------------------

    def step_start(self):
        self.session.start()
        self.start_program()
        self.shot("start-page")

    def step_move_a_dialog_by_its_title(self):
        window, (x, y, w, h) = self.main_window()
        self.session.focus(window)
        # The caption's 设置 menu; its second entry is 定时设置.
        self.session.click(x + 400, y + 20)
        wait_for(lambda: any(abs(g[0] - (x + 400)) < 120 and abs(g[1] - (y + 40)) < 60 and g[3] < 400
                             for _, g in self.program_windows()), ACTION_TIMEOUT, "the 设置 menu")
        self.session.key("Down", "Down", "Return")
        dialog = self.wait_window("时间设定", "the 时间设定 window from 设置 › 定时设置")
        gx, gy, gw, gh = wait_for(lambda: self.session.geometry(dialog), ACTION_TIMEOUT, "the dialog's place")
        self.drag_and_expect(dialog, (gx + gw // 3, gy + 15), (-300, 150),
                             lambda g: (g[0] - 300, g[1] + 150, g[2], g[3]), "dialog moved by its title")
        self.session.key("Escape", to=dialog)
        wait_for(lambda: not self.session.windows("时间设定"), ACTION_TIMEOUT, "时间设定 to close on Escape")

    def step_move_and_resize_the_log_panel(self):
        window, (x, y, w, h) = self.main_window()
        self.session.focus(window)
        self.session.run(["xdotool", "mousemove", "--sync", str(x + 60), str(y + h - 14)])
        self.session.key("ctrl+shift+alt+l")
        panel = self.wait_window("日志面板", "the log panel after Ctrl+Shift+Alt+L over the version number")
        g = self.session.geometry(panel)
        g = self.drag_and_expect(panel, (g[0] + 200, g[1] + 15), (250, 60),
                                 lambda b: (b[0] + 250, b[1] + 60, b[2], b[3]), "log panel moved by its title")
        g = self.drag_and_expect(panel, (g[0] + g[2] - 2, g[1] + g[3] - 2), (120, 80),
                                 lambda b: (b[0], b[1], b[2] + 120, b[3] + 80), "log panel corner dragged")
        g = self.drag_and_expect(panel, (g[0] + g[2] - 2, g[1] + g[3] // 2), (-60, 40),
                                 lambda b: (b[0], b[1], b[2] - 60, b[3]), "log panel right edge dragged")
        self.drag_and_expect(panel, (g[0] + 1, g[1] + g[3] // 2), (-100, 0),
                             lambda b: (b[0] - 100, b[1], b[2] + 100, b[3]), "log panel left edge dragged")
        self.session.key("Escape", to=panel)

    def step_move_and_resize_the_main_window(self):
        window, (x, y, w, h) = self.main_window()
        self.session.focus(window)
        # A double click on the title band restores the maximised window.
        self.session.click(x + w // 2 + 200, y + 12, repeat=2)
        restored = self.settled_geometry(window, (x, y, w, h))
        self.shot("main-window-restored")
        x, y, w, h = restored
        g = self.drag_and_expect(window, (x + w // 2 + 200, y + 12), (-150, 100),
                                 lambda b: (b[0] - 150, b[1] + 100, b[2], b[3]), "main window moved by its title")
        self.drag_and_expect(window, (g[0] + g[2] - 1, g[1] + g[3] - 1), (-100, -60),
                             lambda b: (b[0], b[1], b[2] - 100, b[3] - 60), "main window corner dragged")

    STEPS = [
        ("start the program", "step_start"),
        ("a dialog dragged by its title moves with the pointer", "step_move_a_dialog_by_its_title"),
        ("the log panel moves by its title and resizes by its corner and edges",
         "step_move_and_resize_the_log_panel"),
        ("the main window, restored, moves by its title band and resizes by its corner",
         "step_move_and_resize_the_main_window"),
    ]


if __name__ == "__main__":
    sys.exit(main(FramelessDragSession))
