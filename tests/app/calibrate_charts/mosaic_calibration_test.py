"""A profile made from a camera's own raw files is as accurate as one made
from three-channel images of the same light: one camera with known truth is
rendered as linear TIFFs and as Bayer DNGs (every 2 x 2 phase, 12- and
14-bit samples over black levels), each set is calibrated by the program as
a user runs it, and the written ".lcp" files, read back by Python's XML
parser, are scored against the truth.

usage: mosaic_calibration_test.py --chart-render BIN --calibrate BIN --work DIR
"""
import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
NS = "{http://ns.kelbo.com/gravenmor/1.0/camera-profile}"

# Barrel distortion, lateral colour and fall-off about an off-centre axis,
# with the softness of a lens (without it the chart's edges alias between a
# colour's samples two pixels apart).
CAMERA = {
    "width": 1600, "height": 1200, "columns": 9, "rows": 6,
    "focal": 1300.0, "cx": 812.2, "cy": 587.6, "k1": -0.11, "k2": 0.025,
    "scale": [0.9993, 1.0, 1.0009], "falloff": [-0.25, 0.05, 0.0],
    "noise": 0.4, "blur": 1.0, "seed": 5,
    "views": [
        [[0.0, 0.0, 0.0], [0.0, 0.0, 14.0]],
        [[0.35, 0.0, 0.05], [-2.0, -1.6, 15.0]],
        [[-0.35, 0.0, -0.05], [2.0, 1.6, 15.0]],
        [[0.0, 0.35, 0.1], [2.2, -1.4, 15.0]],
        [[0.0, -0.35, -0.1], [-2.2, 1.4, 15.0]],
        [[0.25, 0.25, 0.3], [-1.5, 1.5, 15.5]],
        [[-0.25, 0.25, -0.3], [1.5, -1.2, 15.5]],
        [[0.2, -0.3, 0.6], [0.0, 0.0, 15.0]],
        [[0.3, -0.15, 0.2], [1.0, 1.0, 15.0]],
        [[-0.3, 0.15, -0.2], [-1.0, -1.0, 15.0]],
    ],
    # phase (RGGB, GRBG, GBRG, BGGR), bits, black level
    "mosaics": [[0, 12, 256], [1, 14, 1024], [2, 12, 64], [3, 14, 2048]],
}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def calibrate(program, files, lcp, log):
    with open(log, "w") as out:
        done = subprocess.run([program, "--raw", "--squares-x", str(CAMERA["columns"] + 1), "--squares-y",
                               str(CAMERA["rows"] + 1), "--square-size", "72", "--out", lcp] + files,
                              stdout=subprocess.PIPE, stderr=out, text=True)
    check(done.returncode == 0, "calibrate_charts failed (%d), see %s" % (done.returncode, log))
    return json.loads(done.stdout.strip().splitlines()[-1])


def model(node):
    """A model element's fields as numbers."""
    values = {}
    for child in node:
        name = child.tag.replace(NS, "")
        if child.text and child.text.strip():
            try:
                values[name] = float(child.text)
            except ValueError:
                pass
    return values


def read_profile(lcp):
    root = ET.parse(lcp).getroot()
    perspective = root.find(".//%sPerspectiveModel" % NS)
    check(perspective is not None, "%s holds no perspective model" % lcp)
    found = {"main": model(perspective)}
    for name, key in (("ChromaticGreenModel", "green"), ("ChromaticRedGreenModel", "red"),
                      ("ChromaticBlueGreenModel", "blue"), ("VignetteModel", "vignette")):
        node = perspective.find(NS + name)
        if node is not None:
            found[key] = model(node)
    return found


def grid():
    w, h = CAMERA["width"], CAMERA["height"]
    return [(w * i / 16.0, h * j / 12.0) for i in range(17) for j in range(13)]


def source_of(m, q):
    """Where a converter correcting with model m samples the photograph for
    corrected pixel q."""
    side = max(CAMERA["width"], CAMERA["height"])
    f = m["FocalLengthX"] * side
    cx, cy = m["ImageXCenter"] * CAMERA["width"], m["ImageYCenter"] * CAMERA["height"]
    x, y = (q[0] - cx) / f, (q[1] - cy) / f
    r2 = x * x + y * y
    k = [m.get("RadialDistortParam%d" % i, 0.0) for i in (1, 2, 3)]
    d = 1 + r2 * (k[0] + r2 * (k[1] + r2 * k[2]))
    return cx + f * x * d, cy + f * y * d


def field_error(m):
    """The largest distance, over the frame, between where the model and the
    truth sample the photograph, the mean shift taken out."""
    truth = {"FocalLengthX": CAMERA["focal"] / max(CAMERA["width"], CAMERA["height"]),
             "ImageXCenter": CAMERA["cx"] / CAMERA["width"], "ImageYCenter": CAMERA["cy"] / CAMERA["height"],
             "RadialDistortParam1": CAMERA["k1"], "RadialDistortParam2": CAMERA["k2"]}
    errors = []
    for q in grid():
        a, b = source_of(m, q), source_of(truth, q)
        errors.append((a[0] - b[0], a[1] - b[1]))
    mx = sum(e[0] for e in errors) / len(errors)
    my = sum(e[1] for e in errors) / len(errors)
    return max(math.hypot(e[0] - mx, e[1] - my) for e in errors)


def vignetting_error(m):
    side = max(CAMERA["width"], CAMERA["height"])
    f, c = m["FocalLengthX"] * side, (m["ImageXCenter"] * CAMERA["width"], m["ImageYCenter"] * CAMERA["height"])
    a = [m.get("VignetteModelParam%d" % i, 0.0) for i in (1, 2, 3)]
    worst = 0.0
    for q in grid():
        r2 = ((q[0] - c[0]) ** 2 + (q[1] - c[1]) ** 2) / f ** 2
        t2 = ((q[0] - CAMERA["cx"]) ** 2 + (q[1] - CAMERA["cy"]) ** 2) / CAMERA["focal"] ** 2
        fall = CAMERA["falloff"]
        written = 1 + r2 * (a[0] + r2 * (a[1] + r2 * a[2]))
        truth = 1 + t2 * (fall[0] + t2 * (fall[1] + t2 * fall[2]))
        worst = max(worst, abs(written - truth))
    return worst


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--chart-render", required=True)
    parser.add_argument("--calibrate", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    camera = os.path.join(args.work, "camera.json")
    with open(camera, "w") as out:
        json.dump(CAMERA, out)
    views = os.path.join(args.work, "views")
    subprocess.run([sys.executable, os.path.join(HERE, "make_mosaic_charts.py"), args.chart_render, camera, views],
                   check=True)
    n = len(CAMERA["views"])
    runs, profiles = {}, {}
    for kind in ("tif", "dng"):
        lcp = os.path.join(args.work, kind + ".lcp")
        runs[kind] = calibrate(args.calibrate, [os.path.join(views, "view%d.%s" % (i, kind)) for i in range(n)], lcp,
                               os.path.join(args.work, kind + ".log"))
        profiles[kind] = read_profile(lcp)
    figures = {}
    for kind in ("tif", "dng"):
        p = profiles[kind]
        check("red" in p and "blue" in p and "green" in p, "%s profile without chromatic models" % kind)
        figures[kind] = {
            "found": runs[kind]["found"],
            "red_scale_error": p["red"]["ScaleFactor"] - CAMERA["scale"][2],
            "blue_scale_error": p["blue"]["ScaleFactor"] - CAMERA["scale"][0],
            "field_error_px": field_error(p["main"]),
            "green_field_error_px": field_error(p["green"]),
            "focal_error": p["main"]["FocalLengthX"] * max(CAMERA["width"], CAMERA["height"]) / CAMERA["focal"] - 1,
            "vignetting_error": vignetting_error(p["vignette"]) if "vignette" in p else float("inf"),
        }
    print(json.dumps(figures, indent=1))
    tif, dng = figures["tif"], figures["dng"]
    check(tif["found"] == n, "the TIFF set found %d of %d boards" % (tif["found"], n))
    check(dng["found"] >= tif["found"], "the DNG set found %d boards, the TIFF set %d" % (dng["found"], tif["found"]))
    for colour in ("red", "blue"):
        error = dng[colour + "_scale_error"]
        check(abs(error) <= 1e-5, "DNG %s scale factor %.3g from the truth" % (colour, error))
    # The green model is the geometry a converter correcting the colour
    # fringes maps through. The main model's corners carry the aliasing of
    # colours sampled at every second pixel, which moves its field by a few
    # hundredths of a pixel from one set of poses to the next, either way.
    check(dng["green_field_error_px"] <= 1.2 * tif["green_field_error_px"],
          "DNG green model field %.4f against %.4f from the TIFFs" % (dng["green_field_error_px"],
                                                                        tif["green_field_error_px"]))
    check(dng["field_error_px"] <= 1.2 * tif["field_error_px"] + 0.03,
          "DNG field %.4f against %.4f from the TIFFs" % (dng["field_error_px"], tif["field_error_px"]))
    check(abs(dng["focal_error"]) <= 2e-4, "DNG focal length %.3g off" % dng["focal_error"])
    check(dng["vignetting_error"] <= 0.01, "DNG vignetting %.4f off" % dng["vignetting_error"])
    print("PASSED")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
