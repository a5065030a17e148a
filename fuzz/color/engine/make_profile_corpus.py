#!/usr/bin/env python3
"""Writes the profile fuzz corpus: a few small profiles of Debian's ICC
packages (icc-profiles-free, colord-data, libgs-common, argyll-ref) and
damaged forms of them. Run from this folder."""
import os
import struct

SOURCES = {
    "argyll-lab2lab.icm": "/usr/share/color/argyll/ref/lab2lab.icm",
    "free-Gray.icc": "/usr/share/color/icc/Gray.icc",
    "free-LStar-RGB.icc": "/usr/share/color/icc/LStar-RGB.icc",
    "gs-ps_cmyk.icc": "/usr/share/color/icc/ghostscript/ps_cmyk.icc",
    "gs-ps_rgb.icc": "/usr/share/color/icc/ghostscript/ps_rgb.icc",
    "gs-scrgb.icc": "/usr/share/color/icc/ghostscript/scrgb.icc",
    "colord-Gamma5000K.icc": "/usr/share/color/icc/colord/Gamma5000K.icc",
}


def tag_table(b):
    n = struct.unpack(">I", b[128:132])[0]
    return [struct.unpack(">4sII", b[132 + 12 * i:144 + 12 * i]) for i in range(n)]


def put32(b, at, v):
    b[at:at + 4] = struct.pack(">I", v & 0xFFFFFFFF)


def main():
    out = "corpus/profile"
    os.makedirs(out, exist_ok=True)
    for name, path in SOURCES.items():
        with open(path, "rb") as f:
            data = f.read()
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    base = bytearray(open(SOURCES["gs-ps_rgb.icc"], "rb").read())
    damaged = {}
    b = bytearray(base); put32(b, 0, len(b) + 100); damaged["size-beyond-data"] = b
    b = bytearray(base); put32(b, 128, 4097); damaged["tag-count-4097"] = b
    b = bytearray(base); put32(b, 128, 60); damaged["tag-table-past-size"] = b
    b = bytearray(base); put32(b, 136, 132); damaged["tag-inside-table"] = b
    b = bytearray(base); put32(b, 140, 0xFFFFFFF0); damaged["tag-size-wraps"] = b
    b = bytearray(base[:200]); damaged["truncated"] = b
    b = bytearray(base); b[36:40] = b"xxxx"; damaged["bad-magic"] = b
    mluc = bytearray(base)
    for sig, off, size in tag_table(base):
        if base[off:off + 4] == b"mluc":
            put32(mluc, off + 8, 0x7FFFFFFF)
            break
    damaged["mluc-count-huge"] = mluc
    short = bytearray(base)
    for i, (sig, off, size) in enumerate(tag_table(base)):
        put32(short, 140 + 12 * i, 2)
    damaged["tags-two-bytes"] = short
    v2 = bytearray(open(SOURCES["free-Gray.icc"], "rb").read())
    for sig, off, size in tag_table(v2):
        if v2[off:off + 4] == b"desc":
            put32(v2, off + 8, 0xFFFFFFF0)
    damaged["desc-count-huge"] = v2
    tail = bytearray(open(SOURCES["free-Gray.icc"], "rb").read())
    for sig, off, size in tag_table(tail):
        if tail[off:off + 4] == b"desc":
            # The text fills the tag: nothing of the Unicode part is left.
            put32(tail, off + 8, size - 12)
            tail[off + 12:off + size - 1] = b"A" * (size - 13)
            tail[off + size - 1] = 0
    damaged["desc-text-fills-tag"] = tail
    for name, data in damaged.items():
        with open(os.path.join(out, name + ".icc"), "wb") as f:
            f.write(bytes(data))


if __name__ == "__main__":
    main()
