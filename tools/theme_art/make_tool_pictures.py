#!/usr/bin/python3
"""Writes the preview's tool pictures ZoomTool.png, HandTool.png and
RulerTool.png (20 x 20) as state images: PICn normal, PICp pressed. Drawn
from flat shapes in the theme's glyph colour with the theme art's PNG
writer, so that a run gives the committed files again. Run from the
repository root: tools/theme_art/make_tool_pictures.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from make_theme_art import GLYPH, ROOT, png  # noqa: E402

SIZE = 20
CLEAR = (0, 0, 0, 0)
PRESSED = (20, 60, 140, 255)


def picture(inside, colour):
    rows = []
    for y in range(SIZE):
        rows.append([colour if inside(x + 0.5, y + 0.5) else CLEAR for x in range(SIZE)])
    return rows


def near_segment(x, y, x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - x0 - t * dx, y - y0 - t * dy) <= width / 2


def zoom(x, y):
    d = math.hypot(x - 8, y - 8)
    return 4.5 <= d <= 6.5 or near_segment(x, y, 12.5, 12.5, 17.5, 17.5, 3)


def hand(x, y):
    palm = 5 <= x <= 15 and 9 <= y <= 17
    fingers = any(fx <= x <= fx + 2 and top <= y <= 10 for fx, top in ((5, 4), (8, 2), (11, 3), (14, 5)))
    thumb = near_segment(x, y, 3, 9, 6, 14, 2.5)
    return palm or fingers or thumb


def ruler(x, y):
    body = near_segment(x, y, 3, 15, 15, 3, 5)
    notch = any(near_segment(x, y, 3 + 3 * i, 15 - 3 * i, 5 + 3 * i, 17 - 3 * i, 1.2) for i in range(1, 4))
    return body and not notch


def main():
    for name, inside in (("ZoomTool.png", zoom), ("HandTool.png", hand), ("RulerTool.png", ruler)):
        for state, colour in (("PICn", GLYPH), ("PICp", PRESSED)):
            with open(os.path.join(ROOT, "resources", state, name), "wb") as f:
                f.write(png(SIZE, SIZE, picture(inside, colour)))


if __name__ == "__main__":
    main()
