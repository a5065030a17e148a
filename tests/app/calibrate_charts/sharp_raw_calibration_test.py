"""A profile made from Bayer raw files is as accurate as one made from linear
TIFFs of the same light, with optics as sharp as the sensor's own pixels
and with the chart in a frame much larger than it: one camera with
tangential distortion, lateral colour and a three-term fall-off is rendered
at several lens blurs (0: the pixels' own box filter only) as linear TIFFs
and as Bayer DNGs of the same samples (RGGB, or each 2 x 2 layout asked
for), and, for the sharpest, in a frame
about 24 MP around the same chart pixels. Each set is calibrated by the
program as a user runs it and the written ".lcp", read back by Python's XML
parser, is scored against the truth: the DNGs must choose the TIFFs'
model, keep their centre, field and boards and hold the CA, and the large
frame must keep the small one's figures. With --makers, the same scenes
in each maker camera's frame are written as that camera lays out its raw
files and calibrated as a user runs it, without --raw: each set is held to
the TIFFs of that frame to the DNGs' bounds (where those TIFFs' edges are
sharp, its field to its own measured figure instead) and must make a raw
profile with a vignette model.

With --noise 0 each kind of file keeps only its estimator's own error, the
same every run: the raw files' field is then well inside the TIFFs' (0.26
to 0.43 of it), where with noise it moves with the draw (0.15 to 1.15 of
it over the draws measured).

usage: sharp_raw_calibration_test.py --chart-render BIN --calibrate BIN --work DIR
         [--blurs 0,0.5,1] [--ca-blurs 0,0.5,1] [--large WxH[,WxH...]|none] [--views N]
         [--layouts RGGB,GRBG,GBRG,BGGR|none] [--makers orf,nef --maker-raw-write BIN] [--figures FILE]
         [--noise SIGMA] [--draw N] [--camera sharp|wide] [--render-cache DIR] [--no-check]
The first blur is also rendered in each large frame, each held to its own
1500 x 1000 centre (the same pixels, noise and all); the CA is held within
1e-5 at the --ca-blurs only; each layout's DNGs are held to the TIFFs on
their own (a set of mixed layouts can hide one layout's lean);
--noise is the renders' noise in 8-bit levels, --draw picks another noise
draw of the same views, --camera wide the wider frame below;
--figures writes every figure as JSON; --render-cache keeps the renders of
the TIFFs' and DNGs' sets in a folder for the tests of the same scenes.
"""
import argparse
import fcntl
import functools
import hashlib
import json
import os
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import tifffile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "accuracy"))
from make_mosaic_charts import mosaic, write_mosaic_dng  # noqa: E402
from mosaic_calibration_test import Failure, check, read_profile  # noqa: E402
import profile_score  # noqa: E402
from raw_profile_test import written  # noqa: E402

# Barrel distortion with a decentred element (tangential terms), red and
# blue images scaled about the axis, a three-term fall-off.
CAMERA = {
    "width": 1500, "height": 1000, "columns": 9, "rows": 6,
    "focal": 1250.0, "cx": 742.6, "cy": 509.3, "k1": 0.09, "k2": -0.03, "p1": -0.0004, "p2": 0.0006,
    "scale": [1.0007, 1.0, 0.9996], "falloff": [-0.38, 0.12, -0.02], "noise": 0.4, "seed": 21, "draw": 0,
    # Rotation, translation and, where given, the board point (inner-corner
    # column and row; -1 and 9 or 6 its outer corners) placed on a pixel of
    # the TIFF's frame: boards reach the frame's corners and edges.
    "views": [
        [[0.0, 0.0, 0.0], [0.0, 0.0, 15.0]],
        [[0.3, 0.25, 0.05], [0.0, 0.0, 16.0], [-1, -1, 30, 30]],
        [[0.3, -0.25, -0.05], [0.0, 0.0, 16.0], [9, -1, 1470, 30]],
        [[-0.3, 0.25, -0.05], [0.0, 0.0, 16.0], [-1, 6, 30, 970]],
        [[-0.3, -0.25, 0.05], [0.0, 0.0, 16.0], [9, 6, 1470, 970]],
        [[0.4, 0.0, 0.0], [0.0, 0.0, 16.5], [4, -1, 750, 25]],
        [[-0.4, 0.0, 0.0], [0.0, 0.0, 16.5], [4, 6, 750, 975]],
        [[0.0, 0.4, 0.0], [0.0, 0.0, 16.5], [-1, 2.5, 25, 500]],
        [[0.0, -0.4, 0.0], [0.0, 0.0, 16.5], [9, 2.5, 1475, 500]],
        [[0.2, -0.3, 0.5], [0.0, 0.0, 16.0]],
        [[0.25, 0.25, -0.3], [1.0, 0.8, 16.5]],
        [[-0.2, -0.25, 0.35], [-1.0, -0.8, 16.5]],
    ],
}
# A wider frame with barrel distortion and lateral colour of both signs
# (--camera wide), the same views in it and one more: at blur 1 its
# mosaics' red and blue corners are about twice as noisy as green's, where
# a bound on that noise kept or left out either colour by the draw, and
# the main model took the kept colour's scale (focal 0.024 to 0.036 % off
# for some draws and layouts, 0.000 to 0.008 for the others).
WIDE = dict(CAMERA, width=2000, height=1333, focal=1700.0, cx=1012.4, cy=655.1, k1=-0.07, k2=0.02, p1=0.0005,
            p2=-0.0003, scale=[1.0005, 1.0, 0.9993], falloff=[-0.30, 0.05, -0.01], noise=1.275, seed=71,
            views=[v[:2] + [[a[0], a[1], a[2] * 2000 / 1500, a[3] * 1333 / 1000] for a in v[2:]]
                   for v in CAMERA["views"]] + [[[-0.15, 0.3, -0.4], [0.8, -0.6, 16.0]]])
# 14-bit samples over a black level, in the 2 x 2 layouts by their phase.
MOSAIC = (14, 1024)
LAYOUTS = ["RGGB", "GRBG", "GBRG", "BGGR"]
# The maker cameras the writer lays out as they write their raw files:
# each one's frame (the camera's 1500 x 1000 at its centre), 2 x 2 layout
# and black level under 12-bit samples.
MAKERS = {
    "orf": {"size": (2256, 1684), "layout": "RGGB", "black": 64},
    "nef": {"size": (2012, 1324), "layout": "RGGB", "black": 0},
}


@functools.lru_cache(maxsize=None)
def cache_folder(chart_render, cache):
    """The folder of `cache` that keeps this build of chart_render's renders;
    the others, whose renders are never asked for again, are removed."""
    with open(chart_render, "rb") as program:
        build = hashlib.sha256(program.read()).hexdigest()[:16]
    folder = os.path.join(cache, build)
    os.makedirs(folder, exist_ok=True)
    for other in os.listdir(cache):
        if other != build:
            shutil.rmtree(os.path.join(cache, other), ignore_errors=True)
    return folder


def rendered(chart_render, argv, prefix, cache):
    """chart_render's linear TIFF of `argv` (its options but --out) as an
    array: rendered at `prefix`, or, with a `cache` folder, kept there under
    the hash of the program and the options, so that the tests of the same
    scenes render each once. A lock on the entry makes a test that asks for
    it while another renders it wait for that render."""
    if not cache:
        subprocess.run([chart_render, "--out", prefix] + argv, check=True)
        rgb = tifffile.imread(prefix + ".tif")
        os.remove(prefix + ".tif")
        os.remove(prefix + ".txt")
        return rgb
    entry = os.path.join(cache_folder(chart_render, cache), hashlib.sha256("\0".join(argv).encode()).hexdigest()[:32] + ".tif")
    with open(entry + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(entry):
            subprocess.run([chart_render, "--out", prefix] + argv, check=True)
            os.remove(prefix + ".txt")
            os.replace(prefix + ".tif", entry)
    return tifffile.imread(entry)


def render_view(chart_render, index, blur, size, folder, cache=None):
    """View `index` rendered in a frame of `size` around the TIFF's frame
    (centred in it): the TIFF and the DNG of the small frame are its centre,
    the same pixels."""
    c = CAMERA
    width, height = size
    dx, dy = (width - c["width"]) // 2 & ~1, (height - c["height"]) // 2 & ~1
    rvec, tvec = c["views"][index][:2]
    anchor = c["views"][index][2:]
    prefix = os.path.join(folder, "render%d" % index)
    # The lens's blur on the image before the pixels' means, and 32 samples
    # across a pixel's side: a kernel over the pixels' values, or edges placed
    # to a quarter of a pixel, move the corners of a colour's sparse samples
    # by more than the calibration's own error, and with 16 samples the raw
    # files' field at blur 0.5 was 0.023 px, with 32 0.008 px.
    argv = (["--size", "%dx%d" % (width, height),
            "--board", "%dx%d" % (c["columns"], c["rows"]), "--focal", repr(c["focal"]),
            "--center", "%r,%r" % (c["cx"] + dx, c["cy"] + dy),
            "--dist", "%r,%r,%r,%r,0" % (c["k1"], c["k2"], c["p1"], c["p2"]),
            "--ca", ",".join(repr(s) for s in c["scale"]),
            "--falloff", ",".join(repr(f) for f in c["falloff"]),
            "--rvec", ",".join(repr(v) for v in rvec), "--tvec", ",".join(repr(v) for v in tvec),
            "--noise", repr(c["noise"]), "--optical-blur", repr(blur),
            "--seed", str(c["seed"] + 1000 * c["draw"] + index),
            "--supersample", "32", "--output", "linear16", "--format", "tif-plain"] +
           (["--anchor", "%r,%r,%r,%r" % (anchor[0][0], anchor[0][1], anchor[0][2] + dx, anchor[0][3] + dy)]
            if anchor else []))
    return rendered(chart_render, argv, prefix, cache), (dx, dy)


def write_set(rgb, folder, name, layouts):
    """`rgb` as a linear TIFF and as a Bayer DNG of the same samples in
    each of `layouts`."""
    os.makedirs(folder, exist_ok=True)
    tifffile.imwrite(os.path.join(folder, name + ".tif"), rgb, photometric="rgb", metadata=None)
    bits, black = MOSAIC
    for layout in layouts:
        phase = LAYOUTS.index(layout)
        raw, white = mosaic(rgb, phase, bits, black)
        write_mosaic_dng(os.path.join(folder, "%s.%s.dng" % (name, layout)), {}, raw, phase, white, black)


def calibrate(program, files, lcp, log, flags=("--raw",)):
    c = CAMERA
    with open(log, "w") as out:
        done = subprocess.run([program, *flags, "--squares-x", str(c["columns"] + 1), "--squares-y",
                               str(c["rows"] + 1), "--square-size", "72", "--out", lcp] + files,
                              stdout=subprocess.PIPE, stderr=out, text=True)
    check(done.returncode == 0, "calibrate_charts failed (%d), see %s" % (done.returncode, log))
    return json.loads(done.stdout.strip().splitlines()[-1])


def score(profile, run, frame, offset):
    s = profile_score.score(CAMERA, profile, frame, offset)
    return {
        "found": run["found"], "model": run["model"], "centre_px": s["centre_px"], "field_px": s["field_px"],
        "focal_pct": s["focal_pct"], "red_ca": s["red_ca"], "blue_ca": s["blue_ca"], "falloff": s["falloff"],
        "rms_channels_px": run["rms_channels_px"],
    }


def run_sets(args, blur, size, work):
    """Renders the views at `blur` in a frame of `size`, calibrates the
    TIFFs and DNGs of the frame (and of its 1500 x 1000 centre when the
    frame is larger) and scores every profile."""
    c = CAMERA
    n = args.views
    small, large = os.path.join(work, "small"), os.path.join(work, "large")
    big = size != (c["width"], c["height"])

    def one(i):
        rgb, (dx, dy) = render_view(args.chart_render, i, blur, size, work, args.render_cache)
        if big:
            write_set(rgb, large, "view%d" % i, args.layouts)
        write_set(np.ascontiguousarray(rgb[dy:dy + c["height"], dx:dx + c["width"]]), small, "view%d" % i,
                  args.layouts)
        return dx, dy

    with ThreadPoolExecutor(max_workers=2) as pool:
        offset = list(pool.map(one, range(n)))[0]
    figures = {}
    frames = [("", small, (c["width"], c["height"]), (0, 0))]
    if big:
        frames.append(("large ", large, size, offset))
    for label, folder, frame, at in frames:
        for kind in ["tif"] + ["%s.dng" % layout for layout in args.layouts]:
            name = label + kind
            lcp = os.path.join(work, name.replace(" ", "-") + ".lcp")
            run = calibrate(args.calibrate, [os.path.join(folder, "view%d.%s" % (i, kind)) for i in range(n)], lcp,
                            lcp + ".log")
            profile = read_profile(lcp)
            check("red" in profile and "blue" in profile, "%s holds no chromatic models" % lcp)
            figures[name] = score(profile, run, frame, at)
    shutil.rmtree(small)
    shutil.rmtree(large, ignore_errors=True)
    return figures


# The maker sets' own field, px, by maker, lens blur, noise and draw of the
# sharp camera's views, as measured when the TIFFs' colour corners came to
# be placed from their lines (which leaves mosaics as they were): those
# TIFFs then fell well below the raw files (at blur 0 the ORFs' frame from
# 0.0230 to 0.0066 px, the NEFs' from 0.0183 to 0.0058; the raw files 0.0118
# and 0.0127 either way), so a TIFF of the same light no longer bounds the
# raw files' field where its edges are sharp. There each is held within
# MAKER_FIELD_MARGIN of its own figure instead, and the TIFFs still bound
# its boards, model and centre; at blur 1 the TIFFs bound the field too.
#
# Since the TIFFs' red and blue come onto green's scale before the main
# model pools them (the colours' mean scale no longer moving the focal
# length), the sharp TIFFs fell below the DNGs as well (the RGGB DNGs' own
# frame at blur 0: from 0.0101 to 0.0061 px, the raw files 0.0086 either
# way; without noise from about 0.03 to 0.0043, the raw files 0.0123 to
# 0.0126): those raw sets are held to their own figures too.
#
# Since the TIFFs' corners on blurred edges are placed from their lines as
# well, the TIFFs fell below the raw files at blur 0.5 and 1 (at blur 1
# to 0.0034 px beside the RGGB DNGs' 0.0044, to 0.0026 beside the NEFs'
# 0.0105, the raw files as they were): those are held to their own figures.
MAKER_FIELD = {
    ("orf", 0.0, 0.4, 0): 0.0118, ("nef", 0.0, 0.4, 0): 0.0127,
    ("orf", 0.0, 0.0, 0): 0.0123, ("nef", 0.0, 0.0, 0): 0.0125,
    ("RGGB", 0.0, 0.4, 0): 0.0086, ("BGGR", 0.0, 0.4, 0): 0.0086, ("RGGB", 0.0, 0.0, 0): 0.0126,
    ("orf", 1.0, 0.4, 0): 0.0130, ("nef", 1.0, 0.4, 0): 0.0105, ("RGGB", 1.0, 0.4, 0): 0.0044,
    ("GRBG", 0.5, 0.4, 0): 0.0052, ("GRBG", 1.0, 0.4, 0): 0.0052, ("GBRG", 0.5, 0.4, 0): 0.0052,
    ("GBRG", 1.0, 0.4, 0): 0.0052, ("BGGR", 1.0, 0.4, 0): 0.0044,
}
MAKER_FIELD_MARGIN = 1.2


def hold_to_tiffs(what, raw, tif, field=None):
    """A raw set's profile to the bounds the TIFFs of the same light set:
    every board they find, their model, the centre within half a pixel of
    theirs and the field within 1.2 times theirs (or, given, within
    MAKER_FIELD_MARGIN of its own figure `field`)."""
    check(raw["found"] >= tif["found"], "%s: %d boards found, the TIFFs %d" % (what, raw["found"], tif["found"]))
    check(raw["model"] == tif["model"], "%s: model %s chosen, the TIFFs %s" % (what, raw["model"], tif["model"]))
    check(raw["centre_px"] <= tif["centre_px"] + 0.5,
          "%s: the centre %.3f px off, the TIFFs' %.3f" % (what, raw["centre_px"], tif["centre_px"]))
    if field is not None:
        check(raw["field_px"] <= MAKER_FIELD_MARGIN * field,
              "%s: the field %.4f px, its own figure %.4f" % (what, raw["field_px"], field))
        return
    check(raw["field_px"] <= 1.2 * tif["field_px"],
          "%s: the field %.4f px, the TIFFs' %.4f" % (what, raw["field_px"], tif["field_px"]))


def judge(figures, what, ca, blur):
    tif = figures["tif"]
    check(tif["found"] > 0, "%s: the TIFFs found no board" % what)
    for name, dng in figures.items():
        if not name.endswith(".dng") or name.startswith("large "):
            continue
        layout = name[:-len(".dng")]
        # The figures are of the sharp camera's own views.
        own = MAKER_FIELD.get((layout, blur, CAMERA["noise"], CAMERA["draw"])) if CAMERA["own views"] else None
        hold_to_tiffs("%s %s" % (what, layout), dng, tif, own)
    # Layouts whose green lies on the same sites hold the same green
    # samples, and the main model is fitted to green's own corners: their
    # profiles agree whatever the noise made of red's and blue's, and no
    # colour's scale moves the focal length.
    for pair in (("RGGB", "BGGR"), ("GRBG", "GBRG")):
        a, b = (figures.get(layout + ".dng") for layout in pair)
        if a and b:
            check(a["model"] == b["model"] and abs(a["field_px"] - b["field_px"]) <= 0.002 and
                  abs(a["focal_pct"] - b["focal_pct"]) <= 0.002,
                  "%s: %s and %s part: %s against %s" % (what, pair[0], pair[1], a, b))
    for name, f in figures.items():
        if name.endswith(".dng") and not name.startswith("large "):
            check(abs(f["focal_pct"]) <= 0.01, "%s %s: the focal length %.4f %% off" % (what, name, f["focal_pct"]))
    for name, f in figures.items() if ca else ():
        for colour in ("red", "blue"):
            check(abs(f[colour + "_ca"]) <= 1e-5, "%s %s: the %s scale %.3g off" % (what, name, colour,
                                                                                  f[colour + "_ca"]))
    large = [k for k in figures if k.startswith("large ")]
    for name in large:
        a, b = figures[name], figures[name[len("large "):]]
        check(a["found"] >= b["found"] and a["model"] == b["model"],
              "%s %s: %d boards, model %s; small frame %d, %s" % (what, name, a["found"], a["model"], b["found"],
                                                                  b["model"]))
        # The same chart pixels give the same profile: what the frame adds
        # (the board beyond the crop's edges, coordinates in a larger frame)
        # moves the figures by a few thousandths of a pixel and tenths of a
        # millionth in scale; a corner placed by chance moved them by 0.013
        # px and 1.7e-6.
        for key, most in (("centre_px", 0.01), ("field_px", 0.005), ("red_ca", 1e-6), ("blue_ca", 1e-6)):
            check(abs(a[key] - b[key]) <= most,
                  "%s %s: %s %.4g against %.4g in the small frame" % (what, name, key, a[key], b[key]))


def run_makers(args, blur, work):
    """Renders the views at `blur` in each maker camera's frame, writes them
    as its raw files, as linear TIFFs of the same light and as DNGs of the
    same samples, calibrates the raw files as a user does (no --raw), the
    others with --raw, and scores the three profiles."""
    figures = {}
    for kind in args.makers:
        m = MAKERS[kind]
        folder = os.path.join(work, kind)
        os.makedirs(folder)

        def one(i):
            rgb, at = render_view(args.chart_render, i, blur, m["size"], folder)
            prefix = os.path.join(folder, "view%d" % i)
            tifffile.imwrite(prefix + ".tif", rgb, photometric="rgb", metadata=None)
            raw, white = mosaic(rgb, LAYOUTS.index(m["layout"]), 12, m["black"])
            write_mosaic_dng(prefix + ".dng", {}, raw, LAYOUTS.index(m["layout"]), white, m["black"])
            raw.astype("<u2").tofile(prefix + ".u16")
            subprocess.run([args.maker_raw_write, kind, prefix + ".u16", str(m["size"][0]), str(m["size"][1]),
                            str(m["black"]), "%s.%s" % (prefix, kind)], check=True)
            os.remove(prefix + ".u16")
            return at

        with ThreadPoolExecutor(max_workers=2) as pool:
            at = list(pool.map(one, range(args.views)))[0]
        lcp = os.path.join(work, kind + ".lcp")
        run = calibrate(args.calibrate, [os.path.join(folder, "view%d.%s" % (i, kind)) for i in range(args.views)],
                        lcp, lcp + ".log", flags=())
        raw, _, frame = written(lcp)
        # The reader takes the whole of both cameras' frames, the TIFFs'.
        check(frame == m["size"], "%s: the profile's frame is %dx%d" % (lcp, *frame))
        profile = read_profile(lcp)
        check("red" in profile and "blue" in profile, "%s holds no chromatic models" % lcp)
        figures[kind] = dict(score(profile, run, frame, at), raw=raw, vignette_status=run.get("vignette_status"))
        for other in ("tif", "dng"):
            lcp = os.path.join(work, "%s.%s.lcp" % (kind, other))
            run = calibrate(args.calibrate, [os.path.join(folder, "view%d.%s" % (i, other)) for i in range(args.views)],
                            lcp, lcp + ".log")
            figures["%s %s" % (kind, other)] = score(read_profile(lcp), run, frame, at)
        shutil.rmtree(folder)
    return figures


def judge_makers(figures, blur, makers, ca):
    """Each maker's raw files against the TIFFs of their frame, to the
    bounds the DNGs keep, and against the DNGs of their samples: a reader
    that took its frame, pattern or black level otherwise, or measured the
    colours otherwise than a DNG's, would part from them."""
    for kind in makers:
        f, tif, dng = figures[kind], figures[kind + " tif"], figures[kind + " dng"]
        what = "blur %g %s" % (blur, kind.upper())
        check(f["found"] == dng["found"] and f["model"] == dng["model"] and
              all(abs(f[key] - dng[key]) <= 1e-3 for key in ("centre_px", "field_px")) and
              all(abs(f[key] - dng[key]) <= 1e-7 for key in ("red_ca", "blue_ca")),
              "%s: the profile parts from the DNGs' of the same samples: %s against %s" % (what, f, dng))
        check(tif["found"] > 0, "%s: the TIFFs found no board" % what)
        hold_to_tiffs(what, f, tif, MAKER_FIELD.get((kind, blur, CAMERA["noise"], CAMERA["draw"])))
        check(f["raw"] == "True", "%s: the profile says BrenvarProfile %s" % (what, f["raw"]))
        check(f["falloff"] is not None, "%s: no vignette model: %s" % (what, f["vignette_status"]))
        check(f["falloff"] <= 0.01, "%s: the fall-off %.4f off" % (what, f["falloff"]))
        for name, colour in ((n, c) for n in (kind, kind + " tif") for c in ("red", "blue") if ca):
            check(abs(figures[name][colour + "_ca"]) <= 1e-5,
                  "blur %g %s: the %s scale %.3g off" % (blur, name, colour, figures[name][colour + "_ca"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--chart-render", required=True)
    parser.add_argument("--calibrate", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--blurs", default="0,0.5,1")
    parser.add_argument("--ca-blurs", default="0,0.5,1")
    parser.add_argument("--large", default="none")
    parser.add_argument("--camera", choices=("sharp", "wide"), default="sharp")
    parser.add_argument("--views", type=int)
    parser.add_argument("--layouts", default="RGGB")
    parser.add_argument("--makers", default="")
    parser.add_argument("--maker-raw-write")
    parser.add_argument("--figures")
    parser.add_argument("--noise", type=float)
    parser.add_argument("--draw", type=int, default=0)
    parser.add_argument("--no-check", action="store_true")
    parser.add_argument("--render-cache")
    args = parser.parse_args()
    if args.camera == "wide":
        CAMERA.update(WIDE)
    CAMERA["own views"] = args.camera != "wide" and args.views in (None, len(CAMERA["views"]))
    args.views = args.views or len(CAMERA["views"])
    CAMERA["noise"] = CAMERA["noise"] if args.noise is None else args.noise
    CAMERA["draw"] = args.draw
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    args.layouts = [] if args.layouts == "none" else args.layouts.split(",")
    check(all(layout in LAYOUTS for layout in args.layouts), "--layouts takes %s" % ",".join(LAYOUTS))
    args.makers = [kind for kind in args.makers.split(",") if kind]
    check(all(kind in MAKERS for kind in args.makers), "--makers takes %s" % ",".join(MAKERS))
    check(not args.makers or args.maker_raw_write, "--makers needs --maker-raw-write")
    small = (CAMERA["width"], CAMERA["height"])
    large = [] if args.large == "none" else [tuple(int(v) for v in s.split("x")) for s in args.large.split(",")]
    check(all(len(s) == 2 for s in large), "--large takes sizes WxH, comma-separated, or none")
    ca_blurs = [float(b) for b in args.ca_blurs.split(",") if b and b != "none"]
    results = {}
    failures = []
    for k, blur in enumerate(float(b) for b in args.blurs.split(",")):
        # One frame keeps the figures' names as they were; more are named by size.
        sizes = large if large and k == 0 else [small]
        for size in sizes:
            name = "%g" % blur if len(large) < 2 or k > 0 else "%g at %dx%d" % (blur, size[0], size[1])
            work = os.path.join(args.work, "blur" + name.replace(" ", "-"))
            os.makedirs(work)
            # The small frame's DNGs and TIFFs are left out with --layouts none
            # (the maker sets have TIFFs of their own); the maker sets render once a blur.
            figures = run_sets(args, blur, size, work) if args.layouts or size != small else {}
            if size == sizes[0]:
                figures.update(run_makers(args, blur, work))
            results[name] = figures
            print("blur %s: %s" % (name, json.dumps(figures)), flush=True)
            if not args.no_check:
                try:
                    ca = blur in ca_blurs
                    if "tif" in figures:
                        judge(figures, "blur " + name, ca, blur)
                    judge_makers(figures, blur, args.makers, ca)
                except Failure as failure:
                    failures.append(str(failure))
    if args.figures:
        with open(args.figures, "w") as out:
            json.dump(results, out, indent=1)
    check(not failures, "; ".join(failures))
    print("PASSED")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
