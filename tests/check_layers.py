#!/usr/bin/env python3
"""Checks that the source folders include one another in one direction only.

Each folder of src/ may include only the folders before it in the order below (and itself);
the command-line tool uses the core alone, the shared window helpers (ui) do not use the
command-line tool, and the window (app) uses everything but the command-line tool. An
include is resolved as the compiler resolves it: beside the including file, then in the
include folders of the targets (src/, src/ui, src/app, src/dialogs). Prints every include
against the order and exits 1 when there is one.
"""
import os
import re
import sys

ORDER = ["foundation", "image", "engine", "effects", "services", "cli", "ui", "dialogs", "app"]
CORE = {"foundation", "image", "engine", "effects"}
ALLOWED = {
    "cli": CORE,
    "ui": CORE | {"services"},
    "dialogs": CORE | {"services", "ui"},
    "app": set(ORDER) - {"cli"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path, src):
    rel = os.path.relpath(path, src)
    return rel.split(os.sep)[0]


def resolve(name, including, src):
    candidates = [os.path.join(os.path.dirname(including), name), os.path.join(src, name)]
    candidates += [os.path.join(src, extra, name) for extra in ("ui", "app", "dialogs")]
    for c in candidates:
        if os.path.isfile(c):
            return os.path.normpath(c)
    return None


def main():
    src = os.path.normpath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), "..", "src"))
    missing = [f for f in ORDER if not os.path.isdir(os.path.join(src, f))]
    if missing:
        print("missing source folders: " + ", ".join(missing))
        return 1
    problems = []
    for folder in ORDER:
        allowed = ALLOWED.get(folder, set(ORDER[: ORDER.index(folder)])) | {folder}
        for root, _, files in os.walk(os.path.join(src, folder)):
            for f in sorted(files):
                if not f.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(root, f)
                with open(path, encoding="utf-8") as text:
                    for name in INCLUDE.findall(text.read()):
                        target = resolve(name, path, src)
                        if target is None:
                            continue  # generated or system header in quotes
                        to = folder_of(target, src)
                        if to not in allowed:
                            problems.append(f"{os.path.relpath(path, src)} includes "
                                            f"{os.path.relpath(target, src)} ({folder} -> {to})")
    for p in problems:
        print(p)
    print(f"{len(problems)} include(s) against the order " + " < ".join(ORDER))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
