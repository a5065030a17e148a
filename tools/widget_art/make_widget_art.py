#!/usr/bin/python3
"""Writes the state images of the tabbed frame, the disclosure chevrons and
the drop-down arrow of icon buttons.

Like tools/theme_art (whose PNG writer this reuses, so that a run gives the
committed files byte for byte), each picture is a state image:
resources/PICn/<name> is its normal look, PICp/<name> pressed and
PICr/<name> under the pointer where the look has one. Run from anywhere:
tools/widget_art/make_widget_art.py; with --check it only verifies that the
committed files are what it writes.

The default tab style draws each tab from three slices, stretched to the
tab: a 17-pixel left slice with the rising edge, a centre and a 28-pixel
right slice with the falling edge (the next tab starts 24 pixels before a
tab ends, under that edge). A tab is 15 pixels high in front and 14 behind.
"*Fill" pictures are shapes: the frame paints their opaque pixels in the
button face; the others are the outlines drawn over them.
  Tb2Front*/Tb2Back*        the tab slices
  Tb2FlyoutShape(Fill)      the box of the option flyout (37 x 13)
  Tb2OptionFlyout           its arrow (9 x 6), with pressed and rollover
  IconTab*                  the icon-bar style's bands, box and flyout
  DiscloseChevron(XP)Up/Down  the disclosure button's chevrons, plain 17 x 16
                            (normal only), themed 18 x 19 (with rollover)
  PopupDnArrowMd            the drop-down arrow of icon buttons (7 x 4)
  Slider(2|3)Groove*        the slider grooves: two end caps and a middle that
                            is stretched along the track (standard 2 x 4 caps,
                            block 1 x 4, sabre 3 x 6; vertical ones turned)
  Slider*Button*            the slider thumbs, pointing the way their names say,
                            with pressed and rollover looks (standard 7 x 11,
                            large and block 9 x 16, sabre 13 x 12)
  PopupDnArrowSm (Up/Lf/Rt) the small arrows of pop-up arrow buttons (7 x 4,
                            turned 4 x 7)
  ZYRFlyout                 the flyout popup's button with its arrow (18 x 13)
  Dial, DialHub             the angle dial's face (36 x 36, drawn scaled to
                            the dial) and the hub at its centre (3 x 3)
"""

from picture_files import CLEAR, canvas, write_pictures

SOLID = (255, 255, 255, 255)
FRONT_EDGE = (86, 90, 98, 255)
BACK_EDGE = (140, 144, 152, 255)
GLYPH = {"PICn": (52, 58, 68, 255), "PICp": (20, 24, 30, 255), "PICr": (40, 90, 170, 255)}
BAND = {"top": (206, 210, 217), "bottom": (226, 229, 234), "front": (236, 238, 242)}


def left_edge(y, height):
    """x of the rising edge in row y: 1 at the bottom, 10 at the top."""
    return round(1 + 9 * (height - 1 - y) / max(1, height - 1))


def right_edge(y, height):
    """x of the falling edge in the 28-pixel right slice: 4 at the top, 13 at
    the bottom, as steep as the rising edge. The next tab's title starts 12
    pixels into that tab, 16 into this slice: the edge stays clear of it."""
    return round(4 + 9 * y / max(1, height - 1))


def tab_slices(height, edge):
    """The three fill shapes and three outlines of a tab of `height` rows."""
    fills = {"Left": canvas(17, height), "Center": canvas(8, height), "Right": canvas(28, height)}
    lines = {"Left": canvas(17, height), "Center": canvas(8, height), "Right": canvas(28, height)}
    for y in range(height):
        a, b = left_edge(y, height), right_edge(y, height)
        for x in range(17):
            if x >= a:
                fills["Left"][y][x] = SOLID
        for x in range(8):
            fills["Center"][y][x] = SOLID
        for x in range(28):
            if x <= b:
                fills["Right"][y][x] = SOLID
        lines["Left"][y][a] = edge
        lines["Right"][y][b] = edge
        if y == 0:
            for x in range(a, 17):
                lines["Left"][0][x] = edge
            for x in range(8):
                lines["Center"][0][x] = edge
            for x in range(b + 1):
                lines["Right"][0][x] = edge
    # The rounded top corners.
    lines["Left"][0][left_edge(0, height)] = CLEAR
    lines["Right"][0][right_edge(0, height)] = CLEAR
    return fills, lines


def arrow(width, height, colour, tip_down=True):
    rows = canvas(width, height)
    for i in range(height):
        reach = (width // 2) - i if tip_down else i
        for x in range(width // 2 - reach, width // 2 + reach + 1):
            if 0 <= x < width and reach >= 0:
                rows[i][x] = colour
    return rows


def band(width, height, top, bottom):
    return [[tuple(round(top[c] + (bottom[c] - top[c]) * y / max(1, height - 1)) for c in range(3)) + (255,)
             for _ in range(width)] for y in range(height)]


def chevron(width, height, up, colour):
    """Two stacked chevrons pointing up or down, centred."""
    rows = canvas(width, height)
    cx = (width - 1) / 2
    for k in (0, 4):
        for i in range(4):
            y = (height // 2 - 4 + k + (3 - i if up else i))
            for x in (round(cx - 3 + i), round(cx + 3 - i)):
                if 0 <= y < height and 0 <= x < width:
                    rows[y][x] = colour
                if 0 <= y + 1 < height and 0 <= x < width:
                    rows[y + 1][x] = colour
    return rows


def box(width, height, fill, edge):
    rows = canvas(width, height, fill)
    for y in range(height):
        for x in range(width):
            if x in (0, width - 1) or y in (0, height - 1):
                rows[y][x] = edge
    for x, y in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)):
        rows[y][x] = CLEAR
    return rows


GROOVE_EDGE = (96, 100, 108, 255)
GROOVE_FLOOR = (184, 188, 196, 255)
THUMB_FACE = {"PICn": (236, 238, 242, 255), "PICp": (196, 204, 218, 255), "PICr": (246, 249, 255, 255)}
THUMB_EDGE = {"PICn": (86, 90, 98, 255), "PICp": (40, 60, 110, 255), "PICr": (40, 90, 170, 255)}


def turned(rows):
    """The picture turned a quarter clockwise: an upward thumb points right."""
    return [list(r) for r in zip(*rows[::-1])]


def flipped(rows):
    """Upside down: an upward thumb points down, a left cap becomes a top one."""
    return [list(r) for r in rows[::-1]]


def mirrored(rows):
    return [list(r)[::-1] for r in rows]


def groove(width, height, cap):
    """A recessed strip with a dark rim; a cap's outer corners are rounded off."""
    rows = canvas(width, height, GROOVE_FLOOR)
    for y in range(height):
        for x in range(width):
            if y in (0, height - 1) or (cap and x == 0):
                rows[y][x] = GROOVE_EDGE
    if cap and width > 1:
        rows[0][0] = rows[height - 1][0] = CLEAR
    return rows


def thumb(width, height, state):
    """An upward pointer: a box with a peak of `width // 2 + 1` rows on top."""
    rows = canvas(width, height)
    peak = width // 2 + 1
    mid = width // 2
    for y in range(height):
        reach = min(mid, y) if y < peak else mid
        for x in range(mid - reach, mid + reach + 1):
            edge = abs(x - mid) == reach or y == height - 1
            rows[y][x] = THUMB_EDGE[state] if edge else THUMB_FACE[state]
    return rows


def slider_art(pictures):
    for prefix, cap, middle, height in (("Slider", 2, 1, 4), ("Slider2", 1, 1, 4), ("Slider3", 3, 1, 6)):
        left = groove(cap, height, cap > 1)
        names = {"Left": left, "Right": mirrored(left), "HMid": groove(middle, height, False)}
        for way, rows in list(names.items()):
            pictures["%sGroove%s.png" % (prefix, way)] = {"PICn": rows}
        pictures["%sGrooveTop.png" % prefix] = {"PICn": mirrored(turned(left))}
        pictures["%sGrooveBottom.png" % prefix] = {"PICn": flipped(mirrored(turned(left)))}
        pictures["%sGrooveVMid.png" % prefix] = {"PICn": turned(names["HMid"])}
    for names, width, height in ((("SliderUpButtonSm", "SliderDnButtonSm", "SliderLfButtonSm", "SliderRtButtonSm"), 7, 11),
                                 (("SliderUpButtonLg", "SliderDnButtonLg", "SliderLfButtonLg", "SliderRtButtonLg"), 9, 16),
                                 (("Slider2UpButton", "Slider2DnButton", "Slider2LfButton", "Slider2RtButton"), 9, 16),
                                 (("Slider3UpButton", "Slider3DnButton", "Slider3LfButton", "Slider3RtButton"), 13, 12)):
        up, down, left, right = names
        for state in THUMB_FACE:
            rows = thumb(width, height, state)
            pictures.setdefault(up + ".png", {})[state] = rows
            pictures.setdefault(down + ".png", {})[state] = flipped(rows)
            pictures.setdefault(right + ".png", {})[state] = turned(rows)
            pictures.setdefault(left + ".png", {})[state] = mirrored(turned(rows))


def dial(size, face, rim):
    """A round face with a one-pixel rim and tick dots every 45 degrees."""
    import math
    rows = canvas(size, size)
    c = (size - 1) / 2
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - c, y - c)
            if d <= c - 0.5:
                rows[y][x] = face
            elif d <= c + 0.5:
                rows[y][x] = rim
    for k in range(8):
        t = k * math.pi / 4
        x, y = round(c + math.cos(t) * (c - 3)), round(c - math.sin(t) * (c - 3))
        rows[y][x] = rim
    return rows


def art():
    pictures = {}
    slider_art(pictures)
    pictures["Dial.png"] = {"PICn": dial(36, THUMB_FACE["PICn"], THUMB_EDGE["PICn"]),
                            "PICp": dial(36, THUMB_FACE["PICp"], THUMB_EDGE["PICp"]),
                            "PICr": dial(36, THUMB_FACE["PICr"], THUMB_EDGE["PICr"])}
    pictures["DialHub.png"] = {"PICn": canvas(3, 3, (85, 85, 85, 255))}
    down = arrow(7, 4, (0, 0, 0, 255))
    pictures["PopupDnArrowSm.png"] = {"PICn": down}
    pictures["PopupUpArrowSm.png"] = {"PICn": flipped(down)}
    pictures["PopupLfArrowSm.png"] = {"PICn": turned(down)}
    pictures["PopupRtArrowSm.png"] = {"PICn": mirrored(turned(down))}
    flyout = {}
    for state in GLYPH:
        rows = box(18, 13, THUMB_FACE[state], THUMB_EDGE[state])
        for y, line in enumerate(arrow(9, 5, GLYPH[state])):
            for x, colour in enumerate(line):
                if colour != CLEAR:
                    rows[4 + y][5 + x] = colour
        flyout[state] = rows
    pictures["ZYRFlyout.png"] = flyout
    for look, height, edge in (("Front", 15, FRONT_EDGE), ("Back", 14, BACK_EDGE)):
        fills, lines = tab_slices(height, edge)
        for part in ("Left", "Center", "Right"):
            pictures["Tb2%s%sFill.png" % (look, part)] = {"PICn": fills[part]}
            name = "Tb2FrontLeftNoGrip.png" if (look, part) == ("Front", "Left") else "Tb2%s%s.png" % (look, part)
            pictures[name] = {"PICn": lines[part]}
    shape = box(37, 13, SOLID, SOLID)
    pictures["Tb2FlyoutShapeFill.png"] = {"PICn": shape}
    outline = box(37, 13, CLEAR, FRONT_EDGE)
    pictures["Tb2FlyoutShape.png"] = {"PICn": outline}
    pictures["Tb2OptionFlyout.png"] = {s: arrow(9, 5, GLYPH[s]) for s in GLYPH}
    pictures["PopupDnArrowMd.png"] = {s: arrow(7, 4, GLYPH[s]) for s in ("PICn", "PICr")}
    pictures["IconTabFillTop.png"] = {"PICn": band(4, 25, BAND["front"], BAND["top"])}
    pictures["IconTabFillBottom.png"] = {"PICn": band(4, 16, BAND["bottom"], BAND["bottom"])}
    pictures["IconTabFillTopFront.png"] = {"PICn": band(4, 25, BAND["front"], BAND["front"])}
    pictures["IconTabBox.png"] = {"PICn": box(22, 22, (228, 231, 236, 255), BACK_EDGE),
                                  "PICp": box(22, 22, (250, 251, 252, 255), FRONT_EDGE)}
    pictures["IconTabFlyout.png"] = {s: arrow(9, 5, GLYPH[s]) for s in GLYPH}
    for up in (False, True):
        way = "Up" if up else "Down"
        pictures["DiscloseChevron%s.png" % way] = {"PICn": chevron(17, 16, up, GLYPH["PICn"])}
        pictures["DiscloseChevronXP%s.png" % way] = {s: chevron(18, 19, up, GLYPH[s]) for s in ("PICn", "PICr")}
    return pictures


def main():
    write_pictures(art())


if __name__ == "__main__":
    main()
