"""Fisheye sets' red and blue scales: two cameras of the accuracy sweep
rendered, written and calibrated as the sweep does it, each written ".lcp"
scored against the truth.

- A 1600 x 1200 fisheye whose blue is 1.15e-3 smaller than green, three
  of its views with boards out at the frame's edge, where blue's corners
  lie 0.8 px inside green's: straightened through the model alone, blue's
  pattern lay off the ideal chart's and its corners came back 0.2 px
  outward, the blue scale 1e-4 off in the linear TIFFs and 4e-5 in the
  DNGs.
- A 1224 x 816 fisheye's JPEGs, whose coded chroma loses part of red's
  smaller shifts: fitted with radial terms, which over a fisheye's radii
  took that loss, red's scale was 1e-4 to 2e-4 off while its corners'
  scale alone is within 2e-5.

usage: fisheye_colour_scale_test.py --chart-render BIN --calibrate BIN --work DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fisheye_jpeg_grey_test import CAMERA as FISHEYE  # noqa: E402
from sweep_sets import run  # noqa: E402

# The sweep camera of the fisheye JPEG test with nine of its views, three
# of them with boards out at the frame's edge.
EXTRA_VIEW = [[-0.25183, -0.217863, -0.333461], [-17.04597, -4.08006, 10.49539]]
EDGE_BOARDS = dict(FISHEYE, views=FISHEYE["views"][0:5] + [EXTRA_VIEW] + [FISHEYE["views"][v] for v in (6, 8, 9)])

CODED_CHROMA = {
    "pixel": "box", "width": 1224, "height": 816, "columns": 9, "rows": 6, "cx": 589.06487, "cy": 383.91591,
    "focal": 505.28076, "fisheye_k": [-0.0228825, 0.0069086, 0.0, 0.0], "k1": 0.0, "k2": 0.0, "p1": 0.0, "p2": 0.0,
    "scale": [1.0005981, 1.0, 0.9996548], "falloff": [-0.113794, 0.023638, 0.0], "noise_pct": 0.50674,
    "seed": 250863728,
    "views": [
        [[-0.451183, 0.347208, -0.23579], [-0.83602, 0.14766, 5.75564]],
        [[0.116093, 0.127914, 0.32405], [0.90726, 0.00921, 6.20197]],
        [[-0.09448, 0.428995, 0.209337], [2.17764, 0.10508, 5.2796]],
        [[-0.174659, 0.43781, -0.009814], [0.73792, 0.1885, 6.51759]],
        [[0.206979, 0.383705, -0.1271], [1.3872, 0.79905, 5.97814]],
        [[-0.115017, 0.127204, 0.123872], [2.12533, -0.44905, 5.1586]],
        [[-0.403409, -0.136371, 0.054368], [-1.73398, 0.51248, 5.96109]],
        [[0.008669, 0.470246, -0.134272], [1.77696, 1.40707, 5.46819]],
        [[0.106171, -0.095771, 0.258163], [-3.30226, 0.64157, 5.31462]],
    ],
}
# Each camera's kinds and the largest error allowed of red's and blue's
# scales (a JPEG's coding keeps part of its colours' shifts).
CASES = [(EDGE_BOARDS, [("tif16", 1e-5), ("dng-GRBG", 1e-5)]), (CODED_CHROMA, [("jpeg85", 3e-5)])]


def scales_within(kind, bound, s, result):
    errors = [abs(s[colour]) if s[colour] is not None else float("inf") for colour in ("red_ca", "blue_ca")]
    if not max(errors) <= bound:
        return "red's scale %.2g and blue's %.2g off, bound %g" % (s["red_ca"], s["blue_ca"], bound)
    return None


if __name__ == "__main__":
    for camera, kinds in CASES:
        run(camera, kinds, scales_within)
