"""Photographs encoded for display keep every colour in the main model: the
sharp raw test's camera (tangential distortion, lateral colour, a
three-term fall-off) rendered as 8-bit display-encoded views with a lens
blur, saved as JPEGs of quality 90 with the colour planes at half
resolution (4:2:0), calibrated by the program as a user runs it, and the
written ".lcp", read back by Python's XML parser, scored against the truth.
Leaving out blue, whose corners the JPEG's colour planes make noisier than
green's, took the field from 0.085 to 0.111 px, the centre from 0.09 to
0.20 px and the focal length from 0.002 % to 0.019 % off on these files.

usage: rgb_colours_calibration_test.py --chart-render BIN --calibrate BIN --work DIR [--no-check]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import tifffile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import sharp_raw_calibration_test as sharp  # noqa: E402

# Noise in 8-bit levels before the encoding, and the lens's blur.
NOISE, BLUR, SEED, QUALITY = 1.0, 0.5, 101, 90


def render(chart_render, index, folder):
    c = sharp.CAMERA
    rvec, tvec = c["views"][index][:2]
    anchor = c["views"][index][2:]
    prefix = os.path.join(folder, "render%d" % index)
    subprocess.run([chart_render, "--out", prefix, "--size", "%dx%d" % (c["width"], c["height"]),
                    "--board", "%dx%d" % (c["columns"], c["rows"]), "--focal", repr(c["focal"]),
                    "--center", "%r,%r" % (c["cx"], c["cy"]),
                    "--dist", "%r,%r,%r,%r,0" % (c["k1"], c["k2"], c["p1"], c["p2"]),
                    "--ca", ",".join(repr(s) for s in c["scale"]),
                    "--falloff", ",".join(repr(f) for f in c["falloff"]),
                    "--rvec", ",".join(repr(v) for v in rvec), "--tvec", ",".join(repr(v) for v in tvec),
                    "--noise", repr(NOISE), "--optical-blur", repr(BLUR), "--seed", str(SEED + index),
                    "--supersample", "8", "--output", "gamma8", "--format", "tif-plain"] +
                   (["--anchor", "%r,%r,%r,%r" % tuple(anchor[0])] if anchor else []),
                   check=True, stdout=subprocess.DEVNULL)
    rgb = tifffile.imread(prefix + ".tif")
    # cjpeg reads a binary PPM; its default sampling is 4:2:0.
    height, width = rgb.shape[:2]
    with open(prefix + ".ppm", "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height))
        out.write(rgb.tobytes())
    jpeg = os.path.join(folder, "view%d.jpg" % index)
    subprocess.run(["/usr/bin/cjpeg", "-quality", str(QUALITY), "-sample", "2x2", "-outfile", jpeg, prefix + ".ppm"],
                   check=True)
    for extension in (".tif", ".txt", ".ppm"):
        os.remove(prefix + extension)
    return jpeg


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--chart-render", required=True)
    parser.add_argument("--calibrate", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--no-check", action="store_true")
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    folder = os.path.join(args.work, "views")
    os.makedirs(folder)
    c = sharp.CAMERA
    with ThreadPoolExecutor(max_workers=2) as pool:
        files = list(pool.map(lambda i: render(args.chart_render, i, folder), range(len(c["views"]))))
    lcp = os.path.join(args.work, "jpeg.lcp")
    run = sharp.calibrate(args.calibrate, files, lcp, lcp + ".log", flags=())
    profile = sharp.read_profile(lcp)
    f = sharp.score(profile, run, (c["width"], c["height"]), (0, 0))
    focal = abs(profile["main"]["FocalLengthX"] * max(c["width"], c["height"]) / c["focal"] - 1)
    f["focal"] = focal
    print("JPEG q%d: %s" % (QUALITY, json.dumps(f)), flush=True)
    if not args.no_check:
        sharp.check(f["found"] == len(c["views"]), "%d of %d boards found" % (f["found"], len(c["views"])))
        # Every colour in the model: 0.085 px and 0.002 %; blue left out,
        # 0.111 px and 0.019 %.
        sharp.check(f["field_px"] <= 0.095, "the field %.4f px off" % f["field_px"])
        sharp.check(focal <= 6e-5, "the focal length %.4f %% off" % (100 * focal))
        sharp.check(f["falloff"] is not None and f["falloff"] <= 0.02, "the fall-off %s off" % f["falloff"])
    shutil.rmtree(folder)
    print("PASSED")


if __name__ == "__main__":
    try:
        main()
    except sharp.Failure as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
