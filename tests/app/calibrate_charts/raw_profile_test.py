"""Raw files as cameras write them make raw profiles with a vignette model,
with no flag but the chart's: one camera's chart photographs as E-10 ORFs
and as D1 NEFs (whose first directory is an 8-bit thumbnail, the raw
samples its SubIFD's, as the cameras lay them out) are calibrated by the
program as the README runs it, and each written ".lcp", read by Python's
XML parser, must say it is a raw profile and carry a fall-off within 0.01
of the truth. A group of several kinds is calibrated as the kind most of
its images are, each read by its own kind's rule, and the run names the
others as left out: a linear TIFF among ORFs, or a JPEG of the same light
given before them, leaves the ORFs a raw profile with their fall-off; ORFs
among more TIFFs are left out of a profile for rendered images.

usage: raw_profile_test.py --chart-render BIN --calibrate BIN --maker-raw-write BIN --work DIR
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

import numpy as np
import tifffile

NS = "{http://ns.kelbo.com/gravenmor/1.0/camera-profile}"

# Rendered on the E-10's frame; the D1's frame is its centre.
# A board of 11 x 7 squares: odd counts, as the settings pane takes them.
CAMERA = {"width": 2256, "height": 1684, "columns": 10, "rows": 6, "focal": 1700.0, "cx": 1131.4, "cy": 838.7,
          "k1": -0.08, "k2": 0.02, "falloff": [-0.3, 0.06, 0.0], "noise": 0.4, "blur": 1.0, "seed": 17}
VIEWS = [([0.0, 0.0, 0.0], [0.0, 0.0, 16.0]), ([0.3, 0.1, 0.05], [-2.6, -1.8, 17.0]),
         ([-0.3, -0.1, -0.05], [2.6, 1.8, 17.0]), ([0.1, 0.3, 0.2], [2.8, -1.7, 17.0]),
         ([-0.1, -0.3, -0.2], [-2.8, 1.7, 17.0]), ([0.25, -0.25, 0.5], [0.5, 0.3, 16.5])]
# Each camera: its frame, where that frame lies in the render, and the 2 x 2
# pattern its reader takes (indices of red, green, blue per cell, row by row).
MAKERS = {
    "orf": {"width": 2256, "height": 1684, "at": (0, 0), "pattern": (0, 1, 1, 2), "black": 64},
    "nef": {"width": 2012, "height": 1324, "at": (122, 180), "pattern": (0, 1, 1, 2), "black": 0},
}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def render(program, index, prefix):
    rvec, tvec = VIEWS[index]
    c = CAMERA
    subprocess.run([program, "--out", prefix, "--size", "%dx%d" % (c["width"], c["height"]),
                    "--board", "%dx%d" % (c["columns"], c["rows"]), "--focal", repr(c["focal"]),
                    "--center", "%r,%r" % (c["cx"], c["cy"]), "--dist", "%r,%r,0,0,0" % (c["k1"], c["k2"]),
                    "--falloff", ",".join(repr(f) for f in c["falloff"]),
                    "--rvec", ",".join(repr(v) for v in rvec), "--tvec", ",".join(repr(v) for v in tvec),
                    "--noise", repr(c["noise"]), "--blur", repr(c["blur"]), "--seed", str(c["seed"] + index),
                    "--supersample", "4", "--output", "linear16", "--format", "tif-plain"],
                   check=True, stdout=subprocess.DEVNULL)
    return tifffile.imread(prefix + ".tif")


def write_raw(writer, rgb, kind, path, options=()):
    """The camera's samples of the render's light, 12 bits over its black."""
    m = MAKERS[kind]
    x, y = m["at"]
    frame = rgb[y:y + m["height"], x:x + m["width"]].astype(np.float64)
    raw = np.zeros(frame.shape[:2])
    for dy in range(2):
        for dx in range(2):
            raw[dy::2, dx::2] = frame[dy::2, dx::2, m["pattern"][2 * dy + dx]]
    samples = np.round(m["black"] + raw / 65535.0 * (4095 - m["black"])).clip(0, 4095).astype("<u2")
    samples.tofile(path + ".u16")
    subprocess.run([writer, kind, path + ".u16", str(m["width"]), str(m["height"]), str(m["black"]), path] +
                   list(options), check=True)
    os.remove(path + ".u16")
    return samples


def peer_reads_as_written(path, samples):
    """dcraw decodes the file's samples as they were written."""
    if not shutil.which("dcraw"):
        check(os.environ.get("KESTRIN_REQUIRE_PEERS") != "1", "peer missing: dcraw")
        return False
    with open(path + ".tiff", "wb") as out:
        subprocess.run(["dcraw", "-D", "-4", "-T", "-c", path], stdout=out, check=True)
    decoded = tifffile.imread(path + ".tiff")
    check(decoded.shape == samples.shape and (decoded == samples).all(),
          "dcraw decodes %s otherwise than written" % path)
    return True


def write_set(chart_render, writer, folder, kind, options=()):
    """The views as the camera's raw files in `folder`, their paths."""
    files = []
    for i in range(len(VIEWS)):
        prefix = os.path.join(folder, "view%d" % i)
        files.append("%s.%s" % (prefix, kind))
        write_raw(writer, render(chart_render, i, prefix), kind, files[-1], options)
    return files


def calibrate(program, files, lcp, log):
    with open(log, "w") as out:
        done = subprocess.run([program, "--squares-x", str(CAMERA["columns"] + 1), "--squares-y",
                               str(CAMERA["rows"] + 1), "--square-size", "72", "--out", lcp] + files,
                              stdout=subprocess.PIPE, stderr=out, text=True)
    check(done.returncode == 0, "calibrate_charts failed (%d), see %s" % (done.returncode, log))
    return json.loads(done.stdout.strip().splitlines()[-1])


def write_jpeg(tiff, path):
    """The linear TIFF's light encoded for display, as a camera's JPEG."""
    from PIL import Image
    linear = tifffile.imread(tiff).astype(np.float64) / 65535.0
    Image.fromarray(np.round(255 * linear ** (1 / 2.2)).clip(0, 255).astype(np.uint8)).save(path, quality=95)


def check_mixed(args, name, files, left_out, group, raw_profile):
    """Calibrates a group of several kinds: the profile is of the group's
    kind, the run says what the group was taken as, and names each image of
    another kind as left out."""
    lcp, log = os.path.join(args.work, name + ".lcp"), os.path.join(args.work, name + ".log")
    run = calibrate(args.calibrate, files, lcp, log)
    said = open(log).read()
    raw, vignette, _ = written(lcp)
    check(raw == ("True" if raw_profile else "False"), "%s: the profile says BrenvarProfile %s" % (name, raw))
    check(run["found"] == len(files) - len(left_out), "%s: %d boards found" % (name, run["found"]))
    used = len(files) - len(left_out)
    check("the group is taken as %s (%d of its %d images)" % (group, used, len(files)) in said,
          "%s: the run does not say what the group was taken as:\n%s" % (name, said))
    for i, kind in left_out:
        check("image %d (%s) is %s, not" % (i, files[i], kind) in said and "as the group is: left out" in said,
              "%s: image %d is not named as left out:\n%s" % (name, i, said))
    if raw_profile:
        check(vignette is not None, "%s: the raw profile has no vignette model: %s" % (name, run["vignette_status"]))
    print("%s: %s profile, %d found, %d left out" % (name, "raw" if raw_profile else "rendered", run["found"],
                                                    len(left_out)))


def written(lcp):
    root = ET.parse(lcp).getroot()
    raw = root.findtext(".//%sBrenvarProfile" % NS)
    vignette = root.find(".//%sPerspectiveModel/%sVignetteModel" % (NS, NS))
    fields = None
    if vignette is not None:
        fields = {child.tag.replace(NS, ""): float(child.text) for child in vignette if child.text}
    size = tuple(int(float(root.findtext(".//%s%s" % (NS, name)) or 0)) for name in ("ImageWidth", "ImageLength"))
    return raw, fields, size


def falloff_error(v, width, height, cx, cy):
    """The largest difference of the written fall-off from the truth over the
    image's frame, whose optical centre is at (cx, cy)."""
    side = max(width, height)
    f, mx, my = v["FocalLengthX"] * side, v["ImageXCenter"] * width, v["ImageYCenter"] * height
    a = [v.get("VignetteModelParam%d" % i, 0.0) for i in (1, 2, 3)]
    t = CAMERA["falloff"]
    worst = 0.0
    for y in range(0, height, 16):
        for x in range(0, width, 16):
            r2 = ((x - mx) ** 2 + (y - my) ** 2) / f ** 2
            t2 = ((x - cx) ** 2 + (y - cy) ** 2) / CAMERA["focal"] ** 2
            worst = max(worst, abs(r2 * (a[0] + r2 * (a[1] + r2 * a[2])) - t2 * (t[0] + t2 * (t[1] + t2 * t[2]))))
    return worst


def main():
    parser = argparse.ArgumentParser()
    for name in ("chart-render", "calibrate", "maker-raw-write", "work"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    files = {kind: [] for kind in MAKERS}
    tiffs = []
    for i in range(len(VIEWS)):
        prefix = os.path.join(args.work, "view%d" % i)
        rgb = render(args.chart_render, i, prefix)
        tiffs.append(prefix + ".tif")
        for kind in MAKERS:
            files[kind].append("%s.%s" % (prefix, kind))
            samples = write_raw(args.maker_raw_write, rgb, kind, files[kind][-1])
            if i == 0 and kind == "nef":
                print("NEF read as written by dcraw: %s" % peer_reads_as_written(files[kind][-1], samples))
    for kind in MAKERS:
        lcp = os.path.join(args.work, kind + ".lcp")
        run = calibrate(args.calibrate, files[kind], lcp, os.path.join(args.work, kind + ".log"))
        raw, vignette, (width, height) = written(lcp)
        check(run["found"] == len(VIEWS), "%s: %d of %d boards found" % (kind, run["found"], len(VIEWS)))
        check(raw == "True", "the %s profile says BrenvarProfile %s" % (kind, raw))
        check(vignette is not None, "the %s profile has no vignette model: %s" % (kind, run["vignette_status"]))
        # The reader's frame is the camera's active area, centred in the
        # file's.
        m = MAKERS[kind]
        cx = CAMERA["cx"] - m["at"][0] - (m["width"] - width) // 2
        cy = CAMERA["cy"] - m["at"][1] - (m["height"] - height) // 2
        shift = (run["center_px"][0] - cx, run["center_px"][1] - cy)
        error = falloff_error(vignette, width, height, cx, cy)
        print("%s: raw profile, fall-off %s, error %.4f, centre found %+.2f %+.2f px from the render's" %
              (kind, [round(vignette.get("VignetteModelParam%d" % i, 0.0), 4) for i in (1, 2, 3)], error, *shift))
        check(error <= 0.01, "the %s profile's fall-off is %.4f off" % (kind, error))
    jpeg = os.path.join(args.work, "view0.jpg")
    write_jpeg(tiffs[0], jpeg)
    check_mixed(args, "orf-and-tiff", files["orf"][:3] + tiffs[3:4], [(3, "a 16-bit image linear in light")],
                "raw files", True)
    check_mixed(args, "jpeg-first", [jpeg] + files["orf"][1:], [(0, "an 8-bit image encoded for display")],
                "raw files", True)
    check_mixed(args, "tiffs-and-orf", tiffs[:3] + files["orf"][3:4], [(3, "a raw file")],
                "16-bit images linear in light", False)
    print("PASSED")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
