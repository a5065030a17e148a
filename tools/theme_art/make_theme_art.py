#!/usr/bin/python3
"""Writes the theme pictures of the drawn scroll bars and the zoom panel.

Each picture is a state image: resources/PICn/<name> is its normal look,
PICp/<name> pressed and PICr/<name> under the pointer (the inactive and
disabled looks are faded from the normal one when the program loads them).
The pictures are small RGBA PNG files drawn here from flat shapes with a
soft vertical or horizontal shading, written byte for byte by this script
(zlib at level 9, no ancillary chunks) so that a run gives the committed
files again. Run from the repository root: tools/theme_art/make_theme_art.py

The scroll bars (thickness, arrow length and shortest thumb of their looks):
  TSB1V_* / TSB1H_*   the Tolvek look, 15 thick, arrows 14 long
  SBV_* / SBH_*       its small variant, 9 thick, arrows 8 long
Thumbs come in three slices (3-pixel caps and a middle that is stretched),
tracks and middles are stretched along the bar. The zoom panel's strip
ZoomBack.png (38 x 18) lies behind its two 19-pixel buttons, whose glyphs
ZoomMinus.png and ZoomPlus.png (17 x 18) are drawn at x = 2 and x = 0 of
their buttons.
"""
import os
import struct
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
STATES = ("PICn", "PICp", "PICr")

CLEAR = (0, 0, 0, 0)
EDGE = (122, 128, 138, 255)
TRACK = (226, 229, 234, 255)
TRACK_EDGE = (200, 204, 211, 255)
GLYPH = (52, 58, 68, 255)
# Face colours of buttons and thumbs by state: normal, pressed, pointer over.
FACE = {"PICn": (214, 219, 227), "PICp": (162, 172, 188), "PICr": (190, 210, 238)}
LIGHT = {"PICn": (246, 247, 250), "PICp": (196, 203, 214), "PICr": (228, 238, 252)}


def png(width, height, pixels):
    """An RGBA PNG (PNG specification, chunks IHDR, IDAT, IEND)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = bytearray()
    for y in range(height):
        raw.append(0)  # filter type 0 (None) for every row
        for x in range(width):
            raw.extend(pixels[y][x])
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA, no interlace
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def blend(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def shaded(width, height, state, across):
    """A face lit from the top (or left, when across is 'x'), framed in the edge colour."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            if x in (0, width - 1) or y in (0, height - 1):
                row.append(EDGE)
                continue
            t = (x if across == "x" else y) / max(1, (width if across == "x" else height) - 1)
            row.append(blend(LIGHT[state], FACE[state], min(1.0, t * 1.6)) + (255,))
        rows.append(row)
    return rows


def track(width, height, across):
    """The trough: lighter in its middle, darker at the long sides."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            side = x if across == "x" else y
            length = width if across == "x" else height
            row.append(TRACK_EDGE if side in (0, length - 1) else TRACK)
        rows.append(row)
    return rows


def triangle(rows, direction, size):
    """An arrow head pointing up, down, left or right, centred."""
    height, width = len(rows), len(rows[0])
    cx, cy = (width - 1) // 2, (height - 1) // 2
    vertical = direction in ("up", "down")
    start = (cy if vertical else cx) - size // 2
    for i in range(size):
        reach = i if direction in ("up", "left") else size - 1 - i
        for d in range(-reach, reach + 1):
            x, y = (cx + d, start + i) if vertical else (start + i, cy + d)
            if 0 <= x < width and 0 <= y < height:
                rows[y][x] = GLYPH
    return rows


def rounded(rows):
    """Clears the four corner pixels."""
    h, w = len(rows), len(rows[0])
    for x, y in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
        rows[y][x] = CLEAR
    return rows


def cap(width, height, state, vertical, first):
    """A thumb's end: the face with its outer edge rounded."""
    rows = shaded(width, height, state, "x" if vertical else "y")
    if vertical:
        # Only the outer row keeps the frame; the inner row joins the middle.
        inner = height - 1 if first else 0
        for x in range(1, width - 1):
            rows[inner][x] = rows[1 if first else height - 2][x] if height > 2 else rows[inner][x]
        for x in (0, width - 1):
            rows[0 if first else height - 1][x] = CLEAR
    else:
        inner = width - 1 if first else 0
        for y in range(1, height - 1):
            rows[y][inner] = rows[y][1 if first else width - 2] if width > 2 else rows[y][inner]
        for y in (0, height - 1):
            rows[y][0 if first else width - 1] = CLEAR
    return rows


def middle(width, height, state, vertical):
    """A thumb's middle: the face with frame lines only along the long sides."""
    rows = shaded(width, height, state, "x" if vertical else "y")
    for i in range(height if vertical else width):
        for j in range(1, (width if vertical else height) - 1):
            if vertical and i in (0, height - 1):
                rows[i][j] = rows[1][j]
            if not vertical and i in (0, width - 1):
                rows[j][i] = rows[j][1]
    return rows


def grip(vertical, state):
    """Three ridges across the thumb's centre (5 x 7, or 7 x 5)."""
    width, height = (5, 7) if vertical else (7, 5)
    rows = [[CLEAR] * width for _ in range(height)]
    dark = blend(FACE[state], EDGE, 0.8) + (255,)
    light = LIGHT[state] + (255,)
    for k in range(3):
        for j in range(5):
            if vertical:
                rows[2 * k][j] = dark
                if 2 * k + 1 < height:
                    rows[2 * k + 1][j] = light
            else:
                rows[j][2 * k] = dark
                if 2 * k + 1 < width:
                    rows[j][2 * k + 1] = light
    return rows


def scroll_bar_art(prefix, thickness, arrow, with_grip, background_name):
    art = {}
    for vertical in (True, False):
        axis = "V" if vertical else "H"
        size = (lambda along: (thickness, along)) if vertical else (lambda along: (along, thickness))
        w, h = size(16)
        art["%s%s_%s.png" % (prefix, axis, background_name)] = {"PICn": track(w, h, "x" if vertical else "y")}
        buttons = (("BtnUp", "up"), ("BtnDown", "down")) if vertical else (("BtnLeft", "left"), ("BtnRight", "right"))
        for name, direction in buttons:
            w, h = size(arrow)
            art["%s%s_%s.png" % (prefix, axis, name)] = {
                s: rounded(triangle(shaded(w, h, s, "x" if vertical else "y"), direction, max(2, thickness // 3)))
                for s in STATES}
        ends = (("ThumbTop", True), ("ThumbBottom", False)) if vertical else (("ThumbLeft", True), ("ThumbRight", False))
        for name, first in ends:
            w, h = size(3)
            art["%s%s_%s.png" % (prefix, axis, name)] = {s: cap(w, h, s, vertical, first) for s in STATES}
        w, h = size(8)
        art["%s%s_ThumbMid.png" % (prefix, axis)] = {s: middle(w, h, s, vertical) for s in STATES}
        if with_grip:
            art["%s%s_Grip.png" % (prefix, axis)] = {s: grip(vertical, s) for s in STATES}
    return art


def zoom_art():
    art = {}
    strip = []
    for y in range(18):
        row = []
        for x in range(38):
            if x in (0, 19, 37) or y in (0, 17):
                row.append(EDGE)
            else:
                row.append(blend(LIGHT["PICn"], FACE["PICn"], y / 17) + (255,))
        strip.append(row)
    art["ZoomBack.png"] = {"PICn": strip}

    def glyph(state, plus):
        rows = [[CLEAR] * 17 for _ in range(18)]
        if state != "PICn":
            # A sunken (pressed) or lit (pointer over) square behind the glyph.
            fill = FACE[state] + (255,)
            for y in range(2, 16):
                for x in range(1, 16):
                    rows[y][x] = EDGE if x in (1, 15) or y in (2, 15) else fill
        cx, cy = 8, 8
        for d in range(-4, 5):
            rows[cy][cx + d] = GLYPH
            rows[cy + 1][cx + d] = GLYPH
            if plus:
                rows[cy + d][cx] = GLYPH
                rows[cy + d][cx + 1] = GLYPH if cx + 1 < 17 else rows[cy + d][cx + 1]
        return rows

    art["ZoomMinus.png"] = {s: glyph(s, False) for s in STATES}
    art["ZoomPlus.png"] = {s: glyph(s, True) for s in STATES}
    return art


def main():
    art = {}
    art.update(scroll_bar_art("TSB1", 15, 14, True, "Track"))
    art.update(scroll_bar_art("SB", 9, 8, False, "Background"))
    art.update(zoom_art())
    for name, states in sorted(art.items()):
        for state, rows in states.items():
            folder = os.path.join(ROOT, "resources", state)
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(png(len(rows[0]), len(rows), rows))


if __name__ == "__main__":
    main()
