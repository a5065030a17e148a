"""A fisheye JPEG set whose colours' corners carry the coding of its
coarser colour differences: one camera of the accuracy sweep (a fisheye of
1600 x 1200 pixels, a box pixel times a lens blur of one pixel, 12 small
boards filling a quarter of the frame's width), rendered, written and
calibrated as the sweep does it, each written ".lcp" scored against the
truth. Fitted to green's corners, the colour their noise left the main
model, the JPEGs of quality 85 ended 0.41 px off in the field with the
focal length 0.09 % long; the grey corners, found on the brightness the
file codes in full, hold it to a fraction of that.

usage: fisheye_jpeg_grey_test.py --chart-render BIN --calibrate BIN --work DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sweep_sets import field_within, run  # noqa: E402

CAMERA = {
    "pixel": "box+1", "width": 1600, "height": 1200, "columns": 9, "rows": 6, "cx": 781.9159862, "cy": 605.4838667,
    "focal": 662.6727572, "fisheye_k": [-0.0332814, 0.0027952, 0.0, 0.0], "k1": 0.0, "k2": 0.0, "p1": 0.0, "p2": 0.0,
    "scale": [0.9988517, 1.0, 1.0005897], "falloff": [-0.173169, 0.024738, -0.003274], "noise_pct": 0.5216705,
    "seed": 366779750,
    "views": [
        [[-0.064585, -0.499798, -0.032399], [-12.6841, 6.96952, 14.15704]],
        [[0.406214, -0.056132, 0.012749], [10.04737, -0.29113, 22.03844]],
        [[0.268834, 0.441786, -0.207853], [12.09706, 3.39719, 21.05961]],
        [[-0.301331, -0.168386, 0.341155], [-15.93008, 1.4843, 17.09722]],
        [[-0.477399, -0.154237, 0.147313], [-20.52668, 1.53078, 12.56788]],
        [[0.230405, 0.318994, -0.312], [14.70978, 5.14008, 11.38377]],
        [[0.216553, 0.356421, 0.123985], [0.42565, 2.03018, 22.02727]],
        [[-0.411227, 0.242578, -0.263782], [3.25243, -1.98191, 22.90458]],
        [[-0.487776, 0.089843, 0.26995], [-7.41215, 0.20978, 19.46118]],
        [[-0.091265, -0.20105, -0.013679], [-15.99027, 5.7229, 9.80545]],
        [[-0.336007, 0.255635, 0.342814], [-6.47124, 10.71497, 16.8462]],
        [[0.205126, -0.242096, 0.297575], [-7.99285, -10.65432, 16.53095]],
    ],
}
# Kind and the largest field error allowed.
KINDS = [("jpeg85", 0.25), ("jpeg95", 0.1)]

if __name__ == "__main__":
    run(CAMERA, KINDS, field_within)
