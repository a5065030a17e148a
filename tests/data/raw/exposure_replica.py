#!/usr/bin/python3
"""Independent float32 replica of the per-pixel exposure operation.

Usage: exposure_replica.py IN OUT
IN holds little-endian float32: gain, rolloff F, white clip W, soft gain D,
epsilon, a pixel count n, six 4097-entry tables (roll-off, white, black of
red, green and blue, lift) and n pixels as r, g, b planes.
OUT receives the n result pixels as r, g, b planes (float32).
"""
import sys

import numpy as np

f32 = np.float32


def table_at(t, x):
    x = np.where(x > 0, np.minimum(x, f32(1)), f32(0)).astype(f32)
    y = (x * f32(4096)).astype(f32)
    i = y.astype(np.int64)
    fr = (y - i.astype(f32)).astype(f32)
    i1 = np.minimum(i + 1, 4096)
    return (t[i] * (f32(1) - fr) + t[i1] * fr).astype(f32)


def hue_preserving(rgb, eps, fn):
    order = np.argsort(-rgb, axis=0, kind="stable")
    hi = np.take_along_axis(rgb, order[0:1], 0)[0]
    mid = np.take_along_axis(rgb, order[1:2], 0)[0]
    lo = np.take_along_axis(rgb, order[2:3], 0)[0]
    ratio = ((mid - lo) / np.maximum(hi - lo, eps)).astype(f32)
    hi2, lo2 = fn(hi), fn(lo)
    mid2 = (lo2 + (hi2 - lo2) * ratio).astype(f32)
    same = hi == lo
    mid2 = np.where(same, lo2, mid2)
    hi2 = np.where(same, lo2, hi2)
    out = np.empty_like(rgb)
    np.put_along_axis(out, order[0:1], hi2[None], 0)
    np.put_along_axis(out, order[1:2], mid2[None], 0)
    np.put_along_axis(out, order[2:3], lo2[None], 0)
    return out


def main():
    raw = np.fromfile(sys.argv[1], dtype="<f4")
    gain, F, W, D, eps = (f32(v) for v in raw[:5])
    n = int(raw[5])
    tables = raw[6:6 + 6 * 4097].reshape(6, 4097)
    rgb = raw[6 + 6 * 4097:].reshape(3, n).astype(f32).copy()
    rgb = (rgb * gain).astype(f32)
    if W < 1:
        rgb = hue_preserving(rgb, eps, lambda x: ((F * x / (F * x + f32(1))) * (F * x / W + f32(1)) / F).astype(f32))
    over = rgb.max(axis=0) > 1
    clipped = hue_preserving(rgb, eps, lambda x: np.minimum(x, f32(1)))
    rgb = np.where(over[None], clipped, rgb)
    if F > 1:
        rgb = hue_preserving(rgb, eps, lambda x: table_at(tables[0], x))
    if D > 1:
        rgb = hue_preserving(rgb, eps, lambda x: np.sqrt(x * x * D / (x * x * (D - f32(1)) + f32(1))).astype(f32))
    lum = ((rgb[0] + f32(2) * rgb[1] + rgb[2]) * f32(0.25)).astype(f32)
    rgb = (rgb * (table_at(tables[1], lum) / np.maximum(lum, eps))).astype(f32)
    rgb = np.stack([table_at(tables[2 + c], rgb[c]) for c in range(3)])
    lum = ((rgb[0] + f32(2) * rgb[1] + rgb[2]) * f32(0.25)).astype(f32)
    rgb = np.minimum((rgb * (table_at(tables[5], lum) / np.maximum(lum, eps))).astype(f32), f32(1))
    rgb.astype("<f4").tofile(sys.argv[2])


main()
