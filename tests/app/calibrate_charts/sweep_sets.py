"""One camera of the accuracy sweep rendered, written and calibrated as the
sweep does it, each kind's written ".lcp" scored against the truth, for
the tests that hold such a camera to bounds of their own: run(camera,
kinds, judge) with the test's --chart-render, --calibrate and --work."""
import argparse
import importlib.machinery
import importlib.util
import json
import os
import shutil
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..", "..")
sys.path.insert(0, HERE)
from mosaic_calibration_test import Failure, check  # noqa: E402

# The sweep itself renders, writes and scores the sets.
_loader = importlib.machinery.SourceFileLoader("accuracy_sweep", os.path.join(ROOT, "scripts", "accuracy"))
_spec = importlib.util.spec_from_loader("accuracy_sweep", _loader)
sweep = importlib.util.module_from_spec(_spec)
_loader.exec_module(sweep)


def rendered(camera):
    """The test's arguments, the camera with its chart points, the views'
    offset in their frame and the views rendered into --work (emptied
    first), as the sweep renders them."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--chart-render", required=True)
    parser.add_argument("--calibrate", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    c = dict(camera)
    c["points"] = sweep.reached(c)
    programs = {"chart_render": args.chart_render}
    # A camera's "render_kinds" render it as a sweep of those kinds did:
    # with an ORF among them, within the maker sensor's margin, which draws
    # other noise.
    frame, offset = sweep.render_frame(c, c.get("render_kinds", []))
    with ThreadPoolExecutor(max_workers=2) as pool:
        renders = list(pool.map(lambda i: sweep.render_view(programs, c, frame, offset, i, args.work),
                                range(len(c["views"]))))
    return args, c, offset, renders


def _run(camera, kinds, judge):
    args, c, offset, renders = rendered(camera)
    programs = {"chart_render": args.chart_render}
    failures = []
    for kind, bound in kinds:
        folder = os.path.join(args.work, kind)
        os.makedirs(folder)
        files = [sweep.write_kind(programs, c, kind, np.load(path), offset, os.path.join(folder, "view%d" % i))[0]
                 for i, path in enumerate(renders)]
        result = sweep.calibrate(args.calibrate, c, kind, files, os.path.join(folder, "set.lcp"), 1)
        check("error" not in result, "%s: %s" % (kind, result.get("error")))
        s = sweep.score_ours(c, kind, result, offset)
        print("%s: %s" % (kind, json.dumps(s)), flush=True)
        failure = judge(kind, bound, s, result)
        if failure:
            failures.append("%s: %s" % (kind, failure))
        shutil.rmtree(folder)
    check(not failures, "; ".join(failures))
    print("PASSED")


def field_within(kind, bound, s, result):
    """A judge of run(): the field error at most the kind's bound."""
    if not s["field_px"] <= bound:
        return "the field %.4f px off (model %s), bound %g" % (s["field_px"], s["model"], bound)
    return None


def scales_within(kind, bound, s, result):
    """A judge of run(): red's and blue's scale errors at most the kind's bound."""
    for colour in ("red", "blue"):
        error = s.get(colour + "_ca")
        if error is None or not abs(error) <= bound:
            return "%s's scale %s off, bound %g" % (colour, error, bound)
    return None


def checked(test, *arguments):
    """Runs test(*arguments), a failed check printed and the exit code 1."""
    try:
        test(*arguments)
    except Failure as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)


def run(camera, kinds, judge):
    """Each (kind, bound) of `kinds` as a set of `camera`; judge(kind,
    bound, figures, result) names what is wrong with one, or None."""
    checked(_run, camera, kinds, judge)
