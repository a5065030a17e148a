#!/usr/bin/python3
"""Writes image-file seeds of the calibration_image_cache fuzz target: tiny
pictures in the depths and plane counts a calibration image may have, and in
formats OpenCV reads but the cache refuses (BMP, PGM)."""
import io
import os

import numpy as np
import tifffile
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
folder = os.path.join(here, 'corpus', 'calibration_image_cache')
os.makedirs(folder, exist_ok=True)

y, x = np.mgrid[0:6, 0:8]
board = (((x // 2 + y // 2) & 1) * 200 + 20).astype(np.uint8)


def save(name, data):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def pil(array, fmt):
    out = io.BytesIO()
    Image.fromarray(array).save(out, fmt)
    return out.getvalue()


save('grey_8x6.png', pil(board, 'PNG'))
save('colour_8x6.bmp', pil(np.dstack([board, 255 - board, board // 2]), 'BMP'))
save('grey_8x6.pgm', pil(board, 'PPM'))
for name, array in (('grey16_8x6.tif', board.astype(np.uint16) * 257),
                    ('float_8x6.tif', board.astype(np.float32) / 200 - 0.05),
                    ('two_planes_8x6.tif', np.dstack([board, board]))):
    out = io.BytesIO()
    tifffile.imwrite(out, array)
    save(name, out.getvalue())
