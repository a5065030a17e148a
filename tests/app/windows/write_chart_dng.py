"""Linear raw DNGs of rendered chart views, for the calibration command's
tests: each input holds 16-bit samples blue, green, red per pixel, row by
row; the output is a three-sample linear raw DNG with the given make and
model (exiftool adds the lens afterwards).

usage: write_chart_dng.py WIDTH HEIGHT MAKE MODEL IN.bgr16 OUT.dng [IN OUT ...]
"""
import os
import sys

import numpy as np
import tifffile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from write_dng import dng_tags  # noqa: E402


def main(argv):
    width, height, make, model = int(argv[0]), int(argv[1]), argv[2], argv[3]
    pairs = argv[4:]
    for source, target in zip(pairs[0::2], pairs[1::2]):
        bgr = np.fromfile(source, dtype="<u2").reshape(height, width, 3)
        rgb = np.ascontiguousarray(bgr[:, :, ::-1])
        tags = dng_tags(make + " " + model) + [(271, "s", 0, make, True), (272, "s", 0, model, True)]
        with tifffile.TiffWriter(target) as tif:
            tif.write(rgb, photometric=34892, subfiletype=0, extratags=tags, metadata=None)


if __name__ == "__main__":
    main(sys.argv[1:])
