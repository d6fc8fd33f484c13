#!/usr/bin/env python3
"""Keys typed into a dialog never change the live output; dialogs and tool
windows open over the main window, never on the output display.

The real program on a private X server with two monitors and a window manager,
driven only through the mouse and keyboard, as in operator_session.py. A
project gets a preplan holding the "second" clip, bound to the key 5 on the
preplan's page; the output then plays the "upright" clip. Then 屏幕管理 is
opened and digits, the preplan's key among them, and Enter are typed into its
number fields: the dialog stays open after each Enter and the output display,
read back from the X screen, keeps showing the "upright" clip. Escape leaves the
dialog. The same key pressed in the main window then recalls the preplan and
the output changes: the key was live all along. Last, 定时设置's 时间设定 window
(from the 设置 menu) and the log panel (Ctrl+Shift+Alt+L over the version
number) open over the main window, on its monitor.

usage: dialog_keys.py --program PATH --shots FOLDER
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from operator_session import (ACTION_TIMEOUT, OUTPUT, OperatorSession, judge_clip, main,  # noqa: E402
                              rect_of, two_colour_pictures)
from xsession import StepFailed, colour_blobs, near, wait_for  # noqa: E402

PREPLAN_KEY = "5"
# The mapping editor's line edits: dark boxes of the page's own style.
FIELD_DARK = (24, 27, 38)
# The right-hand pages' fields.
PAGE_FIELD = (11, 11, 11)


class DialogKeysSession(OperatorSession):

    # -- helpers ----------------------------------------------------------

    def output_shows_upright(self):
        return judge_clip(self.session.screenshot(), rect_of(OUTPUT)) is None

    def output_shows_second_only(self):
        image = self.session.screenshot()
        second = two_colour_pictures(image, rect_of(OUTPUT), "yellow", "cyan")
        return bool(second) and judge_clip(image, rect_of(OUTPUT)) is not None

    def click_canvas_surroundings(self):
        """A click in the program editor's black surroundings: the main window
        is active and no item is picked."""
        _, main = self.main_window()
        editor, canvas = wait_for(lambda: self.locate_editor(self.session.screenshot(), main), ACTION_TIMEOUT,
                                  "the program editor")
        self.session.click(editor[0] + 6, editor[1] + editor[3] - 6)

    def drop_tile(self, name):
        """Drags a clip's tile onto the output display's screen drawn on the canvas."""
        tiles = wait_for(lambda: self.find_tiles(self.session.screenshot()), ACTION_TIMEOUT, "the clips' tiles")
        tile = tiles[name]
        _, main = self.main_window()
        editor, canvas = wait_for(lambda: self.locate_editor(self.session.screenshot(), main), ACTION_TIMEOUT,
                                  "the program editor")
        image = self.session.screenshot()
        screens = [b for b in colour_blobs(image, editor, near((19, 19, 19), 2), 4) if b[4] >= 16]
        area = screens[0] if screens else canvas
        if not area:
            raise StepFailed("the program editor shows no place to drop the clip on")
        self.session.drag((tile[0] + tile[2] // 2, tile[1] + tile[3] // 2),
                          (area[0] + area[2] // 2, area[1] + area[3] // 2))

    def page_boxes(self, main):
        """The dark fields of the right-hand page, top to bottom."""
        x, y, w, h = main
        panel = (x + w - 420, y + 40, 420, 160)
        boxes = [b for b in colour_blobs(self.session.screenshot(), panel, near(PAGE_FIELD, 4), 2, 4)
                 if b[2] >= 60 and 10 <= b[3] <= 30]
        return sorted(boxes, key=lambda b: b[1])

    # -- steps ------------------------------------------------------------

    def step_second_clip_on_the_output(self):
        self.drop_tile("second")
        wait_for(self.output_shows_second_only, ACTION_TIMEOUT, "the second clip on the output display")
        self.shot("second-on-output")

    def step_save_as_preplan(self):
        window, _ = self.main_window()
        self.session.focus(window)
        self.session.key("ctrl+d")
        dialog = self.wait_window("另存为", "the save-as-preplan dialog after Ctrl+D")
        self.session.focus(dialog)
        self.shot("save-as-preplan")
        # The preplan keeps the name the dialog offers.
        self.session.key("Return")
        wait_for(lambda: not self.session.windows("另存为"), ACTION_TIMEOUT, "the save-as-preplan dialog to close")
        self.shot("preplan-saved")

    def step_bind_the_key_on_the_preplan_page(self):
        """The new preplan is picked and its page shows: name, then the key."""
        _, main = self.main_window()
        boxes = wait_for(lambda: len(self.page_boxes(main)) >= 2 and self.page_boxes(main), ACTION_TIMEOUT,
                         "the preplan's page with its key field")
        key_field = boxes[1]
        window, _ = self.front()
        self.session.click(key_field[0] + key_field[2] // 2, key_field[1] + key_field[3] // 2)
        self.session.key(PREPLAN_KEY, to=window)
        self.shot("key-bound")
        if not self.output_shows_second_only():
            raise StepFailed("binding the key changed the output")

    def step_upright_in_its_place(self):
        # The second clip is picked on the canvas and deleted; the upright one
        # takes its place on the output display's screen.
        _, main = self.main_window()
        editor, _ = wait_for(lambda: self.locate_editor(self.session.screenshot(), main), ACTION_TIMEOUT,
                             "the program editor")
        # Its lower, cyan half (the upper one carries the rotation handle).
        around = (editor[0] - 8, editor[1] - 8, editor[2] + 8, editor[3] + 8)
        shown = wait_for(lambda: colour_blobs(self.session.screenshot(), around, "cyan", 4), ACTION_TIMEOUT,
                         "the second clip in the program editor")[0]
        window, _ = self.front()
        self.session.click(shown[0] + shown[2] // 2, shown[1] + shown[3] // 2)
        self.session.key("Delete", to=window)
        wait_for(lambda: not two_colour_pictures(self.session.screenshot(), rect_of(OUTPUT), "yellow", "cyan"),
                 ACTION_TIMEOUT, "the second clip to leave the output after Delete")
        self.drop_tile("upright")
        wait_for(self.output_shows_upright, ACTION_TIMEOUT, "the upright clip on the output display")
        self.shot("upright-on-output")

    def open_screen_management(self):
        _, main = self.main_window()
        editor, _ = wait_for(lambda: self.locate_editor(self.session.screenshot(), main), ACTION_TIMEOUT,
                             "the program editor")
        # The 屏幕管理 button is the first one of the editor's head, above the picture's left end.
        for dy in (17, 12, 22):
            self.session.click(editor[0] + 14, editor[1] - dy)
            try:
                return wait_for(lambda: self.session.windows("屏幕管理"), 10, "the 屏幕管理 dialog")[0]
            except StepFailed:
                continue
        self.shot("no-screen-management")
        raise StepFailed("the 屏幕管理 button did not open its dialog")

    def number_fields(self, dialog):
        x, y, w, h = self.session.geometry(dialog)
        image = self.session.screenshot()
        # The number boxes are narrow; the name boxes beside them twice as wide.
        boxes = [b for b in colour_blobs(image, (x, y, w, h), near(FIELD_DARK, 4), 2, 4)
                 if 30 <= b[2] <= 120 and 12 <= b[3] <= 30]
        return sorted(boxes, key=lambda b: (b[1], b[0]))

    def step_type_into_screen_management(self):
        before = self.session.screenshot()
        if judge_clip(before, rect_of(OUTPUT)) is not None:
            raise StepFailed("the output does not show the upright clip before the dialog opens")
        dialog = self.open_screen_management()
        self.session.focus(dialog)
        fields = wait_for(lambda: self.number_fields(dialog), ACTION_TIMEOUT, "the number fields of 屏幕管理")
        self.shot("screen-management")
        typed = 0
        for box in fields[:6]:
            centre = (box[0] + box[2] // 2, box[1] + box[3] // 2)
            self.session.focus(dialog)
            self.session.click(*centre)
            # Digits (the preplan's key among them), Enter, and more digits
            # after the Enter, as an operator typing sizes does.
            self.session.type(PREPLAN_KEY + "4", to=dialog)
            self.session.key("Return")
            self.session.type(PREPLAN_KEY)
            self.session.key("Return")
            self.session.key("ctrl+z")
            typed += 1
            if not self.session.windows("屏幕管理"):
                self.shot("dialog-closed-by-enter")
                raise StepFailed("Enter in a number field of 屏幕管理 closed the dialog")
        if typed == 0:
            raise StepFailed("no number field found in 屏幕管理")
        self.shot("digits-typed")
        # The output never changed: no preplan was recalled.
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            verdict = judge_clip(self.session.screenshot(), rect_of(OUTPUT))
            if verdict is not None:
                self.shot("output-changed")
                raise StepFailed("keys typed into 屏幕管理 changed the output display: %s" % verdict)
            time.sleep(0.3)  # sampling the screen over a span of time, not waiting for a state
        self.session.key("Escape", to=dialog)
        wait_for(lambda: not self.session.windows("屏幕管理"), ACTION_TIMEOUT, "屏幕管理 to close on Escape")
        if judge_clip(self.session.screenshot(), rect_of(OUTPUT)) is not None:
            raise StepFailed("the output display changed after 屏幕管理 closed")
        self.shot("dialog-left")

    def step_the_key_recalls_the_preplan(self):
        window, _ = self.main_window()
        self.session.focus(window)
        self.click_canvas_surroundings()
        self.session.key(PREPLAN_KEY, to=window)
        try:
            wait_for(self.output_shows_second_only, ACTION_TIMEOUT, "the preplan's clip on the output after its key")
        except StepFailed:
            self.shot("key-did-nothing")
            raise StepFailed("the preplan's key %s in the main window did not recall it: the test proves nothing"
                             % PREPLAN_KEY)
        self.shot("key-recalled-preplan")

    def expect_over_the_main_window(self, window, what):
        x, y, w, h = self.session.geometry(window)
        _, main = self.main_window()
        mx, my, mw, mh = main
        inside = mx <= x and my <= y and x + w <= mx + mw and y + h <= my + mh
        centre = (x + w // 2, y + h // 2)
        near_centre = abs(centre[0] - (mx + mw // 2)) <= mw // 4 and abs(centre[1] - (my + mh // 2)) <= mh // 4
        if not inside or not near_centre:
            self.shot("misplaced-" + what)
            raise StepFailed("%s opened at %s, not over the main window %s" % (what, (x, y, w, h), main))

    def step_timer_settings_open_over_the_main_window(self):
        window, (x, y, w, h) = self.main_window()
        self.session.focus(window)
        # The caption's 设置 menu; its second entry is 定时设置.
        self.session.click(x + 400, y + 20)
        wait_for(lambda: any(abs(g[0] - (x + 400)) < 120 and abs(g[1] - (y + 40)) < 60 and g[3] < 400
                             for _, g in self.program_windows()), ACTION_TIMEOUT, "the 设置 menu")
        self.session.key("Down", "Down", "Return")
        timer = self.wait_window("时间设定", "the 时间设定 window from 设置 › 定时设置")
        self.shot("timer-settings")
        self.expect_over_the_main_window(timer, "时间设定")
        self.session.key("Escape", to=timer)
        wait_for(lambda: not self.session.windows("时间设定"), ACTION_TIMEOUT, "时间设定 to close on Escape")

    def step_log_panel_opens_over_the_main_window(self):
        window, (x, y, w, h) = self.main_window()
        self.session.focus(window)
        # The version number at the window's bottom-left corner.
        self.session.run(["xdotool", "mousemove", "--sync", str(x + 60), str(y + h - 14)])
        self.session.key("ctrl+shift+alt+l")
        panel = self.wait_window("日志面板", "the log panel after Ctrl+Shift+Alt+L over the version number")
        self.shot("log-panel")
        self.expect_over_the_main_window(panel, "日志面板")

    STEPS = [
        ("start the program", "step_start"),
        ("new project through its dialog", "step_new_project"),
        ("two clips added through the library's file dialog", "step_add_clips"),
        ("the second clip dragged onto the output", "step_second_clip_on_the_output"),
        ("Ctrl+D saves the canvas as a preplan", "step_save_as_preplan"),
        ("the preplan's key set on its page", "step_bind_the_key_on_the_preplan_page"),
        ("the second clip deleted, the upright one dragged in its place", "step_upright_in_its_place"),
        ("digits and Enter typed into 屏幕管理 leave the output alone", "step_type_into_screen_management"),
        ("the preplan's key in the main window recalls it", "step_the_key_recalls_the_preplan"),
        ("设置 › 定时设置 opens its window over the main window", "step_timer_settings_open_over_the_main_window"),
        ("the log panel opens over the main window", "step_log_panel_opens_over_the_main_window"),
    ]


if __name__ == "__main__":
    sys.exit(main(DialogKeysSession))
