#!/usr/bin/python3
"""Independent reference for camera-profile fingerprints of ".dcp" files.

Reads each stand-alone profile with its own small TIFF reader, applies the
profile's storage rules (colour matrices scaled so D50 maps to at most 1 when
off by more than 1 %, then every matrix rounded to 1/10000; zero-saturation
map entries with value scale 1, filled from the first saturation when absent;
baseline exposure offset in hundredths) and prints, per file, the MD5 of the
profile's colour data in its little-endian layout:
    <path> TAB <32 hex digits>
Usage: dcp_fingerprint.py FILE...
"""
import hashlib
import math
import struct
import sys

TYPE_SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8}
D50 = (0.3457 / 0.3585, 1.0, (1.0 - 0.3457 - 0.3585) / 0.3585)


def round_half_away(x):
    return int(x + 0.5) if x > 0 else int(x - 0.5)


def read_profile(data):
    order = "<" if data[:2] == b"II" else ">"
    (magic, ifd) = struct.unpack(order + "HI", data[2:8])
    assert magic == 0x4352
    (count,) = struct.unpack(order + "H", data[ifd:ifd + 2])
    tags = {}
    for k in range(count):
        e = ifd + 2 + 12 * k
        code, typ, n = struct.unpack(order + "HHI", data[e:e + 8])
        size = TYPE_SIZES.get(typ, 0) * n
        offset = e + 8 if size <= 4 else struct.unpack(order + "I", data[e + 8:e + 12])[0]
        tags[code] = (typ, n, offset)
    return order, tags


def values(data, order, tag):
    typ, n, off = tag
    if typ in (5, 10):
        fmt = "I" if typ == 5 else "i"
        raw = struct.unpack(order + "%d%s" % (2 * n, fmt), data[off:off + 8 * n])
        return [raw[2 * j] / raw[2 * j + 1] if raw[2 * j + 1] else 0.0 for j in range(n)]
    fmt = {1: "B", 3: "H", 4: "I", 8: "h", 9: "i", 11: "f", 12: "d"}[typ]
    return list(struct.unpack(order + "%d%s" % (n, fmt), data[off:off + TYPE_SIZES[typ] * n]))


def text(data, tag):
    if tag is None:
        return b""
    typ, n, off = tag
    raw = data[off:off + n].split(b"\0")[0]
    try:
        raw.decode("utf-8")
        return raw
    except UnicodeDecodeError:
        return raw.decode("cp1252").encode("utf-8")


def matrix(data, order, tags, code, cols=3):
    if code not in tags:
        return []
    v = values(data, order, tags[code])
    return [v[r * cols:(r + 1) * cols] for r in range(len(v) // cols)]


def round_matrix(m):
    return [[round_half_away(x * 10000.0) * (1.0 / 10000.0) for x in row] for row in m]


def normalize_color(m):
    if not m:
        return m
    w = []
    for row in m:
        s = 0.0
        for k in range(3):
            s += row[k] * D50[k]
        w.append(s)
    top = max(w)
    if top > 0.0 and (top < 0.99 or top > 1.01):
        f = 1.0 / top
        m = [[x * f for x in row] for row in m]
    return round_matrix(m)


def read_map(data, order, tags, dims_code, data_code):
    if dims_code not in tags or data_code not in tags:
        return None
    hues, sats, vals = values(data, order, tags[dims_code])
    typ, n, off = tags[data_code]
    vals = vals or 1
    skip = n == hues * (sats - 1) * vals * 3
    floats = values(data, order, tags[data_code])
    # Per (value, hue) row: saturation 0 keeps value scale 1; when absent it
    # takes the first saturation's hue shift and saturation scale.
    row = (sats - 1 if skip else sats) * 3
    flat = []
    for r in range(hues * vals):
        chunk = list(floats[r * row:(r + 1) * row])
        if skip:
            chunk = [chunk[0], chunk[1], 1.0] + chunk if sats > 1 else chunk
        elif chunk:
            chunk[2] = 1.0
        flat.extend(chunk)
    if hues == 0 or sats < 2:
        return None
    # The entries' three values each, in their order, as they are hashed.
    return hues, sats, vals, flat


def fingerprint(path):
    data = open(path, "rb").read()
    order, tags = read_profile(data)
    out = b""
    cm1 = normalize_color(matrix(data, order, tags, 50721))
    cm2 = normalize_color(matrix(data, order, tags, 50722))
    k = len(cm1)
    fm1 = round_matrix(matrix(data, order, tags, 50964, k or 3))
    fm2 = round_matrix(matrix(data, order, tags, 50965, k or 3)) if cm2 else []
    ill1 = values(data, order, tags[50778])[0] if 50778 in tags else 0
    ill2 = values(data, order, tags[50779])[0] if 50779 in tags and cm2 else 0

    def put_matrix(m):
        b = b""
        for row in m:
            for x in row:
                b += struct.pack("<ii", round_half_away(x * 10000.0), 10000)
        return b

    def put_map(mp):
        hues, sats, vals, flat = mp
        return struct.pack("<III", hues, sats, vals) + struct.pack("<%df" % len(flat), *flat)

    second = len(cm2) == k and cm2 and len(cm2[0]) == 3
    if k >= 2 and len(cm1[0]) == 3:
        out += struct.pack("<H", ill1) + put_matrix(cm1)
        if fm1 and len(fm1) == 3 and len(fm1[0]) == k:
            out += put_matrix(fm1)
        if second:
            out += struct.pack("<H", ill2) + put_matrix(cm2)
            if fm2 and len(fm2) == 3 and len(fm2[0]) == k:
                out += put_matrix(fm2)
        out += text(data, tags.get(50936)) + text(data, tags.get(50932))
        policy = values(data, order, tags[50941])[0] if 50941 in tags else 0
        out += struct.pack("<I", policy) + text(data, tags.get(50942))
        m1 = read_map(data, order, tags, 50937, 50938)
        m2 = read_map(data, order, tags, 50937, 50939)
        wrote = False
        if m1:
            out += put_map(m1)
            wrote = True
        if m2 and second:
            out += put_map(m2)
            wrote = True
        enc = values(data, order, tags[51107])[0] if 51107 in tags else 0
        if wrote and enc:
            out += struct.pack("<I", enc)
        look = read_map(data, order, tags, 50981, 50982)
        if look:
            out += put_map(look)
            lenc = values(data, order, tags[51108])[0] if 51108 in tags else 0
            if lenc:
                out += struct.pack("<I", lenc)
        if 51109 in tags:
            beo = values(data, order, tags[51109])[0]
            n = round_half_away(beo * 100.0)
            if n:
                out += struct.pack("<d", n / 100.0)
        black = values(data, order, tags[51110])[0] if 51110 in tags else 0
        if black:
            out += struct.pack("<I", black)
        if 50940 in tags:
            pts = values(data, order, tags[50940])
            coords = [(pts[j], pts[j + 1]) for j in range(0, len(pts) - 1, 2)]
            ok = len(pts) % 2 == 0 and len(coords) >= 2 and all(0 <= x <= 1 and 0 <= y <= 1 for x, y in coords) and \
                all(coords[j][0] > coords[j - 1][0] for j in range(1, len(coords)))
            if ok:
                out += struct.pack("<%df" % (2 * len(coords)), *[v for c in coords for v in c])
    return hashlib.md5(out).hexdigest().upper()


for p in sys.argv[1:]:
    print("%s\t%s" % (p, fingerprint(p)))
