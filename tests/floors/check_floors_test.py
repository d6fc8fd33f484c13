#!/usr/bin/env python3
"""The floor check (scripts/check-floors) run on small trees and on a copy of
the source tree with one include planted: it finds every include that runs up
a floor or through a wall, names the file, line and header, and passes what
keeps to the floors."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "scripts", "check-floors")


def run_check(root):
    done = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True, timeout=300)
    return done.returncode, done.stdout + done.stderr


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


def copy_sources(source, target):
    """The C++ sources of the tree, without tests, benchmarks and build folders."""
    for folder, dirs, files in os.walk(source):
        relative = os.path.relpath(folder, source)
        if relative == ".":
            dirs[:] = [d for d in dirs if not d.startswith((".", "build")) and d not in ("tests", "bench")]
        for name in files:
            if name.endswith((".h", ".hpp", ".cpp", ".cc", ".c")):
                os.makedirs(os.path.join(target, relative), exist_ok=True)
                shutil.copy(os.path.join(folder, name), os.path.join(target, relative, name))


class SmallTrees(unittest.TestCase):
    # (file, its text, the finding expected in the output or None when it passes)
    CASES = [
        ("model/a.cpp", '#include "ui/tipdlg.h"\n', "model/a.cpp:1 includes ui/tipdlg.h"),
        ("model/a.cpp", '#include <ui/tipdlg.h>\n', "model/a.cpp:1 includes ui/tipdlg.h"),
        ("model/a.h", '#pragma once\n#include "shell/x.h"\n', "model/a.h:2 includes shell/x.h"),
        ("control/a.cpp", '#include "panels/medialib/preplangroupwidget.h"\n',
         "control/a.cpp:1 includes panels/medialib/preplangroupwidget.h"),
        # The commands sit above the widget framework, and still never include it.
        ("commands/a.cpp", '#include "ui/formathelpers.h"\n', "commands never includes a header of ui/"),
        ("commands/a.cpp", '#include "dialogs/namedialogs.h"\n', "commands never includes a header of"),
        ("commands/a.cpp", '#include "display/monitormanager.h"\n', None),
        # The editing surface stands above the widget framework.
        ("ui/a.cpp", '#include "renderedit/rendereditwidget.h"\n',
         "ui/a.cpp:1 includes renderedit/rendereditwidget.h"),
        ("renderedit/a.cpp", '#include "commands/programfileplacement.h"\n', None),
        ("effects/a.cpp", '#include "model/programfileitem.h"\n', "effects/a.cpp:1 includes model/programfileitem.h"),
        ("panels/effects/a.cpp", '#include "commands/enginecommands.h"\n', None),
        ("model/timeeffects/a.cpp", '#include "commands/programfileservices.h"\n',
         "model/timeeffects/a.cpp:1 includes commands/programfileservices.h"),
        ("panels/a.cpp", '#include "model/programitem.h"\n#include "core/msgids.h"\n', None),
        ("model/a.cpp", '#include "a.h"\n#include <QWidget>\n#include "ui_form.h"\n', None),
        ("model/a.cpp", '// #include "ui/tipdlg.h"\n', None),
        ("newfloor/a.cpp", '#include "core/msgids.h"\n', "newfloor/ holds sources but has no floor"),
        # Tests and benchmarks reach every floor.
        ("tests/core/a_test.cpp", '#include "shell/mainwindow.h"\n', None),
    ]

    def test_cases(self):
        for path, text, finding in self.CASES:
            with self.subTest(path=path, text=text):
                with tempfile.TemporaryDirectory() as root:
                    write(root, path, text)
                    status, output = run_check(root)
                    if finding is None:
                        self.assertEqual(status, 0, output)
                    else:
                        self.assertEqual(status, 1, output)
                        self.assertIn(finding, output)


class SourceTree(unittest.TestCase):
    def test_the_tree_passes_and_one_planted_include_fails_it(self):
        with tempfile.TemporaryDirectory() as temporary:
            copy = os.path.join(temporary, "src")
            copy_sources(ROOT, copy)
            status, output = run_check(copy)
            self.assertEqual(status, 0, output)

            planted = os.path.join(copy, "model", "projectmanager.cpp")
            with open(planted, "a", encoding="utf-8") as f:
                f.write('\n#include "panels/programeditwidget.h"\n')
            status, output = run_check(copy)
            self.assertEqual(status, 1, output)
            findings = [line for line in output.splitlines() if " includes " in line]
            self.assertEqual(len(findings), 1, output)
            self.assertIn("model/projectmanager.cpp:", findings[0])
            self.assertIn("includes panels/programeditwidget.h: panels", findings[0])


if __name__ == "__main__":
    unittest.main()
