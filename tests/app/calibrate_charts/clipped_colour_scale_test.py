"""Red's and blue's scales from JPEGs of a lens with strong lateral colour:
a camera of 1500 x 1000 pixels (the accuracy sweep's 24 MP camera whose red
scale came out worst, at a quarter of its size with four times its lateral
colour: red and blue images scaled by -4.5e-3 and -1.8e-3, so that red's
edges lie up to 2.5 px from green's), box pixels, seven views of a 10 x 7
board, rendered, written and calibrated as the sweep does it, as JPEGs of
quality 85 and 95 with 4:2:0 colour and as 8-bit TIFFs, each written ".lcp"
scored against the truth. The JPEGs' colour differences, coded over 2 x 2
pixels, overshoot white beside the edges; clipped at 255 there, red's
corners kept about 6 per cent less of their shift and its scale came out
2.6e-4 to 2.8e-4 off; refined on the samples as decoded before the clip,
4.0e-5 and 4.6e-5. The TIFFs of the same light are within 1e-5.

usage: clipped_colour_scale_test.py --chart-render BIN --calibrate BIN --work DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sweep_sets import run, scales_within  # noqa: E402

CAMERA = {
    "pixel": "box", "width": 1500, "height": 1000, "columns": 9, "rows": 6, "cx": 754.997025, "cy": 470.034396,
    "focal": 1671.221418, "k1": 0.036051193, "k2": 0.028768518, "p1": -0.00060100111, "p2": -0.0004643146,
    "scale": [0.9982113002, 1.0, 0.9954692712], "falloff": [-0.154633857, 0.193085211, 0.0], "noise_pct": 0.82124,
    "seed": 237644862,
    "views": [
        [[0.214258, -0.114797, 0.124949], [2.983415, 3.884311, 31.153451]],
        [[0.134953, 0.292574, -0.240296], [-1.493140, -0.632453, 24.978716]],
        [[-0.117646, 0.167624, -0.296270], [-5.703179, -2.526498, 31.638673]],
        [[0.272940, -0.437104, -0.293304], [-2.709434, 0.654415, 25.204790]],
        [[0.125938, -0.238406, -0.266980], [-3.154385, -0.282873, 28.263073]],
        [[-0.393453, 0.376312, 0.009430], [2.369930, 0.784292, 27.253648]],
        [[-0.490157, -0.387668, 0.153074], [-2.058329, 1.744283, 27.917938]],
    ],
}
# Kind and the largest scale error of red and blue allowed: a ninetieth of
# red's lateral colour for the JPEGs, whose coding still loses some of it.
KINDS = [("jpeg85", 5e-5), ("jpeg95", 5e-5), ("tif8", 1e-5)]


if __name__ == "__main__":
    run(CAMERA, KINDS, scales_within)
