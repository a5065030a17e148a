"""A fisheye's fall-off takes the terms its photographs ask for even where
the last of them turns the gain up past the boards' reach: one camera of
the accuracy sweep (a fisheye of 2000 x 1333 pixels sampling 3 x 3 points
of their area, a three-term fall-off, boards within 0.64 of the corner
radius) rendered, written and calibrated as the sweep does it, as Bayer
DNGs and JPEGs, each written ".lcp" scored against the truth. With the
rise past the reach held against three terms, both sets fell back to one
term, 0.13 off where three are within 0.011.

usage: fisheye_falloff_test.py --chart-render BIN --calibrate BIN --work DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sweep_sets import run  # noqa: E402

CAMERA = {
    "pixel": "3x3", "width": 2000, "height": 1333, "columns": 9, "rows": 6, "cx": 1014.453, "cy": 698.270,
    "focal": 813.159, "fisheye_k": [0.032963, 0.0084399, 0.0, 0.0], "k1": 0.0, "k2": 0.0, "p1": 0.0, "p2": 0.0,
    "scale": [0.999035, 1.0, 1.001069], "falloff": [-0.305238, 0.193165, -0.032223], "noise_pct": 0.62087,
    "seed": 396732932,
    "views": [
        [[0.2012, 0.2896, 0.1941], [-3.5375, -1.5414, 17.8494]],
        [[0.2601, -0.1872, -0.0442], [-7.8872, 2.4770, 15.1432]],
        [[-0.2501, -0.1698, 0.0728], [-6.4842, -1.6851, 13.9220]],
        [[0.1167, 0.2841, 0.2680], [-15.1198, -3.8190, 9.0036]],
        [[-0.4682, 0.3622, 0.0856], [8.4549, -1.2391, 12.5824]],
        [[-0.2203, -0.0880, -0.1867], [-12.2482, -3.2973, 13.7950]],
        [[0.3187, -0.0463, 0.0516], [5.4241, 5.0623, 13.8309]],
        [[0.3017, -0.0789, -0.3431], [-8.5898, -1.7354, 12.9830]],
        [[-0.1046, -0.0004, 0.0238], [7.8972, 0.4573, 13.8248]],
        [[0.1249, -0.4602, -0.1902], [-2.0965, -6.7911, 13.6854]],
        [[0.4367, -0.1569, 0.3129], [-6.1650, 7.7492, 11.3577]],
        [[-0.0305, -0.4938, 0.3153], [-4.8982, 3.2192, 15.0399]],
    ],
}
# Kind and the largest fall-off error allowed (JPEG's coding adds its own).
KINDS = [("dng-RGGB", 0.015), ("jpeg85", 0.02)]


def judge(kind, bound, s, result):
    if s["falloff"] is None or s["falloff"] > bound:
        return "the fall-off %s off (%s written), bound %g" % (s["falloff"], result["profile"].get("vignette"), bound)
    return None


if __name__ == "__main__":
    run(CAMERA, KINDS, judge)
