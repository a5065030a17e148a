"""Chart photographs of one camera and lens as three-channel linear TIFFs and
as the raw files a camera of that lens writes: Bayer DNGs whose every pixel
keeps only the colour its filter passes, in any of the four 2 x 2 phases,
12-, 14- or 16-bit samples over a black level. ColorMatrix1 is the inverse
of ProPhoto's, so that the planes are linear ProPhoto and the chart stays
grey. Each view is rendered once by chart_render; its TIFF and its DNG hold
the same light, and VIEW.txt its true corners per colour.

usage: make_mosaic_charts.py CHART_RENDER CAMERA.json OUT_DIR
CAMERA.json: {"width", "height", "columns", "rows", "focal", "cx", "cy",
"k1", "k2", "scale": [blue, green, red], "falloff": [f1, f2, f3], "noise",
"blur" (optional),
"seed", "views": [[[rx, ry, rz], [tx, ty, tz]], ...],
"mosaics": [[phase, bits, black], ...]} (view i takes mosaics[i % n]), and
optionally "make" and "model" (the DNGs' camera) and "maker": {"format",
"width", "height", "phase", "black", "writer", "make" and "model"
(optional)}, a camera's own raw file of the same lens on that camera's
larger sensor: each view is rendered once on
that sensor, the TIFF and the DNGs are its centre (the same pixels), and
the file records the TIFF's frame as its image size (the centred crop).
Writes viewN.tif, viewN.dng, viewN-rgb.dng (the three-channel linear DNG of
the same light), viewN.txt and, with "maker", viewN.orf for N from 0.
"""
import json
import os
import subprocess
import sys

import numpy as np
import tifffile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from write_dng import PATTERNS, dng_tags  # noqa: E402

# Linear ProPhoto RGB to XYZ (D50); a DNG's ColorMatrix maps XYZ to the camera.
PROPHOTO_TO_XYZ = np.array([[0.7976749, 0.1351917, 0.0313534],
                            [0.2880402, 0.7118741, 0.0000857],
                            [0.0, 0.0, 0.8252100]])


def srational(values):
    out = []
    for v in values:
        out += [int(round(v * 1000000)), 1000000]
    return tuple(out)


def mosaic(rgb, phase, bits, black):
    """The samples a sensor of this phase keeps of a 16-bit RGB image, in
    `bits` bits over `black`."""
    pattern = PATTERNS[phase]
    height, width, _ = rgb.shape
    raw = np.zeros((height, width), dtype=np.float64)
    for dy in range(2):
        for dx in range(2):
            raw[dy::2, dx::2] = rgb[dy::2, dx::2, pattern[2 * dy + dx]]
    white = (1 << bits) - 1
    return np.round(black + raw / 65535.0 * (white - black)).clip(0, white).astype(np.uint16), white


def camera_tags(c):
    """A DNG's camera: its names, linear ProPhoto planes, a neutral white."""
    make, model = c.get("make", "Kestrin"), c.get("model", "Kestrin Mosaic Camera")
    matrix = np.linalg.inv(PROPHOTO_TO_XYZ)
    tags = [t for t in dng_tags(model) if t[0] not in (50721, 50728, 50778)]
    return tags + [(50721, "2i", 9, srational(matrix.flatten()), True), (50778, "H", 1, 23, True),
                   (50728, "2I", 3, (1, 1, 1, 1, 1, 1), True), (271, "s", 0, make, True),
                   (272, "s", 0, model, True)]


def write_mosaic_dng(path, c, raw, phase, white, black):
    tags = camera_tags(c) + [(33421, "H", 2, (2, 2), True), (33422, "B", 4, tuple(PATTERNS[phase]), True),
                             (50710, "B", 3, (0, 1, 2), True), (50711, "H", 1, 1, True),
                             (50717, "I", 1, white, True), (50714, "I", 1, black, True)]
    with tifffile.TiffWriter(path) as tif:
        tif.write(raw, photometric=32803, subfiletype=0, extratags=tags, metadata=None)


def write_linear_dng(path, c, rgb):
    tags = camera_tags(c) + [(50717, "I", 3, (65535,) * 3, True)]
    with tifffile.TiffWriter(path) as tif:
        tif.write(np.ascontiguousarray(rgb), photometric=34892, subfiletype=0, extratags=tags, metadata=None)


def maker_offset(c):
    """Where the TIFF's frame stands in the maker file's."""
    m = c["maker"]
    return (m["width"] - c["width"]) // 2, (m["height"] - c["height"]) // 2


def run_render(chart_render, c, prefix, index, width, height, cx, cy):
    rvec, tvec = c["views"][index]
    subprocess.run([chart_render, "--out", prefix, "--size", "%dx%d" % (width, height),
                    "--board", "%dx%d" % (c["columns"], c["rows"]), "--focal", repr(c["focal"]),
                    "--center", "%r,%r" % (cx, cy), "--dist", "%r,%r,0,0,0" % (c["k1"], c["k2"]),
                    "--ca", ",".join(repr(s) for s in c["scale"]),
                    "--falloff", ",".join(repr(f) for f in c["falloff"]),
                    "--rvec", ",".join(repr(v) for v in rvec), "--tvec", ",".join(repr(v) for v in tvec),
                    "--noise", repr(c["noise"]), "--blur", repr(c.get("blur", 0.0)), "--seed", str(c["seed"] + index), "--supersample", "4",
                    "--output", "linear16", "--format", "tif-plain"], check=True)


def write_maker(c, prefix, rgb):
    m = c["maker"]
    raw, _ = mosaic(rgb, m["phase"], 12, m["black"])
    raw.astype("<u2").tofile(prefix + ".u16")
    names = [arg for key in ("make", "model") if key in m for arg in ("--" + key, m[key])]
    subprocess.run([m["writer"], m["format"], prefix + ".u16", str(m["width"]), str(m["height"]), str(m["black"]),
                    prefix + "." + m["format"], "--image-size", "%dx%d" % (c["width"], c["height"])] + names,
                   check=True)
    os.remove(prefix + ".u16")


def crop_corners(source, target, dx, dy, width, height):
    """The true corners of the larger frame's render in the TIFF's frame."""
    with open(source) as f, open(target, "w") as out:
        for line in f:
            if line.startswith("#"):
                out.write(line.replace("width %d height %d" % (width + 2 * dx, height + 2 * dy),
                                       "width %d height %d" % (width, height)) if "width" in line else line)
                continue
            v = line.split()
            xy = [float(t) - (dx if k % 2 == 0 else dy) for k, t in enumerate(v[2:])]
            out.write(" ".join(v[:2] + ["%.6f" % t for t in xy]) + "\n")


def render(chart_render, c, out_dir, index):
    prefix = os.path.join(out_dir, "view%d" % index)
    if "maker" in c:
        # One render of the larger frame: the maker's file takes it whole,
        # the TIFF and the DNGs its centre, the same pixels.
        m = c["maker"]
        dx, dy = maker_offset(c)
        big = os.path.join(out_dir, "maker%d" % index)
        run_render(chart_render, c, big, index, m["width"], m["height"], c["cx"] + dx, c["cy"] + dy)
        whole = tifffile.imread(big + ".tif")
        write_maker(c, big, whole)
        os.replace(big + "." + m["format"], prefix + "." + m["format"])
        rgb = np.ascontiguousarray(whole[dy:dy + c["height"], dx:dx + c["width"]])
        tifffile.imwrite(prefix + ".tif", rgb, photometric="rgb", metadata=None)
        crop_corners(big + ".txt", prefix + ".txt", dx, dy, c["width"], c["height"])
        os.remove(big + ".tif")
        os.remove(big + ".txt")
    else:
        run_render(chart_render, c, prefix, index, c["width"], c["height"], c["cx"], c["cy"])
        rgb = tifffile.imread(prefix + ".tif")
    phase, bits, black = c["mosaics"][index % len(c["mosaics"])]
    raw, white = mosaic(rgb, phase, bits, black)
    write_mosaic_dng(prefix + ".dng", c, raw, phase, white, black)
    write_linear_dng(prefix + "-rgb.dng", c, rgb)


def main(argv):
    chart_render, camera, out_dir = argv
    with open(camera) as f:
        c = json.load(f)
    os.makedirs(out_dir, exist_ok=True)
    for index in range(len(c["views"])):
        render(chart_render, c, out_dir, index)


if __name__ == "__main__":
    main(sys.argv[1:])
