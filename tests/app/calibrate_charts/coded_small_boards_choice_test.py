"""The automatic model choice of JPEGs keeps the terms the lens has on
boards too small to show them clearly: one camera of the accuracy sweep
(2000 x 1333, k = (-0.145, 0.009), p2 7.3e-4, box pixels, ten views of a
board filling a quarter of the frame's width) rendered, written and
calibrated as the sweep does it, as JPEGs of quality 85, the written ".lcp"
scored against the truth. On boards that small each view's pose takes up
most of what a missing term leaves: one radial term and a free centre were
0.00015 px further from the held-out corners than the decentring model on
average, one and a half of the difference's standard errors, and 0.74 px off
in the field where the decentring model is within 0.14. And it keeps
decentring terms away from a lens without them where larger boards show
the terms clearly: a camera of 3 x 3-point pixels (1600 x 1200, k = (0.084,
0.007), 18 views of a board filling two fifths of the frame's width) as
JPEGs of quality 95, whose corners lean so that the decentring model was
0.00006 px closer to the held-out corners than two radial terms, 1.3
standard errors, and 0.26 px off in the field where two radial terms are
within 0.011. And it keeps them where the held-out corners show nothing at
all: seven views (1500 x 1000, k1 0.0197, p = (-2.4e-4, 6.7e-4), box pixels
times a blur of 1, boards filling 0.28 of the frame's width) as JPEGs of
quality 85, rendered within the maker sensor's margin as the sweep's run of
every kind did, where one radial term was 1.2e-5 px closer to the held-out
corners than the decentring model and 0.75 px off in the field where the
decentring model is within 0.30: the decentring fits that each leave a
group of views out change the field alike, by more than they disagree.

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
LEANING = {
    "pixel": "3x3", "width": 1600, "height": 1200, "columns": 11, "rows": 8, "cx": 821.736354, "cy": 568.404829,
    "focal": 1274.698816, "k1": 0.08421, "k2": 0.006966, "p1": 0.0, "p2": 0.0,
    "scale": [0.999735, 1.0, 0.999256], "falloff": [-0.265932, 0.0, 0.0], "noise_pct": 0.824247, "seed": 950472635,
    "views": [
        [[-0.360182, -0.083456, -0.04245], [3.22298, 8.098384, 31.504655]],
        [[0.000178, -0.014763, -0.273558], [1.596291, 4.667514, 27.270972]],
        [[-0.023873, 0.19587, -0.214025], [-11.299991, 7.385518, 30.561908]],
        [[0.268208, -0.046297, 0.070541], [-7.870433, -0.628924, 26.580294]],
        [[-0.423532, -0.455977, 0.080422], [-1.717524, 4.526116, 25.63683]],
        [[0.379615, -0.440444, 0.011837], [-7.668324, 3.321671, 28.925291]],
        [[0.434516, -0.427691, 0.137678], [4.908352, 3.937293, 28.661775]],
        [[-0.151766, -0.409917, -0.013709], [-8.797782, -0.836459, 29.550347]],
        [[0.367101, 0.341806, 0.114312], [-3.267212, 4.796231, 27.383159]],
        [[-0.018343, 0.343185, 0.092418], [-12.942695, -4.68336, 32.727332]],
        [[0.490543, 0.076492, -0.175579], [7.067248, 1.546195, 31.914458]],
        [[0.376061, 0.478174, -0.239938], [1.243582, 1.021054, 27.649947]],
        [[-0.465406, -0.295812, -0.290005], [-6.920518, -0.395271, 30.128722]],
        [[-0.13183, 0.471636, 0.069012], [6.567327, 0.719173, 26.539947]],
        [[0.200236, 0.215797, 0.227837], [2.927127, -0.486037, 26.983282]],
        [[0.019838, -0.211084, 0.321124], [-5.164137, -1.205194, 30.002926]],
        [[0.155442, -0.479791, -0.193792], [-0.628014, 0.514687, 28.211545]],
        [[0.080598, 0.305216, -0.189635], [2.042583, 0.410278, 25.675238]],
    ],
}
FEW_VIEWS = {
    "pixel": "box+1", "width": 1500, "height": 1000, "columns": 9, "rows": 6, "cx": 768.938058, "cy": 509.526886,
    "focal": 1321.762676, "k1": 0.019714, "k2": 0.0, "p1": -0.00024042, "p2": 0.000668649,
    "scale": [0.999629, 1.0, 1.000403], "falloff": [-0.26023, 0.0, 0.0], "noise_pct": 0.625043, "seed": 360530518,
    "render_kinds": ["jpeg85", "orf"],
    "views": [
        [[0.399612, -0.12011, -0.267979], [-16.916967, 9.985709, 44.099085]],
        [[0.441346, 0.288819, -0.329494], [-11.493924, -3.2891, 44.24522]],
        [[0.459736, 0.208896, 0.108856], [15.359707, -10.893157, 43.685381]],
        [[0.057545, 0.143125, 0.071547], [3.339109, -6.603509, 38.512936]],
        [[0.325789, 0.460074, 0.257433], [14.267935, 4.9147, 41.278101]],
        [[0.323776, 0.354827, 0.230954], [-3.815875, 0.902507, 41.811532]],
        [[-0.069499, -0.333314, 0.331542], [-2.685296, -2.060421, 39.647348]],
    ],
}
# Each camera with its kinds and the largest field error allowed, px.
CASES = [(CAMERA, [("jpeg85", 0.3)]), (LEANING, [("jpeg95", 0.05)]), (FEW_VIEWS, [("jpeg85", 0.45)])]


if __name__ == "__main__":
    for camera, kinds in CASES:
        run(camera, kinds, field_within)
