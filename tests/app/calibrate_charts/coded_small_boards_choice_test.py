"""The automatic model choice of JPEGs keeps the terms the lens has on
boards too small to show them clearly: one camera of the accuracy sweep
(2000 x 1333, k = (-0.145, 0.009), p2 7.3e-4, box pixels, ten views of a
board filling a quarter of the frame's width) rendered, written and
calibrated as the sweep does it, as JPEGs of quality 85, the written ".lcp"
scored against the truth. On boards that small each view's pose takes up
most of what a missing term leaves: one radial term and a free centre were
0.00015 px further from the held-out corners than the decentring model on
average, one and a half of the difference's standard errors, and 0.74 px off
in the field where the decentring model is within 0.14.

usage: coded_small_boards_choice_test.py --chart-render BIN --calibrate BIN --work DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sweep_sets import field_within, run  # noqa: E402

CAMERA = {
    "pixel": "box", "width": 2000, "height": 1333, "columns": 9, "rows": 6, "cx": 1014.914427, "cy": 646.887041,
    "focal": 2693.90976, "k1": -0.14503, "k2": 0.009067, "p1": 9.9e-05, "p2": 0.00073,
    "scale": [0.999633, 1.0, 0.999326], "falloff": [-0.183858, 0.043169, -0.013162], "noise_pct": 0.57192,
    "seed": 332633491,
    "views": [
        [[-0.098875, 0.127478, -0.102186], [-4.739383, -0.564796, 65.397016]],
        [[0.145882, 0.152901, 0.07291], [-3.141879, 9.365874, 57.759722]],
        [[0.436657, 0.272404, 0.01308], [-17.080946, 4.73177, 61.968626]],
        [[-0.458384, 0.242755, 0.029344], [4.934606, -10.530032, 62.535363]],
        [[0.388869, 0.496673, -0.08611], [6.708987, 0.742309, 69.320185]],
        [[-0.429354, -0.460757, 0.035357], [2.15987, -6.750252, 69.193142]],
        [[-0.388853, 0.129017, -0.272888], [-1.289941, 2.614857, 58.885042]],
        [[0.161119, -0.192439, -0.211753], [14.200122, 0.330893, 59.431344]],
        [[-0.224151, -0.113919, -0.192496], [-3.721345, -4.394995, 64.630353]],
        [[0.31705, 0.144409, -0.056717], [-14.18311, 12.698609, 72.784541]],
    ],
}
# Kind and the largest field error allowed, px.
KINDS = [("jpeg85", 0.3)]


if __name__ == "__main__":
    run(CAMERA, KINDS, field_within)
