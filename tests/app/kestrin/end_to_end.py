"""The whole program as a photographer uses it, on a display with a window
manager (run under tests/x11/run-with-openbox at 1920 x 1080): chart
photographs are added through the file dialog, the chart and the names are
typed into the settings pane, Generate Profiles is clicked, and the written
profile is checked against the camera the photographs were rendered
through, by readers that are not ours. Then a second project of JPEG
photographs, Save Project, a restart with the project, the About window and
File > Exit; last, the raw engine's lens-profile database must find the
profile for another photograph and straighten its chart lines.

Every step leaves a screenshot and every xdotool call a line in the trace,
in the artifacts folder, for a person to look at. Waits poll for what the
step brings (a window, a file, a log line, a settled screen); there are no
fixed sleeps standing in for them.

usage: end_to_end.py --kestrin BIN --calibrate BIN --chart-render BIN
                     --lens-check BIN --work DIR --artifacts DIR
"""
import argparse
import atexit
import ctypes
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

from PIL import Image, ImageChops, ImageStat

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_chart_dngs  # noqa: E402

TITLE = "Kelbo Kestrin"
# The face of the program's dialogs and alerts (the button-face colour).
FACE = (240, 240, 240)
# The camera and lens names typed into the settings pane for each project.
RAW_NAMES = ("Ferrent K7 Test Body", "Varo 35mm F2 Test Lens")
JPEG_NAMES = ("Ferrent Q3 Phone", "Fixed 28mm Wide")


class Failure(Exception):
    pass


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the pixel layout.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Reads a rectangle of the screen over one connection kept open: the
    waits poll the screen many times a second, and a whole-screen read per
    poll (with a connection per read) cost the server and this process more
    than the program under test spent drawing."""

    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        for name in ("XDefaultScreen", "XDisplayWidth", "XDisplayHeight"):
            getattr(self.x, name).restype = ctypes.c_int
        self.x.XDefaultScreen.argtypes = [ctypes.c_void_p]
        self.x.XDisplayWidth.argtypes = self.x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        self.display = self.x.XOpenDisplay(os.environ["DISPLAY"].encode())
        check(self.display, "cannot open the display %s" % os.environ["DISPLAY"])
        self.root = self.x.XDefaultRootWindow(self.display)
        number = self.x.XDefaultScreen(self.display)
        self.size = (self.x.XDisplayWidth(self.display, number), self.x.XDisplayHeight(self.display, number))

    def read(self, box):
        """The part of `box` on the screen: its origin, size and the rows of
        its pixels as the server sends them (blue, green, red and a zero)."""
        left, top, right, bottom = box or (0, 0) + self.size
        inside = (max(left, 0), max(top, 0), min(right, self.size[0]), min(bottom, self.size[1]))
        width, height = inside[2] - inside[0], inside[3] - inside[1]
        if width <= 0 or height <= 0:
            return inside[:2], (0, 0), b"", 0
        ZPIXMAP, COLOUR = 2, 0xFFFFFF  # the planes of a 24-bit screen: the fourth byte reads 0
        image = self.x.XGetImage(self.display, self.root, inside[0], inside[1], width, height, COLOUR, ZPIXMAP)
        check(image, "the screen could not be read at %s" % (inside,))
        try:
            form = image.contents
            check(form.bits_per_pixel == 32 and form.byte_order == 0,
                  "the screen's pixels are %d-bit (order %d), not 32-bit little-endian" % (
                      form.bits_per_pixel, form.byte_order))
            return inside[:2], (width, height), ctypes.string_at(form.data, form.bytes_per_line * height), \
                form.bytes_per_line
        finally:
            self.x.XDestroyImage(image)

    def grab(self, box=None):
        """The screen's pixels in `box` (left, top, right, bottom) as an RGB
        image of the box's size; parts off the screen black, as a crop of
        the whole screen gives them."""
        left, top, right, bottom = box or (0, 0) + self.size
        at, size, data, stride = self.read(box)
        if size == (right - left, bottom - top):
            return Image.frombytes("RGB", size, data, "raw", "BGRX", stride, 1)
        whole = Image.new("RGB", (right - left, bottom - top))
        if data:
            whole.paste(Image.frombytes("RGB", size, data, "raw", "BGRX", stride, 1), (at[0] - left, at[1] - top))
        return whole


def check(condition, message):
    if not condition:
        raise Failure(message)


def load_per_core():
    """The machine's run queue per processor over the last minute."""
    try:
        return os.getloadavg()[0] / (os.cpu_count() or 1)
    except OSError:
        return 0.0


class Budget:
    """A wait's time in seconds of a machine with a processor free for each
    task: a second passes as 1/load of one where more tasks than processors
    wait, so that load stretches a wait as it stretches what is waited for,
    and a wait on a lost step still ends."""

    def __init__(self, seconds):
        self.seconds, self.spent, self.waited = seconds, 0.0, 0.0
        self.last = time.monotonic()
        self.deepest = 0.0

    def over(self):
        now = time.monotonic()
        load = load_per_core()
        self.deepest = max(self.deepest, load)
        self.spent += (now - self.last) / max(1.0, load)
        self.waited += now - self.last
        self.last = now
        return self.spent > self.seconds

    def told(self):
        """How long was waited, and under what load where load stretched it."""
        if self.deepest <= 1.0:
            return "%.0f s" % self.waited
        return "%.0f s (the budget of %.0f s stretched by a load of up to %.1f a processor)" % (
            self.waited, self.seconds, self.deepest)


class Display:
    """xdotool, screenshots and waits, each logged."""

    def __init__(self, artifacts):
        self.artifacts = artifacts
        os.makedirs(artifacts, exist_ok=True)
        self.trace = open(os.path.join(artifacts, "xdotool-trace.txt"), "w")
        self.start = time.monotonic()
        self.previous = None
        self.shots = []
        self.screen = None

    def log(self, text):
        line = "%8.2f  %s" % (time.monotonic() - self.start, text)
        self.trace.write(line + "\n")
        self.trace.flush()
        print(line, flush=True)

    def xdotool(self, *args):
        self.log("xdotool " + " ".join(args))
        done = subprocess.run(["xdotool"] + list(args), capture_output=True, text=True, timeout=60)
        check(done.returncode == 0, "xdotool %s failed: %s" % (" ".join(args), done.stderr.strip()))
        return done.stdout.strip()

    def grab(self, box=None):
        return self.connected().grab(box)

    def connected(self):
        if self.screen is None:
            self.screen = Screen()
        return self.screen

    def shot(self, name, optional=False):
        """Keeps a picture of the screen; an optional one only when it shows
        something the last one did not."""
        # A step's picture differs from the last one once the step shows.
        end = time.monotonic() + (2 if optional else 10)
        while True:
            image = self.grab().convert("RGB")
            if self.previous is None or ImageChops.difference(image, self.previous).getbbox() is not None:
                break
            if time.monotonic() > end:
                if optional:
                    self.log("screenshot %s: nothing new to show" % name)
                    return None
                break
            time.sleep(0.1)
        path = os.path.join(self.artifacts, "%02d-%s.png" % (len(self.shots) + 1, name))
        image.save(path, compress_level=1)  # lossless all the same; the default level costs seconds a run
        self.log("screenshot " + os.path.basename(path))
        lo_hi = image.getextrema()
        check(any(hi - lo > 16 for lo, hi in lo_hi), "screenshot %s is blank" % name)
        if self.previous is not None:
            check(ImageChops.difference(image, self.previous).getbbox() is not None,
                  "screenshot %s equals the one before" % name)
        self.previous = image
        self.shots.append(path)
        return image

    def wait(self, what, predicate, timeout=60.0, interval=0.1):
        budget = Budget(timeout)
        while True:
            value = predicate()
            if value:
                return value
            if budget.over():
                # A screen that never changed is what the wait is about:
                # the failure names the wait, not the picture.
                self.shot("timeout", optional=True)
                raise Failure("waited %s for %s" % (budget.told(), what))
            time.sleep(interval)

    def drawn(self, window, least):
        """Waits for a dialog's content: its own face over most of it (an
        empty frame shows what lies under it) and at least `least` dark
        pixels (text, lines, an icon); answers its geometry."""
        x, y, w, h = self.geometry(window)
        box = (x, y, x + w, y + h)

        def shown():
            image = self.grab(box).convert("RGB")
            face = sum(n for n, colour in image.getcolors(w * h) if colour == FACE)
            grey = image.convert("L").point(lambda v: 255 if v < 100 else 0)
            return face * 2 > w * h and ImageStat.Stat(grey).sum[0] / 255 >= least

        self.wait("window %d to show its content" % window, shown, 60)
        self.settled(box, quiet=0.4)
        return (x, y, w, h)

    def windows(self, name):
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True, text=True)
        return [int(w) for w in done.stdout.split()]

    def wait_window(self, name, timeout=60.0):
        ids = self.wait("a window named %r" % name, lambda: self.windows(name), timeout)
        self.log("window %r is %d" % (name, ids[0]))
        return ids[0]

    def wait_gone(self, window, name, timeout=60.0):
        self.wait("window %r to close" % name, lambda: window not in self.windows(name), timeout)

    def geometry(self, window):
        out = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
        value = lambda key: int(re.search(key + r":\s+(-?\d+)", out).group(1))
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"))

    def settled(self, box, quiet=0.6, timeout=30.0):
        """Waits until the pixels in `box` stay the same for `quiet` s."""
        last, since = None, time.monotonic()
        budget = Budget(timeout)
        while not budget.over():
            # Compared as the server sends them: the same pixels give the
            # same bytes, without an image made of them each poll.
            now = self.connected().read(box)[2]
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
            time.sleep(0.1)
        raise Failure("the screen did not settle in %s within %s" % (box, budget.told()))

    def activate(self, window):
        self.xdotool("windowactivate", "--sync", str(window))
        self.wait("window %d to have the focus" % window,
                  lambda: subprocess.run(["xdotool", "getactivewindow"], capture_output=True,
                                         text=True).stdout.strip() == str(window), 10)

    def click(self, window, x, y):
        self.xdotool("mousemove", "--window", str(window), str(x), str(y), "click", "1")

    def key(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "25", text)


class Program:
    """One run of kestrin with the user's folders of the test."""

    def __init__(self, binary, user, name, args=(), drop=(), processors=None):
        """`drop` names variables of this process's environment the program
        does not get (DISPLAY, for a start from outside the desktop);
        `processors`, if given, is the set of processors it may run on."""
        self.binary, self.user, self.name = binary, user, name
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("XDG_") and k not in ("HOME", "KESTRIN_HEADLESS") + tuple(drop)}
        env.update(HOME=user["home"], XDG_DATA_HOME=user["data"], XDG_CONFIG_HOME=user["config"],
                   XDG_CACHE_HOME=user["cache"], XDG_STATE_HOME=user["state"], XDG_RUNTIME_DIR=user["runtime"],
                   KESTRIN_HEADLESS="0")
        self.err_path = os.path.join(user["root"], name + ".stderr.txt")
        self.err = open(self.err_path, "w")
        pin = (lambda: os.sched_setaffinity(0, processors)) if processors else None
        self.process = subprocess.Popen([binary] + list(args), cwd=user["home"], env=env, stdout=self.err,
                                        stderr=subprocess.STDOUT, preexec_fn=pin)

    def log_text(self):
        with open(self.err_path, errors="replace") as f:
            return f.read()

    def wait_exit(self, timeout=60, still_up=None):
        """The exit code; `still_up`, if given, says what the program still
        shows when it has not ended in time."""
        budget = Budget(timeout)
        while self.process.poll() is None:
            if budget.over():
                shown = still_up() if still_up else ""
                self.process.kill()
                raise Failure("%s did not exit within %s%s" % (self.name, budget.told(), shown and "; " + shown))
            time.sleep(0.1)
        return self.process.returncode

    @staticmethod
    def ending(code):
        """How a process ended, in words, from its exit code."""
        if code < 0:
            try:
                return "was killed by %s" % signal.Signals(-code).name
            except ValueError:
                return "was killed by signal %d" % -code
        return "ended with code %d" % code

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


# Places in the main window (client coordinates at 1920 x 1080, where its
# layouts give it 1536 x 864).
GENERATE = (902, 47)
ROWS, COLUMNS, SQUARE = (1392, 481), (1459, 481), (1392, 511)
CAMERA_NAME, LENS_NAME = (1430, 166), (1430, 198)
IMAGES_LIST = (4, 330, 250, 700)  # the Images list, below the Profiles list
PROFILE_NAME = (1285, 128, 1435, 144)  # the text of the settings pane's first field
SECOND_IMAGE = (90, 482)  # the second row of the Images list
PREVIEW = (262, 110, 670, 480)  # the preview pane's picture
LENS_RECTILINEAR = (1215, 270, 1300, 292)  # the "Rectilinear" button's label


class Session:
    def __init__(self, a):
        self.a = a
        self.d = Display(a.artifacts)
        root = os.path.join(a.work, "user")
        shutil.rmtree(root, ignore_errors=True)
        self.user = {"root": root}
        for sub in ("home", "data", "config", "cache", "state"):
            self.user[sub] = os.path.join(root, sub)
            os.makedirs(self.user[sub])
        # The hand-over's socket lives in the runtime folder, and a socket's
        # path is at most 107 bytes: a deep build folder would turn the
        # second start's hand-over off.
        self.user["runtime"] = tempfile.mkdtemp(prefix="kestrin-run-")
        atexit.register(shutil.rmtree, self.user["runtime"], True)
        os.chmod(self.user["runtime"], 0o700)
        self.main = None
        self.program = None

    def start(self, name, args=(), processors=None):
        self.program = Program(self.a.kestrin, self.user, name, args, processors=processors)
        self.main = self.d.wait_window(TITLE, 60)
        self.d.activate(self.main)
        x, y, w, h = self.d.geometry(self.main)
        self.origin = (x, y)
        self.size = (w, h)
        self.d.log("main window at %d,%d size %dx%d" % (x, y, w, h))
        self.settle()

    def box(self, left, top, right, bottom):
        x, y = self.origin
        return (x + left, y + top, x + right, y + bottom)

    def settle(self, timeout=60.0):
        self.d.settled(self.box(0, 0, self.size[0], self.size[1]), timeout=timeout)

    def menu(self, menu_key, downs):
        """Opens a menu of the bar from the keyboard and picks an item."""
        self.d.activate(self.main)
        area = self.box(0, 0, 500, 400)
        # A window just closed above the area is still being drawn over:
        # its redraw would pass for the menu opening.
        self.d.settled(area, quiet=0.3)
        closed = self.d.grab(area).tobytes()
        # Keys typed before the menu shows would reach the window under it.
        # A machine loaded many deep a core can take the key late or lose it
        # to a focus change: unopened after a while, the menu is asked for
        # again, after an Escape, so that a late one cannot be toggled shut.
        whole = Budget(180)
        while True:
            self.d.key("alt+" + menu_key)
            asked = Budget(20)
            while not asked.over() and self.d.grab(area).tobytes() == closed:
                time.sleep(0.1)
            if self.d.grab(area).tobytes() != closed:
                break
            if whole.over():
                self.d.shot("timeout")
                raise Failure("waited %s for the menu to open" % whole.told())
            self.d.log("the menu did not open in %s: asked again" % asked.told())
            self.d.key("Escape")
            self.d.activate(self.main)
            self.d.settled(area, quiet=0.3)
            closed = self.d.grab(area).tobytes()
        self.d.settled(area, quiet=0.3)
        if downs:
            self.d.key(*(["Down"] * downs if downs > 0 else ["Up"] * -downs))
        self.d.key("Return")

    def pick_files(self, title, folder, shot_name, filter_downs=0):
        """Answers the file dialog: goes to `folder`, moves the type filter
        down by `filter_downs` and takes every file the filter shows."""
        dialog = self.d.wait_window(title, 60)
        self.d.activate(dialog)
        box = self.d.geometry(dialog)
        whole = (box[0], box[1], box[0] + box[2], box[1] + box[3])
        self.d.settled(whole)
        if filter_downs:
            # The type pop-up at the dialog's bottom right, above its buttons.
            self.d.xdotool("mousemove", "--window", str(dialog), str(box[2] - 105), str(box[3] - 73), "click", "1")
            self.d.settled(whole, quiet=0.4)
            self.d.key(*(["Down"] * filter_downs), "Return")
            self.d.settled(whole, quiet=0.4)
        self.d.key("ctrl+l")
        self.d.settled(whole, quiet=0.4)
        self.d.type(folder.rstrip("/") + "/")
        # The location bar completes the files' common prefix, selected:
        # gone with Delete, so that Return opens the folder.
        self.d.settled(whole, quiet=0.6)
        self.d.key("Delete")
        self.d.settled(whole, quiet=0.3)
        self.d.key("Return")
        self.d.settled(whole)
        self.d.key("ctrl+a")
        self.d.settled(whole, quiet=0.4)
        self.d.shot(shot_name)
        self.d.key("Return")
        self.d.wait_gone(dialog, title)

    def save_as(self, title, path):
        dialog = self.d.wait_window(title, 60)
        self.d.activate(dialog)
        box = self.d.geometry(dialog)
        whole = (box[0], box[1], box[0] + box[2], box[1] + box[3])
        self.d.settled(whole)
        self.d.key("ctrl+a")
        self.d.type(path)
        self.d.settled(whole, quiet=0.4)
        self.d.key("Return")
        self.d.wait_gone(dialog, title)

    def field(self, place, text):
        # A click right of the text puts the caret at its end. The keys wait
        # until the field shows that it has the keyboard (its caret or the
        # end of a selection): a busy program takes the click late, and keys
        # sent before would reach the field that had it.
        box = self.box(place[0] - 110, place[1] - 8, place[0] + 8, place[1] + 8)
        before = self.d.grab(box).tobytes()
        self.d.click(self.main, *place)
        self.d.wait("the field at %s to take the keyboard" % (place,), lambda: self.d.grab(box).tobytes() != before,
                    30, 0.05)
        self.d.settled(box, quiet=0.3)
        # Emptied key by key: a click leaves the caret, not a selection.
        self.d.xdotool("key", "--delay", "15", "End", *(["BackSpace"] * 40))
        self.d.type(text)
        self.d.key("Tab")
        self.settle()
        check(not self.d.windows("^" + TITLE + "$"), "the settings pane refused %r" % text)

    def wait_for_group(self):
        """Waits until the import is done: the settings pane shows the new
        group, its profile name filled in from the files."""
        def named():
            field = self.d.grab(self.box(*PROFILE_NAME)).convert("L")
            return sum(1 for p in field.getdata() if p < 96) > 40
        self.d.wait("the settings pane to show the imported group", named, 120)
        # The button's label turns dark once the reads are done and the
        # group can be calibrated.
        label = self.box(GENERATE[0] - 40, GENERATE[1] - 6, GENERATE[0] + 40, GENERATE[1] + 6)

        def ready():
            return sum(1 for p in self.d.grab(label).convert("L").getdata() if p < 64) > 40
        self.d.wait("Generate Profiles to be enabled", ready, 120)
        self.settle()

    def set_chart(self, columns, rows, square, camera, lens):
        self.field(ROWS, str(columns))
        self.field(COLUMNS, str(rows))
        self.field(SQUARE, str(square))
        self.field(CAMERA_NAME, camera)
        self.field(LENS_NAME, lens)
        self.settle()

    def generate(self, shot_prefix):
        """Clicks Generate Profiles and waits for the run's end in the log."""
        before = self.program.log_text().count("profile generation ended")
        button = self.box(GENERATE[0] - 60, GENERATE[1] - 14, GENERATE[0] + 60, GENERATE[1] + 14)
        idle = self.d.grab(button).tobytes()
        started = time.monotonic()
        self.d.click(self.main, *GENERATE)
        self.d.xdotool("mousemove", "--window", str(self.main), str(GENERATE[0]), "400")
        # The button reads "Stop" and the bar moves while the run goes on.
        self.d.wait("the Generate button to turn into Stop", lambda: self.d.grab(button).tobytes() != idle, 20, 0.02)
        self.d.shot(shot_prefix + "-generating")
        # The program asks where the profile goes, in its profile folder
        # (the lens-profile database's): the proposed name is taken there.
        asked = []

        def ended():
            text = self.program.log_text()
            if text.count("profile generation ended") > before:
                return text
            if not asked and self.d.windows("^Save Profile$"):
                asked.append(time.monotonic())
                dialog = self.d.wait_window("^Save Profile$")
                self.d.activate(dialog)
                x, y, w, h = self.d.geometry(dialog)
                self.d.settled((x, y, x + w, y + h))
                self.d.shot(shot_prefix + "-save-profile", optional=True)
                self.d.key("Return")
                self.d.wait_gone(dialog, "^Save Profile$")
                asked.append(time.monotonic())
            return None

        text = self.d.wait("the log line of the run's end", ended, 600, 0.05)
        seconds = time.monotonic() - started - (asked[1] - asked[0] if asked else 0)
        self.d.log("generation took %.2f s" % seconds)
        self.settle()
        self.d.shot(shot_prefix + "-generated")
        ended = text.rsplit("profile generation ended", 1)[1].splitlines()[0]
        check("finished" in ended, "the run did not finish: " + ended)
        written = re.findall(r"profile written: (.*) \((\d+) of (\d+) images, reprojection RMS ([0-9.]+) px\)", text)
        check(written, "the log names no written profile")
        return written[-1], seconds


def local(tag):
    return tag.rsplit("}", 1)[-1]


def raw_flag(path):
    """The profile's BrenvarProfile, as Python's XML parser reads it."""
    for element in ET.parse(path).iter():
        if local(element.tag) == "BrenvarProfile":
            return (element.text or "").strip()
        for attribute, value in element.attrib.items():
            if local(attribute) == "BrenvarProfile":
                return value
    return None


def models(path):
    """The profile's camera models as Python's XML parser reads them."""
    tree = ET.parse(path)
    found = {}
    for element in tree.iter():
        name = local(element.tag)
        if name in ("PerspectiveModel", "FisheyeModel", "VignetteModel", "ChromaticRedGreenModel",
                    "ChromaticGreenModel", "ChromaticBlueGreenModel"):
            # Its own fields only, as elements or attributes, directly or in
            # a description node: the colour models nest in the geometric one.
            values = {}
            holders = [element] + [e for e in element if local(e.tag) == "Description"]
            for holder in holders:
                for attribute, value in holder.attrib.items():
                    try:
                        values[local(attribute)] = float(value)
                    except ValueError:
                        pass
                for child in holder:
                    if child.text and child.text.strip():
                        try:
                            values[local(child.tag)] = float(child.text)
                        except ValueError:
                            pass
            found.setdefault(name, values)
    return found


def pretty_names(path):
    """The camera and lens names the profile carries for people."""
    names = {}
    for element in ET.parse(path).iter():
        if local(element.tag) in ("CameraPrettyName", "LensPrettyName"):
            names.setdefault(local(element.tag), element.text)
    return names.get("CameraPrettyName"), names.get("LensPrettyName")


def rapper_parses(path, d):
    done = subprocess.run(["rapper", "-q", "-f", "scanForRDF", "-i", "rdfxml", "-o", "ntriples", path], capture_output=True, text=True)
    d.log("rapper: %d triples, exit %d" % (done.stdout.count("\n"), done.returncode))
    check(done.returncode == 0 and done.stdout.count("\n") > 10, "rapper does not parse %s: %s" % (path, done.stderr))


def judge_raw_profile(path, truth, d):
    m = models(path)
    check("PerspectiveModel" in m, "no geometric model in " + path)
    p = m["PerspectiveModel"]
    width, height = truth["width"], truth["height"]
    longer = max(width, height)
    focal = p["FocalLengthX"] * longer
    cx, cy = p["ImageXCenter"] * width, p["ImageYCenter"] * height
    d.log("written: focal %.3f px (true %.3f), centre %.3f, %.3f (true %.3f, %.3f), k %s" % (
        focal, truth["focal"], cx, cy, truth["cx"], truth["cy"],
        [p.get("RadialDistortParam%d" % i) for i in (1, 2, 3)]))
    check(abs(focal - truth["focal"]) <= 0.001 * truth["focal"], "focal length %.3f is off" % focal)
    check(abs(cx - truth["cx"]) <= 1 and abs(cy - truth["cy"]) <= 1, "centre %.3f, %.3f is off" % (cx, cy))
    # Fall-off over the frame against the rendered one.
    v = m.get("VignetteModel")
    check(v is not None, "no vignette model")
    f = truth["falloff"]
    worst = 0.0
    for y in range(0, height, 8):
        for x in range(0, width, 8):
            u = (x - v["ImageXCenter"] * width) / (v["FocalLengthX"] * longer)
            w = (y - v["ImageYCenter"] * height) / (v["FocalLengthY"] * longer)
            r2 = u * u + w * w
            fitted = 1 + r2 * (v.get("VignetteModelParam1", 0) + r2 * (v.get("VignetteModelParam2", 0) +
                                                                        r2 * v.get("VignetteModelParam3", 0)))
            t2 = ((x - truth["cx"]) ** 2 + (y - truth["cy"]) ** 2) / truth["focal"] ** 2
            worst = max(worst, abs(fitted - (1 + t2 * (f[0] + t2 * (f[1] + t2 * f[2])))))
    d.log("written fall-off: largest error %.4f" % worst)
    check(worst <= 0.01, "fall-off is off by %.4f" % worst)
    blue, _, red = truth["scale"]
    for name, true_scale in (("ChromaticRedGreenModel", red), ("ChromaticBlueGreenModel", blue)):
        check(name in m, "no %s" % name)
        scale = m[name].get("ScaleFactor", 1.0)
        d.log("%s scale %.7f (true %.7f)" % (name, scale, true_scale))
        check(abs(scale - true_scale) <= 1e-5, "%s scale %.7f is off" % (name, scale))


def calibrate(a, out, files, columns, rows, square, extra=()):
    args = [a.calibrate, "--squares-x", str(columns), "--squares-y", str(rows), "--square-size", str(square)]
    args += list(extra) + ["--out", out] + list(files)
    started = time.monotonic()
    done = subprocess.run(args, capture_output=True, text=True, timeout=600)
    seconds = time.monotonic() - started
    check(done.returncode == 0, "calibrate_charts failed: " + done.stderr)
    return json.loads(done.stdout.strip().splitlines()[-1]), seconds


def main(argv):
    parser = argparse.ArgumentParser()
    for name in ("kestrin", "calibrate", "chart-render", "lens-check", "work", "artifacts"):
        parser.add_argument("--" + name, required=True)
    a = parser.parse_args(argv)
    for name in ("kestrin", "calibrate", "chart_render", "lens_check", "work", "artifacts"):
        setattr(a, name, os.path.abspath(getattr(a, name)))
    shutil.rmtree(a.artifacts, ignore_errors=True)
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    s = Session(a)
    d = s.d
    raws = os.path.join(a.work, "raw")
    jpegs = os.path.join(a.work, "jpeg")
    d.log("rendering the photographs")
    make_chart_dngs.main([a.chart_render, raws])
    make_chart_dngs.main(["--jpeg", a.chart_render, jpegs])
    other = os.path.join(a.work, "other")
    os.makedirs(other)
    for ext in ("dng", "txt"):
        shutil.move(os.path.join(raws, "check." + ext), other)
    with open(os.path.join(raws, "truth.json")) as f:
        truth = json.load(f)
    squares = (truth["columns"] + 1, truth["rows"] + 1)
    try:
        # 1. The program starts into its main window.
        s.start("first")
        check(s.size[0] >= 1200 and s.size[1] >= 800, "the main window is %dx%d" % s.size)
        d.shot("empty-window")

        # 2. File > Add Images to Project, eight raw photographs.
        s.menu("f", 1)
        s.pick_files("Add Images to Project", raws, "import-dialog")
        d.wait("the images in the Images list",
               lambda: ImageStat.Stat(d.grab(s.box(*IMAGES_LIST)).convert("L")).stddev[0] > 20, 60)
        s.wait_for_group()
        # Choosing an image shows its group again: every control of the
        # settings pane stays drawn (the lens type's buttons once vanished).
        d.click(s.main, *SECOND_IMAGE)
        d.wait("the chosen image in the preview",
               lambda: ImageStat.Stat(d.grab(s.box(*PREVIEW)).convert("L")).stddev[0] > 20, 120)
        s.settle()
        lens_label = sum(1 for p in d.grab(s.box(*LENS_RECTILINEAR)).convert("L").getdata() if p < 96)
        check(lens_label > 30, "the settings pane's lens buttons are not drawn (%d dark pixels)" % lens_label)
        d.shot("imported-project")

        # 3. The chart and the names in the settings pane.
        s.set_chart(squares[0], squares[1], 72, *RAW_NAMES)
        d.shot("settings-typed")

        # 4. Generate Profiles.
        (path, used, count, rms), gui_seconds = s.generate("raw")
        d.log("profile %s from %s of %s images, RMS %s px" % (path, used, count, rms))
        check(os.path.basename(path).endswith(" - RAW.lcp"), "the raw profile is named " + path)
        check(int(used) == 8, "only %s images were used" % used)
        rapper_parses(path, d)
        check(pretty_names(path) == (RAW_NAMES[0], RAW_NAMES[1]), "the typed names became %s" % (pretty_names(path),))
        judge_raw_profile(path, truth, d)
        # The calibration program as the README runs it on DNG files: no
        # --raw, and the same raw profile.
        alone = os.path.join(a.work, "alone-raw.lcp")
        _, cli_seconds = calibrate(a, alone, sorted(
            os.path.join(raws, n) for n in os.listdir(raws) if n.endswith(".dng")), squares[0], squares[1], 72, [])
        check(raw_flag(alone) == raw_flag(path) == "True", "raw flags %s (program) and %s (window)" % (
            raw_flag(alone), raw_flag(path)))
        ours, theirs = models(path), models(alone)
        check(ours == theirs, "the program's profile differs from the calibration program's:\n%s\n%s" % (
            json.dumps(ours, sort_keys=True), json.dumps(theirs, sort_keys=True)))
        d.log("timing in this build: Generate Profiles to the written .lcp %.2f s, calibrate_charts %.2f s, "
              "ratio %.2f" % (
            gui_seconds, cli_seconds, gui_seconds / cli_seconds))

        # 5. The profile is found for another photograph and straightens it.
        done = subprocess.run([a.lens_check, os.path.join(other, "check.dng"), os.path.join(other, "check.txt")],
                              capture_output=True, text=True, timeout=300,
                              env=dict(os.environ, HOME=s.user["home"], XDG_DATA_HOME=s.user["data"],
                                       XDG_CONFIG_HOME=s.user["config"], XDG_CACHE_HOME=s.user["cache"]))
        d.log("lens_profile_check: " + done.stdout.strip() + done.stderr.strip())
        check(done.returncode == 0, "the lens-profile database did not use the profile")
        found = json.loads(done.stdout.strip().splitlines()[-1])
        check(os.path.basename(found["profile_file"]) == os.path.basename(path), "another profile was found")
        check(found["line_residual_before_px"] > 1 and found["line_residual_after_px"] < 0.1,
              "corrected lines are not straight: %s" % found)

        # 6. A second project of JPEG photographs.
        s.menu("f", 0)  # New Project; the first one was never saved, so it asks
        question = d.wait_window("^" + TITLE + "$", 60)
        d.drawn(question, 150)
        d.shot("save-changes-question")
        # Answered once it holds the keyboard, as a person reads it first.
        d.activate(question)
        d.key("Tab", "Return")
        d.wait_gone(question, "^" + TITLE + "$", 60)
        s.settle()
        s.menu("f", 1)
        s.pick_files("Add Images to Project", jpegs, "import-dialog-jpeg", filter_downs=1)
        d.wait("the JPEG images in the Images list",
               lambda: ImageStat.Stat(d.grab(s.box(*IMAGES_LIST)).convert("L")).stddev[0] > 20, 60)
        s.wait_for_group()
        s.set_chart(squares[0], squares[1], 72, *JPEG_NAMES)
        (jpeg_path, used, count, jpeg_rms), _ = s.generate("jpeg")
        check(not jpeg_path.endswith(" - RAW.lcp"), "the JPEG profile is named " + jpeg_path)
        rapper_parses(jpeg_path, d)
        check(pretty_names(jpeg_path) == JPEG_NAMES, "the typed names became %s" % (pretty_names(jpeg_path),))
        jpeg_files = sorted(os.path.join(jpegs, n) for n in os.listdir(jpegs) if n.endswith(".jpg"))
        result, _ = calibrate(a, os.path.join(a.work, "alone-jpeg.lcp"), jpeg_files, squares[0], squares[1], 72,
                              ["--compare-opencv"])
        d.log("JPEG project: RMS %s px, OpenCV's calibrateCamera on the same corners %s px" % (
            jpeg_rms, result["opencv_rms_px"]))
        check(float(jpeg_rms) <= 1.1 * result["opencv_rms_px"], "reprojection error is not within 10%% of OpenCV's")

        # 7. Save Project As, File > Exit, and a restart with the project.
        project = os.path.join(a.work, "Charts Q3.lcpp")
        s.d.activate(s.main)
        d.key("ctrl+shift+s")
        s.save_as("Save", project)
        d.wait("the project file", lambda: os.path.exists(project), 30)
        d.wait("the project's name in the title", lambda: d.windows(TITLE + " - Charts Q3.lcpp"), 30)
        d.shot("saved-project")
        s.menu("f", -1)  # Exit, the last item
        code = s.program.wait_exit()
        d.log("exit code %d" % code)
        check(code == 0, "File > Exit ended with %d" % code)
        s.start("second", [project])
        d.wait("the reopened project", lambda: d.windows(TITLE + " - Charts Q3.lcpp"), 60)
        d.wait("the reopened images",
               lambda: ImageStat.Stat(d.grab(s.box(*IMAGES_LIST)).convert("L")).stddev[0] > 20, 60)
        # The list fills before the rest: a busy machine showed it beside an
        # empty settings pane and preview, which the shot must not pass for
        # the reopened project.
        d.wait("the reopened group's names in the settings pane",
               lambda: ImageStat.Stat(d.grab(s.box(*PROFILE_NAME)).convert("L")).stddev[0] > 20, 120)
        d.wait("the reopened image's preview",
               lambda: ImageStat.Stat(d.grab(s.box(*PREVIEW)).convert("L")).stddev[0] > 20, 120)
        s.settle()
        d.shot("reopened-project")
        again = os.path.join(a.work, "Charts Q3 again.lcpp")
        s.d.activate(s.main)
        d.key("ctrl+shift+s")
        s.save_as("Save", again)
        d.wait("the second project file", lambda: os.path.exists(again), 30)
        check(open(project, "rb").read() == open(again, "rb").read(), "the reopened project differs")

        # 8. Help > About, closed with Escape, then File > Exit.
        centre = s.box(s.size[0] // 2 - 200, s.size[1] // 2 - 150, s.size[0] // 2 + 200, s.size[1] // 2 + 150)
        plain = d.grab(centre).tobytes()
        s.menu("h", 1)
        d.wait("the About window", lambda: d.grab(centre).tobytes() != plain, 30)
        s.settle()
        d.shot("about-window")
        shown = d.grab(centre).tobytes()
        d.key("Escape")
        d.wait("the About window to close", lambda: d.grab(centre).tobytes() != shown, 30)
        s.settle()
        s.menu("f", -1)
        code = s.program.wait_exit()
        check(code == 0, "File > Exit ended with %d" % code)
        d.log("all steps passed")
    finally:
        if s.program:
            s.program.kill()
        for name in os.listdir(s.user["root"]):
            if name.endswith(".stderr.txt"):
                shutil.copy(os.path.join(s.user["root"], name), a.artifacts)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except Failure as failure:
        print("FAILED: %s" % failure, flush=True)
        sys.exit(1)
