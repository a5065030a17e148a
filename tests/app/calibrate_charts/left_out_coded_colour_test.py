"""A group of JPEGs with a 16-bit TIFF of one view before them: the TIFF
is left out as of another kind, and the JPEGs make the profile they make
alone. Their coded colour (the colour differences' coefficients and the
brightness the detection reads where the decoded colours clipped) is read
from each image's own file: read by the group's place among the JPEGs
kept, every JPEG after the TIFF took the next one's file, of the same
size, and the profile moved.

usage: left_out_coded_colour_test.py --chart-render BIN --calibrate BIN --work DIR
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mosaic_calibration_test import check  # noqa: E402
from sweep_sets import checked, rendered, sweep  # noqa: E402

# Six views of a 3 x 3-point camera, white clipping beside its edges' coded
# colour.
CAMERA = {
    "pixel": "3x3", "width": 1224, "height": 816, "columns": 9, "rows": 6, "cx": 605.1, "cy": 410.7,
    "focal": 1271.0, "k1": 0.0434, "k2": -0.0348, "p1": 0.0, "p2": 0.0,
    "scale": [0.9992, 1.0, 1.0011], "falloff": [-0.2, 0.0, 0.0], "noise_pct": 0.5, "seed": 51237,
    "views": [
        [[0.305508, -0.228094, 0.187580], [1.190290, 0.565941, 33.211024]],
        [[0.477969, -0.153545, -0.119795], [5.070612, -0.783488, 33.264941]],
        [[0.165505, -0.064963, -0.071673], [-0.391835, -1.250331, 36.465687]],
        [[-0.331895, -0.041007, -0.099009], [-5.029839, 1.970488, 37.401349]],
        [[-0.146278, 0.166179, 0.334073], [0.302465, -0.960814, 32.262223]],
        [[0.476021, 0.127701, -0.211518], [-3.134258, -2.642205, 36.620889]],
    ],
}


def main():
    args, c, offset, renders = rendered(CAMERA)
    programs = {"chart_render": args.chart_render}
    jpegs = [sweep.write_kind(programs, c, "jpeg85", np.load(path), offset, os.path.join(args.work, "view%d" % i))[0]
             for i, path in enumerate(renders)]
    tiff = sweep.write_kind(programs, c, "tif16", np.load(renders[0]), offset, os.path.join(args.work, "first"))[0]
    profiles = []
    for name, files in (("alone", jpegs), ("after", [tiff] + jpegs)):
        lcp = os.path.join(args.work, name + ".lcp")
        result = sweep.calibrate(args.calibrate, c, "jpeg85", files, lcp, 1)
        check("error" not in result, "%s: %s" % (name, result.get("error")))
        check(result["run"]["found"] == len(jpegs), "%s: %d charts found" % (name, result["run"]["found"]))
        profiles.append(result["profile"])
        print("%s: %s" % (name, sweep.score_ours(c, "jpeg85", result, offset)), flush=True)
    check(profiles[0] == profiles[1], "the TIFF before the JPEGs moved their profile")
    print("PASSED")


if __name__ == "__main__":
    checked(main)
