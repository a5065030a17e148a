#!/usr/bin/python3
"""Independent summary of a log2 luminance sample file (raw float32).

Usage: image_stats_peer.py SAMPLES FLOOR
Prints one value per line: mean, mean of min(v, 0), the nine percentiles of
all samples, the eight of the kept samples, kept mean, kept median,
variance, skewness and kurtosis (scipy, biased), gamma mean, spread.
Halves round away from zero, as the engine rounds.
"""
import math
import sys

import numpy as np
from scipy import stats


def main():
    v = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
    floor = float(sys.argv[2])
    s = np.sort(v)
    n = len(s)

    def at(values, pos):
        return values[min(len(values) - 1, pos)]

    out = [v.mean(), np.minimum(v, 0).mean()]
    out += [at(s, 0), at(s, math.floor(n * 0.0001)), at(s, math.floor(n * 0.005)),
            at(s, math.floor(n * 0.01)), at(s, math.floor(n * 0.5 + 0.5)), at(s, math.ceil(n * 0.99)),
            at(s, math.ceil(n * 0.995)), at(s, math.ceil(n * 0.9999)), s[-1]]
    all01, all99 = at(s, math.floor(n * 0.01)), at(s, math.ceil(n * 0.99))
    limit = max(all99 - 0.5, all01 + (all99 - all01) / 2)
    first = np.ones(n, dtype=bool)
    first[1:] = s[1:] != s[:-1]
    keep = (s >= math.log2(floor) + 1) & (first | (s < limit))
    k = s[keep]
    if len(k) == 0:
        k = np.array([math.log2(floor)])
    m = len(k)
    out += [at(k, 0)] + [at(k, math.floor(m * q)) for q in (0.0001, 0.005, 0.01, 0.99, 0.995, 0.9999)] + [k[-1]]
    out += [k.mean(), np.median(k), k.var(), stats.skew(k, bias=True), stats.kurtosis(k, bias=True)]
    lin = np.maximum(np.exp2(np.clip(v, -120, 120)) - floor, 0)
    g = np.clip(lin, 0, 1) ** (1 / 2.2)
    out += [g.mean(), (1 - np.exp(-(v - v.mean()) ** 2 / 4)).sum() / n]
    for x in out:
        print(repr(float(x)))


main()
