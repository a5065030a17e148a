#!/usr/bin/python3
"""Writes the file-type pictures of the thumbnail strip and the preview.

resources/PNGf/FileType<EXT>.png (40 x 48) is a sheet of paper with a
folded corner and the extension in a coloured band, one for each extension
the program reads: DNG, JPE, JPEG, JPG, TIF and TIFF. FileTypeError.png
(40 x 48, mostly clear) is drawn over a picture when its image could not be
read: a red disc with a white cross in the lower right. The letters come
from the 5 x 7 pixel font below. Written byte for byte by this script (zlib
at level 9, no ancillary chunks) so that a run gives the committed files
again. Run from the repository root: tools/file_type_art/make_file_type_art.py
"""
import os
import struct
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WIDTH, HEIGHT = 40, 48

CLEAR = (0, 0, 0, 0)
PAPER = (250, 250, 246, 255)
EDGE = (96, 100, 108, 255)
FOLD = (214, 216, 220, 255)
WHITE = (255, 255, 255, 255)
BANDS = {"DNG": (38, 104, 176), "JPE": (196, 112, 32), "JPEG": (196, 112, 32), "JPG": (196, 112, 32),
         "TIF": (52, 140, 84), "TIFF": (52, 140, 84)}

FONT = {
    "D": ["1110", "1001", "1001", "1001", "1001", "1001", "1110"],
    "E": ["1111", "1000", "1000", "1110", "1000", "1000", "1111"],
    "F": ["1111", "1000", "1000", "1110", "1000", "1000", "1000"],
    "G": ["0111", "1000", "1000", "1011", "1001", "1001", "0111"],
    "I": ["111", "010", "010", "010", "010", "010", "111"],
    "J": ["0011", "0001", "0001", "0001", "0001", "1001", "0110"],
    "N": ["1001", "1101", "1101", "1011", "1011", "1001", "1001"],
    "P": ["1110", "1001", "1001", "1110", "1000", "1000", "1000"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
}


def blank(colour=CLEAR):
    return [[colour for _ in range(WIDTH)] for _ in range(HEIGHT)]


def fill(image, left, top, right, bottom, colour):
    for y in range(max(top, 0), min(bottom, HEIGHT)):
        for x in range(max(left, 0), min(right, WIDTH)):
            image[y][x] = colour


def paper(extension):
    image = blank()
    fold = 10
    left, top, right, bottom = 4, 1, 36, 47
    fill(image, left, top, right, bottom, EDGE)
    fill(image, left + 1, top + 1, right - 1, bottom - 1, PAPER)
    # The folded corner: cut off above the diagonal, the flap below it.
    for d in range(fold + 1):
        for x in range(right - fold + d, right):
            image[top + d][x] = CLEAR
        image[top + d][right - fold + d] = EDGE
    for y in range(top + 1, top + fold):
        for x in range(right - fold + 1, right - fold + 1 + (y - top)):
            if x < right - 1:
                image[y][x] = FOLD
    fill(image, right - fold, top + fold, right, top + fold + 1, EDGE)
    band = BANDS[extension] + (255,)
    fill(image, left + 1, 26, right - 1, 37, band)
    text_width = sum(len(FONT[c][0]) + 1 for c in extension) - 1
    x = left + (right - left - text_width) // 2
    for c in extension:
        rows = FONT[c]
        for dy, row in enumerate(rows):
            for dx, bit in enumerate(row):
                if bit == "1":
                    image[28 + dy][x + dx] = WHITE
        x += len(rows[0]) + 1
    return image


def error():
    image = blank()
    cx, cy, r = 28.5, 36.5, 9.5
    for y in range(HEIGHT):
        for x in range(WIDTH):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if d <= r:
                image[y][x] = (200, 30, 30, 255)
            elif d <= r + 1:
                image[y][x] = (120, 20, 20, 255)
    for i in range(-5, 6):
        for w in (0, 1):
            for x, y in ((int(cx) + i + w, int(cy) + i), (int(cx) + i + w, int(cy) - i)):
                image[y][x] = WHITE
    return image


def png(image):
    raw = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in image)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    out = os.path.join(ROOT, "resources", "PNGf")
    os.makedirs(out, exist_ok=True)
    for extension in BANDS:
        with open(os.path.join(out, "FileType" + extension + ".png"), "wb") as f:
            f.write(png(paper(extension)))
    with open(os.path.join(out, "FileTypeError.png"), "wb") as f:
        f.write(png(error()))


if __name__ == "__main__":
    main()
