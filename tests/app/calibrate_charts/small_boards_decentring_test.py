"""The automatic model choice of photographs that keep every colour whole
takes decentring terms on small boards where both the held-out corners and
the field show them: one camera of the accuracy sweep (1224 x 816, k =
(-0.157, -0.007), p = (-3.6e-4, -2.1e-4), box pixels times a blur of 1,
13 views of an 11 x 8 board filling 0.28 of the frame's width) rendered,
written and calibrated as the sweep does it, as 8-bit TIFFs, the written
".lcp" scored against the truth. Over boards that small each view's pose
takes up most of what the terms change: every model was within 0.4 % of
the others on the held-out corners, and one radial term, the choice, was
0.28 px off in the field where the decentring model with two radial terms
is within 0.06; the decentring model led it by 1.5 standard errors, and
fits that each leave a group of views out change the field by 4.9 times
their noise. And it keeps the terms away from a lens without them whose
corners lean alike in every view: a camera of 3 x 3-point pixels (1600 x
1200, k = (-0.044, 0.011), 17 views of a board filling 0.30 of the
frame's width), where the same fits change the field by 4.7 times their
noise and the decentring model leads two radial terms by 0.7 standard
errors on the held-out corners: with the terms it is 0.054 px off in the
field, without them 0.008. Nor where the field shows them little: box
pixels (1600 x 1200, k = (-0.032, 0.030), no decentring, 11 views of a
board filling 0.22 of the frame's width, rendered within the maker
sensor's margin as the sweep's run with ORFs did), the decentring model
1.1 standard errors ahead at a ratio of 1.17, 0.19 px off with the terms
and 0.025 without. Nor does it need the held-out corners' lead where
the field shows the terms far past its noise: six views of an 11 x 8
board filling 0.33 of the frame's width (1500 x 1000, k1 = 0.105, p2 =
7.8e-4, box pixels times a blur of 1, rendered within the maker
sensor's margin), every model within 0.2 % of the others on the
held-out corners and the decentring model not ahead of the choice
there, one radial term 0.40 px off in the field where the
decentring model is within 0.08: the fits that each leave a view out
change the field by 20 times their noise.

usage: small_boards_decentring_test.py --chart-render BIN --calibrate BIN --work DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sweep_sets import field_within, run  # noqa: E402

DECENTRED = {
    "pixel": "box+1", "width": 1224, "height": 816, "columns": 11, "rows": 8, "cx": 631.528, "cy": 399.364,
    "focal": 1712.11, "k1": -0.157454, "k2": -0.00722204, "p1": -0.000360282, "p2": -0.000212323,
    "scale": [0.999388, 1.0, 1.00094], "falloff": [-0.42757, 0.187177, -0.00695189], "noise_pct": 0.884971,
    "seed": 741429779,
    "views": [
        [[0.330218, 0.418735, -0.00562226], [15.3622, 7.13978, 72.1832]],
        [[-0.310371, -0.26849, -0.121993], [8.20621, 10.5578, 73.5379]],
        [[0.262319, 0.0967711, -0.321364], [5.35429, 11.6899, 75.1517]],
        [[-0.158209, -0.384984, -0.0482737], [-4.34353, -3.96528, 67.7348]],
        [[0.187819, 0.156368, 0.0275503], [-16.3138, -9.93298, 78.5445]],
        [[-0.13309, 0.496546, -0.238912], [-9.86123, -5.24455, 69.3939]],
        [[0.252721, -0.455947, -0.262401], [0.702436, 7.05715, 69.2729]],
        [[-0.286352, 0.284323, -0.326586], [-8.45447, -4.51008, 74.0651]],
        [[0.391454, -0.433982, 0.00088121], [-11.4926, 8.86328, 64.4253]],
        [[-0.114809, 0.0232569, -0.15781], [-15.5602, 2.5071, 65.5106]],
        [[0.277779, 0.0851276, -0.174096], [11.5902, 10.0937, 70.6712]],
        [[0.496973, -0.496221, -0.223951], [2.56233, 4.35184, 79.0875]],
        [[0.467811, 0.198781, -0.164393], [8.70687, 10.2495, 67.6124]],
    ],
}
LEANING = {
    "pixel": "3x3", "width": 1600, "height": 1200, "columns": 9, "rows": 6, "cx": 758.83, "cy": 567.38,
    "focal": 1501.94, "k1": -0.0436539, "k2": 0.0114523, "p1": 0.0, "p2": 0.0,
    "scale": [1.00093, 1.0, 0.999221], "falloff": [-0.486622, 0.0208521, 0.0], "noise_pct": 0.396262,
    "seed": 339703635,
    "views": [
        [[0.238327, 0.492182, -0.0562334], [1.04618, -7.84007, 36.4241]],
        [[0.486141, -0.417835, -0.328673], [10.2738, -2.819, 35.218]],
        [[-0.114461, 0.491093, -0.122473], [-9.30703, 2.496, 37.5587]],
        [[-0.081206, -0.0363349, -0.259879], [9.94518, 10.02, 42.8815]],
        [[0.245811, -0.140137, -0.320917], [16.9708, -0.816583, 41.3392]],
        [[-0.449389, -0.0595088, 0.30719], [10.5329, 2.75335, 34.644]],
        [[0.38466, -0.144213, -0.170751], [-7.96309, -2.62016, 34.2167]],
        [[0.14899, -0.480849, 0.265186], [-1.47482, -8.91691, 43.1236]],
        [[-0.463397, -0.338114, -0.165642], [-11.2048, 4.74559, 36.8276]],
        [[-0.430279, 0.060424, 0.276802], [-1.73073, 7.78991, 34.1966]],
        [[0.0199065, -0.324769, 0.123262], [1.11245, 0.286989, 38.1238]],
        [[0.157811, 0.111411, -0.136729], [-7.58739, 10.7894, 36.466]],
        [[0.451799, -0.285162, 0.216292], [-6.19123, 12.4962, 39.1477]],
        [[0.228636, -0.289633, 0.265137], [4.05112, 0.686617, 34.5827]],
        [[0.191703, -0.492711, -0.293876], [-3.33054, -5.41056, 35.3148]],
        [[-0.447879, -0.106062, 0.105186], [5.17729, 4.86253, 34.9039]],
        [[0.160011, -0.297016, 0.29063], [-3.68788, 10.8537, 37.6875]],
    ],
}
SMALLEST = {
    "pixel": "box+1", "width": 1600, "height": 1200, "columns": 9, "rows": 6, "cx": 795.986, "cy": 613.493,
    "focal": 2079.15, "k1": -0.0321607, "k2": 0.0298689, "p1": 0.0, "p2": 0.0,
    "scale": [0.99881, 1.0, 0.999608], "falloff": [-0.496319, 0.0344781, -0.0125847], "noise_pct": 0.761544,
    "seed": 333498327, "render_kinds": ["tif8", "orf"],
    "views": [
        [[-0.226083, 0.426343, -0.281587], [-11.7375, -4.88542, 65.7788]],
        [[-0.250936, 0.0776448, 0.312182], [-5.50068, -5.23888, 69.0387]],
        [[-0.17745, -0.243761, 0.0611339], [3.28526, 12.6111, 67.3651]],
        [[0.454405, 0.139893, -0.076636], [-14.3151, 12.1008, 83.727]],
        [[0.360355, -0.300906, 0.0403722], [-3.12851, 6.23017, 81.2154]],
        [[0.443248, -0.0545647, 0.102118], [0.960025, -12.4946, 68.6397]],
        [[-0.186354, 0.150432, -0.309961], [-8.36197, -5.15444, 83.7974]],
        [[0.0598935, -0.473369, -0.315199], [-18.7503, 12.2346, 70.1541]],
        [[-0.180184, 0.312987, -0.288641], [17.1492, 4.06874, 69.4156]],
        [[-0.329318, 0.161513, -0.119369], [-10.0805, 14.8011, 78.8018]],
        [[0.140548, -0.313987, -0.110292], [3.99884, -8.12428, 65.4658]],
    ],
}
FEW_VIEWS = {
    "pixel": "box+1", "width": 1500, "height": 1000, "columns": 11, "rows": 8, "cx": 726.981, "cy": 488.245,
    "focal": 1964.86, "k1": 0.104984, "k2": 0.0, "p1": -7.29139e-06, "p2": 0.000781199,
    "scale": [1.00108, 1.0, 1.00111], "falloff": [-0.433408, 0.0397509, -0.00542519], "noise_pct": 0.797617,
    "seed": 668977481, "render_kinds": ["tif8", "orf"],
    "views": [
        [[0.475451, 0.148394, 0.230517], [-4.27727, 8.42194, 64.5647]],
        [[0.312342, 0.41403, 0.205134], [-0.234428, -1.99985, 54.4576]],
        [[-0.360324, 0.00268619, -0.0562451], [12.2974, -6.36277, 58.285]],
        [[-0.425144, -0.00611084, 0.210936], [5.65881, -1.51903, 59.534]],
        [[-0.308124, -0.0456559, 0.100849], [1.03654, -3.07947, 63.1515]],
        [[0.377601, -0.328929, 0.0743427], [0.944574, -2.29505, 59.1777]],
    ],
}
# Each camera with its kinds and the largest field error allowed, px.
CASES = [(DECENTRED, [("tif8", 0.15)]), (LEANING, [("tif8", 0.025)]), (SMALLEST, [("tif8", 0.05)]),
         (FEW_VIEWS, [("tif8", 0.15)])]


if __name__ == "__main__":
    for camera, kinds in CASES:
        run(camera, kinds, field_within)
