#!/usr/bin/python3
"""Random crops and where their corners lie, for the crop matrix test.

Usage: crop_corners.py SEED COUNT OUT

Each line of OUT: pixel aspect, area (top, left, bottom, right), crop (top,
left, bottom, right, angle in degrees), then four corners as (crop v, crop h,
pixel v, pixel h). The crop is a rectangle about the centre of its edges,
its sides scaled to square pixels and turned clockwise on screen (v grows
downwards) by the angle.
"""
import sys

import numpy as np


def main():
    seed, count, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    rng = np.random.default_rng(seed)
    lines = []
    for _ in range(count):
        aspect = rng.uniform(0.5, 2.0)
        top, left = rng.integers(-500, 500, size=2)
        rows, cols = rng.integers(50, 6000, size=2)
        edges_v = np.sort(rng.uniform(0.0, 1.0, size=2))
        edges_h = np.sort(rng.uniform(0.0, 1.0, size=2))
        if edges_v[1] - edges_v[0] < 0.01 or edges_h[1] - edges_h[0] < 0.01:
            continue
        angle = rng.uniform(-45.0, 45.0)
        # Square-pixel space: x across in units of one pixel's height.
        width = (edges_h[1] - edges_h[0]) * cols * aspect
        height = (edges_v[1] - edges_v[0]) * rows
        centre = np.array([edges_h.mean() * cols * aspect, edges_v.mean() * rows])
        t = np.radians(angle)
        turn = np.array([[np.cos(t), -np.sin(t)], [np.sin(t), np.cos(t)]])
        fields = [aspect, top, left, top + rows, left + cols, edges_v[0], edges_h[0], edges_v[1], edges_h[1], angle]
        for cv, ch in ((0, 0), (0, 1), (1, 0), (1, 1)):
            local = np.array([(ch - 0.5) * width, (cv - 0.5) * height])
            x, y = centre + turn @ local
            fields += [cv, ch, top + y, left + x / aspect]
        lines.append(" ".join(repr(float(f)) for f in fields))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
