#!/usr/bin/python3
"""Hues of float32 RGB pixels in sextants (0..6) by Python's colorsys.

Usage: hue_peer.py IN OUT
IN holds little-endian float32 pixels as r, g, b planes of equal length;
OUT receives one float64 hue per pixel.
"""
import colorsys
import sys

import numpy as np

rgb = np.fromfile(sys.argv[1], dtype="<f4").astype(np.float64).reshape(3, -1)
hues = np.array([6.0 * colorsys.rgb_to_hsv(r, g, b)[0] for r, g, b in zip(*rgb)], dtype="<f8")
hues.tofile(sys.argv[2])
