#!/usr/bin/python3
"""Flat colour patches as a demosaiced (linear raw) DNG, and TIFF samples as
plain files.

  render_patches.py dng OUT.dng [ROWS COLS]
      4 x 6 patches of camera colours (greys, primaries, skin and foliage
      tones) with a camera matrix, daylight calibration and an as-shot
      neutral; 16-bit samples, white 65535. ROWS x COLS pixels (240 x 360).
  render_patches.py tiff IN.tif OUT.bin OUT.icc
      a peer's RGB TIFF: its samples as little-endian float32 (0..1, pixel
      after pixel, three planes interleaved) with the height and width in
      OUT.bin.txt, and its embedded ICC profile (empty when none).

Needs Debian's python3-numpy and python3-tifffile.
"""
import sys

import numpy as np
import tifffile

# Camera RGB under the as-shot light, before the neutral: greys first.
PATCHES = [
    (0.03, 0.03, 0.03), (0.09, 0.09, 0.09), (0.18, 0.18, 0.18), (0.36, 0.36, 0.36), (0.6, 0.6, 0.6),
    (0.85, 0.85, 0.85),
    (0.30, 0.08, 0.05), (0.06, 0.22, 0.06), (0.05, 0.07, 0.28), (0.32, 0.28, 0.05), (0.25, 0.06, 0.22),
    (0.05, 0.20, 0.26),
    (0.28, 0.17, 0.12), (0.14, 0.09, 0.06), (0.10, 0.14, 0.05), (0.12, 0.13, 0.22), (0.40, 0.20, 0.04),
    (0.20, 0.24, 0.30),
    (0.15, 0.04, 0.04), (0.04, 0.10, 0.04), (0.03, 0.03, 0.12), (0.45, 0.42, 0.10), (0.12, 0.02, 0.10),
    (0.02, 0.09, 0.11),
]
NEUTRAL = (0.5, 1.0, 0.7)
# Camera from XYZ (D65), rows for R, G, B; as ColorMatrix1.
COLOR_MATRIX = (0.75, -0.15, -0.08, -0.35, 1.15, 0.20, -0.05, 0.12, 0.62)


def write_dng(path, rows, cols):
    image = np.zeros((rows, cols, 3), np.uint16)
    ph, pw = rows // 4, cols // 6
    for i, rgb in enumerate(PATCHES):
        r, c = divmod(i, 6)
        for p in range(3):
            v = rgb[p] * NEUTRAL[p]
            image[r * ph:(r + 1) * ph, c * pw:(c + 1) * pw, p] = int(round(v * 65535))
    srat = []
    for v in COLOR_MATRIX:
        srat += [int(round(v * 10000)), 10000]
    urat = []
    for v in NEUTRAL:
        urat += [int(round(v * 10000)), 10000]
    tags = [
        (271, "s", 0, "Kestrin", True),
        (272, "s", 0, "Patch Camera", True),
        (254, "I", 1, 0, True),
        (277, "H", 1, 3, True),
        (50706, "B", 4, (1, 4, 0, 0), True),
        (50707, "B", 4, (1, 1, 0, 0), True),
        (50708, "s", 0, "Kestrin Patch Camera", True),
        (50714, "H", 1, 0, True),
        (50717, "I", 1, 65535, True),
        (50721, "2i", 9, tuple(srat), True),
        (50728, "2I", 3, tuple(urat), True),
        (50778, "H", 1, 21, True),
    ]
    tifffile.imwrite(path, image, photometric=34892, planarconfig="contig", extratags=tags, metadata=None)


def write_tiff_samples(src, out, icc_out):
    with tifffile.TiffFile(src) as tif:
        page = tif.pages[0]
        a = page.asarray()
        tag = page.tags.get(34675)
        icc = bytes(tag.value) if tag is not None else b""
    if a.ndim != 3 or a.shape[2] < 3:
        raise SystemExit("not an RGB image")
    scale = float(np.iinfo(a.dtype).max) if a.dtype.kind in "ui" else 1.0
    rgb = (a[:, :, :3].astype(np.float64) / scale).astype("<f4")
    rgb.tofile(out)
    with open(out + ".txt", "w") as f:
        f.write("%d %d\n" % (a.shape[0], a.shape[1]))
    with open(icc_out, "wb") as f:
        f.write(icc)


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "dng":
        rows = int(sys.argv[3]) if len(sys.argv) > 3 else 240
        cols = int(sys.argv[4]) if len(sys.argv) > 4 else 360
        write_dng(sys.argv[2], rows, cols)
    elif len(sys.argv) == 5 and sys.argv[1] == "tiff":
        write_tiff_samples(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
