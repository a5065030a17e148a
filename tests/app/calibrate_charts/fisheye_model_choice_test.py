"""The automatic fisheye model choice made on the corners as they are
finally placed: one camera of the accuracy sweep (a fisheye of 2048 x 1536
pixels, box pixels, 16 views of a 9 x 6 board filling 0.29 of the frame's
width, k = (0.0362, 0.00013)), rendered, written and calibrated as the
sweep does it as 8-bit TIFFs, the written ".lcp" scored against the truth.
The second term is small but real (0.75 px at the frame's corner): on the
corners the detection first places, the fits that each leave a group of
views out change the field by a third of their noise, and one term was
taken, 0.070 px off; on the corners laid on their ideal patch the two
terms show, and the field is within 0.04.

usage: fisheye_model_choice_test.py --chart-render BIN --calibrate BIN --work DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sweep_sets import field_within, run  # noqa: E402

CAMERA = {
    "pixel": "box", "width": 2048, "height": 1536, "columns": 9, "rows": 6, "cx": 1077.569, "cy": 727.9392,
    "focal": 876.7568, "fisheye_k": [0.03619165, 0.000128823, 0.0, 0.0], "k1": 0.0, "k2": 0.0, "p1": 0.0, "p2":
    0.0, "scale": [0.9991891, 1.0, 0.9993822], "falloff": [-0.1621064, 0.03203807, 0.0], "noise_pct": 0.5829811,
    "seed": 654847819,
    "views": [
        [[-0.04113426, -0.2426679, 0.1601551], [11.25796, 4.722199, 13.55263]],
        [[-0.1514453, -0.1332812, -0.1643537], [-12.85546, -2.637701, 15.24187]],
        [[0.1142162, -0.0592834, 0.2979145], [13.02452, 7.900553, 11.18727]],
        [[0.01285541, 0.289163, -0.08083026], [-14.49566, -3.312347, 12.84515]],
        [[0.226828, -0.3297895, 0.08510258], [12.48595, 0.9653537, 12.97053]],
        [[-0.114699, -0.3622467, 0.2045941], [-6.97895, -1.799451, 18.68032]],
        [[-0.1407252, 0.1775339, 0.07119612], [-10.25952, -6.951815, 11.41834]],
        [[-0.1332335, -0.386551, -0.06927377], [-8.53755, 6.030447, 16.7733]],
        [[0.485146, 0.3138708, -0.0395248], [-4.911488, -4.200277, 15.70049]],
        [[0.1429007, -0.3113283, -0.2152589], [-12.80001, 10.77657, 10.96777]],
        [[-0.3322548, 0.2949965, 0.2583251], [8.471898, 6.893295, 16.30247]],
        [[0.2425161, 0.3164587, -0.2630946], [8.101649, 10.04755, 15.00527]],
        [[0.3934851, 0.4450585, -0.3358486], [-2.124724, -6.739949, 18.97924]],
        [[-0.08641079, -0.02404865, -0.07828451], [10.31571, -0.6784147, 16.65728]],
        [[-0.2226913, -0.2026668, 0.2153072], [8.520309, -2.008002, 14.94412]],
        [[0.1937494, 0.01580291, 0.1871783], [-7.95312, -9.475123, 16.28373]],
    ],
}

# Kind and the largest field error allowed.
KINDS = [("tif8", 0.05)]

if __name__ == "__main__":
    run(CAMERA, KINDS, field_within)
