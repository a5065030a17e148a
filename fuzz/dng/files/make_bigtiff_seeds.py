#!/usr/bin/python3
"""Writes BigTIFF seeds (eight-byte offsets and counts, 20-byte entries) of
the fuzz targets that walk TIFF directories: tiny pictures in the layouts
and compressions the TIFF reader takes, each of a few hundred bytes."""
import os
import subprocess
import tempfile

import numpy as np
import tifffile

here = os.path.dirname(os.path.abspath(__file__))
fuzz = os.path.dirname(os.path.dirname(here))
y, x = np.mgrid[0:6, 0:8]
board = (((x // 2 + y // 2) & 1) * 200 + 20).astype(np.uint8)
rgb16 = np.dstack([board, board // 2, 255 - board]).astype(np.uint16) * 257


def corpus(*parts):
    folder = os.path.join(fuzz, *parts)
    os.makedirs(folder, exist_ok=True)
    return folder


def bigtiff_copy(pixels, compression, out):
    """A classic TIFF of `pixels` turned BigTIFF by tiffcp, compressed."""
    with tempfile.TemporaryDirectory() as scratch:
        plain = os.path.join(scratch, 'plain.tif')
        tifffile.imwrite(plain, pixels, rowsperstrip=2)
        subprocess.run(['tiffcp', '-8', '-c', compression, plain, out], check=True)


for folder in (corpus('dng', 'files', 'corpus', 'dng_info'), corpus('raw', 'input', 'corpus', 'read_negative'),
               corpus('app', 'shell', 'corpus', 'image_file_size')):
    tifffile.imwrite(os.path.join(folder, 'bigtiff_rgb16.tif'), rgb16, bigtiff=True, rowsperstrip=2,
                     software=False, description=None, metadata=None)
read_image = corpus('dng', 'files', 'corpus', 'dng_read_image')
tifffile.imwrite(os.path.join(read_image, 'bigtiff_zip_tiled.tif'), np.tile(rgb16, (3, 2, 1)), bigtiff=True,
                 tile=(16, 16), compression='zlib', software=False, metadata=None)
bigtiff_copy(board, 'lzw', os.path.join(read_image, 'bigtiff_lzw_grey.tif'))
bigtiff_copy(np.dstack([board] * 3), 'packbits', os.path.join(read_image, 'bigtiff_packbits_rgb.tif'))
