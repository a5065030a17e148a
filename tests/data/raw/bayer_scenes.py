#!/usr/bin/python3
"""Mosaic test scenes from ground-truth colour, independent of Kestrin's code.

    bayer_scenes.py OUT_DIR WIDTH HEIGHT PATTERN SCENE

PATTERN is the colour of the top-left 2 x 2 cell (RGGB, GRBG, GBRG or BGGR),
or 6x6 for the six-by-six layout below, 6x6@P for it shifted by phase P
(0..35: P // 6 rows and P % 6 columns), or 2x4 for the staggered layout
whose rows read R G B G and B G R G with the even columns half a row below
the odd ones: the scene is then 2 x HEIGHT rows high and sample (i, j) is
its pixel (2i + 1, j) for even j and (2i, j) for odd j. SCENE is one of
gradients, edge, zone, chart, flat. Writes into OUT_DIR:
  truth.rgb   the scene, 16-bit little-endian RGB, rows top to bottom
  mosaic.u16  the mosaic samples of the scene, 16-bit little-endian
  scene.dng   the mosaic as a minimal uncompressed DNG (unit colour matrix
              and neutral, black 0, white 65535), for raw converters
"""
import sys

import numpy as np
import tifffile


def scene(name, h, w):
    r, c = np.mgrid[0:h, 0:w].astype(np.float64)
    if name == "gradients":
        rgb = [0.1 + 0.7 * c / w, 0.2 + 0.3 * (r + c) / (h + w), 0.8 - 0.7 * r / h]
    elif name == "edge":  # a blurred edge about 5.7 degrees off vertical
        d = (c - 0.5 * w) - 0.1 * (r - 0.5 * h)
        t = 1.0 / (1.0 + np.exp(-2.0 * d))
        rgb = [0.15 + 0.6 * t, 0.2 + 0.6 * t, 0.1 + 0.7 * t]
    elif name == "zone":  # rings whose frequency rises towards the corners
        x, y = c - 0.5 * w, r - 0.5 * h
        v = 0.5 + 0.4 * np.cos(np.pi * (x * x + y * y) / (2.0 * max(h, w)))
        rgb = [v, v, v]
    elif name == "flat":  # one colour, every channel different
        rgb = [0.0 * c + 0.62, 0.0 * c + 0.31, 0.0 * c + 0.12]
    elif name == "chart":  # a checkerboard turned by 10 degrees, squares of 24 pixels
        a = np.deg2rad(10.0)
        u = (c * np.cos(a) + r * np.sin(a)) / 24.0
        v = (-c * np.sin(a) + r * np.cos(a)) / 24.0
        s = (np.floor(u) + np.floor(v)) % 2
        g = 0.1 + 0.75 * s
        rgb = [g, g, g]
    else:
        raise SystemExit("unknown scene " + name)
    return np.clip(np.stack(rgb, axis=-1), 0.0, 1.0)


# The six-by-six layout at phase 0 (0 red, 1 green, 2 blue).
SIX = [[1, 2, 1, 1, 0, 1], [0, 1, 0, 2, 1, 2], [1, 2, 1, 1, 0, 1],
       [1, 0, 1, 1, 2, 1], [2, 1, 2, 0, 1, 0], [1, 0, 1, 1, 2, 1]]


def cfa(pattern):
    """The repeating cell as rows of colour indices."""
    if pattern == "2x4":
        return [[0, 1, 2, 1], [2, 1, 0, 1]]
    if pattern.startswith("6x6"):
        phase = int(pattern[4:]) if pattern.startswith("6x6@") else 0
        if pattern not in ("6x6", "6x6@%d" % phase) or not 0 <= phase < 36:
            raise SystemExit("bad pattern " + pattern)
        dv, dh = phase // 6, phase % 6
        return [[SIX[(r + dv) % 6][(c + dh) % 6] for c in range(6)] for r in range(6)]
    if len(pattern) != 4 or sorted(pattern) != sorted("RGGB"):
        raise SystemExit("bad pattern " + pattern)
    index = {"R": 0, "G": 1, "B": 2}
    return [[index[pattern[0]], index[pattern[1]]], [index[pattern[2]], index[pattern[3]]]]


def main():
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    out, w, h, pattern, name = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
    cell = cfa(pattern)
    staggered = pattern == "2x4"
    truth = np.rint(scene(name, 2 * h if staggered else h, w) * 65535.0).astype("<u2")
    truth.tofile(out + "/truth.rgb")
    # The rows of the scene each mosaic row samples, per column.
    at = truth
    if staggered:
        at = np.empty((h, w, 3), "<u2")
        at[:, 1::2] = truth[0::2, 1::2]
        at[:, 0::2] = truth[1::2, 0::2]
    rows, cols = len(cell), len(cell[0])
    mosaic = np.empty((h, w), "<u2")
    for dr in range(rows):
        for dc in range(cols):
            mosaic[dr::rows, dc::cols] = at[dr::rows, dc::cols, cell[dr][dc]]
    mosaic.tofile(out + "/mosaic.u16")
    pattern_bytes = bytes(v for row in cell for v in row)
    tags = [
        (33421, "H", 2, (rows, cols), True),  # CFARepeatPatternDim
        (33422, "B", rows * cols, pattern_bytes, True),  # CFAPattern
        (50706, "B", 4, (1, 4, 0, 0), True),  # DNGVersion
        (50708, "s", 0, "Kestrin Synthetic", True),  # UniqueCameraModel
        (50710, "B", 3, (0, 1, 2), True),  # CFAPlaneColor
        (50711, "H", 1, 2 if staggered else 1, True),  # CFALayout
        (50714, "H", 1, 0, True),  # BlackLevel
        (50717, "H", 1, 65535, True),  # WhiteLevel
        (50721, "2i", 9, (1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1), True),  # ColorMatrix1
        (50728, "2I", 3, (1, 1, 1, 1, 1, 1), True),  # AsShotNeutral
        (50778, "H", 1, 21, True),  # CalibrationIlluminant1: D65
    ]
    tifffile.imwrite(out + "/scene.dng", mosaic, photometric=32803, planarconfig="contig", subfiletype=0,
                     metadata=None, extratags=tags, software=False, description=None)


if __name__ == "__main__":
    main()
