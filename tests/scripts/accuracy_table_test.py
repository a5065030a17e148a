#!/usr/bin/python3
"""The accuracy sweep's table counts a set as worse than OpenCV's only where
OpenCV made a profile: worse where ours is above it or ours failed, never
where OpenCV failed and ours did not.

Usage: accuracy_table_test.py SCRIPTS_FOLDER
"""
import importlib.machinery
import importlib.util
import os
import sys


def load(path):
    loader = importlib.machinery.SourceFileLoader("accuracy", path)
    spec = importlib.util.spec_from_loader("accuracy", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def record(ours, peer):
    side = lambda v: {"field_px": v, "found": 6} if v is not None else {"error": "too few boards", "found": 2}
    return {"camera": 0, "kind": "tif8", "pixel": "box", "views": 6, "ours": side(ours), "opencv": side(peer)}


def main():
    accuracy = load(os.path.join(os.path.abspath(sys.argv[1]), "accuracy"))
    # (ours, OpenCV's) field error per set, and how many the table calls worse.
    cases = [([(0.01, 0.02)], 0), ([(0.03, 0.02)], 1), ([(0.01, None)], 0), ([(None, 0.02)], 1), ([(None, None)], 0),
             ([(0.03, 0.02), (0.01, None), (0.01, 0.05)], 1)]
    failures = []
    for sets, worse in cases:
        text, _, _ = accuracy.table([record(o, p) for o, p in sets], ["ours"], "main")
        row = [line for line in text.split("\n") if line.startswith("| tif8 | this tree")][0]
        cell = row.split(" | ")[-2]
        if cell != "%d of %d" % (worse, len(sets)):
            failures.append("%s: '%s', not %d of %d" % (sets, cell, worse, len(sets)))
    for failure in failures:
        print("FAILED:", failure)
    print("%d of %d cases" % (len(cases) - len(failures), len(cases)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
