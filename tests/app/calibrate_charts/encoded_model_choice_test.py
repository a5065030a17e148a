"""The automatic model choice of photographs encoded for display is not
pulled to too simple a model by their lateral colour: one camera of the
accuracy sweep (1224 x 816, barrel distortion of two radial terms, red and
blue images scaled by +2e-4 and -7e-4, a lens blur of 0.5 pixels, twelve
views of a board filling half the frame) rendered, written and calibrated
as the sweep does it, as 8-bit TIFFs and JPEGs of quality 85 and 95, each
written ".lcp" scored against the truth. Where the held-out corners were
compared with each colour's own corners, the colours' differing scale read
as noise and every kind took one radial term, 0.090 to 0.097 px off where
two are within 0.025.

usage: encoded_model_choice_test.py --chart-render BIN --calibrate BIN --work DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sweep_sets import field_within, run  # noqa: E402

CAMERA = {
    "pixel": "box+0.5", "width": 1224, "height": 816, "columns": 9, "rows": 6, "cx": 612.746, "cy": 389.453,
    "focal": 1365.044, "k1": -0.0349113, "k2": -0.0326078, "p1": 0.0, "p2": 0.0,
    "scale": [1.0002068, 1.0, 0.9993013], "falloff": [-0.290046, 0.069453, 0.0], "noise_pct": 0.844977,
    "seed": 843087353,
    "views": [
        [[-0.374339, 0.304684, -0.131699], [1.052888, -1.903342, 27.685953]],
        [[-0.293314, 0.259205, 0.128371], [-5.005980, -0.903667, 25.753310]],
        [[-0.361527, -0.014403, 0.269376], [-4.852350, 2.257408, 28.480524]],
        [[-0.178765, -0.218242, 0.134074], [0.531890, 0.595414, 29.556069]],
        [[0.112733, -0.063033, -0.209323], [2.755985, -0.501090, 24.370629]],
        [[-0.050676, -0.266954, -0.173484], [1.116286, -2.562259, 29.310437]],
        [[-0.412265, 0.324665, 0.027664], [-3.275568, -0.353966, 26.650515]],
        [[-0.492795, 0.452950, -0.045971], [-3.998865, 0.983781, 29.083155]],
        [[-0.032757, -0.178769, 0.119029], [6.284026, -0.694809, 27.090585]],
        [[0.187327, 0.297335, -0.326986], [5.832261, 2.563768, 30.035436]],
        [[-0.240172, -0.385501, 0.201125], [4.581369, -0.839229, 24.397733]],
        [[0.427696, 0.370744, 0.052647], [-7.338264, 3.398822, 29.313275]],
    ],
}
# Kind and the largest field error allowed, px (OpenCV's own pipeline on
# the same files: 0.049, 0.081, 0.033).
KINDS = [("tif8", 0.04), ("jpeg85", 0.05), ("jpeg95", 0.04)]


if __name__ == "__main__":
    run(CAMERA, KINDS, field_within)
