"""What the picture generators share: blank canvases and writing their
pictures as resources/<state>/<name> with the PNG writer of
tools/theme_art, so that a run gives the committed files byte for byte;
with --check it only verifies that the committed files are what it writes."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "theme_art"))
from make_theme_art import ROOT, png  # noqa: E402,F401

CLEAR = (0, 0, 0, 0)


def canvas(width, height, colour=CLEAR):
    return [[colour for _ in range(width)] for _ in range(height)]


def write_pictures(pictures):
    """`pictures` maps a file name to its states, each a list of pixel rows."""
    checking = "--check" in sys.argv[1:]
    stale = []
    for name, states in sorted(pictures.items()):
        for state, rows in states.items():
            path = os.path.join(ROOT, "resources", state, name)
            data = png(len(rows[0]), len(rows), rows)
            if checking:
                if not os.path.exists(path) or open(path, "rb").read() != data:
                    stale.append(path)
                continue
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    if stale:
        sys.exit("not what the generator writes: " + ", ".join(stale))
