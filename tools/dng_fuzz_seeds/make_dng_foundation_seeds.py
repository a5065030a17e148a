#!/usr/bin/python3
"""Seeds of the DNG foundation's opcode-list and camera-profile fuzz targets.

Usage: make_dng_foundation_seeds.py FUZZ_DIR   (fuzz/dng/foundation)
Writes corpus/dng_opcode_list/* and corpus/dng_camera_profile/*.
"""
import os
import struct
import sys


def opcode_list(records):
    out = struct.pack(">I", len(records))
    for oid, version, flags, params in records:
        out += struct.pack(">IIII", oid, version, flags, len(params)) + params
    return out


def area_record(t, l, b, r, plane=0, planes=1, rp=1, cp=1):
    return struct.pack(">iiiiIIII", t, l, b, r, plane, planes, rp, cp)


def profile(entries, order="<"):
    """A stand-alone profile: entries are (tag, type, values, format)."""
    count = len(entries)
    ifd = 8
    data_offset = ifd + 2 + 12 * count + 4
    head = (b"II" if order == "<" else b"MM") + struct.pack(order + "HI", 0x4352, ifd)
    table = struct.pack(order + "H", count)
    blob = b""
    for tag, typ, vals, fmt in sorted(entries):
        payload = struct.pack(order + fmt * len(vals), *vals) if fmt else vals
        n = len(vals) if fmt else len(vals)
        if typ in (5, 10):
            n = len(vals) // 2
        if len(payload) <= 4:
            table += struct.pack(order + "HHI", tag, typ, n) + payload.ljust(4, b"\0")
        else:
            table += struct.pack(order + "HHII", tag, typ, n, data_offset + len(blob))
            blob += payload
            if len(blob) % 2:
                blob += b"\0"
    table += struct.pack(order + "I", 0)
    return head + table + blob


def concrete_opcodes():
    """One well-formed record of every opcode id the reader builds."""
    area = area_record(0, 0, 24, 20, 0, 3, 2, 1)
    warp = struct.pack(">II", 20 + 48 * 3, 3)
    for p in range(3):
        warp += struct.pack(">6d", 1.0 + 0.001 * p, -0.05, 0.01, 0.0, 1e-4, -2e-4)
    warp += struct.pack(">2d", 0.48, 0.52)
    fisheye = struct.pack(">II", 20 + 32, 1) + struct.pack(">6d", 1.0, -0.1, 0.02, -0.001, 0.5, 0.5)
    vignette = struct.pack(">I7d", 56, 0.3, -0.1, 0.05, 0.0, -0.001, 0.49, 0.51)
    trim = struct.pack(">I4i", 16, 1, 1, 23, 19)
    constant = struct.pack(">III", 8, 0, 1)
    bad_list = struct.pack(">IIII", 12 + 8 * 5, 1, 3, 1) + struct.pack(">6i", 5, 5, 2, 9, 5, 7) + \
        struct.pack(">4i", 10, 12, 22, 13)
    table = struct.pack(">I", 36 + 6) + area + struct.pack(">I3H", 3, 100, 20000, 65535)
    poly = struct.pack(">I", 44 + 16) + area + struct.pack(">I3d", 2, 0.01, 0.98, 0.01)
    gains = struct.pack(">4f", 1.0, 1.5, 2.0, 2.5)
    gain = struct.pack(">I", 76 + 16) + area + struct.pack(">ii4dI", 2, 2, 0.5, 0.5, 0.25, 0.25, 1) + gains
    rows = struct.pack(">I", 36 + 48) + area + struct.pack(">I12f", 12, *[0.01 * i for i in range(12)])
    cols = struct.pack(">I", 36 + 80) + area + struct.pack(">I20f", 20, *[1.0 - 0.01 * i for i in range(20)])
    return [(1, 0x01030000, 0, warp[4:]), (2, 0x01030000, 1, fisheye[4:]), (3, 0x01030000, 0, vignette[4:]),
            (7, 0x01030000, 0, table[4:]), (8, 0x01030000, 0, poly[4:]), (9, 0x01030000, 0, gain[4:]),
            (10, 0x01030000, 0, rows[4:]), (11, 0x01030000, 0, cols[4:]), (12, 0x01030000, 0, rows[4:]),
            (13, 0x01030000, 0, cols[4:]), (4, 0x01030000, 0, constant[4:]),
            (5, 0x01030000, 0, bad_list[4:]), (6, 0x01030000, 0, trim[4:])]


def main():
    # A folder argument is required; anything looking like an option only asks for the usage.
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        sys.stderr.write(__doc__)
        sys.exit(0 if len(sys.argv) == 2 and sys.argv[1] in ("-h", "--help") else 2)
    root = sys.argv[1]
    ops = os.path.join(root, "corpus", "dng_opcode_list")
    os.makedirs(ops, exist_ok=True)
    everything = [(i, 0x01030000, i & 3, bytes(range(i * 2))) for i in range(1, 14)]
    everything.append((99, 0x01050000, 0xF0000001, b"\x01\x02\x03"))
    seeds = {
        "empty": opcode_list([]),
        "all_ids": opcode_list(everything),
        "area_grid": opcode_list([(12, 0x01030000, 0, area_record(0, 0, 100, 100, 0, 3, 2, 2) + b"\0\0\0\1" +
                                   struct.pack(">f", 1.5))]),
        "private": opcode_list([(0, 0x01040000, 0, b"")]),
        "concrete": opcode_list(concrete_opcodes()),
    }
    for name, data in seeds.items():
        with open(os.path.join(ops, name), "wb") as f:
            f.write(data)

    prof = os.path.join(root, "corpus", "dng_camera_profile")
    os.makedirs(prof, exist_ok=True)
    cm = []
    for v in (0.8, -0.2, -0.1, -0.4, 1.2, 0.2, -0.05, 0.1, 0.6):
        cm += [int(v * 10000), 10000]
    hs = []
    for h in range(2):
        for s in range(1, 3):
            hs += [float(h * 10 + s), 1.5, 0.5]
    base = [
        (50721, 10, cm, "i"),
        (50778, 3, [17], "H"),
        (50936, 2, b"Seed\0", None),
        (50942, 2, b"(c)\0", None),
        (50941, 4, [1], "I"),
    ]
    full = base + [
        (50722, 10, cm, "i"),
        (50779, 3, [21], "H"),
        (50937, 4, [2, 3, 0], "I"),
        (50938, 11, hs, "f"),
        (50939, 11, hs, "f"),
        (50940, 11, [0.0, 0.0, 0.5, 0.6, 1.0, 1.0], "f"),
        (51109, 10, [-5, 10], "i"),
    ]
    for name, data in {"minimal": profile(base), "full": profile(full), "big_endian": profile(full, ">")}.items():
        with open(os.path.join(prof, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
