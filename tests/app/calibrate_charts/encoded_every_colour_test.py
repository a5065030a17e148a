"""8-bit TIFFs' main model takes all three colours' corners, none left
out for its noise: one camera of the accuracy sweep (1600 x 1200,
pincushion distortion, red and blue images scaled by +2.2e-4 and -1.1e-3,
pixels that sample 3 x 3 points of their area, nine views of a board
filling 28 per cent of the frame's width) rendered, written and calibrated
as the sweep does it, the written ".lcp" scored against the truth. Where
a colour was left out for its variance the field was 0.326 px off; the mean of
the three colours gives 0.276 (OpenCV's own pipeline on the same files:
0.326).

usage: encoded_every_colour_test.py --chart-render BIN --calibrate BIN --work DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sweep_sets import field_within, run  # noqa: E402

CAMERA = {
    "pixel": "3x3", "width": 1600, "height": 1200, "columns": 9, "rows": 6, "cx": 846.705177, "cy": 569.341262,
    "focal": 1307.89726, "k1": 0.105233688, "k2": 0.0199485041, "p1": 0.0, "p2": 0.0,
    "scale": [0.998889874, 1.0, 1.00021893], "falloff": [-0.156587778, 0.0732735827, -0.00365924026],
    "noise_pct": 0.701339311, "seed": 133531598,
    "views": [
        [[-0.107889, 0.239927, -0.100746], [-13.784709, -8.091670, 34.506238]],
        [[0.180848, 0.132220, 0.167248], [4.333016, -0.032124, 32.275584]],
        [[-0.193389, -0.020016, -0.156889], [6.686634, -9.085426, 37.366401]],
        [[-0.080604, 0.321990, -0.074311], [-2.615914, -3.962408, 35.431377]],
        [[0.085351, 0.472458, 0.215106], [-10.532001, -9.979972, 38.920727]],
        [[0.328901, -0.059524, -0.200719], [-8.982017, -4.181340, 33.988843]],
        [[-0.344029, -0.454619, 0.016947], [-1.610054, -2.141333, 38.456325]],
        [[-0.024862, -0.146183, -0.016210], [11.980205, -2.131645, 34.919965]],
        [[-0.238840, -0.289204, -0.344551], [-6.740647, -0.620002, 39.505844]],
    ],
}
# Kind and the largest field error allowed, px.
KINDS = [("tif8", 0.3)]


if __name__ == "__main__":
    run(CAMERA, KINDS, field_within)
