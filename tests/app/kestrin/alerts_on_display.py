"""The program's alerts and the Preferences dialog as a user meets them, on
a display with a window manager (run under tests/x11/run-with-openbox at 1920 x 1080, where the file
dialogs stand as the end-to-end driver knows them):
each is raised through the menus and keys, must stand on the screen with
its content drawn, owned by the main window (WM_TRANSIENT_FOR) so that a
click on that window leaves it on top, hold the keyboard, and close with
Return or Escape. One scenario per run, so that CTest runs them side by
side, each on a display of its own.

  refused      Add Images with a text file named .jpg and a cut JPEG among
               good ones (one alert names both, with why), then a DNG into
               the JPEG project
  failed-open  an unsaved project, File > Open Project…, "No" to saving, a project file
               cut to 300 bytes: the read error with the reader's reason,
               the old project kept, the program still answering its menus,
               and File > Close Project still asking to save
  preferences  Calibration > Preferences…, closed by Escape and by Cancel
  folders      each Select button of Preferences opens its folder chooser,
               the folder chosen shows and, after OK, Generate Profiles
               offers the profile folder and the typed names, "Camera
               (Lens).lcp", and fills the cache folder; the
               vignetting notice follows the save, names the file and
               informs (no error icon); New Project forgets the saved name
  filter       Add Images… reopens on the filter of the kind last added,
               after New Project and after a restart
  batch        Batch Convert Lens Design Data… by Ctrl+Alt+D and from the
               File menu: its folder chooser owned and on top
  running      a start while another holds the instance lock without a
               window that answers: the "already running" alert
  raw-group    six NEF chart photographs laid out as the cameras write them
               (an 8-bit thumbnail first, the raw samples below it) opened
               with the program, Generate Profiles and its Save Profile
               dialog: the written profile, read by Python's XML parser, is
               named as raw profiles are (" - RAW.lcp"), says it is one
               (BrenvarProfile) and carries a vignette model
  stopping     Generate Profiles on photographs of brick walls, the program
               on one processor: the bar moves during the search,
               Stop ends the run within a second and the pane says so,
               and Ctrl+Q during another run asks about the unsaved project
               and quits once answered
  handover-kind  a TIFF, a PNG and a CMYK JPEG handed to a JPEG project by a
               second start: one alert names the three, standard error each
               with why; a start without DISPLAY hands its photograph over
  one-at-a-time  three photographs handed over one at a time, as a file
               manager opens them: one ticked group
  huge-frames  a grey TIFF whose header declares 60000 x 60000 and a JPEG
               whose frame declares 65535 x 65535 (3 GB of file, no end
               marker), each handed over: refused from its header at once,
               the alert and standard error naming what it needs; then a
               12000 x 12000 RGB TIFF, within the bound, through Add Images:
               added, the window answering
  quit-question  a run that fails while the quit question is open: the
               question stays on top with the keyboard, the failure follows
               once it is answered
  menu-across-end  the File menu opened during a run that fails and held
               open across its end: the button, the status line and the
               menu's New Project show the end while the menu stays open,
               and again in the menu opened after the next; the failure's
               alert waits for the menu to close
  resize       the window made 800 x 560: Generate Profiles inside, the
               preview's hand tool taken by a click, the settings pane
               scrolled by its bar; enlarged again, the left column as before

usage: alerts_on_display.py --kestrin BIN --work DIR --artifacts DIR [--chart-render BIN]
                            [--maker-raw-write BIN] SCENARIO
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time

from PIL import ImageStat

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from end_to_end import (CAMERA_NAME, COLUMNS, GENERATE, LENS_NAME, PREVIEW, ROWS, SQUARE, TITLE,  # noqa: E402
                        Failure, Program, Session, check)

CHARTS = os.path.join(HERE, "..", "..", "data", "charts")
ALERT = "^" + TITLE + "$"


def transient_for(window):
    out = subprocess.run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR"], capture_output=True, text=True).stdout
    found = re.search(r"window id # (0x[0-9a-f]+)", out)
    return int(found.group(1), 16) if found else 0


def stacking():
    out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], capture_output=True, text=True).stdout
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]


def zenity_line(program):
    """The command line of the program's zenity, or None."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                stat = f.read()
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                line = [part.decode(errors="replace") for part in f.read().split(b"\0") if part]
        except OSError:
            continue
        # The parent follows the name, which ends in ')'.
        if int(stat.rsplit(")", 1)[1].split()[1]) == program.process.pid and line[:1] == ["zenity"]:
            return line
    return None


def zenity_ended(s, title):
    """Waits for the program's zenity to end once its window `title` is gone:
    the program's windows take no input until then."""
    s.d.wait("zenity of %s to end" % title, lambda: not zenity_line(s.program), 20)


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

    def owned_and_on_top(self, window, what, owner=None):
        """Owned by the main window (or `owner`); a click on the main window
        leaves it on top and holding the keyboard."""
        owner = owner or self.s.main
        check(transient_for(window) == owner,
              "%s is owned by %#x, not by %#x" % (what, transient_for(window), owner))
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


def answer_no(s):
    """The save question that is up, answered No once drawn and active."""
    question = s.d.wait_window(ALERT, 60)
    s.d.drawn(question, 150)
    s.d.activate(question)
    s.d.key("Tab", "Return")  # No
    s.d.wait_gone(question, ALERT, 20)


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
    # The text file and the cut photograph are named in one alert, each with
    # its reason, and so on standard error.
    al.alert("refused-alert")
    log = s.program.log_text()
    for name, why in (("notes.jpg", "it is not a JPEG, TIFF or DNG photograph"), ("cut.jpg", "it cannot be decoded")):
        check("%s was not added: %s" % (os.path.join(jpegs, name), why) in log,
              "standard error does not name %s with %r:\n%s" % (name, why, log))
    check(not s.d.windows(ALERT), "a second alert followed the one of the files not added")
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
    check("damaged.lcpp cannot be opened: " in s.program.log_text(), "the refusal's reason is not on standard error")
    # The added image is as unsaved as before the failed Open: closing asks.
    s.settle()
    s.d.activate(s.main)
    s.d.key("ctrl+shift+w")
    question = s.d.wait_window(ALERT, 60)
    s.d.drawn(question, 150)
    s.d.shot("close-still-asks")
    al.owned_and_on_top(question, "the save question after the failed Open")
    s.d.key("Escape")  # Cancel
    s.d.wait_gone(question, ALERT, 20)
    check(s.d.windows("Kelbo Kestrin - kept.lcpp") == [s.main], "Cancel closed the project")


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


# Places in the Preferences dialog (client coordinates).
SELECT_PROFILE, SELECT_CACHE = (117, 112), (117, 267)
PROFILE_PATH, CACHE_PATH = (10, 136, 400, 152), (10, 290, 400, 306)
PREFERENCES_OK = (280, 445)


def choose_folder(s, al, dialog, button, title, folder):
    """A Select button of Preferences: its chooser, owned by the dialog,
    answered with `folder` typed into its location bar."""
    # Back from the last chooser, the dialog may not be active again yet,
    # and a click on an inactive dialog only activates it.
    s.d.activate(dialog)
    s.d.click(dialog, *button)
    chooser = s.d.wait_window("^%s$" % title, 30)
    s.d.wait("the %s chooser to be owned" % title, lambda: transient_for(chooser) == dialog, 10)
    x, y, w, h = s.d.geometry(chooser)
    whole = (x, y, x + w, y + h)
    s.d.settled(whole)
    al.owned_and_on_top(chooser, "the %s chooser" % title, dialog)
    s.d.shot(title.lower().replace(" ", "-"))
    s.d.key("ctrl+l")
    s.d.settled(whole, quiet=0.4)
    s.d.type(folder)
    s.d.settled(whole, quiet=0.6)
    s.d.key("Return")
    s.d.wait_gone(chooser, title, 20)
    zenity_ended(s, title)


def dark(shot):
    return sum(1 for v in shot.convert("L").getdata() if v < 96)


def says_generate(s, button, idle_shot, running_shot):
    """Whether the button in `button` says Generate Profiles again. The
    focus alone can change its look: its words tell, the idle one's many
    more dark pixels than Stop's."""
    now = s.d.grab(button)
    if now.tobytes() == idle_shot.tobytes():
        return True
    return abs(dark(now) - dark(idle_shot)) < abs(dark(now) - dark(running_shot))


def folders(s, a, work):
    import make_chart_dngs
    check(a.chart_render, "the folders scenario renders its photographs: --chart-render")
    rendered = os.path.join(work, "rendered")
    make_chart_dngs.main(["--jpeg", "--size", "600x400", "--views", "4", a.chart_render, rendered])
    charts = sorted(os.path.join(rendered, n) for n in os.listdir(rendered) if n.endswith(".jpg"))
    with open(os.path.join(rendered, "truth.json")) as f:
        truth = json.load(f)
    profiles, cache = os.path.join(work, "my profiles"), os.path.join(work, "my cache")
    os.makedirs(profiles)
    os.makedirs(cache)
    s.start("folders", charts)
    s.d.wait("the photographs in the Images list", lambda: images_list_filled(s), 60)
    s.settle()
    al = Alerts(s)
    s.menu("c", 1)
    dialog = s.d.wait_window("^Preferences$", 60)
    x, y, w, h = s.d.drawn(dialog, 1500)
    for button, place, title, folder in ((SELECT_PROFILE, PROFILE_PATH, "Select Profile Folder", profiles),
                                         (SELECT_CACHE, CACHE_PATH, "Select Cache Folder", cache)):
        path = (x + place[0], y + place[1], x + place[2], y + place[3])
        before = s.d.grab(path).tobytes()
        choose_folder(s, al, dialog, button, title, folder)
        s.d.wait("the chosen folder in Preferences", lambda: s.d.grab(path).tobytes() != before, 20)
    s.d.settled((x, y, x + w, y + h))
    s.d.shot("preferences-chosen")
    s.d.click(dialog, *PREFERENCES_OK)
    s.d.wait_gone(dialog, "^Preferences$", 20)
    s.settle()
    s.set_chart(truth["columns"] + 1, truth["rows"] + 1, 72, "Ferrent Q3 Phone", "Fixed 28mm Wide")
    # Generate Profiles: the Save Profile dialog first, in the chosen
    # profile folder; the notice only once the profile is written.
    start = len(s.program.log_text())
    button = s.box(GENERATE[0] - 60, GENERATE[1] - 14, GENERATE[0] + 60, GENERATE[1] + 14)
    # The button as it stands once the typed names have enabled it.
    s.settle()
    idle_shot = s.d.grab(button)
    s.d.click(s.main, *GENERATE)
    s.d.xdotool("mousemove", "--window", str(s.main), str(GENERATE[0]), "400")

    def asked():
        check(not s.d.windows(ALERT), "an alert came before the Save Profile dialog")
        return s.d.windows("^Save Profile$")
    save = s.d.wait("the Save Profile dialog", asked, 600)[0]
    # The button says Stop while the dialog asks; back from the run it no
    # longer does. Where the keyboard focus went meanwhile can change its
    # look from the idle one taken before the click.
    running_shot = s.d.grab(button)

    def back():
        return says_generate(s, button, idle_shot, running_shot)
    line = s.d.wait("zenity's command line", lambda: zenity_line(s.program), 20)
    check(any(part.startswith("--filename=" + profiles + "/") for part in line),
          "Save Profile does not open in the chosen folder: %s" % line)
    # The name proposed is the typed camera's and lens's.
    check(any(part == "--filename=" + profiles + "/Ferrent Q3 Phone (Fixed 28mm Wide).lcp" for part in line),
          "Save Profile does not propose the typed names: %s" % line)
    x, y, w, h = s.d.geometry(save)
    s.d.settled((x, y, x + w, y + h))
    s.d.shot("save-profile")
    s.d.activate(save)
    s.d.key("Return")
    s.d.wait_gone(save, "^Save Profile$")
    s.d.wait("the run's end", lambda: "profile generation ended" in s.program.log_text()[start:], 600)
    written = re.findall(r"profile written: (.*) \(", s.program.log_text()[start:])
    check(written and written[-1].startswith(profiles + "/"), "the profile went elsewhere: %s" % written)
    s.d.wait("Generate Profiles back", lambda: s.d.windows(ALERT) or back(), 120)
    s.settle()
    if s.d.windows(ALERT):
        # A fit's notice, after the save it names: information, not an error.
        notice = s.d.wait_window(ALERT, 20)
        x, y, w, h = s.d.drawn(notice, 150)
        red = sum(1 for r, g, b in s.d.grab((x, y, x + w, y + h)).getdata() if r > 180 and g < 90 and b < 90)
        check(red < 20, "the notice of the written profile carries the error icon (%d red pixels)" % red)
        al.alert("notice-after-save")
        s.d.wait("Generate Profiles back", back, 120)
        s.settle()
    # Beside the button the pane says where the profile went.
    said = s.box(*RUN_TEXT)
    check(ImageStat.Stat(s.d.grab(said).convert("L")).stddev[0] > 20, "the pane does not say where the profile went")
    s.d.shot("generated")
    check(os.listdir(cache), "the chosen cache folder stayed empty")
    s.d.log("profile %s, cache %d files" % (written[-1], len(os.listdir(cache))))
    # A new project forgets where the last one's profile went.
    s.menu("f", 0)
    s.d.wait("the new project or its question", lambda: s.d.windows(ALERT) or
             ImageStat.Stat(s.d.grab(said).convert("L")).stddev[0] < 5, 30)
    if s.d.windows(ALERT):
        answer_no(s)
    s.settle()
    s.d.shot("new-project")
    check(ImageStat.Stat(s.d.grab(said).convert("L")).stddev[0] < 5, "the new project's pane still says where the "
          "last profile went")


def filter_kinds(s, a, work):
    jpegs = os.path.join(work, "jpegs")
    os.makedirs(jpegs)
    shutil.copy(os.path.join(CHARTS, "left01.jpg"), jpegs)
    s.start("filter")
    al = Alerts(s)
    al.add_images(jpegs, "add-jpegs", 1)  # the JPEG filter, second of three
    s.d.wait("the image in the Images list", lambda: images_list_filled(s), 60)

    def first_filter(shot):
        """Add Images… opened: the filter zenity shows first, then Escape."""
        s.menu("f", 1)
        dialog = s.d.wait_window("Add Images to Project", 60)
        line = s.d.wait("zenity's command line", lambda: zenity_line(s.program), 20)
        x, y, w, h = s.d.geometry(dialog)
        s.d.settled((x, y, x + w, y + h))
        s.d.shot(shot)
        s.d.activate(dialog)
        s.d.key("Escape")
        s.d.wait_gone(dialog, "Add Images to Project")
        zenity_ended(s, "Add Images to Project")
        return next(part for part in line if part.startswith("--file-filter="))

    for shot in ("reopened", "after-new-project"):
        shown = first_filter(shot)
        check(shown.startswith("--file-filter=JPEG"), "Add Images… opened on %s (%s)" % (shown, shot))
        if shot == "reopened":
            s.settle()
            s.menu("f", 0)  # New Project: the unsaved one asks first
            answer_no(s)
            s.settle()
    s.menu("f", -1)  # Exit
    s.d.wait("the program to end or ask", lambda: s.program.process.poll() is not None or s.d.windows(ALERT), 60)
    if s.program.process.poll() is None:
        s.d.shot("exit-question")
        s.d.key("Tab", "Return")  # No
    check(s.program.wait_exit() == 0, "File > Exit failed")
    s.start("filter-again")
    shown = first_filter("after-restart")
    check(shown.startswith("--file-filter=JPEG"), "after a restart Add Images… opened on %s" % shown)


def batch(s, a, work):
    s.start("batch")
    al = Alerts(s)
    title = "^Please select the containing folder for the input lens design data files"
    for how in ("shortcut", "menu"):
        if how == "shortcut":
            s.d.activate(s.main)
            s.d.key("ctrl+alt+d")
        else:
            s.menu("f", 8)  # Batch Convert Lens Design Data…
        chooser = s.d.wait_window(title, 30)
        s.d.wait("the chooser to be owned by the main window", lambda: transient_for(chooser) == s.main, 10)
        x, y, w, h = s.d.geometry(chooser)
        s.d.settled((x, y, x + w, y + h))
        al.owned_and_on_top(chooser, "the folder chooser opened by the " + how)
        s.d.shot("batch-chooser-" + how, optional=how == "menu")
        s.d.key("Escape")
        s.d.wait_gone(chooser, title, 20)
        zenity_ended(s, title)
        s.settle()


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


def raw_group(s, a, work):
    sys.path.insert(0, os.path.join(HERE, "..", "calibrate_charts"))
    import raw_profile_test
    check(a.chart_render and a.maker_raw_write, "the raw-group scenario writes its photographs: --chart-render and "
          "--maker-raw-write")
    s.d.log("rendering the photographs")
    nefs = raw_profile_test.write_set(a.chart_render, a.maker_raw_write, work, "nef", ["--lens", "Test Prime 35mm f/2"])
    s.start("raw-group", nefs)
    s.d.wait("the photographs in the Images list", lambda: images_list_filled(s), 120)
    s.wait_for_group()
    # The preview shows the raw samples developed, not the grey of a placeholder.
    s.d.wait("the first photograph in the preview",
             lambda: ImageStat.Stat(s.d.grab(s.box(*PREVIEW)).convert("L")).stddev[0] > 20, 120)
    s.settle()
    s.d.shot("imported")
    board = raw_profile_test.CAMERA
    s.set_chart(board["columns"] + 1, board["rows"] + 1, 72, "Raw Group Body", "Raw Group Lens")
    (path, used, count, rms), _ = s.generate("raw-group")
    s.d.log("profile %s from %s of %s images, RMS %s px" % (path, used, count, rms))
    check(int(used) == len(nefs), "only %s of %d images were used" % (used, len(nefs)))
    check(os.path.basename(path).endswith(" - RAW.lcp"), "the NEF group's profile is named " + path)
    raw, vignette, _ = raw_profile_test.written(path)
    check(raw == "True", "the NEF group's profile says BrenvarProfile %s" % raw)
    check(vignette is not None, "the NEF group's profile has no vignette model")


# The settings column's width with its splitter, at the window's right.
SETTINGS_COLUMN = 392
# The progress bar and the run's text left of it, in the bar above the panes.
PROGRESS_BAR = (668, 40, 822, 53)
RUN_TEXT = (415, 37, GENERATE[0] - 70, 57)


def textured_jpegs(folder, count, width, height):
    """Photographs without a chart: brick walls, whose courses binarise
    into groups of squares. The search gives them up after its first
    binarisations, so a run that must last takes many large ones."""
    import numpy
    from PIL import Image
    paths = []
    for seed in range(count):
        rng = numpy.random.default_rng(11 + seed)
        grey = numpy.full((height, width), 200, numpy.int16)
        # Bricks of 48 x 20 pixels and 4 of mortar, each course moved by half a brick.
        for course, y0 in enumerate(range(2 + seed, height, 24)):
            for x0 in range(-24 + seed if course & 1 else 2 + seed, width, 52):
                grey[y0:y0 + 20, max(x0, 0):max(x0 + 48, 0)] = rng.integers(40, 110)
        grey += rng.integers(-4, 5, grey.shape, dtype=numpy.int16)
        grey = numpy.clip(grey, 0, 255).astype(numpy.uint8)
        path = os.path.join(folder, "textured-%02d.jpg" % seed)
        Image.fromarray(numpy.dstack([grey] * 3)).save(path, quality=95)
        paths.append(path)
    return paths


def start_textured(s, name, work, count, width, height):
    """The program on textured photographs, the chart and names typed. It
    runs on one processor, so that a run lasts about as long on a machine
    of many as on one of two: the search gives these photographs up in a
    fraction of a second each, and on its own it would search all of them
    at once."""
    processors = sorted(os.sched_getaffinity(0))
    one = processors[sum(map(ord, name)) % len(processors)]
    s.start(name, textured_jpegs(work, count, width, height), processors={one})
    s.d.wait("the photographs in the Images list", lambda: images_list_filled(s), 60)
    s.settle()
    type_chart(s, "7", "9")


def stopping(s, a, work):
    start_textured(s, "stopping", work, 24, 2400, 1800)

    def run_started():
        return start_run(s)[0]

    def ended(start):
        text = s.program.log_text()[start:]
        return text.split("profile generation ended:", 1)[1].splitlines()[0] if "generation ended:" in text else None

    start = run_started()
    # The bar fills as the searches go, before any photograph's ends.
    bar = s.box(*PROGRESS_BAR)

    def filled():
        return sum(1 for r, g, b in s.d.grab(bar).getdata() if b > 180 and r < 120) > 20
    s.d.wait("the progress bar to move during the chart search", filled, 120, 0.05)
    s.d.shot("searching")
    check(ended(start) is None, "the run ended before Stop: %s" % ended(start))
    pressed = time.monotonic()
    s.d.click(s.main, *GENERATE)
    how = s.d.wait("the run to end after Stop", lambda: ended(start), 60, 0.02)
    took = time.monotonic() - pressed
    s.d.log("the run ended %.2f s after Stop: %s" % (took, how))
    check(how.strip().startswith("stopped"), "the run did not end stopped: %s" % how)
    check(took < a.stop_within, "the run ended %.2f s after Stop, more than %.1f s" % (took, a.stop_within))
    s.settle()
    s.d.shot("stopped")
    check(ImageStat.Stat(s.d.grab(s.box(*RUN_TEXT)).convert("L")).stddev[0] > 20, "the pane does not say the run stopped")

    # Ctrl+Q during a run: the unsaved project's question, then the end.
    start = run_started()
    check(ended(start) is None, "the run ended before Ctrl+Q: %s" % ended(start))
    s.d.activate(s.main)
    s.d.key("ctrl+q")
    question = s.d.wait_window(ALERT, 20)
    s.d.drawn(question, 150)
    s.d.shot("quit-question")
    s.d.activate(question)
    answered = time.monotonic()
    s.d.key("Tab", "Return")  # No
    ends_after(s, "No to the question of Ctrl+Q during a run")
    s.d.log("the program ended %.2f s after the answer" % (time.monotonic() - answered))


def ends_after(s, answer):
    """Waits for the program to end cleanly once `answer` is given; a failure
    says how it ended instead, or what it still shows."""
    def still_up():
        s.d.shot("not-ended")
        return "still showing %s, the keyboard in %#x" % (
            [(w, transient_for(w)) for w in s.d.windows(TITLE)], active())
    code = s.program.wait_exit(30, still_up)
    check(code == 0, "the program %s after %s" % (Program.ending(code), answer))


def second_start(s, name, files, env_drop=()):
    """A second start of the program with `files`, as a file manager runs it:
    it hands them to the running one and ends 0."""
    other = Program(s.a.kestrin, s.user, name, files, env_drop)
    code = other.wait_exit(120)
    check(code == 0, "the second start %s ended with %d: %s" % (name, code, other.log_text()))
    return other


def text_pixels(s):
    """The Images list's dark pixels: each row adds a few hundred."""
    grey = s.d.grab(images_box(s)).convert("L").point(lambda v: 255 if v < 100 else 0)
    return ImageStat.Stat(grey).sum[0] / 255


def painted_text_pixels(s):
    """text_pixels once the Images list is painted: on a loaded machine a
    window just shown can hold still longer than a settle's quiet with the
    list still the screen's black, which counts as text."""
    s.d.wait("the Images list to be painted",
             lambda: ImageStat.Stat(s.d.grab(images_box(s)).convert("L")).mean[0] > 128, 60)
    s.d.settled(images_box(s))
    return text_pixels(s)


def handover_kind(s, a, work):
    from PIL import Image
    jpegs = os.path.join(work, "jpegs")
    os.makedirs(jpegs)
    for name in ("left01.jpg", "left02.jpg"):
        shutil.copy(os.path.join(CHARTS, name), jpegs)
    chart = Image.open(os.path.join(CHARTS, "left03.jpg")).convert("RGB")
    others = {"tif": os.path.join(work, "left03.tif"), "png": os.path.join(work, "left03.png"),
              "cmyk": os.path.join(work, "cmyk.jpg")}
    chart.save(others["tif"])
    chart.save(others["png"])
    chart.convert("CMYK").save(others["cmyk"], quality=90)
    s.start("handover-kind", [os.path.join(jpegs, n) for n in sorted(os.listdir(jpegs))])
    s.d.wait("the photographs in the Images list", lambda: images_list_filled(s), 60)
    s.settle()
    # On a loaded machine the second row can come more than the window's
    # quiet after the first: the list must hold still longer than that.
    s.d.settled(images_box(s), quiet=2.0)
    before = text_pixels(s)
    # A TIFF, a PNG and a CMYK JPEG handed to the JPEG project: one alert
    # names all three, each with why, and so does standard error.
    second_start(s, "second-kinds", [others["tif"], others["png"], others["cmyk"]])
    window = s.d.wait_window(ALERT, 60)
    s.d.drawn(window, 400)
    s.d.shot("other-kinds-alert")
    check(len(s.d.windows(ALERT)) == 1, "more than one alert: %s" % s.d.windows(ALERT))
    log = s.program.log_text()
    for key, why in (("tif", "it is a TIFF photograph, and this project holds JPEG photographs"),
                     ("png", "its name ends in none of .jpg"), ("cmyk", "it is a CMYK image")):
        check("%s was not added: %s" % (others[key], why) in log, "standard error does not name %s with %r:\n%s" % (
            others[key], why, log))
    Alerts(s).owned_and_on_top(window, "the alert of the files not added")
    s.d.key("Return")
    s.d.wait_gone(window, ALERT, 20)
    s.settle()
    after = text_pixels(s)
    # A row adds a few hundred dark pixels; the focus drawn back on the list
    # after the alert may add a few dozen.
    check(abs(after - before) < 150, "the Images list changed (%d dark pixels, %d before)" % (after, before))
    # A start without a display hands its photograph over all the same.
    shutil.copy(os.path.join(CHARTS, "left03.jpg"), jpegs)
    second_start(s, "second-no-display", [os.path.join(jpegs, "left03.jpg")], ("DISPLAY",))
    s.d.wait("the photograph handed over without a display", lambda: text_pixels(s) > before + 100, 60)
    s.settle()
    s.d.shot("handed-over-without-display")


def one_at_a_time(s, a, work):
    jpegs = os.path.join(work, "jpegs")
    os.makedirs(jpegs)
    names = ["left01.jpg", "left02.jpg", "left03.jpg"]
    for name in names:
        shutil.copy(os.path.join(CHARTS, name), jpegs)
    s.start("one-at-a-time")
    for n, name in enumerate(names):
        before = painted_text_pixels(s)
        second_start(s, "second-%d" % n, [os.path.join(jpegs, name)])
        # The first one brings its group's row too.
        s.d.wait("%s in the Images list" % name, lambda: text_pixels(s) > before + 100, 60)
        s.settle()
    s.d.shot("three-handed-over")
    project = os.path.join(work, "three.lcpp")
    s.d.activate(s.main)
    s.d.key("ctrl+shift+s")
    s.save_as("Save", project)
    s.d.wait("the saved project", lambda: os.path.exists(project) and os.path.getsize(project) > 300, 30)
    with open(project, "rb") as f:
        text = f.read().decode("latin-1")
    groups = sorted(set(re.findall(r"Focus Distance Group - \d+", text)))
    check(groups == ["Focus Distance Group - 1"], "the photographs landed in %s" % groups)
    # All three ticked: Generate Profiles is enabled and the run takes them.
    label = s.box(GENERATE[0] - 40, GENERATE[1] - 6, GENERATE[0] + 40, GENERATE[1] + 6)
    s.d.wait("Generate Profiles to be enabled",
             lambda: sum(1 for p in s.d.grab(label).convert("L").getdata() if p < 64) > 40, 60)


def huge_frames(s, a, work):
    import numpy
    import tifffile
    grey = os.path.join(work, "grey60000.tif")
    # Its one strip of 3.6 GB left sparse: no disk taken.
    tifffile.imwrite(grey, shape=(60000, 60000), dtype=numpy.uint8)
    endless = os.path.join(work, "frame65535.jpg")
    with open(os.path.join(CHARTS, "left04.jpg"), "rb") as f:
        jpeg = bytearray(f.read())
    frame = jpeg.find(b"\xff\xc0")
    jpeg[frame + 5:frame + 9] = b"\xff\xff\xff\xff"
    with open(endless, "wb") as f:
        f.write(jpeg[:-2])  # no end marker
    os.truncate(endless, 3 << 30)  # sparse: no disk taken
    s.start("huge-frames")
    before = painted_text_pixels(s)
    for n, path in enumerate((grey, endless)):
        start = len(s.program.log_text())
        second_start(s, "second-%d" % n, [path])
        handed = time.monotonic()
        # Refused from its header: a decode of the declared frame held the
        # window up for tens of seconds.
        window = s.d.wait_window(ALERT, 10)
        s.d.log("the alert of %s came %.2f s after the hand-over" % (os.path.basename(path), time.monotonic() - handed))
        s.d.drawn(window, 300)
        s.d.shot("refused-%s" % os.path.basename(path))
        told = re.search(re.escape(path) + r" was not added: it needs (\d+) MB, more than the memory bound of (\d+) MB",
                         s.program.log_text()[start:])
        check(told and int(told.group(1)) > int(told.group(2)),
              "standard error does not name %s with its need:\n%s" % (path, s.program.log_text()[start:]))
        Alerts(s).owned_and_on_top(window, "the alert of %s" % os.path.basename(path))
        s.d.key("Return")
        s.d.wait_gone(window, ALERT, 20)
        s.settle()
    s.d.shot("both-refused")
    after = text_pixels(s)
    check(abs(after - before) < 150, "the Images list changed: %d dark pixels, %d before" % (after, before))
    # Still answering, and a frame within the window's bound on one decode,
    # chosen through Add Images, is added from its directory: the add read
    # all its pixels on the window's thread, which froze for as long.
    wide = os.path.join(work, "rgb12000.tif")
    tifffile.imwrite(wide, shape=(12000, 12000, 3), dtype=numpy.uint8, photometric="rgb")  # 432 MB, sparse
    start = len(s.program.log_text())
    s.menu("f", 1)
    Alerts(s).pick_one("Add Images to Project", wide)
    chosen = time.monotonic()
    s.d.wait("the TIFF in the Images list", lambda: text_pixels(s) > before + 100, 60)
    s.d.log("the TIFF's row came %.2f s after the dialog closed" % (time.monotonic() - chosen))
    s.settle()
    s.d.shot("added-rgb12000.tif")
    check("was not added" not in s.program.log_text()[start:],
          "the TIFF was refused:\n%s" % s.program.log_text()[start:])
    check(not s.d.windows(ALERT), "an alert followed the TIFF's add")


def type_chart(s, rows, columns):
    for place, text in ((ROWS, rows), (COLUMNS, columns), (SQUARE, "72")):
        s.field(place, text)
    # The names start empty, where the caret shows left of the box that
    # Session.field watches: each is clicked and typed once the window is
    # still.
    for place, text in ((CAMERA_NAME, "Ferrent Q3 Phone"), (LENS_NAME, "Fixed 28mm Wide")):
        s.d.click(s.main, *place)
        s.settle()
        s.d.type(text)
        s.d.key("Tab")
        s.settle()


GENERATE_BOX = (GENERATE[0] - 60, GENERATE[1] - 14, GENERATE[0] + 60, GENERATE[1] + 14)


def start_run(s):
    """Clicks Generate Profiles; answers the log's length before it and the
    button's idle look."""
    start = len(s.program.log_text())
    s.settle()
    button = s.box(*GENERATE_BOX)
    idle = s.d.grab(button)
    s.d.click(s.main, *GENERATE)
    s.d.xdotool("mousemove", "--window", str(s.main), str(GENERATE[0]), "400")
    s.d.wait("the Generate button to turn into Stop", lambda: s.d.grab(button).tobytes() != idle.tobytes(), 20, 0.02)
    s.d.wait("the run to start", lambda: "profile generation started" in s.program.log_text()[start:], 20, 0.02)
    return start, idle


def quit_question(s, a, work):
    start_textured(s, "quit-question", work, 16, 3200, 2400)
    start = start_run(s)[0]
    s.d.activate(s.main)
    s.d.key("ctrl+q")
    question = s.d.wait_window(ALERT, 20)
    s.d.drawn(question, 150)
    # Stop's look under the question (greyed, as the whole window is), taken
    # while the run still goes: the window turns the button back only after
    # the log tells the end.
    button = s.box(*GENERATE_BOX)
    s.d.settled(button, quiet=0.3)
    running = s.d.grab(button).tobytes()
    check("profile generation ended" not in s.program.log_text()[start:], "the run ended before the question")
    # The run fails (no chart in these photographs) under the question: its
    # end shows on the button, its alert waits.
    s.d.wait("the run's end", lambda: "profile generation ended" in s.program.log_text()[start:], 600)
    s.d.wait("the button back from Stop", lambda: s.d.grab(button).tobytes() != running, 60)
    s.settle()
    s.d.shot("ended-under-the-question")
    check(s.d.windows(ALERT) == [question], "another alert came over the question: %s" % s.d.windows(ALERT))
    check(stacking()[-1:] == [question], "the question is not on top: %s" % stacking())
    check(active() == question, "the question does not hold the keyboard (active %#x)" % active())
    # Cancel: the run's failure follows, then the program stays.
    s.d.key("Escape")
    s.d.wait_gone(question, ALERT, 20)
    failure = s.d.wait("the run's failure after the question",
                       lambda: [w for w in s.d.windows(ALERT) if w != question], 30)[0]
    s.d.drawn(failure, 150)
    s.d.shot("failure-after-the-question")
    s.d.activate(failure)
    s.d.key("Return")
    s.d.wait_gone(failure, ALERT, 20)
    check(s.program.process.poll() is None, "Cancel ended the program")
    s.settle()
    s.d.activate(s.main)
    s.d.key("ctrl+q")
    question = s.d.wait_window(ALERT, 20)
    s.d.drawn(question, 150)
    s.d.activate(question)
    s.d.key("Tab", "Return")  # No
    ends_after(s, "No to the quit question")


# The File menu's first item, New Project, under the bar's File title.
NEW_PROJECT = (4, 22, 140, 42)


def highlighted(s, place):
    """Whether the selected item at `place` wears the highlight of an
    enabled one; a disabled item selected shows only a frame."""
    return sum(1 for r, g, b in s.d.grab(s.box(*place)).getdata() if b > 150 and r < 100) > 600


def menu_across_end(s, a, work):
    start_textured(s, "menu-across-end", work, 24, 2400, 1800)
    start, idle = start_run(s)
    button = s.box(*GENERATE_BOX)
    # Stop's look, once its words stand: the button's first change from the
    # idle look may be its pressed one, still saying Generate Profiles, and
    # a loaded machine takes that grab before the words change.
    s.d.wait("the button to say Stop", lambda: dark(s.d.grab(button)) < 0.75 * dark(idle), 20, 0.02)
    s.d.settled(button, quiet=0.3)
    running = s.d.grab(button)
    # The File menu opened from the keyboard during the run, New Project
    # selected and greyed, and held open across the run's end.
    s.d.activate(s.main)
    area = s.box(0, 20, 300, 300)
    closed = s.d.grab(area).tobytes()
    s.d.key("alt+f")
    s.d.wait("the File menu to open", lambda: s.d.grab(area).tobytes() != closed, 20)
    s.d.settled(area, quiet=0.3)
    check("profile generation ended" not in s.program.log_text()[start:], "the run ended before the menu opened")
    check(not highlighted(s, NEW_PROJECT), "New Project is enabled during the run")
    s.d.shot("menu-during-the-run")
    s.d.wait("the run's end", lambda: "profile generation ended" in s.program.log_text()[start:], 600)
    # The end shows while the menu stays open: the button, the emptied
    # status line, New Project in the open menu; the failure's alert waits.
    s.d.wait("Generate Profiles back under the open menu", lambda: says_generate(s, button, idle, running), 30)
    s.d.wait("the status line emptied under the open menu",
             lambda: ImageStat.Stat(s.d.grab(s.box(*RUN_TEXT)).convert("L")).stddev[0] < 5, 30)
    s.d.wait("New Project enabled in the open menu", lambda: highlighted(s, NEW_PROJECT), 30)
    check(not s.d.windows(ALERT), "the run's failure came over the open menu")
    s.d.shot("ended-under-the-menu")
    # To the next menu and back: File opens again with New Project enabled.
    # Each key waited for: a starved program can leave the screen still for
    # longer than a settle's quiet between the two menus.
    file_open = s.d.grab(area).tobytes()
    s.d.key("Right")
    s.d.wait("the next menu to open", lambda: s.d.grab(area).tobytes() != file_open, 30)
    s.d.key("Left")
    s.d.wait("New Project enabled in the File menu opened again", lambda: highlighted(s, NEW_PROJECT), 30)
    # Closed, the menu gives way to the run's failure.
    s.d.key("Escape", "Escape")
    failure = s.d.wait_window(ALERT, 30)
    s.d.drawn(failure, 150)
    s.d.shot("failure-after-the-menu")
    s.d.activate(failure)
    s.d.key("Return")
    s.d.wait_gone(failure, ALERT, 20)
    # Waited for, not checked at once: a starved program repaints the
    # button the alert uncovered some time after the alert is gone.
    s.d.wait("Generate Profiles after the failure", lambda: says_generate(s, button, idle, running), 30)


def resize(s, a, work):
    charts = [os.path.join(CHARTS, "left0%d.jpg" % i) for i in (1, 2, 3)]
    s.start("resize", charts)
    s.d.wait("the photographs in the Images list", lambda: images_list_filled(s), 60)
    s.settle()
    w0, h0 = s.size
    # The Profiles list, whose edges follow the column's width (the lists'
    # splitter may come back a pixel apart).
    left = s.box(0, 80, 260, 300)
    column = s.d.grab(left).tobytes()
    s.d.shot("before")
    s.d.xdotool("windowsize", "--sync", str(s.main), "800", "560")
    s.d.wait("the window at 800 x 560", lambda: s.d.geometry(s.main)[2:] == (800, 560), 30)
    s.size = (800, 560)
    w, h = s.size
    # Generate Profiles at the bar's right end, inside the window: its label
    # is dark (the photographs are ticked). A loaded machine can pause the
    # new layout longer than a settle's quiet, half drawn.
    label = s.box(w - 8 - 110, GENERATE[1] - 6, w - 8 - 30, GENERATE[1] + 6)
    s.d.wait("Generate Profiles inside the 800-pixel window",
             lambda: sum(1 for p in s.d.grab(label).convert("L").getdata() if p < 64) > 40, 60)
    s.settle()
    s.d.shot("small")
    # The preview's tools end the row under the preview, left of the
    # settings column: a click on the hand tool takes it from the zoom tool.
    right = w - SETTINGS_COLUMN
    tools = s.box(right - 92, h - 228, right, h - 202)
    before = s.d.grab(tools).tobytes()
    s.d.click(s.main, right - 45, h - 215)
    s.d.wait("the hand tool to be taken", lambda: s.d.grab(tools).tobytes() != before, 20)
    s.settle()
    s.d.shot("hand-tool")
    # The settings pane scrolls what it cannot show: the bar at its right
    # pages down to the Advanced tab's last group.
    s.d.click(s.main, w - 240, 237)  # the Advanced tab
    s.settle()
    pane = s.box(w - SETTINGS_COLUMN + 10, 100, w - 24, h - 10)
    top = s.d.grab(pane).tobytes()
    s.d.click(s.main, w - 13, h - 40)
    s.d.wait("the settings pane to scroll", lambda: s.d.grab(pane).tobytes() != top, 20)
    s.settle()
    s.d.shot("settings-scrolled")
    # Enlarged again, the left column is as wide as before.
    s.d.xdotool("windowsize", "--sync", str(s.main), str(w0), str(h0))
    s.d.wait("the window at %d x %d" % (w0, h0), lambda: s.d.geometry(s.main)[2:] == (w0, h0), 30)
    s.size = (w0, h0)
    # The new layout can come later than a settle's quiet on a loaded machine.
    s.d.wait("the left column as it was, enlarged again", lambda: s.d.grab(left).tobytes() == column, 60)
    s.settle()
    s.d.shot("enlarged")


SCENARIOS = {"refused": refused, "failed-open": failed_open, "preferences": preferences, "folders": folders,
             "filter": filter_kinds, "batch": batch, "running": running, "raw-group": raw_group,
             "stopping": stopping, "handover-kind": handover_kind, "one-at-a-time": one_at_a_time,
             "huge-frames": huge_frames, "quit-question": quit_question, "menu-across-end": menu_across_end,
             "resize": resize}


def main(argv):
    parser = argparse.ArgumentParser()
    for name in ("kestrin", "work", "artifacts"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--chart-render")
    parser.add_argument("--maker-raw-write")
    # A sanitizer build's own code runs several times slower.
    parser.add_argument("--stop-within", type=float, default=1.0,
                        help="seconds from Stop to the run's end (stopping)")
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
