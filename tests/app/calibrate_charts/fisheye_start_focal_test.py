"""A fisheye fit starts from a focal length the corners give, not from the
photographs' (a 10 mm lens's when they name none): one camera of the
accuracy sweep (a near-equidistant fisheye, k = (-0.0195, 0.00016), a
pixel's box times a lens blur of one pixel), here at half its 2048 x 1536
frame and with 6 of its 13 views, rendered, written and calibrated as the
sweep does it. Started from the 10 mm guess, two thirds of the lens's
focal length, the 8-bit TIFFs' fit ended 6.4 px off in the field and the
DNGs' failed (at the full size and 13 views, the other way round).

usage: fisheye_start_focal_test.py --chart-render BIN --calibrate BIN --work DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sweep_sets import field_within, run  # noqa: E402

CAMERA = {
    "pixel": "box+1", "width": 1024, "height": 768, "columns": 11, "rows": 8, "cx": 501.944, "cy": 364.323,
    "focal": 448.066, "fisheye_k": [-0.0194801, 0.00015535, 0.0, 0.0], "k1": 0.0, "k2": 0.0, "p1": 0.0, "p2": 0.0,
    "scale": [0.998953, 1.0, 0.999173], "falloff": [-0.227608, 0.0, 0.0], "noise_pct": 0.37978, "seed": 599292624,
    "views": [
        [[0.0965, -0.1499, -0.0056], [6.3391, -3.9044, 10.6145]],
        [[0.0509, -0.3598, 0.2277], [5.3268, 1.0762, 9.5304]],
        [[-0.4830, 0.0296, 0.1246], [3.4446, 0.0059, 11.0990]],
        [[-0.2619, 0.1545, 0.1838], [-6.3627, -3.2202, 7.5636]],
        [[0.3031, -0.3362, 0.2800], [0.6503, -3.1207, 12.4232]],
        [[0.4237, -0.4178, 0.0774], [4.9641, 3.1300, 8.5229]],
    ],
}
# Kind and the largest field error allowed, px.
KINDS = [("tif8", 0.5), ("dng-RGGB", 0.5)]

if __name__ == "__main__":
    run(CAMERA, KINDS, field_within)
