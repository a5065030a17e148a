"""Chart photographs of one known camera and lens, as a user would bring
them: linear raw DNGs of a chart of 11 x 7 squares with the camera's make and model, and the lens and
focal length in EXIF (written by exiftool). Each view is rendered by
chart_render with barrel distortion, lateral colour and linear-light
fall-off; its true corners stand beside it in VIEW.txt, and truth.json
holds the camera.

usage: make_chart_dngs.py CHART_RENDER OUT_DIR
writes view1.dng .. view8.dng (the calibration set) and check.dng (another
photograph of the same camera and lens, to correct with the profile).
       make_chart_dngs.py --jpeg CHART_RENDER OUT_DIR
writes view1.jpg .. view8.jpg of another camera, display-encoded as its
JPEGs are, without lateral colour.
Before CHART_RENDER, --size WxH scales the camera to another frame (its
focal length and centre with it) and --views takes the first N views, or
the views of a list of view numbers (from 1, up to 12: "1,2,5").
"""
import json
import os
import subprocess
import sys

import numpy as np
import tifffile
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from write_dng import dng_tags  # noqa: E402

CAMERA = {
    "width": 1200, "height": 800, "columns": 10, "rows": 6,
    "focal": 1000.0, "cx": 603.0, "cy": 397.0,
    "k1": -0.12, "k2": 0.03,
    "scale": [0.9996, 1.0, 1.0004],  # blue, green, red
    "falloff": [-0.2, 0.03, 0.0],
    "make": "Ferrent", "model": "Ferrent K7", "lens": "Varo 35mm F2", "focal_mm": 35,
}

# Tilts and placements that bring the board near each side and corner of
# the frame, with one view square on.
VIEWS = [
    ((0.0, 0.0, 0.0), (0.0, 0.0, 14.0)),
    ((0.35, 0.0, 0.05), (-2.0, -1.6, 15.0)),
    ((-0.35, 0.0, -0.05), (2.0, 1.6, 15.0)),
    ((0.0, 0.35, 0.1), (2.2, -1.4, 15.0)),
    ((0.0, -0.35, -0.1), (-2.2, 1.4, 15.0)),
    ((0.25, 0.25, 0.3), (-1.5, 1.5, 15.5)),
    ((-0.25, 0.25, -0.3), (1.5, -1.2, 15.5)),
    ((0.2, -0.3, 0.6), (0.0, 0.0, 15.0)),
    ((0.3, -0.15, 0.2), (1.0, 1.0, 15.0)),
    ((-0.3, 0.15, -0.2), (-1.0, -1.0, 15.0)),
    ((0.1, 0.3, -0.4), (-1.2, 0.8, 15.0)),
    ((-0.15, -0.3, 0.45), (1.2, -0.8, 15.0)),
]
DEFAULT_VIEWS = 8
JPEG_CAMERA = dict(CAMERA, focal=900.0, cx=598.0, cy=402.0, k1=-0.08, k2=0.01, scale=[1.0, 1.0, 1.0],
                   falloff=[-0.15, 0.0, 0.0], make="Ferrent", model="Ferrent Q3", lens="Fixed 28mm", focal_mm=28)
CHECK = ((0.15, -0.2, 0.2), (0.5, -0.4, 14.0))


def render(chart_render, out_dir, name, rvec, tvec, seed, c=CAMERA, jpeg=False):
    prefix = os.path.join(out_dir, name)
    args = [chart_render, "--out", prefix, "--size", "%dx%d" % (c["width"], c["height"]),
            "--board", "%dx%d" % (c["columns"], c["rows"]), "--focal", repr(c["focal"]),
            "--center", "%r,%r" % (c["cx"], c["cy"]), "--dist", "%r,%r,0,0,0" % (c["k1"], c["k2"]),
            "--ca", ",".join(repr(s) for s in c["scale"]), "--falloff", ",".join(repr(f) for f in c["falloff"]),
            "--rvec", ",".join(repr(v) for v in rvec), "--tvec", ",".join(repr(v) for v in tvec),
            "--noise", "1", "--seed", str(seed), "--supersample", "4"]
    if jpeg:
        # Handed over as an uncompressed TIFF: the same pixels as a PNG,
        # without the second a PNG's strongest compression costs per view.
        subprocess.run(args + ["--output", "gamma8", "--format", "tif-plain"], check=True)
        with Image.open(prefix + ".tif") as image:
            image.convert("RGB").save(prefix + ".jpg", quality=95)
        os.remove(prefix + ".tif")
        return prefix + ".jpg"
    subprocess.run(args + ["--output", "linear16", "--format", "tif-plain"], check=True)
    rgb = tifffile.imread(prefix + ".tif")
    os.remove(prefix + ".tif")
    # A neutral white balance, so that the grey chart looks grey.
    tags = [t for t in dng_tags(c["make"] + " " + c["model"]) if t[0] != 50728]
    tags += [(50728, "2I", 3, (1, 1, 1, 1, 1, 1), True), (271, "s", 0, c["make"], True), (272, "s", 0, c["model"], True)]
    with tifffile.TiffWriter(prefix + ".dng") as tif:
        tif.write(np.ascontiguousarray(rgb), photometric=34892, subfiletype=0, extratags=tags, metadata=None)
    return prefix + ".dng"


def scaled(c, width, height):
    s = width / c["width"]
    return dict(c, width=width, height=height, focal=c["focal"] * s, cx=c["cx"] * s, cy=c["cy"] * height / c["height"])


def main(argv):
    argv = list(argv)
    jpeg = bool(argv) and argv[0] == "--jpeg"
    if jpeg:
        argv.pop(0)
    size, views = None, DEFAULT_VIEWS
    while argv and argv[0] in ("--size", "--views"):
        if argv[0] == "--size":
            size = [int(v) for v in argv[1].split("x")]
        else:
            views = [int(v) for v in argv[1].split(",")] if "," in argv[1] else min(int(argv[1]), len(VIEWS))
        argv = argv[2:]
    chart_render, out_dir = argv
    c = JPEG_CAMERA if jpeg else CAMERA
    if size:
        c = scaled(c, size[0], size[1])
    os.makedirs(out_dir, exist_ok=True)
    chosen = views if isinstance(views, list) else range(1, views + 1)
    files = [render(chart_render, out_dir, "view%d" % n, VIEWS[n - 1][0], VIEWS[n - 1][1], n, c, jpeg) for n in chosen]
    if not jpeg:
        files.append(render(chart_render, out_dir, "check", CHECK[0], CHECK[1], 99))
    f = c["focal_mm"]
    make = ["-Make=" + c["make"], "-Model=" + c["model"]] if jpeg else []
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-LensModel=" + c["lens"], "-LensInfo=%d %d 2 2" % (f, f),
                    "-FocalLength=%d" % f, "-FNumber=2"] + make + files, check=True)
    with open(os.path.join(out_dir, "truth.json"), "w") as out:
        json.dump(c, out, indent=1)


if __name__ == "__main__":
    main(sys.argv[1:])
