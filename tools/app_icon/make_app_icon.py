#!/usr/bin/python3
"""Writes the program's icon, resources/RT_GROUP_ICON/2000.ico.

A checkerboard chart behind a lens ring, drawn here at 16 x 16 and 32 x 32
pixels as 32-bit images with alpha and an AND mask (the icon-file form the
platform layer reads). Run from the repository root:
tools/app_icon/make_app_icon.py
"""
import os
import struct

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "resources", "RT_GROUP_ICON", "2000.ico")


def pixel(x, y, size):
    """BGRA of one pixel: a rounded chart square, four by four fields, and a ring."""
    u = (x + 0.5) / size
    v = (y + 0.5) / size
    corner = 0.15
    cu = min(max(u, corner), 1 - corner)
    cv = min(max(v, corner), 1 - corner)
    if (u - cu) ** 2 + (v - cv) ** 2 > (corner - 0.05) ** 2 or not 0.05 <= u <= 0.95 or not 0.05 <= v <= 0.95:
        return (0, 0, 0, 0)
    r = ((u - 0.5) ** 2 + (v - 0.5) ** 2) ** 0.5
    if 0.30 <= r <= 0.40:
        return (200, 120, 30, 255)  # the lens ring, blue
    dark = (int(u * 4) + int(v * 4)) % 2 == 1
    return (40, 40, 40, 255) if dark else (235, 235, 235, 255)


def image(size, pixel=pixel):
    rows = []
    mask_rows = []
    mask_stride = ((size + 31) // 32) * 4
    for y in reversed(range(size)):  # bottom-up
        row = bytearray()
        mask = bytearray(mask_stride)
        for x in range(size):
            b, g, r, a = pixel(x, y, size)
            row += bytes((b, g, r, a))
            if a == 0:
                mask[x // 8] |= 0x80 >> (x % 8)
        rows.append(bytes(row))
        mask_rows.append(bytes(mask))
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + b"".join(mask_rows)


def write_icon(path, sizes, pixel=pixel):
    """An icon file of 32-bit images, one per size, drawn by `pixel`."""
    images = [image(s, pixel) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(out)


def main():
    write_icon(OUT, (16, 32))


if __name__ == "__main__":
    main()
