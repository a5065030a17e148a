"""A fisheye set whose most oblique board the detection reads with corners
lost along its slivers of squares: one camera of the accuracy sweep (a
fisheye of 1600 x 1200 pixels, a box pixel times a lens blur of 0.5), its
last view a board seen so obliquely that the saddle fit slid several
corners by 6 to 13 px along the squares, rendered, written and calibrated
as the sweep does it, each written ".lcp" scored against the truth. Left
where the detection put them, those corners pulled the whole fit: 0.86 to
1.9 px field error, the focal length 0.15 to 0.28 % off; found again, 0.008
to 0.054 px.

usage: fisheye_lost_corners_test.py --chart-render BIN --calibrate BIN --work DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sweep_sets import field_within, run  # noqa: E402

CAMERA = {
    "pixel": "box+0.5", "width": 1600, "height": 1200, "columns": 9, "rows": 6, "cx": 819.8548, "cy": 610.3749,
    "focal": 613.0312, "fisheye_k": [0.0079111, -0.0078938, 0.0, 0.0], "k1": 0.0, "k2": 0.0, "p1": 0.0, "p2": 0.0,
    "scale": [1.0006298, 1.0, 1.0007370], "falloff": [-0.088331, 0.0, 0.0], "noise_pct": 0.80131, "seed": 647915605,
    "views": [
        [[-0.326972, 0.435807, -0.07864], [2.95534, -5.45406, 6.4665]],
        [[-0.424086, 0.285538, 0.059272], [1.85994, 1.27778, 8.53543]],
        [[0.291188, 0.068954, -0.307634], [-0.50656, 2.81622, 8.3953]],
        [[0.058961, 0.107166, -0.093861], [-0.92684, 0.76884, 8.46456]],
        [[0.315094, 0.151052, -0.11596], [-5.73084, 0.1831, 5.83939]],
        [[-0.37855, -0.406865, 0.081932], [-5.41904, -0.57914, 6.06331]],
        [[-0.006611, 0.160835, 0.270843], [3.7979, -3.72695, 7.22559]],
        [[0.172546, -0.12527, -0.304524], [3.78277, 2.08824, 5.89934]],
        [[-0.361359, 0.412233, 0.128489], [-4.1168, -3.61816, 6.76305]],
    ],
}
# Kind and the largest field error allowed (JPEG's coding adds its own).
KINDS = [("tif8", 0.1), ("jpeg85", 0.15), ("tif16", 0.1)]

if __name__ == "__main__":
    run(CAMERA, KINDS, field_within)
