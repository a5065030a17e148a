#!/usr/bin/env python3
"""The calibration command starts without the display's libraries.

A window file joins the command's link when a file of the calibration's
road is left out of its folder's UNITY_SKIP (app/shell, app/windows): it
then shares a unity batch with window code, and the command pulls the whole
batch in. Two checks:
- the link's map (every build): no unity batch of those two libraries is
  among the members the link took; each one found is named with the sources
  it holds;
- with --pruned 1 (a Release build, whose links drop unreached code and
  unneeded libraries): `calibrate_charts --help` under the dynamic loader's
  trace (LD_DEBUG=files) loads no display, font, archive or ICU i18n library
  that OpenCV's own libraries, which the command links, do not load
  themselves; each one is named with what asked for it. A sanitizer's
  runtime and its needs are no such library and pass. Unpruned builds keep
  every library the archives' objects name, whatever the command calls.

  start_libraries_test.py --calibrate PATH --map PATH --build-dir DIR [--pruned 0|1]
"""

import argparse
import os
import re
import subprocess
import sys

# Sonames (before ".so") of the display, fonts, archives and ICU's i18n.
FORBIDDEN = re.compile(
    r"^lib(X11|X11-xcb|Xext|Xrender|Xft|Xrandr|Xi|Xcursor|Xinerama|Xfixes|Xau|Xdmcp|xcb[-\w]*|cairo|pixman-1|"
    r"fontconfig|freetype|harfbuzz|png16|pango[-\w]*|archive|icui18n|GL|EGL|gtk[-\w]*|gdk[-\w]*)\.so")

# "file=libX11.so.6 [0];  needed by /path/libcairo.so.2 [0]" or
# "file=libfoo.so [0];  dynamically loaded by /path/bin [0]".
TRACE = re.compile(r"file=(\S+) \[\d+\];\s+(needed by|dynamically loaded by) (\S+)")


def traced_loads(command):
    env = dict(os.environ, LD_DEBUG="files")
    done = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                          errors="replace", timeout=120)
    loads = {}
    for line in done.stderr.splitlines():
        m = TRACE.search(line)
        if m:
            loads.setdefault(os.path.basename(m.group(1)), (m.group(2), m.group(3)))
    return done.returncode, loads


def needed_of(binary):
    """The binary's own NEEDED entries, from its dynamic section."""
    out = subprocess.run(["readelf", "-d", binary], stdout=subprocess.PIPE, text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def opencv_closure(binary):
    """What the OpenCV libraries the command links load themselves (the
    loader's own list of each one's closure, through ldd)."""
    out = subprocess.run(["ldd", binary], stdout=subprocess.PIPE, text=True, check=True).stdout
    paths = []
    for line in out.splitlines():
        m = re.match(r"\s*(libopencv_\S+) => (\S+)", line)
        if m:
            paths.append(m.group(2))
    closure = set()
    for path in paths:
        listed = subprocess.run(["ldd", path], stdout=subprocess.PIPE, text=True, check=True).stdout
        for entry in listed.splitlines():
            name = entry.strip().split(" ", 1)[0]
            if name:
                closure.add(os.path.basename(name))
    return closure


# "app/windows/libkestrin_app_windows.a(unity_3_cxx.cxx.o)" in either
# linker's map.
BATCH = re.compile(r"(\S*libkestrin_app_(?:shell|windows)\.a)\((unity_\w+_cxx\.cxx\.o)\)")


def linked_batches(map_path, build_dir):
    """Each unity batch of app/shell or app/windows the link took, with the
    sources it holds."""
    with open(map_path, errors="replace") as f:
        text = f.read()
    batches = {}
    for archive, member in BATCH.findall(text):
        library = os.path.basename(archive)[3:-2]
        folder = os.path.dirname(archive)
        if not os.path.isabs(folder):
            folder = os.path.join(build_dir, folder)
        source = os.path.join(folder, "CMakeFiles", library + ".dir", "Unity", member[:-2])
        held = []
        if os.path.exists(source):
            with open(source, errors="replace") as f:
                held = [os.path.basename(m) for m in re.findall(r'#include "([^"]+)"', f.read())]
        batches[f"{library}'s {member}"] = held
    return batches


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--calibrate", required=True)
    parser.add_argument("--map", required=True)
    parser.add_argument("--build-dir", required=True, help="the folder the linker ran in")
    parser.add_argument("--pruned", type=int, default=0)
    args = parser.parse_args()

    if not os.path.exists(args.map):
        print(f"FAILED: no link map at {args.map}")
        return 1
    failed = False
    for batch, held in sorted(linked_batches(args.map, args.build_dir).items()):
        print(f"FAILED: calibrate_charts links {batch}" + (f", which holds {', '.join(held)}" if held else ""))
        failed = True
    if failed:
        print("A file of the calibration's road that joined a unity batch of window code brings these in: list it "
              "in its folder's UNITY_SKIP (app/shell, app/windows).")
    if not args.pruned:
        if not failed:
            print("passed: the command links no unity batch of app/shell or app/windows")
        return 1 if failed else 0

    code, loads = traced_loads([args.calibrate, "--help"])
    if code != 0:
        print(f"FAILED: calibrate_charts --help exited {code}")
        return 1
    if not any(name.startswith("libc.so") for name in loads):
        print("FAILED: the loader's trace shows no libc: LD_DEBUG=files gave nothing to judge")
        return 1
    opencv = opencv_closure(args.calibrate)
    needed = set(needed_of(args.calibrate))
    bad = []
    for name, (how, by) in sorted(loads.items()):
        if not FORBIDDEN.match(name) or name in opencv:
            continue
        own = " (a NEEDED entry of the command itself)" if name in needed else ""
        bad.append(f"{name}, {how} {by}{own}")
    print(f"calibrate_charts --help loaded {len(loads)} libraries: {' '.join(sorted(loads))}")
    for line in bad:
        print(f"FAILED: calibrate_charts loads {line}")
    if failed or bad:
        return 1
    print("passed: no unity batch of app/shell or app/windows linked; no display, font, archive or ICU i18n library "
          "loaded beyond OpenCV's own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
