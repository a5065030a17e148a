#!/usr/bin/python3
"""Writes the About window's picture, resources/PNGf/2001.png.

655 x 484 pixels, drawn 14 pixels left of and 5 above the window so that it
covers the 627 x 455 window: a light sky behind a receding checkerboard
chart on the left and a lens ring at the top right, leaving the text
column from x = 119 calm. Run from the repository root:
tools/about_picture/make_about_picture.py
"""
import os
import struct
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "resources", "PNGf", "2001.png")
WIDTH, HEIGHT = 655, 484


def pixel(x, y):
    """RGB of one pixel."""
    t = y / (HEIGHT - 1)
    r, g, b = int(232 - 30 * t), int(238 - 22 * t), int(246 - 8 * t)
    # The chart strip: fields that shrink towards the top, as seen at a slant.
    if 14 <= x < 104:
        u = (x - 14) / 90 * 4
        v = t**0.6 * 12
        if (int(u) + int(v)) % 2 == 0:
            shade = int(40 + 60 * (1 - t))
            return (shade, shade, shade + 10)
        return (250, 250, 250)
    if x == 104 or x == 105:
        return (120, 130, 150)
    # The lens ring.
    d = ((x - 560) ** 2 + (y - 95) ** 2) ** 0.5
    if 52 <= d <= 66:
        return (30, 120, 200)
    if 40 <= d < 52:
        return (200, 220, 240)
    return (r, g, b)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = bytearray()
    for y in range(HEIGHT):
        rows.append(0)
        for x in range(WIDTH):
            rows += bytes(pixel(x, y))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(OUT, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
