"""The preview as a photographer meets it, on a display with a window
manager (run under tests/x11/run-with-openbox): a 24-megapixel chart
photograph opened on the command line must fill the preview's visible area
(within 2 px on one axis, the other inside it) when the program starts,
the settings pane's tips show on a label and on a field,
after the window is maximised and after Fit in View is chosen again from
the zoom menu following 100 %; the window keeps repainting what changes
(typed text, a move) while the program otherwise rests.

usage: preview_on_display.py --kestrin BIN --work DIR --artifacts DIR
"""
import argparse
import os
import shutil
import sys
import time

import numpy as np
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from end_to_end import TITLE, Display, Failure, Program, check  # noqa: E402

# The photograph: red and blue squares, colours found nowhere else on screen.
WIDTH, HEIGHT, SQUARE = 6000, 4000, 250
RED, BLUE, GREY = (200, 60, 60), (30, 30, 160), (0x80, 0x80, 0x80)
TIP = (255, 255, 225)


def make_photograph(path):
    image = Image.new("RGB", (WIDTH, HEIGHT), RED)
    draw = ImageDraw.Draw(image)
    for y in range(0, HEIGHT, SQUARE):
        for x in range(0, WIDTH, SQUARE):
            if (x // SQUARE + y // SQUARE) % 2:
                draw.rectangle([x, y, x + SQUARE - 1, y + SQUARE - 1], fill=BLUE)
    image.save(path, quality=80)


def near(pixels, colour, tolerance=40):
    """Where an array of pixels is within `tolerance` of `colour` on every
    channel."""
    return (np.abs(pixels - np.array(colour, dtype=np.int16)) <= tolerance).all(axis=-1)


def preview_boxes(image):
    """The preview's visible area (its grey background and the photograph,
    the first band of such rows from the top) and the photograph's box in
    it, in the image's coordinates."""
    # Whole-array tests: a pixel-by-pixel walk in Python took about a
    # second a screenshot, and the waits ask several times a step.
    px = np.asarray(image.convert("RGB"), dtype=np.int16)
    h, w = px.shape[:2]
    photo_mask = near(px, RED) | near(px, BLUE)
    mask = (px == np.array(GREY, dtype=np.int16)).all(axis=-1) | photo_mask
    rows = list(mask[:, ::4].sum(axis=1) * 4 >= 200)
    check(any(rows), "no preview on screen")
    top = rows.index(True)
    bottom = top
    # A resampled photograph's edge row blends it with the background: a
    # row or two of neither colour does not end the band.
    while bottom < h and (rows[bottom] or any(rows[bottom + 1:bottom + 3])):
        bottom += 1
    middle = min((y for y in range(top, bottom) if rows[y]), key=lambda y: abs(y - (top + bottom) // 2))
    columns = np.flatnonzero(mask[middle])
    check(columns.size, "no preview on screen")
    left, right = int(columns[0]), int(columns[-1]) + 1
    ys, xs = np.nonzero(photo_mask[top:bottom:2, left:right:2])
    check(xs.size, "the preview shows no photograph")
    xs, ys = xs * 2 + left, ys * 2 + top
    return (left, top, right, bottom), (int(xs.min()), int(ys.min()), int(xs.max()) + 2, int(ys.max()) + 2)


def tip_shown(image):
    """A tooltip's pale yellow face (255, 255, 225) is on screen."""
    return int((np.asarray(image.convert("RGB")) == np.array(TIP, dtype=np.uint8)).all(axis=-1).sum()) >= 200


def shows_photograph(image):
    try:
        preview_boxes(image)
        return True
    except Failure:
        return False


def fills_preview(image):
    """The photograph is drawn whole: it reaches across the visible area on
    one axis (a render in progress shows only some of its rows)."""
    try:
        area, photo = preview_boxes(image)
    except Failure:
        return False
    return abs((area[2] - area[0]) - (photo[2] - photo[0])) <= 2 or abs((area[3] - area[1]) - (photo[3] - photo[1])) <= 2


def check_fit(d, window, step):
    x, y, w, h = d.geometry(window)
    box = (x, y, x + w, y + h)
    # The window shows once the program has read the photograph, and the
    # preview may draw it in bands as its render comes in.
    d.wait("the photograph in the preview", lambda: shows_photograph(d.grab(box).convert("RGB")), 60, 0.5)
    d.wait("the photograph drawn whole", lambda: fills_preview(d.grab(box).convert("RGB")), 60, 0.5)
    d.settled(box)
    image = d.shot(step).convert("RGB").crop(box)
    area, photo = preview_boxes(image)
    d.log("%s: visible area %s, photograph %s" % (step, area, photo))
    aw, ah = area[2] - area[0], area[3] - area[1]
    pw, ph = photo[2] - photo[0], photo[3] - photo[1]
    check(photo[0] >= area[0] - 2 and photo[1] >= area[1] - 2 and photo[2] <= area[2] + 2 and
          photo[3] <= area[3] + 2, "%s: the photograph %s leaves the preview %s" % (step, photo, area))
    check(abs(aw - pw) <= 2 or abs(ah - ph) <= 2,
          "%s: the photograph (%d x %d) does not fill the preview (%d x %d) on either axis" % (step, pw, ph, aw, ah))
    return area, (x, y)


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--kestrin", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--artifacts", required=True)
    a = parser.parse_args(argv)
    shutil.rmtree(a.work, ignore_errors=True)
    user = {"root": os.path.join(a.work, "user")}
    for sub in ("home", "data", "config", "cache", "state", "runtime"):
        user[sub] = os.path.join(user["root"], sub)
        os.makedirs(user[sub])
    os.chmod(user["runtime"], 0o700)
    photograph = os.path.join(a.work, "chart-24mp.jpg")
    make_photograph(photograph)

    d = Display(a.artifacts)
    program = Program(a.kestrin, user, "preview", [photograph])
    try:
        window = d.wait_window(TITLE)
        d.activate(window)
        first, origin = check_fit(d, window, "started")

        # Typing is drawn and shown: the creator field changes.
        field = (origin[0] + 70, origin[1] + 37, origin[0] + 206, origin[1] + 57)
        d.click(window, 135, 47)
        before = d.grab(field).tobytes()
        d.type("Kelbo")
        d.wait("the typed creator to show", lambda: d.grab(field).tobytes() != before, 10)

        # The settings pane's tips show, on a label and on a native field.
        for name, (tx, ty) in (("Version label", (998, 479)), ("Profile Name field", (1098, 136))):
            d.xdotool("mousemove", "--window", str(window), str(tx), str(ty))
            d.xdotool("mousemove", "--window", str(window), str(tx + 2), str(ty))
            near_pointer = (origin[0] + tx - 400, origin[1] + ty, origin[0] + tx + 300, origin[1] + ty + 90)
            d.wait("the tip of the %s" % name, lambda: tip_shown(d.grab(near_pointer).convert("RGB")), 10)
            d.shot("tip-" + name.split()[0].lower().replace(" ", "-"))
        d.xdotool("mousemove", "--window", str(window), "600", "300")

        # The zoom menu: 100 %, then Fit in View refits.
        panel = (first[0] + 106, first[3] + 32)
        d.click(window, *panel)
        d.settled((origin[0], origin[1], origin[0] + 700, origin[1] + 900), quiet=0.4)
        d.shot("zoom-menu")
        d.key("Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return")
        d.settled((origin[0] + first[0], origin[1] + first[1], origin[0] + first[2], origin[1] + first[3]))
        d.shot("zoom-100")
        d.click(window, *panel)
        d.settled((origin[0], origin[1], origin[0] + 700, origin[1] + 900), quiet=0.4)
        d.key("Up", "Return")
        check_fit(d, window, "fit-in-view")

        # Maximised (a double click on the title bar), the preview grows and
        # the photograph fits it again.
        x, y, w, h = d.geometry(window)
        d.xdotool("mousemove", str(x + w // 2), str(y - 8), "click", "--repeat", "2", "--delay", "80", "1")
        d.wait("the window to grow", lambda: d.geometry(window)[2] > w + 20, 20)

        # The frame grows before the program lays the preview out again; on
        # a busy machine the old layout still stands and would pass for the
        # new one. The check below says so if the preview never grows.
        def preview_grew():
            x, y, w, h = d.geometry(window)
            try:
                area, _ = preview_boxes(d.grab((x, y, x + w, y + h)))
            except Failure:
                return False
            return area[2] - area[0] > first[2] - first[0]
        end = time.monotonic() + 60
        while not preview_grew() and time.monotonic() < end:
            time.sleep(0.2)
        grown, _ = check_fit(d, window, "maximised")
        check(grown[2] - grown[0] > first[2] - first[0], "the preview did not grow with the window")
    finally:
        program.kill()
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except Failure as failure:
        print("FAILED: %s" % failure, flush=True)
        sys.exit(1)
