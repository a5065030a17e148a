"""Checkerboard charts for the preview, thumbnail and draw tests.

usage: make_preview_images.py OUT_DIR [WIDTH HEIGHT]
writes into OUT_DIR:
  chart.dng      a 16-bit three-plane linear DNG of a 12 x 9 checkerboard
                 (WIDTH x HEIGHT, default 512 x 384), squares black and a
                 light warm grey
  chart.tif      the same chart as an 8-bit RGB TIFF at 300 x 200
  broken.nef     bytes that no reader takes
"""
import os
import sys

import numpy as np
import tifffile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "support"))
import write_dng  # noqa: E402


def chart(width, height, light):
    y, x = np.mgrid[0:height, 0:width]
    squares = ((x * 12 // width) + (y * 9 // height)) % 2
    image = np.zeros((height, width, 3), dtype=light.dtype)
    image[squares == 1] = light
    return image


def main(argv):
    out = argv[0]
    width, height = (int(argv[1]), int(argv[2])) if len(argv) >= 3 else (512, 384)
    os.makedirs(out, exist_ok=True)
    linear = chart(width, height, np.array([52000, 48000, 40000], dtype=np.uint16))
    with tifffile.TiffWriter(os.path.join(out, "chart.dng")) as tif:
        tif.write(linear, photometric=34892, planarconfig="contig", subfiletype=0,
                  extratags=write_dng.dng_tags() + [(50717, "I", 1, 65535, True)], metadata=None)
    tifffile.imwrite(os.path.join(out, "chart.tif"), chart(300, 200, np.array([230, 220, 200], dtype=np.uint8)),
                     photometric="rgb", metadata=None)
    with open(os.path.join(out, "broken.nef"), "wb") as f:
        f.write(b"not an image at all" * 8)


if __name__ == "__main__":
    main(sys.argv[1:])
