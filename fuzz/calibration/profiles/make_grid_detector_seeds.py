#!/usr/bin/python3
"""Writes chart seeds of the grid_detector fuzz target: inputs whose header
asks for a drawn checkerboard (bit 0x08 of byte 9), at several sizes,
angles, tilts, contrasts and noise levels."""
import os
import random

here = os.path.dirname(os.path.abspath(__file__))
folder = os.path.join(here, 'corpus', 'grid_detector')
os.makedirs(folder, exist_ok=True)
rng = random.Random(7)


def s8(v):
    return v & 0xFF


# name: (columns, rows, block, offset, window, square, angle, tilt, margin, lo, hi, noise, colour, noise bytes)
charts = {
    'chart_4x3_plain': (4, 3, 11, 5, 5, 8, 0, 0, 6, 20, 110, 0, 0, 0),
    'chart_5x4_turned': (5, 4, 15, 7, 5, 9, 40, 0, 8, 30, 100, 0, 1, 0),
    'chart_6x5_tilted_noisy': (6, 5, 21, 3, 4, 7, -30, 25, 5, 10, 120, 20, 0, 64),
    'chart_3x3_small_squares': (3, 3, 7, 2, 2, 4, 10, -15, 3, 0, 127, 8, 1, 32),
    'chart_7x6_low_contrast': (7, 6, 0, 0, 0, 6, -70, 5, 4, 90, 30, 4, 0, 16),
}
for name, c in charts.items():
    cols, rows, block, offset, window, square, angle, tilt, margin, lo, hi, noise, colour, n = c
    header = bytes([0, 0, 0, cols, rows, s8(block), s8(offset), s8(window), 0, 0x08])
    chart = bytes([square - 4, s8(angle), s8(tilt), margin - 2, lo, hi, noise, colour])
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(header + chart + bytes(rng.randrange(256) for _ in range(n)))
