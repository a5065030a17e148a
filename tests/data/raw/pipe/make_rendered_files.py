"""Rendered files with an embedded ICC profile, for the render of TIFF and JPEG files.

usage: make_rendered_files.py OUT_DIR PROFILE.icc
writes into OUT_DIR, both embedding the profile's bytes:
  wide.jpg    an 8-bit RGB JPEG (quality 95, no chroma subsampling), 48 x 64
  wide16.tif  a 16-bit RGB TIFF (uncompressed), 48 x 64
The pictures are a colour chart: ramps of each channel and of grey over the
rows, saturated patches and their mixtures over the columns, with a fixed
texture, so that every region of the profile's gamut is met.
"""
import io
import sys

import numpy as np
import tifffile
from PIL import Image

ROWS, COLS = 48, 64


def chart():
    r = np.arange(ROWS)[:, None] / (ROWS - 1)
    c = np.arange(COLS)[None, :] / (COLS - 1)
    red = np.clip(0.5 + 0.5 * np.sin(6.0 * c + 1.0) * r + 0.1 * np.cos(11 * r), 0, 1)
    green = np.clip(r * (1 - c) + 0.3 * np.sin(9.0 * c * r), 0, 1)
    blue = np.clip(c * c + 0.4 * r * np.cos(5.0 * c), 0, 1)
    # Textured colours of moderate saturation, many of them beyond sRGB in
    # the wide profile, ...
    rgb = 0.2 + 0.65 * np.stack([red, green, blue], axis=-1)
    # ... and its pure primaries, secondaries, black and white in the top rows.
    patches = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (0, 1, 1), (1, 0, 1), (0, 0, 0), (1, 1, 1)]
    for i, p in enumerate(patches):
        rgb[0:4, i * 8:(i + 1) * 8] = p
    return rgb


def main(out_dir, profile_path):
    with open(profile_path, "rb") as f:
        icc = f.read()
    rgb = chart()
    Image.fromarray((rgb * 255 + 0.5).astype(np.uint8), "RGB").save(
        f"{out_dir}/wide.jpg", quality=95, subsampling=0, icc_profile=icc)
    tifffile.imwrite(f"{out_dir}/wide16.tif", (rgb * 65535 + 0.5).astype(np.uint16), photometric="rgb",
                     extratags=[(34675, "B", len(icc), icc, True)], metadata=None)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
