#!/usr/bin/python3
"""Writes small uncompressed DNGs that reach every linearisation path.

Usage: make_negative_seeds.py FOLDER

linear_table.dng: three-sample linear raw with a LinearizationTable, per-row
and per-column black deltas and an ActiveArea. cfa_quad.dng: a GRBG mosaic
with a 2 x 2 black pattern, a DefaultCrop inside the image and an
opcode list 3 (TrimBounds). Both are seeds of the negative's fuzz corpus.
"""
import struct
import sys


def tiff(entries, data):
    """Little-endian TIFF: one directory, values after it, strip data last."""
    entries = sorted(entries, key=lambda e: e[0])
    size = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 7: 1, 10: 8, 12: 8}
    ifd_size = 2 + 12 * (len(entries) + 2) + 4
    values = b""
    out = []
    data_at = None
    for pass_ in range(2):
        values = b""
        out = []
        base = 8 + ifd_size
        for tag, typ, vals in entries + [(273, 4, [data_at or 0]), (279, 4, [len(data)])]:
            if isinstance(vals, bytes):
                raw, count = vals, len(vals)
            else:
                fmt = {1: "B", 3: "H", 4: "I", 5: "II", 10: "ii", 12: "d"}[typ]
                flat = []
                for v in vals:
                    flat.extend(v if isinstance(v, tuple) else [v])
                raw = struct.pack("<" + fmt[0] * len(flat), *flat)
                count = len(vals)
            if len(raw) <= 4:
                out.append(struct.pack("<HHI", tag, typ, count) + raw.ljust(4, b"\0"))
            else:
                out.append(struct.pack("<HHII", tag, typ, count, base + len(values)))
                values += raw + (b"\0" if len(raw) & 1 else b"")
        data_at = 8 + ifd_size + len(values)
    entries_sorted = sorted(out, key=lambda b: struct.unpack("<H", b[:2])[0])
    head = b"II*\0" + struct.pack("<I", 8)
    ifd = struct.pack("<H", len(entries_sorted)) + b"".join(entries_sorted) + b"\0\0\0\0"
    return head + ifd + values + data


def common(width, height, spp, photometric):
    return [
        (254, 4, [0]), (256, 4, [width]), (257, 4, [height]), (258, 3, [16] * spp), (259, 3, [1]),
        (262, 3, [photometric]), (271, 2, b"Kestrin\0"), (272, 2, b"Seed\0"), (277, 3, [spp]),
        (278, 4, [height]), (284, 3, [1]), (50706, 1, bytes([1, 4, 0, 0])),
        (50708, 2, b"Kestrin Seed\0"),
        (50721, 10, [(8, 10), (-2, 10), (0, 1), (-1, 10), (11, 10), (2, 10), (0, 1), (2, 10), (7, 10)]),
        (50778, 3, [21]), (50728, 5, [(1, 2), (1, 1), (2, 3)]),
    ]


def samples(width, height, spp):
    return b"".join(struct.pack("<H", 300 + (i * 53) % 3600) for i in range(width * height * spp))


def main():
    folder = sys.argv[1]
    w, h = 12, 10
    e = common(w, h, 3, 34892)
    e += [(50712, 3, [min(4000, i * i // 4) for i in range(128)] + [4000]),
          (50714, 5, [(64, 1), (70, 1), (80, 1)]), (50717, 4, [4000, 4000, 4000]),
          (50715, 10, [(i % 3, 2) for i in range(w - 2)]), (50716, 10, [((i % 2) - 1, 1) for i in range(h - 2)]),
          (50829, 4, [1, 1, h - 1, w - 1])]
    with open(folder + "/linear_table.dng", "wb") as f:
        f.write(tiff(e, samples(w, h, 3)))

    e = common(w, h, 1, 32803)
    trim = struct.pack(">IIIIIIIII", 1, 6, 0x01030000, 0, 16, 1, 1, 7, 9)
    e += [(33421, 3, [2, 2]), (33422, 1, bytes([1, 0, 2, 1])), (50713, 3, [2, 2]),
          (50714, 5, [(128, 1), (130, 1), (129, 1), (131, 1)]), (50717, 4, [4000]),
          (50719, 5, [(1, 1), (1, 1)]), (50720, 5, [(10, 1), (8, 1)]), (51022, 7, trim)]
    with open(folder + "/cfa_quad.dng", "wb") as f:
        f.write(tiff(e, samples(w, h, 1)))


if __name__ == "__main__":
    main()
