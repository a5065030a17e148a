#!/usr/bin/python3
"""An independent float32 replica of a paint stroke's dabs, for the mask
rendering peer test and benchmark.

    dab_replica.py DABS OUT        renders DABS into OUT (raw float32 rows)
    dab_replica.py --time DABS     renders and prints the seconds it took

DABS: a first line "top left bottom right aspect" (the level's bounds, which
are also the rendered area), then one dab per line "v h radius flow feather"
in fractions of the bounds. Each dab becomes an ellipse centred at
(top + v H, left + h W) with radii (radius aspect H, radius W) when aspect
>= 1, else (radius H, radius W / aspect); its whole-pixel bounds are clipped
to the area; an erasing dab (negative flow) is passed over until a dab has
painted. Inside the ellipse each sample moves towards the target by
amount x falloff(t), the coordinates stepping in float32 from the bounds'
corner as the kernel does.
"""
import math
import sys
import time

import numpy as np

f32 = np.float32


def falloff(t, k):
    k = f32(k)
    inner = (np.float64(k) * t.astype(np.float64) * t.astype(np.float64) + (1.0 - np.float64(k))).astype(f32)
    s = inner * inner
    c = t * (s * s)
    g = f32(1) - c
    h = g * g
    h3 = (h * h) * h
    return h * (k + (f32(1) - k) * g * (h3 + c * f32(0.5)))


def render(lines):
    top, left, bottom, right, aspect = (float(x) for x in lines[0].split())
    top, left, bottom, right = int(top), int(left), int(bottom), int(right)
    H, W = bottom - top, right - left
    plane = np.zeros((H, W), dtype=f32)
    painted = False
    for line in lines[1:]:
        if not line.strip():
            continue
        v, h, radius, flow, feather = (float(x) for x in line.split())
        radius, flow, feather = float(f32(radius)), float(f32(flow)), float(f32(feather))
        if flow == 0.0:
            continue
        cv, ch = top + v * H, left + h * W
        if aspect >= 1.0:
            rh, rv = radius * W, radius * aspect * H
        else:
            rv, rh = radius * H, radius * W / aspect
        if not (rv > 0 and rh > 0):
            continue
        t0, l0 = max(math.floor(cv - rv), top), max(math.floor(ch - rh), left)
        b0, r0 = min(math.ceil(cv + rv), bottom), min(math.ceil(ch + rh), right)
        if t0 >= b0 or l0 >= r0:
            continue
        if flow < 0:
            if not painted:
                continue
            target, amount = 0.0, -flow
        else:
            target, amount = 1.0, flow
            painted = True
        iy, ix = f32(1) / f32(rv), f32(1) / f32(rh)
        # x steps by repeated float32 addition along the row, as the kernel's.
        steps = np.full(r0 - l0, ix, dtype=f32)
        steps[0] = f32(f32(l0 - ch) * ix)
        xs = np.add.accumulate(steps, dtype=f32)
        x2 = xs * xs
        y = f32(f32(t0 - cv) * iy)
        for r in range(t0, b0):
            t = x2 + f32(y * y)
            inside = t < f32(1)
            if inside.any():
                row = plane[r - top, l0 - left:r0 - left]
                sel = inside & (row != f32(target))
                if sel.any():
                    val = row[sel].astype(np.float64)
                    f = falloff(t[sel], feather).astype(np.float64)
                    row[sel] = (val + np.float64(f32(amount)) * f * (np.float64(target) - val)).astype(f32)
            y = f32(y + iy)
    return plane


def main():
    if sys.argv[1] == "--time":
        lines = open(sys.argv[2]).read().splitlines()
        start = time.perf_counter()
        render(lines)
        print("%.3f" % (time.perf_counter() - start))
        return
    lines = open(sys.argv[1]).read().splitlines()
    render(lines).tofile(sys.argv[2])


if __name__ == "__main__":
    main()
