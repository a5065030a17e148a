"""The fall-off of JPEGs whose flat squares the encoder decodes to whole
steps keeps the terms the photographs show, not a staircase's: one camera
of the accuracy sweep (2000 x 1333, a fall-off of one term, seventeen views
of a board a quarter of the frame wide, noise 0.54 % of white) rendered,
written and calibrated as the sweep does it, as 8-bit TIFFs and JPEGs of
quality 85 and 95, each written fall-off scored against the truth over the
whole frame. At quality 85 the encoder takes the noise out of the light
squares, and three terms, (-0.66, 6.0, -26) of the focal length, followed
the rounding's steps over the radius: 0.077 off over the frame, where two
terms are within 0.018.

usage: coded_falloff_test.py --chart-render BIN --calibrate BIN --work DIR
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "accuracy"))
import profile_score  # noqa: E402
from sweep_sets import run  # noqa: E402

CAMERA = {
    "pixel": "box", "width": 2000, "height": 1333, "columns": 11, "rows": 8, "cx": 1016.556485, "cy": 693.270008,
    "focal": 2238.559300, "k1": 0.087053, "k2": 0.0, "p1": -0.00056852, "p2": -0.00029738,
    "scale": [1.0006264, 1.0, 1.0002751], "falloff": [-0.306308, 0.0, 0.0], "noise_pct": 0.541927,
    "seed": 543718134,
    "views": [
        [[0.149863, 0.427548, 0.267163], [-4.458040, -4.153803, 64.438721]],
        [[-0.234723, -0.160621, 0.203240], [4.344709, -9.182581, 64.860493]],
        [[-0.371698, -0.021762, -0.169286], [6.981649, 7.015055, 58.523275]],
        [[0.112316, 0.449048, -0.223243], [-6.257518, -7.660044, 65.666208]],
        [[0.348793, 0.361598, 0.166429], [8.476957, 3.398678, 57.192156]],
        [[0.173072, -0.349195, 0.057485], [9.504337, -9.799008, 63.225942]],
        [[0.487043, 0.163525, -0.060211], [-11.147828, 8.941222, 60.411197]],
        [[0.429756, 0.037431, -0.190480], [-9.082810, 13.320285, 71.359294]],
        [[0.356034, 0.446097, -0.226246], [6.664415, 9.719925, 67.147323]],
        [[0.153601, 0.126912, 0.184553], [-8.621263, 4.381929, 60.237206]],
        [[0.111512, 0.338505, -0.068669], [11.571828, -9.055555, 58.491659]],
        [[0.358783, 0.262233, -0.234215], [-9.460687, 10.548497, 62.827615]],
        [[-0.067313, -0.196331, -0.246183], [-5.058995, -5.440994, 57.108610]],
        [[-0.185359, -0.275857, 0.271369], [-10.226652, 7.465015, 62.286440]],
        [[-0.156977, -0.370184, -0.057529], [21.364753, -4.018193, 67.980923]],
        [[-0.222998, -0.152271, -0.277809], [2.203974, -9.051486, 57.312533]],
        [[-0.415314, -0.087350, -0.296841], [4.737984, -9.175479, 67.880142]],
    ],
}
# Kind and the largest fall-off error allowed over the frame (JPEG's coding
# adds its own).
KINDS = [("tif8", 0.01), ("jpeg85", 0.02), ("jpeg95", 0.02)]
FRAME = {k: CAMERA[k] for k in ("width", "height", "cx", "cy", "focal", "falloff")}


def judge(kind, bound, s, result):
    vignette = result["profile"].get("vignette")
    if vignette is None:
        return "no fall-off written"
    # The whole frame's grid, the corners beyond the boards included.
    error = profile_score.falloff_error(FRAME, vignette, (CAMERA["width"], CAMERA["height"]), (0, 0))
    print("%s: fall-off %.4f over the frame, %.4f near the boards, written %s" % (kind, error, s["falloff"], vignette),
          flush=True)
    if error > bound:
        return "the fall-off %.4f off over the frame (%s written), bound %g" % (error, vignette, bound)
    return None


if __name__ == "__main__":
    run(CAMERA, KINDS, judge)
