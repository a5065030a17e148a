"""A group of a camera maker's raw files in the program, on a display with a
window manager (run under tests/x11/run-with-openbox at 1920 x 1080): six
chart photographs as NEF files laid out as the cameras write them (an 8-bit
thumbnail first, the raw samples below it) are opened with the program,
the chart and the names typed into the settings pane, Generate Profiles
clicked and its Save Profile dialog answered. The written profile, read by
Python's XML parser, must be named as raw profiles are (" - RAW.lcp"), say
it is one (BrenvarProfile) and carry a vignette model. Screenshots go to the
artifacts folder.

usage: raw_group_on_display.py --kestrin BIN --chart-render BIN --maker-raw-write BIN --work DIR --artifacts DIR
"""
import argparse
import os
import shutil
import sys
import xml.etree.ElementTree as ET

from PIL import ImageStat

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "calibrate_charts"))
from end_to_end import Failure, Session, check  # noqa: E402
import raw_profile_test  # noqa: E402

NS = "{http://ns.kelbo.com/gravenmor/1.0/camera-profile}"
NAMES = ("Nikon D1 Test Body", "Nikkor 35mm Test Lens")


def main(argv):
    parser = argparse.ArgumentParser()
    for name in ("kestrin", "chart-render", "maker-raw-write", "work", "artifacts"):
        parser.add_argument("--" + name, required=True)
    a = parser.parse_args(argv)
    for name in ("kestrin", "chart_render", "maker_raw_write", "work", "artifacts"):
        setattr(a, name, os.path.abspath(getattr(a, name)))
    shutil.rmtree(a.artifacts, ignore_errors=True)
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    s = Session(a)
    photos = os.path.join(a.work, "photos")
    os.makedirs(photos)
    s.d.log("rendering the photographs")
    nefs = raw_profile_test.write_set(a.chart_render, a.maker_raw_write, photos, "nef", ["--lens", "Nikkor 35mm f/2D"])
    try:
        s.start("raw-group", nefs)
        w, h = s.size
        images = s.box(4, int(h * 0.47), 240, int(h * 0.8))
        s.d.wait("the photographs in the Images list",
                 lambda: ImageStat.Stat(s.d.grab(images).convert("L")).stddev[0] > 20, 120)
        s.wait_for_group()
        s.d.shot("imported")
        camera = raw_profile_test.CAMERA
        s.set_chart(camera["columns"] + 1, camera["rows"] + 1, 72, *NAMES)
        (path, used, count, rms), _ = s.generate("raw-group")
        s.d.log("profile %s from %s of %s images, RMS %s px" % (path, used, count, rms))
        check(int(used) == len(nefs), "only %s of %d images were used" % (used, len(nefs)))
        check(os.path.basename(path).endswith(" - RAW.lcp"), "the NEF group's profile is named " + path)
        root = ET.parse(path).getroot()
        raw = root.findtext(".//%sBrenvarProfile" % NS)
        check(raw == "True", "the NEF group's profile says BrenvarProfile %s" % raw)
        check(root.find(".//%sVignetteModel" % NS) is not None, "the NEF group's profile has no vignette model")
    except Failure as failure:
        s.d.log("FAILED: %s" % failure)
        if s.program:
            s.d.log("program output:\n" + s.program.log_text())
        return 1
    finally:
        if s.program:
            s.program.kill()
    s.d.log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
