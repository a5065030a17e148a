#!/usr/bin/env python3
"""Writes the program's module cursors, resources/RT_GROUP_CURSOR/<id>.cur.

Each cursor is a 32 x 32 monochrome image drawn here from simple shapes:
black shapes get a one-pixel white outline, and the dashed cross-hairs
invert what lies beneath. Run it from the repository root; the outputs are
committed beside this recipe.
"""
import math
import os
import struct

SIZE = 32
BLACK, WHITE, INVERT = 'B', 'W', 'I'


class Cursor:
    def __init__(self, hot):
        self.hot = hot
        self.shape = set()      # black, outlined in white
        self.white = set()      # white drawn over everything
        self.invert = set()     # inverted pixels

    # -------------------------------------------------------------- shapes
    def dot(self, x, y, target=None):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            (self.shape if target is None else target).add((x, y))

    def line(self, x0, y0, x1, y1, width=1, target=None):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            x = x0 + (x1 - x0) * i / steps
            y = y0 + (y1 - y0) * i / steps
            for dx in range(width):
                for dy in range(width):
                    self.dot(round(x - (width - 1) / 2 + dx), round(y - (width - 1) / 2 + dy), target)

    def rect(self, x0, y0, x1, y1, target=None):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.dot(x, y, target)

    def poly(self, points, target=None):
        for y in range(SIZE):
            for x in range(SIZE):
                if inside(points, x + 0.5, y + 0.5):
                    self.dot(x, y, target)

    def ring(self, cx, cy, outer, inner=0.0, target=None):
        for y in range(SIZE):
            for x in range(SIZE):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if inner <= d <= outer:
                    self.dot(x, y, target)

    def arrowhead(self, x, y, direction, size=4, target=None):
        dx, dy = direction
        px, py = -dy, dx
        self.poly([(x + 0.5 + dx * size, y + 0.5 + dy * size), (x + 0.5 + px * size, y + 0.5 + py * size),
                   (x + 0.5 - px * size, y + 0.5 - py * size)], target)

    # -------------------------------------------------------------- pixels
    def pixels(self):
        grid = {}
        for (x, y) in self.shape:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    p = (x + dx, y + dy)
                    if 0 <= p[0] < SIZE and 0 <= p[1] < SIZE and p not in self.shape:
                        grid[p] = WHITE
        for p in self.shape:
            grid[p] = BLACK
        for p in self.white:
            grid[p] = WHITE
        for p in self.invert:
            grid[p] = INVERT
        return grid


def inside(points, x, y):
    result = False
    n = len(points)
    for i in range(n):
        x0, y0 = points[i]
        x1, y1 = points[(i + 1) % n]
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            result = not result
    return result


def write_cur(path, cursor):
    grid = cursor.pixels()
    stride = 4
    xor_rows, and_rows = [], []
    for y in reversed(range(SIZE)):  # bottom-up
        xor_bits = and_bits = 0
        for x in range(SIZE):
            kind = grid.get((x, y))
            bit = 1 << (31 - x)
            if kind in (WHITE, INVERT):
                xor_bits |= bit
            if kind in (None, INVERT):
                and_bits |= bit
        xor_rows.append(struct.pack('>I', xor_bits))
        and_rows.append(struct.pack('>I', and_bits))
    image = struct.pack('<IiiHHIIiiII', 40, SIZE, 2 * SIZE, 1, 1, 0, 2 * stride * SIZE, 0, 0, 2, 2)
    image += bytes([0, 0, 0, 0, 255, 255, 255, 0]) + b''.join(xor_rows) + b''.join(and_rows)
    header = struct.pack('<HHH', 0, 2, 1)
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, cursor.hot[0], cursor.hot[1], len(image), 6 + 16)
    with open(path, 'wb') as f:
        f.write(header + entry + image)


# ------------------------------------------------------------------ pieces
ARROW = [(0, 0), (0, 16), (4, 12), (7, 18.5), (9.5, 17.5), (6.5, 11), (11.5, 11)]
SHORT_ARROW = [(0, 0), (0, 12), (4, 9), (9, 9)]


def arrow(c, x, y, points=ARROW):
    c.poly([(x + px, y + py) for px, py in points])


def arrow_outline(c, x, y):
    inner = Cursor(c.hot)
    arrow(inner, x, y)
    for p in inner.pixels():
        if inner.pixels()[p] == WHITE:
            c.shape.add(p)
    for p in inner.shape:
        c.white.add(p)


def plus(c, x, y, size=3):
    c.line(x - size, y, x + size, y)
    c.line(x, y - size, x, y + size)


def minus(c, x, y, size=3):
    c.line(x - size, y, x + size, y)


def cross(c, x, y, size=2):
    c.line(x - size, y - size, x + size, y + size)
    c.line(x - size, y + size, x + size, y - size)


def four_arrows(c, x, y, reach, head, width=1):
    c.line(x - reach, y, x + reach, y, width)
    c.line(x, y - reach, x, y + reach, width)
    for d in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        c.arrowhead(x + d[0] * reach, y + d[1] * reach, d, head)


def ibeam(c, x, y, bar=False):
    c.line(x, y - 8, x, y + 8)
    c.line(x - 3, y - 9, x - 1, y - 9)
    c.line(x + 1, y - 9, x + 3, y - 9)
    c.line(x - 3, y + 9, x - 1, y + 9)
    c.line(x + 1, y + 9, x + 3, y + 9)
    if bar:
        c.line(x - 2, y, x + 2, y)


def magnifier(c, sign):
    c.ring(14.5, 14.5, 8, 6)
    c.line(20, 20, 28, 28, 3)
    if sign == '+':
        plus(c, 14, 14)
    elif sign == '-':
        minus(c, 14, 14)


def pencil(c, body):
    c.poly([(1, 15.5), (8, 12), (8, 19)])
    if body == 'filled':
        c.rect(8, 12, 27, 19)
    else:
        c.line(8, 12, 26, 12)
        c.line(8, 18, 26, 18)
        c.line(26, 12, 26, 18)
        if body == 'hatched':
            for x in range(10, 26, 3):
                c.line(x, 13, x + 3, 17)
        elif body == 'banded':
            c.rect(12, 13, 14, 18)
            c.rect(20, 13, 22, 18)
    c.line(3, 14, 3, 17)


def crosshair(c, x, y, reach, gap, target, dashed):
    for t in range(gap, reach + 1):
        if dashed and t % 3 == 2:
            continue
        for px, py in ((x + t, y), (x - t, y), (x, y + t), (x, y - t)):
            c.dot(px, py, target)


def hand_open(c):
    c.poly([(9, 16), (9, 26), (13, 30), (23, 30), (25, 24), (25, 16)])
    for fx, top in ((10, 6), (14, 3), (18, 4), (22, 7)):
        c.rect(fx, top, fx + 3, 17)
    c.line(7, 15, 10, 20, 3)


def hand_closed(c):
    c.poly([(9, 14), (9, 24), (13, 29), (23, 29), (25, 23), (25, 14)])
    for fx in (10, 14, 18, 22):
        c.rect(fx, 11, fx + 3, 15)


def hand_pointing(c, x, y):
    c.rect(x - 1, y, x + 2, y + 11)
    c.poly([(x - 5, y + 10), (x - 5, y + 20), (x - 2, y + 24), (x + 9, y + 24), (x + 11, y + 18), (x + 11, y + 10)])


def knob(c, angle):
    c.ring(16.5, 16.5, 10, 8)
    a = math.radians(angle)
    c.line(16, 16, round(16 + 7 * math.sin(a)), round(16 - 7 * math.cos(a)), 2)


def chevron(c, apex, direction):
    x, y = apex
    dx, dy = direction        # where the apex points
    px, py = -dy, dx
    for s in (1, -1):
        ex, ey = x - dx * 7 + px * s * 10, y - dy * 7 + py * s * 10
        c.line(x, y, ex, ey, 2)
        c.arrowhead(round(ex), round(ey), (px * s, py * s), 3)


def bent_arrow(c, hot, corner):
    x, y = hot
    sx, sy = corner           # the corner's side: -1 left/top, +1 right/bottom
    cx, cy = x - sx * 6, y - sy * 6
    c.line(cx + sx * 6, cy, cx + sx * 6, cy - sy * 9, 2)
    c.line(cx, cy + sy * 6, cx - sx * 9, cy + sy * 6, 2)
    c.line(cx + sx * 6, cy, cx, cy + sy * 6, 2)
    c.arrowhead(cx + sx * 6, cy - sy * 10, (0, -sy), 3)
    c.arrowhead(cx - sx * 10, cy + sy * 6, (-sx, 0), 3)


def make(id_):
    # Arrows and the variants built on the one with the white outline.
    if id_ == 2002:
        # The preview's ruler: a short rule with ticks under a cross.
        c = Cursor((15, 15))
        crosshair(c, 15, 15, 6, 1, None, dashed=False)
        c.rect(18, 22, 31, 27)
        for x in range(20, 31, 3):
            c.line(x, 22, x, 24, target=c.white)
    elif id_ == 25000:
        # The module's own arrow, beside the system arrow the framework
        # shows under the same number.
        c = Cursor((1, 1))
        arrow(c, 1, 1)
    elif id_ == 25001:
        c = Cursor((9, 9))
        arrow_outline(c, 13, 12)
        arrow(c, 9, 9)
    elif id_ in (25003, 25036):
        c = Cursor((15, 18))
        ibeam(c, 15, 18, bar=True)
    elif id_ == 25035:
        c = Cursor((15, 18))
        ibeam(c, 15, 18)
    elif id_ == 25005:
        c = Cursor((16, 16))
        hand_open(c)
    elif id_ == 25006:
        c = Cursor((16, 17))
        hand_closed(c)
    elif id_ == 25007:
        c = Cursor((9, 6))
        hand_pointing(c, 9, 6)
    elif id_ in (25008, 25009, 25010):
        c = Cursor((14, 14))
        magnifier(c, {25008: '+', 25009: '-', 25010: ''}[id_])
    elif id_ in (25011, 25047, 25048, 25049, 25050, 25051):
        c = Cursor((1, 15))
        pencil(c, {25047: 'filled', 25048: 'hatched', 25049: 'banded'}.get(id_, 'outline'))
        if id_ == 25050:
            plus(c, 20, 5)
        elif id_ == 25051:
            minus(c, 20, 5)
    elif id_ in (25021, 25023):
        c = Cursor((15, 15))
        if id_ == 25021:
            c.rect(14, 5, 17, 26)
        else:
            c.line(13, 5, 13, 25)
            c.line(17, 5, 17, 25)
        c.line(6, 15, 11, 15)
        c.line(20, 15, 25, 15)
        c.arrowhead(6, 15, (-1, 0), 4)
        c.arrowhead(25, 15, (1, 0), 4)
    elif id_ in (25022, 25024):
        c = Cursor((15, 15))
        if id_ == 25022:
            c.rect(5, 14, 26, 17)
        else:
            c.line(5, 13, 25, 13)
            c.line(5, 17, 25, 17)
        c.line(15, 6, 15, 11)
        c.line(15, 20, 15, 25)
        c.arrowhead(15, 6, (0, -1), 4)
        c.arrowhead(15, 25, (0, 1), 4)
    elif 25025 <= id_ <= 25031 or id_ in (25046, 25055):
        c = Cursor((9, 9) if id_ != 25055 else (11, 9))
        if id_ == 25029:
            arrow(c, 9, 9, SHORT_ARROW)
        else:
            arrow(c, c.hot[0], 9)
        if id_ == 25026:
            plus(c, 23, 23)
        elif id_ == 25027:
            minus(c, 23, 23)
        elif id_ == 25028:
            cross(c, 23, 23)
        elif id_ in (25030, 25031):
            four_arrows(c, 24, 24, 5, 2)
            if id_ == 25031:
                c.white.update({(24, 24)})
        elif id_ == 25046:
            c.rect(20, 18, 29, 29)
            for y in (21, 24, 27):
                c.line(22, y, 27, y, target=c.white)
        elif id_ == 25055:
            c.ring(24.5, 24.5, 5, 3.5)
            c.dot(24, 24)
    elif id_ in (25032, 25033, 25034):
        c = Cursor((15, 15))
        crosshair(c, 15, 15, 14, 2, c.invert, dashed=True)
        if id_ == 25033:
            plus(c, 25, 25, 2)
        elif id_ == 25034:
            minus(c, 25, 25, 2)
    elif id_ == 25037:
        c = Cursor((15, 15))
        c.line(5, 15, 25, 15)
        c.arrowhead(4, 15, (-1, 0), 3)
        c.arrowhead(26, 15, (1, 0), 3)
    elif 25038 <= id_ <= 25045:
        c = Cursor((16, 16))
        knob(c, 45 * (id_ - 25038))
    elif id_ == 25052:
        c = Cursor((16, 14))
        c.rect(8, 4, 11, 21)
        c.rect(8, 18, 25, 21)
        c.rect(21, 7, 24, 28)
        c.rect(4, 7, 24, 10)
    elif id_ == 25053:
        c = Cursor((14, 15))
        c.ring(7.5, 24.5, 4, 2)
        c.ring(21.5, 24.5, 4, 2)
        c.line(9, 21, 19, 4, 2)
        c.line(19, 21, 9, 4, 2)
    elif id_ == 25054:
        c = Cursor((9, 22))
        c.line(9, 22, 19, 12, 2)
        c.poly([(17, 9), (23, 15), (27, 11), (21, 5)])
        plus(c, 24, 25)
    elif id_ in (25056, 25057, 25058, 25059):
        apex, direction = {25056: ((16, 13), (0, -1)), 25057: ((13, 15), (-1, 0)),
                           25058: ((16, 18), (0, 1)), 25059: ((18, 15), (1, 0))}[id_]
        c = Cursor(apex)
        chevron(c, apex, direction)
    elif id_ in (25060, 25061, 25062, 25063):
        hot, corner = {25060: ((13, 14), (-1, -1)), 25061: ((18, 14), (1, -1)),
                       25062: ((13, 17), (-1, 1)), 25063: ((18, 17), (1, 1))}[id_]
        c = Cursor(hot)
        bent_arrow(c, hot, corner)
    elif id_ == 25064:
        c = Cursor((9, 21))
        c.line(9, 21, 28, 21)
        c.line(9, 21, 21, 6)
        for t in range(0, 52, 4):
            a = math.radians(t)
            c.dot(round(9 + 12 * math.cos(a)), round(21 - 12 * math.sin(a)))
    elif id_ == 25065:
        c = Cursor((15, 15))
        four_arrows(c, 15, 15, 11, 3)
    elif id_ == 25066:
        c = Cursor((15, 8))
        hand_pointing(c, 15, 8)
        c.arrowhead(5, 14, (-1, 0), 3)
        c.arrowhead(26, 14, (1, 0), 3)
    elif id_ == 25067:
        c = Cursor((20, 20))
        c.poly([(6, 14), (14, 6), (24, 16), (16, 24)])
        c.white.update({(x, y) for x in range(10, 18) for y in range(11, 18) if x + y > 24 and x + y < 30})
        c.line(20, 20, 20, 26, 2)
    elif id_ == 25068:
        c = Cursor((15, 15))
        crosshair(c, 15, 15, 12, 0, None, dashed=False)
    elif id_ == 25069:
        c = Cursor((11, 10))
        crosshair(c, 11, 10, 6, 1, None, dashed=False)
        c.ring(11.5, 24.5, 5, 0)
    elif id_ == 25070:
        c = Cursor((15, 15))
        four_arrows(c, 15, 15, 10, 4, 2)
    elif id_ == 25071:
        c = Cursor((9, 10))
        crosshair(c, 9, 10, 6, 1, None, dashed=False)
        c.ring(9.5, 23.5, 5, 3.5)
    else:
        raise ValueError(id_)
    return c


# The numbers the framework shows as the system's own cursors get no module
# cursor; the arrow (25000) has one as well.
SYSTEM = {25002, 25004, 25012, 25013, 25014, 25015, 25016, 25017, 25018, 25019, 25020}


def main():
    folder = os.path.join('resources', 'RT_GROUP_CURSOR')
    os.makedirs(folder, exist_ok=True)
    for id_ in [2002] + list(range(25000, 25072)):
        if id_ not in SYSTEM:
            write_cur(os.path.join(folder, '%d.cur' % id_), make(id_))


if __name__ == '__main__':
    main()
