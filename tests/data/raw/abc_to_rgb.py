#!/usr/bin/python3
"""Writes to stdout cases of the float three- and four-channel camera-to-RGB
kernels worked by an independent float32 replica: per case a uint32 channel
count k, float32 factors w0..w(k-2), clip L, highlight H and the row-major
3 x k matrix, a uint32 pixel count n, then n input pixels (k float32 each)
and n expected pixels (three float32 each), little-endian.

With the argument s16 it writes cases of the signed 16-bit kernels instead:
a uint32 channel count k, uint32 factors w0..w(k-2) in 12-bit fixed point,
uint32 clip (16-bit) and highlight (15-bit fixed point), uint32 shift, the
int32 coefficients at 2^shift, a uint32 pixel count n, n input pixels (k
int16 each, value - 32768) and n expected pixels (three int16 each). The
plain path is replicated in integers, clipping and highlights through the
float replica of the same pixel."""
import sys

import numpy as np

f = np.float32
rng = np.random.default_rng(65)


def replica(c, w0, w1, L, H, m):
    a = np.stack([c[:, 0] * w0, c[:, 1] * w1, c[:, 2]], axis=1).astype(f)
    if H == 1 and L == 1:
        u = a.copy()
        u[:, 0] = np.minimum(u[:, 0], f(1))
        u[:, 1] = np.minimum(u[:, 1], f(1))
        return np.clip(u @ m.T, 0, 1).astype(f)
    third = f(0.33333334)
    r = f(1) / H
    q = (f(1) - L) * third
    z0 = np.minimum(a[:, 0], r)
    e0 = np.where(z0 <= 1, (z0 - L) * third,
                  np.where(z0 <= w1, (z0 - 1) * f(0.5) + q, (w1 - 1) * f(0.5) + q + (z0 - w1)))
    z1 = np.minimum(a[:, 1], r)
    e1 = np.where(z1 <= 1, (z1 - L) * third, (z1 - 1) * f(0.5) + q)
    e2 = (a[:, 2] - L) * third
    over = a > L
    excess = (np.where(over[:, 0], e0, 0) + np.where(over[:, 1], e1, 0) + np.where(over[:, 2], e2, 0)).astype(f)
    u = np.where(over, L, a).astype(f)
    o = (u @ m.T).astype(f)
    clipped = over.any(axis=1) | (o > L).any(axis=1)
    o = np.clip(o, 0, L)
    s = excess * (H / L) + H
    o = np.minimum(o * s[:, None], f(1)).astype(f)
    b = a.copy()
    b[:, 0] = np.minimum(b[:, 0], f(2))
    b[:, 1] = np.minimum(b[:, 1], f(2))
    g = (H * (b @ m.T)).astype(f)
    d = np.maximum.reduce([abs(o[:, 0] - o[:, 1]), abs(o[:, 0] - o[:, 2]), abs(o[:, 1] - o[:, 2])])
    pulled = np.minimum(np.minimum(o + d[:, None], f(1)), g)
    return np.where(clipped[:, None] & (o < g), pulled, o).astype(f)


def replica4(c, w, L, H, m):
    a = (c * np.array([w[0], w[1], w[2], 1], dtype=f)).astype(f)
    if H == 1 and L == 1:
        u = a.copy()
        u[:, :3] = np.minimum(u[:, :3], f(1))
        return np.clip(u @ m.T, 0, 1).astype(f)
    third = f(0.3333333432674408)
    q10 = (f(1) - L) * f(0.25)
    q9 = (w[2] - 1) * third + q10
    q11 = (w[1] - w[2]) * f(0.5) + q9
    r = f(1) / H
    pieces = [lambda z: (z - L) * f(0.25), lambda z: (z - 1) * third + q10, lambda z: (z - w[2]) * f(0.5) + q9,
              lambda z: z - w[1] + q11]
    bounds = [f(1), w[2], w[1]]
    excess = np.zeros(len(c), dtype=f)
    for k in range(3):
        z = np.minimum(a[:, k], r)
        last = 3 - k  # the pieces this channel may use: 4, 3 and 2
        e = pieces[last](z)
        for i in reversed(range(last)):
            e = np.where(z <= bounds[i], pieces[i](z), e)
        excess = excess + np.where(a[:, k] > L, e, 0).astype(f)
    excess = excess + np.where(a[:, 3] > L, (a[:, 3] - L) * f(0.25), 0).astype(f)
    over = a > L
    u = np.where(over, L, a).astype(f)
    o = (u @ m.T).astype(f)
    clipped = over.any(axis=1) | (o > L).any(axis=1)
    o = np.minimum(o, L)
    s = excess * (H / L) + H
    o = np.minimum(np.maximum(o, 0) * s[:, None], f(1)).astype(f)
    b = a.copy()
    b[:, :3] = np.minimum(b[:, :3], f(2))
    g = (H * (b @ m.T)).astype(f)
    d = np.maximum.reduce([abs(o[:, 0] - o[:, 1]), abs(o[:, 0] - o[:, 2]), abs(o[:, 1] - o[:, 2])])
    pulled = np.minimum(g, np.minimum(o + d[:, None], f(1)))
    return np.where(clipped[:, None] & (o < g), pulled, o).astype(f)


camera = np.array([[1.6, -0.4, -0.2], [-0.3, 1.5, -0.2], [0.05, -0.45, 1.4]], dtype=f)
cases = [
    (f(2.0), f(1.4), f(1), f(1), camera),           # plain scaling and conversion
    (f(2.0), f(1.4), f(0.9), f(1), camera),         # clip below white
    (f(2.0), f(1.4), f(1), f(0.5), camera),         # highlights pulled in by a stop
    (f(2.5), f(1.8), f(0.75), f(0.7071), camera),   # both
    (f(1.0), f(1.0), f(0.8), f(0.25), np.eye(3, dtype=f)),
]
out = sys.stdout.buffer


def write(k, w, L, H, m, c, expected):
    out.write(np.array([k], dtype='<u4').tobytes())
    out.write(np.array(list(w) + [L, H], dtype='<f4').tobytes())
    out.write(m.astype('<f4').tobytes())
    out.write(np.array([len(c)], dtype='<u4').tobytes())
    out.write(c.astype('<f4').tobytes())
    out.write(expected.astype('<f4').tobytes())


camera4 = np.array([[1.2, -0.3, 0.2, -0.1], [-0.2, 0.9, -0.1, 0.4], [0.1, -0.3, 1.3, -0.1]], dtype=f)
cases4 = [
    ([f(2.2), f(1.6), f(1.2)], f(1), f(1), camera4),
    ([f(2.2), f(1.6), f(1.2)], f(0.85), f(1), camera4),
    ([f(3.0), f(2.0), f(1.5)], f(0.8), f(0.3), camera4),  # every piece of the excess
    ([f(1.0), f(1.0), f(1.0)], f(0.9), f(0.6), camera4),
]


def float_cases():
    for w0, w1, L, H, m in cases:
        c = rng.uniform(0, 1, (400, 3)).astype(f)
        c[:40] = rng.uniform(0.3, 1, (40, 1)).astype(f)  # greys, clipped together
        c[40:50] = [[1, 1, 1], [0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1], [0.5, 0.5, 0.5], [1, 1, 0], [0.45, 0.7, 1],
                    [0.2, 0.2, 0.95], [0.9, 0.1, 0.1]]
        write(3, [w0, w1], L, H, m, c, replica(c, w0, w1, L, H, m))
    for w, L, H, m in cases4:
        c = rng.uniform(0, 1, (400, 4)).astype(f)
        c[:40] = rng.uniform(0.3, 1, (40, 1)).astype(f)
        c[40:45] = [[1, 1, 1, 1], [0, 0, 0, 0], [1, 0, 0, 0], [0, 0, 0, 1], [0.5, 0.5, 0.5, 0.5]]
        write(4, w, L, H, m, c, replica4(c, w, L, H, m))


def s16_cases():
    for k, w, L, H, m, shift in [(3, [f(2.0), f(1.4)], 65535, 32768, camera, 12),
                                 (3, [f(2.5), f(1.8)], 49152, 23170, camera, 12),
                                 (4, [f(2.2), f(1.6), f(1.2)], 65535, 32768, camera4, 13),
                                 (4, [f(3.0), f(2.0), f(1.5)], 52428, 9830, camera4, 13)]:
        w16 = np.array([int(np.floor(x * 4096 + 0.5)) for x in w], dtype=np.int64)
        coef = np.floor(m.astype(np.float64) * 2.0**shift + 0.5).astype(np.int64)
        c = rng.integers(0, 65536, (400, k), dtype=np.int64)
        c[:40] = rng.integers(20000, 65536, (40, 1))
        c[40:43] = [[65535] * k, [0] * k, [32768] * k]
        if L == 65535 and H == 32768:
            a = c.copy()
            a[:, :k - 1] = np.minimum((w16 * a[:, :k - 1] + 2048) >> 12, 65535)
            expected = np.clip((a @ coef.T + (1 << (shift - 1))) >> shift, 0, 65535)
        else:
            mf = (coef / 2.0**shift).astype(f)
            wf = (w16 / 4096.0).astype(f)
            cf = (c.astype(f) / f(65535)).astype(f)
            Lf, Hf = f(L) / f(65535), f(H) / f(32768)
            o = replica(cf, wf[0], wf[1], Lf, Hf, mf) if k == 3 else replica4(cf, wf, Lf, Hf, mf)
            expected = (o * f(65535) + f(0.5)).astype(np.int64)
        out.write(np.array([k] + list(w16) + [L, H, shift], dtype='<u4').tobytes())
        out.write(coef.astype('<i4').tobytes())
        out.write(np.array([len(c)], dtype='<u4').tobytes())
        out.write((c - 32768).astype('<i2').tobytes())
        out.write((expected - 32768).astype('<i2').tobytes())


if sys.argv[1:] == ['s16']:
    s16_cases()
else:
    float_cases()
