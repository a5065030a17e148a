"""Chart photographs as classic TIFFs and as BigTIFFs of the same pixels and
layout, one pair of each kind the TIFF reader takes.

usage: write_tiff_twins.py OUT_DIR CHART...
writes into OUT_DIR, for each chart N (0, 1, ...) and each KIND,
KIND-classic-N.tif and KIND-big-N.tif:
  rgb16          16-bit RGB in strips of 16 rows, uncompressed (tifffile)
  rgb16-tiles    16-bit RGB in 64 x 64 tiles, deflate (tifffile)
  grey8-lzw      8-bit grey in strips, LZW (tiffcp)
  rgb8-packbits  8-bit RGB in strips, PackBits (tiffcp)
and huge-big.tif, a BigTIFF whose one 16-bit RGB strip declares 60000 x
60000, left sparse.
"""
import os
import subprocess
import sys

import numpy as np
import tifffile
from PIL import Image


def main(out, charts):
    os.makedirs(out, exist_ok=True)
    for n, chart in enumerate(charts):
        rgb = np.asarray(Image.open(chart).convert("RGB"))
        wide = rgb.astype(np.uint16) * 257
        for big in (False, True):
            name = lambda kind: os.path.join(out, "%s-%s-%d.tif" % (kind, "big" if big else "classic", n))
            tifffile.imwrite(name("rgb16"), wide, bigtiff=big, rowsperstrip=16)
            tifffile.imwrite(name("rgb16-tiles"), wide, bigtiff=big, tile=(64, 64), compression="zlib")
            plain = name("plain")
            for kind, pixels, compression in (("grey8-lzw", rgb[:, :, 1], "lzw"),
                                              ("rgb8-packbits", rgb, "packbits")):
                tifffile.imwrite(plain, pixels, rowsperstrip=32)
                subprocess.run(["tiffcp"] + (["-8"] if big else []) + ["-c", compression, plain, name(kind)],
                               check=True)
            os.remove(plain)
    tifffile.imwrite(os.path.join(out, "huge-big.tif"), shape=(60000, 60000, 3), dtype=np.uint16, bigtiff=True)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
