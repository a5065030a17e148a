#!/usr/bin/python3
"""Random raw-like areas and their statistics, for the area statistics test.

Usage: area_stats.py SEED IMAGE OUT

IMAGE receives the rows and columns as two little-endian uint32, then the
samples as little-endian uint16, row by row. Each line of OUT: area (top,
left, bottom, right), maxValue, halfRange, scale, the lower median of the
values not above maxValue (maxValue when too few), the four phase means by
absolute row and column parity, the row means and the clamped row means.
"""
import sys

import numpy as np


def main():
    seed, image_path, out = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    rng = np.random.default_rng(seed)
    rows, cols = 61, 83
    base = rng.normal(512.0, 40.0, size=(rows, cols)) + rng.normal(0.0, 25.0, size=(rows, 1))
    image = np.clip(np.rint(base), 0, 4095).astype(np.uint16)
    hot = rng.integers(0, rows * cols, size=40)
    image.flat[hot] = rng.integers(3000, 4096, size=40)
    with open(image_path, "wb") as f:
        f.write(np.array([rows, cols], dtype="<u4").tobytes())
        f.write(image.astype("<u2").tobytes())

    lines = []
    for _ in range(60):
        top, bottom = np.sort(rng.choice(rows + 1, size=2, replace=False))
        left, right = np.sort(rng.choice(cols + 1, size=2, replace=False))
        max_value = int(rng.choice([600, 4095]))
        half_range = int(rng.integers(1, 200))
        scale = float(rng.choice([1.0, 0.5, 2.0]))
        area = image[top:bottom, left:right].astype(np.int64)

        counted = np.sort(area[area <= max_value])
        target = (area.size + 1) // 2
        median = int(counted[target - 1]) if counted.size >= target else max_value
        median = min(median, max_value)

        r = np.arange(top, bottom)[:, None] % 2
        c = np.arange(left, right)[None, :] % 2
        phases = []
        for k in range(4):
            mask = (r * 2 + c) == k
            phases.append(float(area[mask].mean()) if mask.any() else 0.0)

        row_means = area.mean(axis=1)
        lo, hi = max(0, median - half_range), min(max_value, median + half_range)
        clamped = np.clip(area, lo, hi).mean(axis=1)
        if scale != 1.0:
            clamped = clamped.mean() + scale * (clamped - clamped.mean())

        fields = [top, left, bottom, right, max_value, half_range, scale, median]
        fields += phases + list(row_means) + list(clamped)
        lines.append(" ".join(repr(float(v)) if isinstance(v, float) else str(int(v)) for v in fields))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
