#!/usr/bin/env python3
"""Tries the include-order checker on small source trees: it must pass a tree that keeps the
order and name every include against it, so that a broken checker cannot pass the real tree."""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")
FOLDERS = ["foundation", "image", "engine", "effects", "services", "cli", "ui", "dialogs", "app"]


def run(files):
    with tempfile.TemporaryDirectory() as src:
        for folder in FOLDERS:
            os.makedirs(os.path.join(src, folder))
        for name, text in files.items():
            with open(os.path.join(src, name), "w", encoding="utf-8") as f:
                f.write(text)
        result = subprocess.run([sys.executable, CHECKER, src], capture_output=True, text=True)
        return result.returncode, result.stdout


def main():
    good = {
        "foundation/uBase.h": "#pragma once\n",
        "image/uBitmap.h": '#include "../foundation/uBase.h"\n',
        "engine/uImage.h": '#include "../image/uBitmap.h"\n#include <vector>\n',
        "cli/main.cpp": '#include "engine/uImage.h"\n',
        "app/wndMain.cpp": '#include "engine/uImage.h"\n#include "Generated.h"\n',
    }
    cases = [
        # (description, extra files, expected status, text the report must name)
        ("an ordered tree", {}, 0, "0 include(s)"),
        ("the core including a later folder", {"image/Codecs.cpp": '#include "../engine/uImage.h"\n'},
         1, "image/Codecs.cpp includes engine/uImage.h (image -> engine)"),
        ("a path from src/", {"foundation/Files.cpp": '  #  include "app/wndMain.cpp"\n'},
         1, "(foundation -> app)"),
        ("the command-line tool using the window", {"cli/x.cpp": '#include "ui/QtText.h"\n',
                                                     "ui/QtText.h": "#pragma once\n"},
         1, "(cli -> ui)"),
        ("a header found through the app's include folder", {
            "dialogs/dlgAbout.cpp": '#include "wndMainHost.h"\n',
            "app/wndMainHost.h": "#pragma once\n"}, 1, "(dialogs -> app)"),
    ]
    failures = 0
    for description, extra, status, text in cases:
        got, report = run({**good, **extra})
        if got != status or text not in report:
            failures += 1
            print(f"FAIL: {description}: status {got}, report:\n{report}")
    with tempfile.TemporaryDirectory() as src:
        os.makedirs(os.path.join(src, "foundation"))
        result = subprocess.run([sys.executable, CHECKER, src], capture_output=True, text=True)
        if result.returncode != 1 or "missing source folders" not in result.stdout:
            failures += 1
            print("FAIL: a tree without its folders passed:\n" + result.stdout)
    print(f"{len(cases) + 1 - failures} of {len(cases) + 1} cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
