#!/usr/bin/env python3
"""Writes the transform fuzz corpus: small profiles of Debian's ICC packages
with lookup-table, matrix/TRC, gray and abstract forms, plus made profiles
with a multi-process element and an lutAtoB tag. Run from this folder."""
import os
import struct

SOURCES = {
    "argyll-lab2lab.icm": "/usr/share/color/argyll/ref/lab2lab.icm",
    "free-Gray.icc": "/usr/share/color/icc/Gray.icc",
    "free-LStar-RGB.icc": "/usr/share/color/icc/LStar-RGB.icc",
    "gs-ps_cmyk.icc": "/usr/share/color/icc/ghostscript/ps_cmyk.icc",
    "gs-sgray.icc": "/usr/share/color/icc/ghostscript/sgray.icc",
    "colord-Gamma5000K.icc": "/usr/share/color/icc/colord/Gamma5000K.icc",
}


def f32(v):
    return struct.pack(">f", v)


def profile(space, pcs, cls, version, tags):
    body = b""
    table = b""
    offset = 132 + 12 * len(tags)
    for sig, data in tags:
        while len(data) % 4:
            data += b"\0"
        table += struct.pack(">4sII", sig, offset + len(body), len(data))
        body += data
    header = bytearray(128)
    struct.pack_into(">I4s4s4s", header, 8, version, cls, space, pcs)
    header[36:40] = b"acsp"
    struct.pack_into(">iii", header, 68, 0xF6D6, 0x10000, 0xD32D)
    data = bytes(header) + struct.pack(">I", len(tags)) + table + body
    return struct.pack(">I", len(data)) + data[4:]


def mpet_gray():
    # One curve set: a formula, a sampled and a formula segment.
    seg1 = b"parf" + b"\0" * 4 + struct.pack(">HH", 0, 0) + f32(1) + f32(1) + f32(0) + f32(0)
    seg2 = b"samf" + b"\0" * 4 + struct.pack(">I", 3) + f32(0.5) + f32(0.6) + f32(0.7)
    curf = b"curf" + b"\0" * 4 + struct.pack(">HH", 3, 0) + f32(0.25) + f32(0.75) + seg1 + seg2 + seg1
    cvst = b"cvst" + b"\0" * 4 + struct.pack(">HHII", 1, 1, 20, len(curf)) + curf
    matf = b"matf" + b"\0" * 4 + struct.pack(">HH", 1, 3) + f32(0.9) + f32(1.0) + f32(0.8) + f32(0) + f32(0) + f32(0)
    clut = (b"clut" + b"\0" * 4 + struct.pack(">HH", 3, 3) + bytes([2, 2, 2]) + b"\0" * 13 +
            b"".join(f32(((n >> (2 - k)) & 1) * 0.9) for n in range(8) for k in range(3)))
    elements = [cvst, matf, clut]
    head = b"mpet" + b"\0" * 4 + struct.pack(">HHI", 1, 3, len(elements))
    pos = len(head) + 8 * len(elements)
    table = b""
    for e in elements:
        table += struct.pack(">II", pos, len(e))
        pos += len(e)
    tag = head + table + b"".join(elements)
    kTRC = b"curv" + b"\0" * 4 + struct.pack(">IH", 1, 0x0100)
    return profile(b"GRAY", b"XYZ ", b"mntr", 0x04200000, [(b"D2B0", tag), (b"kTRC", kTRC)])


def lut_ab_rgb():
    curve = b"para" + b"\0" * 4 + struct.pack(">HH", 0, 0) + struct.pack(">i", 0x24000)
    curves = b"".join(curve + b"\0" * 2 for _ in range(3))
    clut = bytes([2, 2, 2]) + b"\0" * 13 + bytes([2, 0, 0, 0])
    clut += b"".join(struct.pack(">H", ((n >> (2 - k)) & 1) * 50000) for n in range(8) for k in range(3))
    head = b"mAB " + b"\0" * 4 + bytes([3, 3, 0, 0])
    a_off = 32
    c_off = a_off + len(curves)
    b_off = c_off + len(clut)
    while b_off % 4:
        b_off += 1
    tag = head + struct.pack(">IIIII", b_off, 0, 0, c_off, a_off) + curves + clut
    tag += b"\0" * (b_off - len(tag)) + curves
    return profile(b"RGB ", b"Lab ", b"scnr", 0x04200000, [(b"A2B0", tag)])


def main():
    out = "corpus/transform"
    os.makedirs(out, exist_ok=True)
    for name, path in SOURCES.items():
        with open(path, "rb") as f:
            data = f.read()
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    with open(os.path.join(out, "made-mpet-gray.icc"), "wb") as f:
        f.write(mpet_gray())
    with open(os.path.join(out, "made-lutAtoB-rgb.icc"), "wb") as f:
        f.write(lut_ab_rgb())
    # A multi-process element whose sampled segment claims 2^30 samples.
    b = bytearray(mpet_gray())
    at = b.find(b"samf")
    struct.pack_into(">I", b, at + 8, 0x40000000)
    with open(os.path.join(out, "samf-count-huge.icc"), "wb") as f:
        f.write(b)


if __name__ == "__main__":
    main()
