"""Red's and blue's scales from JPEGs that keep their colour at half the
light's sampling: one camera of the accuracy sweep (1224 x 816, barrel
distortion, red and blue images scaled by +3.5e-4 and +4.9e-4, a lens blur
of 0.5 pixels, eight views of an 11 x 8 board filling two thirds of the
frame) rendered, written and calibrated as the sweep does it, as JPEGs of
quality 85 and 95 with 4:2:0 colour and as 8-bit TIFFs, each written
".lcp" scored against the truth. The coded colour differences keep none
of a colour's shift below about 0.05 pixels (0.000 px read within 170 px
of the centre where the truth is 0.03 to 0.06) and all of it only beyond
0.1: the colours' distortion terms fitted that pattern and their scales
came out 2e-4 to 4.9e-4 off, past zero; the TIFFs of the same light are
within 5e-6. At quality 95 the coefficients read back from the decoded
pixels left red and blue 1.3e-5 and 2.4e-5 off; the file's own indices
place them within 4e-6.

usage: coded_chroma_scale_test.py --chart-render BIN --calibrate BIN --work DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sweep_sets import run, scales_within  # noqa: E402

CAMERA = {
    "pixel": "box+0.5", "width": 1224, "height": 816, "columns": 11, "rows": 8, "cx": 641.294287, "cy": 415.444108,
    "focal": 1366.350449, "k1": -0.1202880, "k2": 0.0, "p1": -0.000127758, "p2": -0.000167473,
    "scale": [1.0004851029, 1.0, 1.0003475338], "falloff": [-0.224081, 0.0, 0.0], "noise_pct": 0.349813,
    "seed": 34763323,
    "views": [
        [[-0.120588, 0.331565, -0.105411], [-1.516148, -0.661468, 24.727253]],
        [[-0.186069, -0.423119, -0.190349], [-1.951123, -1.669651, 23.730727]],
        [[0.310119, -0.007679, -0.025712], [-0.351108, 0.214984, 21.220518]],
        [[0.400436, -0.394175, 0.106674], [-1.593947, 0.826892, 22.029562]],
        [[0.247884, 0.032754, 0.173523], [-3.237522, 0.388570, 25.131108]],
        [[0.471832, -0.103063, 0.308883], [2.147294, -0.138845, 27.054627]],
        [[0.490208, 0.002763, 0.116913], [-1.214479, 1.858715, 24.456233]],
        [[-0.246582, -0.268971, -0.160656], [1.174475, -1.339839, 21.323388]],
    ],
}
# Kind and the largest scale error of red and blue allowed: the coded
# colour still loses part of the shift the TIFFs keep.
KINDS = [("jpeg85", 4e-5), ("jpeg95", 1e-5), ("tif8", 1e-5)]


if __name__ == "__main__":
    run(CAMERA, KINDS, scales_within)
