#!/usr/bin/env python3
"""Files only the operator can read, on the real program.

The real program on a private X server with two monitors and a window manager,
driven as in operator_session.py, started with the usual file creation mask
(022) over a data folder an earlier run left readable by others (folders
0755, files 0644, among them a link to a file outside it). A new project, two
clips added and one dragged onto the output, Ctrl+S, 工程打包 (which makes a
folder under the project's name), and the program closed; then:

- every folder of the program's own data ("Ostrevane M7" under the data
  home: thumbnails, caches, page pictures, logs, glog's files, crash-dump
  folder), and of its settings, is 0700 and every file in them 0600, those
  of the earlier run included; the file the link points to keeps its mode;
- what the operator saved elsewhere is as the user's other programs make it:
  the project and its thumbnail file 0644, the pack's folders 0755 and its
  files 0644.

usage: private_files.py --program PATH --shots FOLDER
"""

import glob
import os
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from operator_details import DetailsSession  # noqa: E402
from operator_session import main, make_clips  # noqa: E402
from xsession import StepFailed  # noqa: E402

DATA = "Ostrevane M7"
USUAL_MASK = 0o022


def mode(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def tree(folder):
    """(path, is folder) of the folder and everything below it, links left out."""
    found = [(folder, True)]
    for root, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(root, name)
            if not os.path.islink(path):
                found.append((path, os.path.isdir(path)))
    return found


class PrivateFilesSession(DetailsSession):

    def __init__(self, program, shots):
        super().__init__(program, shots)
        self.outside = os.path.join(self.work, "outside.txt")

    def data_folder(self):
        return os.path.join(self.session.home, "data", DATA)

    def step_earlier_run(self):
        """Before the program starts: the data folder as an earlier run left it."""
        data = self.data_folder()
        for sub, name in (("thumb", "old-thumb.jpg"), ("FileCache_1/pages", "1.png"), ("Log", "20240101000000000_log"),
                          ("mediaCache", "cache.dat")):
            os.makedirs(os.path.join(data, sub), mode=0o755, exist_ok=True)
            with open(os.path.join(data, sub, name), "wb") as f:
                f.write(b"an earlier run's file")
        for path, is_folder in tree(data):
            os.chmod(path, 0o755 if is_folder else 0o644)
        with open(self.outside, "w") as f:
            f.write("not the program's")
        os.chmod(self.outside, 0o644)
        os.symlink(self.outside, os.path.join(data, "thumb", "link-outside"))

    def step_start_over_the_earlier_run(self):
        # The mask the operator's desktop gives its programs.
        os.umask(USUAL_MASK)
        os.makedirs(self.project_folder)
        os.makedirs(self.pack_target)
        self.clips = make_clips(self.work)
        self.session.start()
        self.step_earlier_run()
        self.start_program()
        self.shot("start-page")

    def step_own_files_private(self):
        wrong = []
        checked = 0
        config = os.path.join(self.session.home, "config")
        folders = [self.data_folder()] + [p for p in (os.path.join(config, "ostrevane"), os.path.join(config, DATA))
                                          if os.path.isdir(p)]
        for folder in folders:
            for path, is_folder in tree(folder):
                checked += 1
                want = 0o700 if is_folder else 0o600
                if mode(path) != want:
                    wrong.append("%s %o (not %o)" % (os.path.relpath(path, self.session.home), mode(path), want))
        logs = glob.glob(os.path.join(self.data_folder(), "Log", "ostrevaneAllInfo*"))
        print("the program's own files: %d folders and files checked in %s" % (checked, ", ".join(folders)),
              flush=True)
        if not [p for p in logs if not os.path.islink(p)]:
            raise StepFailed("no glog file in %s: %s" % (os.path.join(self.data_folder(), "Log"),
                                                         os.listdir(os.path.join(self.data_folder(), "Log"))))
        if not glob.glob(os.path.join(self.data_folder(), "Log", "*_log")):
            raise StepFailed("no operation log file in the Log folder")
        if wrong:
            raise StepFailed("readable by others: %s" % wrong)
        if mode(self.outside) != 0o644:
            raise StepFailed("the file a link in the data folder points to was changed: %o" % mode(self.outside))

    def step_operators_files_usual(self):
        wrong = []
        project = os.path.join(self.project_folder, self.project_name + ".orv")
        sidecar = os.path.join(self.project_folder, self.project_name + ".vdat")
        for path in (project, sidecar):
            if not os.path.exists(path):
                raise StepFailed("%s is missing" % path)
            if mode(path) != 0o644:
                wrong.append("%s %o" % (path, mode(path)))
        # The folder the pack made under the project's name, and all it holds.
        packed = tree(os.path.join(self.pack_target, self.project_name))
        for path, is_folder in packed:
            if mode(path) != (0o755 if is_folder else 0o644):
                wrong.append("%s %o" % (path, mode(path)))
        print("the operator's files: the project, its thumbnails and %d folders and files of the pack checked"
              % len(packed), flush=True)
        if len(packed) < 3:
            raise StepFailed("the pack holds too little to judge: %s" % packed)
        if wrong:
            raise StepFailed("not as the user's other files: %s" % wrong)

    STEPS = [
        ("start the program with the mask 022 over an earlier run's open data folder",
         "step_start_over_the_earlier_run"),
        ("new project through its dialog", "step_new_project"),
        ("two clips added through the file dialog", "step_add_clips"),
        ("a clip dragged onto the program editor", "step_drag_to_canvas"),
        ("Ctrl+S saves the project", "step_save"),
        ("工程打包 packs into the folder typed into its field", "step_pack_where_the_field_says"),
        ("closing the program", "step_quit"),
        ("the program's own folders are 0700 and its files 0600", "step_own_files_private"),
        ("the operator's project and pack are 0644 files in 0755 folders", "step_operators_files_usual"),
    ]


if __name__ == "__main__":
    sys.exit(main(PrivateFilesSession))
