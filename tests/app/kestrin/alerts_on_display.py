"""The program's alerts and the Preferences dialog as a user meets them, on
a display with a window manager (run under tests/x11/run-with-openbox at 1920 x 1080, where the file
dialogs stand as the end-to-end driver knows them):
each is raised through the menus and keys, must stand on the screen with
its content drawn, owned by the main window (WM_TRANSIENT_FOR) so that a
click on that window leaves it on top, hold the keyboard, and close with
Return or Escape. One scenario per run, so that CTest runs them side by
side, each on a display of its own.

  refused      Add Images with a text file named .jpg and a cut JPEG among
               good ones, then a DNG into the JPEG project
  failed-open  an unsaved project, File > Open Project…, "No" to saving, a project file
               cut to 300 bytes: the read error, the old project kept, the
               program still answering its menus
  preferences  Calibration > Preferences…, closed by Escape and by Cancel
  running      a start while another holds the instance lock without a
               window that answers: the "already running" alert

usage: alerts_on_display.py --kestrin BIN --work DIR --artifacts DIR SCENARIO
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

from PIL import ImageStat

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from end_to_end import TITLE, Failure, Program, Session, check  # noqa: E402

CHARTS = os.path.join(HERE, "..", "..", "data", "charts")
ALERT = "^" + TITLE + "$"


def transient_for(window):
    out = subprocess.run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR"], capture_output=True, text=True).stdout
    found = re.search(r"window id # (0x[0-9a-f]+)", out)
    return int(found.group(1), 16) if found else 0


def stacking():
    out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], capture_output=True, text=True).stdout
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]


def active():
    out = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()
    return int(out) if out.isdigit() else 0


class Alerts:
    def __init__(self, s):
        self.s, self.d = s, s.d

    def pick_one(self, title, path):
        """Answers a file dialog with one file typed into its location bar."""
        dialog = self.d.wait_window(title, 60)
        # The program attaches the helper's window once it shows.
        self.d.wait("the %s dialog to be owned by the main window" % title,
                    lambda: transient_for(dialog) == self.s.main, 10)
        x, y, w, h = self.d.geometry(dialog)
        whole = (x, y, x + w, y + h)
        self.d.settled(whole)
        self.owned_and_on_top(dialog, "the %s dialog" % title)
        self.d.key("ctrl+l")
        self.d.settled(whole, quiet=0.4)
        self.d.type(path)
        self.d.settled(whole, quiet=0.4)
        self.d.key("Return")
        self.d.wait_gone(dialog, title)

    def owned_and_on_top(self, window, what):
        """Owned by the main window; a click on the main window leaves it on
        top and holding the keyboard."""
        check(transient_for(window) == self.s.main,
              "%s is owned by %#x, not by the main window %#x" % (what, transient_for(window), self.s.main))
        self.d.wait("%s to take the keyboard" % what, lambda: active() == window, 10)
        # In the Profiles list, clear of the dialogs, which open over the middle.
        self.d.click(self.s.main, 100, 200)
        self.d.settled(self.s.box(0, 0, *self.s.size), quiet=0.4)
        check(stacking()[-1:] == [window], "a click on the main window buried %s: %s" % (what, stacking()))
        # The manager may focus the clicked window first; the program hands
        # the keyboard back to the window that holds it modal.
        self.d.wait("%s to keep the keyboard after a click on the main window (active %#x)" % (what, active()),
                    lambda: active() == window, 5)

    def alert(self, shot, least=150):
        """The alert that is up: drawn, owned, on top; Return closes it."""
        window = self.d.wait_window(ALERT, 60)
        self.d.drawn(window, least)
        self.d.shot(shot)
        self.owned_and_on_top(window, "the alert")
        self.d.key("Return")
        self.d.wait_gone(window, ALERT, 20)

    def add_images(self, folder, shot, filter_downs):
        self.s.menu("f", 1)
        self.s.pick_files("Add Images to Project", folder, shot, filter_downs=filter_downs)


def images_box(s):
    """The Images list, below the Profiles list in the left column."""
    w, h = s.size
    return s.box(4, int(h * 0.47), 240, int(h * 0.8))


def images_list_filled(s):
    return ImageStat.Stat(s.d.grab(images_box(s)).convert("L")).stddev[0] > 20


def refused(s, a, work):
    jpegs = os.path.join(work, "jpegs")
    os.makedirs(jpegs)
    shutil.copy(os.path.join(CHARTS, "left01.jpg"), jpegs)
    shutil.copy(os.path.join(CHARTS, "left02.jpg"), jpegs)
    with open(os.path.join(jpegs, "notes.jpg"), "w") as f:
        f.write("a text file that only looks like a photograph\n")
    with open(os.path.join(CHARTS, "left03.jpg"), "rb") as f:
        cut = f.read()[:1500]
    with open(os.path.join(jpegs, "cut.jpg"), "wb") as f:
        f.write(cut)
    raws = os.path.join(work, "raws")
    os.makedirs(raws)
    with open(os.path.join(raws, "frame.dng"), "wb") as f:
        f.write(b"II*\0")
    s.start("refused")
    al = Alerts(s)
    # The JPEG filter is the second one the dialog offers.
    al.add_images(jpegs, "refused-dialog", 1)
    # The text file is refused with its reason before anything is read, the
    # cut photograph once its read fails.
    al.alert("refused-alert")
    al.alert("cut-alert")
    s.d.wait("the good images in the Images list", lambda: images_list_filled(s), 60)
    # A DNG into the JPEG project: the whole batch is refused.
    s.menu("f", 1)
    al.pick_one("Add Images to Project", os.path.join(raws, "frame.dng"))
    al.alert("wrong-kind-alert")
    check(s.program.process.poll() is None, "the program ended")


def failed_open(s, a, work):
    os.makedirs(os.path.join(work, "jpegs"))
    shutil.copy(os.path.join(CHARTS, "left01.jpg"), os.path.join(work, "jpegs"))
    good = os.path.join(work, "kept.lcpp")
    s.start("failed-open", [os.path.join(work, "jpegs", "left01.jpg")])
    s.d.wait("the image in the Images list", lambda: images_list_filled(s), 60)
    s.d.key("ctrl+shift+s")
    s.save_as("Save", good)
    s.d.wait("the saved project", lambda: os.path.exists(good) and os.path.getsize(good) > 300, 30)
    s.d.wait_window("Kelbo Kestrin - kept.lcpp", 30)
    damaged = os.path.join(work, "damaged.lcpp")
    with open(good, "rb") as f:
        head = f.read(300)
    with open(damaged, "wb") as f:
        f.write(head)
    # Another image makes the project unsaved.
    shutil.copy(os.path.join(CHARTS, "left02.jpg"), os.path.join(work, "jpegs"))
    al = Alerts(s)
    images = images_box(s)

    def text_pixels():  # the list's text: a new row adds a few hundred
        return ImageStat.Stat(s.d.grab(images).convert("L").point(lambda v: 255 if v < 100 else 0)).sum[0] / 255

    before = text_pixels()
    al.add_images(os.path.join(work, "jpegs"), "add-dialog", 1)
    s.d.wait("the second image in the Images list", lambda: text_pixels() > before + 100, 60)
    s.settle()
    s.menu("f", 2)  # Open Project…
    question = s.d.wait_window(ALERT, 60)
    s.d.drawn(question, 150)
    s.d.shot("save-question")
    al.owned_and_on_top(question, "the save question")
    s.d.key("Tab", "Return")  # No
    s.d.wait_gone(question, ALERT, 20)
    al.pick_one("Open Project", damaged)
    al.alert("failed-open-alert")
    # The old project stays, and the program answers its menus again.
    check(s.d.windows("Kelbo Kestrin - kept.lcpp") == [s.main], "the old project is not the one shown")
    check(images_list_filled(s), "the Images list emptied")
    s.settle()
    before = s.d.grab(s.box(0, 0, 500, 300)).tobytes()
    s.d.activate(s.main)
    s.d.key("alt+f")
    s.d.wait("the File menu", lambda: s.d.grab(s.box(0, 0, 500, 300)).tobytes() != before, 20)
    s.d.shot("file-menu-after")
    s.d.key("Escape", "Escape")


def preferences(s, a, work):
    s.start("preferences")
    al = Alerts(s)
    for close in ("Escape", "Cancel"):
        s.menu("c", 1)
        dialog = s.d.wait_window("^Preferences$", 60)
        x, y, w, h = s.d.drawn(dialog, 1500)
        check(w >= 350 and h >= 400, "the Preferences dialog is %dx%d" % (w, h))
        if close == "Escape":
            s.d.shot("preferences")
        al.owned_and_on_top(dialog, "the Preferences dialog")
        if close == "Escape":
            s.d.key("Escape")
        else:
            # Cancel is the last button of the bottom row.
            s.d.click(dialog, w - 55, h - 40)
        s.d.wait_gone(dialog, "^Preferences$", 20)


def running(s, a, work):
    import fcntl
    runtime = s.user["runtime"]
    # The instance lock held by a process without a window that answers.
    lock = open(os.path.join(runtime, "Kelbo.Kestrin.App.lock"), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    s.program = Program(a.kestrin, s.user, "running", [os.path.join(CHARTS, "left01.jpg")])
    window = s.d.wait_window(ALERT, 60)
    s.d.drawn(window, 150)
    s.d.shot("already-running-alert")
    s.d.wait("the alert to take the keyboard", lambda: active() == window, 10)
    s.d.key("Return")
    code = s.program.wait_exit(30)
    check(code == 1, "the refused start ended with %s" % code)
    lock.close()


SCENARIOS = {"refused": refused, "failed-open": failed_open, "preferences": preferences, "running": running}


def main(argv):
    parser = argparse.ArgumentParser()
    for name in ("kestrin", "work", "artifacts"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    a = parser.parse_args(argv)
    for name in ("kestrin", "work", "artifacts"):
        setattr(a, name, os.path.abspath(getattr(a, name)))
    shutil.rmtree(a.artifacts, ignore_errors=True)
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    s = Session(a)
    files = os.path.join(a.work, "files")
    os.makedirs(files)
    try:
        SCENARIOS[a.scenario](s, a, files)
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
