#!/usr/bin/python3
"""Writes the pictures of the Profiles list and the group sheet rows.

Like tools/widget_art (and with the PNG writer of tools/theme_art, so that
a run gives the committed files byte for byte): plain pictures go to
resources/PNGf/<name>, state images to resources/PICn (normal), PICp
(pressed) and PICr (under the pointer). Run from anywhere:
tools/list_art/make_list_art.py; with --check it only verifies that the
committed files are what it writes.

  DiscloseRightXMac, DiscloseDownXMac  the rows' disclosure triangles,
                      folded (pointing right) and open (pointing down),
                      13 x 13
  PSlotCheckmark      the tick of a ticked row, drawn over the 11 x 11 box
  PSlotDashMark       the dash of a partly ticked row, 11 x 11
  GridDetectionFailure  the mark of an image whose chart was not found,
                      a red disc with a white exclamation mark, 14 x 14
  ManageSubsets       the group pane's menu button: three lines and a
                      small down arrow, 18 x 13, with pressed and rollover
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "widget_art"))
from picture_files import CLEAR, canvas, write_pictures  # noqa: E402

INK = (64, 68, 76, 255)
TICK = (32, 36, 44, 255)
RED = (204, 48, 40, 255)
WHITE = (255, 255, 255, 255)
BUTTON = {"PICn": (84, 90, 100, 255), "PICp": (28, 32, 40, 255), "PICr": (40, 96, 180, 255)}


def disclosure(down):
    """A filled triangle, 9 across, inside a 13 x 13 picture."""
    rows = canvas(13, 13)
    for i in range(5):
        for j in range(i, 9 - i):
            x, y = (2 + j, 4 + i) if down else (4 + i, 2 + j)
            rows[y][x] = INK
    return rows


def checkmark():
    """A two-pixel-thick tick inside the box's 1-pixel frame."""
    rows = canvas(11, 11)
    points = [(2, 5), (3, 6), (4, 7), (5, 6), (6, 5), (7, 4), (8, 3)]
    for x, y in points:
        for dy in (0, 1):
            rows[y + dy][x] = TICK
    return rows


def dash():
    rows = canvas(11, 11)
    for x in range(3, 8):
        for y in (5, 6):
            rows[y][x] = TICK
    return rows


def failure_mark():
    rows = canvas(14, 14)
    for y in range(14):
        for x in range(14):
            dx, dy = x - 6.5, y - 6.5
            if dx * dx + dy * dy <= 6.6 * 6.6:
                rows[y][x] = RED
    for y in list(range(3, 9)) + [10, 11]:
        for x in (6, 7):
            rows[y][x] = WHITE
    return rows


def manage_subsets(colour):
    rows = canvas(18, 13)
    for y in (3, 6, 9):
        for x in range(2, 11):
            rows[y][x] = colour
    for i in range(3):
        for x in range(12 + i, 17 - i):
            rows[5 + i][x] = colour
    return rows


def art():
    pictures = {
        "DiscloseRightXMac.png": {"PNGf": disclosure(False)},
        "DiscloseDownXMac.png": {"PNGf": disclosure(True)},
        "PSlotCheckmark.png": {"PNGf": checkmark()},
        "PSlotDashMark.png": {"PNGf": dash()},
        "GridDetectionFailure.png": {"PNGf": failure_mark()},
        "ManageSubsets.png": {state: manage_subsets(colour) for state, colour in BUTTON.items()},
    }
    return pictures


def main():
    write_pictures(art())


if __name__ == "__main__":
    main()
