"""Writes a random image and its five 2 x 2 box reductions, each rounded the
way a photographer's tool would (integers half up, float32 sums times 0.25),
as raw little-endian files level0.bin .. level5.bin (rows, columns, planes).
An odd side's last row or column is repeated into its block; a level one
pixel wide or high is the last.

usage: pyramid_levels.py SEED OUT_DIR ROWS COLS PLANES u8|u16|f32
"""
import os
import sys

import numpy as np


def halve(a):
    a = np.pad(a, ((0, a.shape[0] % 2), (0, a.shape[1] % 2), (0, 0)), mode="edge")
    tl, tr, bl, br = a[0::2, 0::2], a[0::2, 1::2], a[1::2, 0::2], a[1::2, 1::2]
    if a.dtype == np.float32:
        return (tl + tr + bl + br) * np.float32(0.25)
    total = tl.astype(np.uint32) + tr + bl + br
    return ((total + 2) >> 2).astype(a.dtype)


def main():
    seed, out, rows, cols, planes, kind = sys.argv[1:7]
    rng = np.random.default_rng(int(seed))
    shape = (int(rows), int(cols), int(planes))
    if kind == "f32":
        image = rng.random(shape, dtype=np.float32)
    else:
        dtype = {"u8": np.uint8, "u16": np.uint16}[kind]
        image = rng.integers(0, np.iinfo(dtype).max, size=shape, endpoint=True, dtype=dtype)
    for level in range(6):
        image.astype(image.dtype.newbyteorder("<")).tofile(os.path.join(out, "level%d.bin" % level))
        if min(image.shape[:2]) < 2:
            break
        image = halve(image)


main()
