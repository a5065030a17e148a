"""The automatic model choice of JPEGs keeps the decentring terms the lens
has: one camera of the accuracy sweep (1500 x 1000, k = (0.091, 0.019), p2
5.2e-4, a lens blur of 0.5 pixels, fifteen views of a board filling a third
of the frame) rendered, written and calibrated as the sweep does it, as
JPEGs of quality 95, the written ".lcp" scored against the truth. The
JPEGs' corners are about three times as noisy as the 8-bit TIFFs', and a
choice that took the simplest model not clearly worse than the best on the
held-out corners took one radial term, 0.29 px off where five are within
0.07 (OpenCV's own pipeline on the same files: 0.041). Five terms fitted to
the colours kept by their noise came within 0.035 on this set; fitted to
their brightness mix, as a JPEG's main model now is, 0.068, while on two
sweep seeds that mix took the JPEG sets' median field error down by a fifth
to a half.

usage: encoded_decentring_choice_test.py --chart-render BIN --calibrate BIN --work DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sweep_sets import field_within, run  # noqa: E402

CAMERA = {
    "pixel": "box+0.5", "width": 1500, "height": 1000, "columns": 9, "rows": 6, "cx": 768.9673, "cy": 517.8376,
    "focal": 1960.549, "k1": 0.09109759, "k2": 0.01850389, "p1": 3.03681e-05, "p2": 0.0005201361,
    "scale": [1.001059, 1.0, 1.000964], "falloff": [-0.2793684, 0.007091594, -0.0240748], "noise_pct": 0.4762187,
    "seed": 206528371,
    "views": [
        [[0.202329, 0.027018, 0.264465], [6.300275, -3.330578, 44.41091]],
        [[-0.180397, 0.455213, 0.027149], [3.097166, -3.340559, 45.551586]],
        [[-0.248065, 0.494744, 0.30684], [10.986769, -7.109808, 55.61215]],
        [[-0.054205, -0.380037, 0.280563], [3.538622, 3.207195, 49.204508]],
        [[-0.071031, -0.413989, 0.20534], [7.467897, 2.898199, 47.247247]],
        [[-0.444681, -0.018363, 0.24749], [7.860259, -6.285559, 50.260932]],
        [[-0.227711, 0.249388, -0.134677], [-7.152881, 0.442539, 45.101208]],
        [[-0.164304, -0.212281, 0.039172], [4.972653, 0.661229, 54.118902]],
        [[0.189179, 0.199682, 0.291581], [-10.976432, 5.534999, 48.761513]],
        [[-0.354842, 0.432571, -0.312193], [7.095246, 6.202964, 52.539656]],
        [[0.008927, -0.019021, -0.192514], [2.019846, -2.455159, 47.09732]],
        [[0.322021, -0.465522, 0.07179], [-10.14399, 4.854926, 43.873783]],
        [[-0.313903, -0.27166, -0.090319], [5.006946, -6.251121, 48.946392]],
        [[-0.285156, 0.395311, 0.346328], [4.444756, 4.118726, 51.235102]],
        [[0.255765, 0.446216, -0.255119], [-14.54237, 7.343331, 55.556682]],
    ],
}
# Kind and the largest field error allowed, px.
KINDS = [("jpeg95", 0.08)]


if __name__ == "__main__":
    run(CAMERA, KINDS, field_within)
