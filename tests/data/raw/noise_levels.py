#!/usr/bin/python3
"""Samples of sensor noise at ten signal levels, drawn with numpy.

Usage: noise_levels.py SCALE OFFSET COUNT OUT
Level i is x = 0.05 + 0.1 i; its COUNT samples are x plus normal noise of
standard deviation sqrt(SCALE x + OFFSET). OUT receives the ten levels'
samples in order, as little-endian float64.
"""
import sys

import numpy as np

scale, offset, count = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
rng = np.random.default_rng(129)
levels = 0.05 + 0.1 * np.arange(10)
samples = [x + rng.normal(0.0, np.sqrt(scale * x + offset), count) for x in levels]
np.concatenate(samples).astype("<f8").tofile(sys.argv[4])
