#!/usr/bin/python3
"""A random three-plane 16-bit image, a mask over part of it, and numpy's
means and sample deviations (ddof 1), for the statistics writers' test.

Usage: mean_stddev.py SEED IMAGE OUT

IMAGE: rows, columns, mask top, left, bottom, right as little-endian int32,
then the planes' samples (little-endian uint16, plane by plane, row by row),
then the mask's bytes. OUT: three lines (every pixel, inside the mask,
outside it), each the count, three means and three deviations.
"""
import sys

import numpy as np


def main():
    seed, image_path, out = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    rng = np.random.default_rng(seed)
    rows, cols = 97, 131
    image = rng.integers(0, 65536, size=(3, rows, cols), dtype=np.uint16)
    t, l, b, r = 20, 30, 70, 111
    shape = (b - t, r - l)
    mask = (rng.random(shape) < 0.4).astype(np.uint8) * rng.integers(1, 256, size=shape, dtype=np.uint8)
    full = np.zeros((rows, cols), dtype=bool)
    full[t:b, l:r] = mask != 0
    with open(image_path, "wb") as f:
        f.write(np.array([rows, cols, t, l, b, r], dtype="<i4").tobytes())
        f.write(image.astype("<u2").tobytes())
        f.write(mask.tobytes())
    lines = []
    for sel in (np.ones_like(full), full, ~full):
        v = image[:, sel].astype(np.float64)
        lines.append(" ".join([str(v.shape[1])] + [repr(x) for x in v.mean(axis=1)] +
                              [repr(x) for x in v.std(axis=1, ddof=1)]))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
