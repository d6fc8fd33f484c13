#!/usr/bin/env python3
"""The system ends the program: SIGTERM (a service stop, a shutdown) and
SIGINT (Ctrl+C in its terminal) close it as its close button does, asking
nothing and losing nothing.

On a private X server with two monitors and a window manager, as the operator
session does: a new project, a clip dragged onto the canvas and not saved,
then SIGTERM. The program ends by itself with code 0, the project file is
left as it was saved, and the change waits at the automatic backup: started
again and the project opened from the recent list, the program offers it
back ("自动恢复"), and Yes puts it in place of the project file and shows
the clip again. SIGINT then ends the program, and the next open asks
nothing.

usage: signal_close.py --program PATH --shots FOLDER
"""

import argparse
import glob
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from operator_session import ACTION_TIMEOUT, START_TIMEOUT, OperatorSession  # noqa: E402
from xsession import StepFailed, wait_for  # noqa: E402


class SignalSession(OperatorSession):
    STEPS = [
        ("start the program", "step_start"),
        ("new project through its dialog", "step_new_project"),
        ("add two clips to the library", "step_add_clips"),
        ("drag a clip onto the canvas, unsaved", "step_drag_to_canvas"),
        ("SIGTERM ends the program, keeping the change aside", "step_sigterm"),
        ("the next open offers the change back", "step_recover"),
        ("recovered and so saved, SIGINT ends the program", "step_sigint"),
        ("the next open asks nothing", "step_open_without_question"),
    ]

    def project_file(self):
        return os.path.join(self.project_folder, self.project_name + ".orv")

    def read_project(self):
        with open(self.project_file(), "rb") as f:
            return f.read()

    def end_by_signal(self, number, name):
        pid = self.process.pid
        os.kill(pid, number)
        wait_for(lambda: self.process.poll() is not None, START_TIMEOUT, "the program to end on " + name)
        if self.process.returncode != 0:
            raise StepFailed("the program ended with code %d on %s" % (self.process.returncode, name))
        with open(os.path.join(self.shots, "ostrevane-run%d.log" % self.runs), errors="replace") as log:
            text = log.read()
        if "the program closes as its close button does" not in text:
            raise StepFailed("the program did not close through its close on %s; its log ends:\n%s"
                             % (name, self.program_log_tail()))

    def backups(self):
        data = self.session.env["XDG_DATA_HOME"]
        return glob.glob(os.path.join(data, "**", "*}%s.orv" % self.project_name), recursive=True)

    def step_sigterm(self):
        saved = self.read_project()
        self.shot("before-sigterm")
        self.end_by_signal(signal.SIGTERM, "SIGTERM")
        if self.read_project() != saved:
            raise StepFailed("the project file was written without the operator's word")
        copies = self.backups()
        if not copies:
            raise StepFailed("the unsaved change was not kept at a backup copy")
        clip = os.path.basename(self.clips[0])
        with open(copies[0], encoding="utf-8", errors="replace") as f:
            kept = f.read()
        if clip not in kept.split("<PrePlanGroups>")[0].split("<Medialibs>")[0]:
            raise StepFailed("the backup copy %s does not hold the clip dropped on the canvas" % copies[0])

    def editor_of(self, main):
        """The editor's area found again on every screenshot: while a project
        opens on a busy machine the page's layout still changes, and an area
        found once may then cover the library's tiles."""
        def area(image):
            found = self.locate_editor(image, main)
            return found[0] if found else None
        return area

    def step_recover(self):
        main = self.reopen_recovered()
        self.wait_clip(self.editor_of(main), "the recovered project's program editor", 1)
        self.shot("recovered")

    def step_sigint(self):
        # The recovery put the kept copy in place of the project file: saved.
        saved = self.read_project()
        if os.path.basename(self.clips[0]).encode() not in saved.split(b"<Medialibs>")[0]:
            raise StepFailed("the recovered project file does not hold the clip")
        self.end_by_signal(signal.SIGINT, "SIGINT")
        if self.read_project() != saved:
            raise StepFailed("the saved project was written again on SIGINT")

    def step_open_without_question(self):
        _, main = self.start_program()
        entry = wait_for(lambda: self.locate_recent_entry(self.session.screenshot(), main), ACTION_TIMEOUT,
                         "the project in the start page's recent list")
        self.session.click(entry[0], entry[1], repeat=2)
        wait_for(lambda: self.locate_editor(self.session.screenshot(), main), START_TIMEOUT,
                 "the project's play page")
        self.wait_clip(self.editor_of(main), "the reopened project's program editor", 1)
        if self.session.windows("自动恢复"):
            raise StepFailed("the recovery question came after a saved close")
        self.shot("reopened-without-question")
        self.step_quit()


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()
    os.makedirs(args.shots, exist_ok=True)
    for old in glob.glob(os.path.join(args.shots, "*.png")) + glob.glob(os.path.join(args.shots, "*.log")):
        os.remove(old)
    return SignalSession(os.path.abspath(args.program), args.shots).run()


if __name__ == "__main__":
    sys.exit(main())
