"""Fixtures for the raw engine's file input, written on demand by its tests.

usage:
  make_fixtures.py canon OUT.tif [NOTE_OUT]   a small RGB TIFF whose EXIF block
      holds a Canon-style maker note (offsets from the file's start);
      NOTE_OUT, when given, receives the maker note's own bytes
  make_fixtures.py wrap NOTE OUT.tif          the same TIFF around other
      maker-note bytes (what the maker-note fuzz target parses)
  make_fixtures.py images OUT_DIR             rgb8.tif, rgb16.tif, gray8.tif and
      linear.dng (uncompressed, by tifffile) with their samples as .bin, and
      picture.ppm / picture.pgm for cjpeg
  make_fixtures.py jpegstrip IN.tif OUT.jpg   the JPEG stream of a JPEG-in-TIFF
      file's single strip, its tables merged in
  make_fixtures.py cube OUT.tif OUT.bin       8-bit RGB samples spanning the colour
      cube (16 levels a channel), as a TIFF and as raw bytes
  make_fixtures.py romm OUT.icc               an ICC profile of linear ROMM RGB:
      the published D50 primaries with identity curves
  make_fixtures.py tobin IN.tif OUT.bin       a TIFF's samples as raw bytes
"""
import struct
import sys

import numpy as np
import tifffile

BYTE, ASCII, SHORT, LONG, RATIONAL, UNDEFINED = 1, 2, 3, 4, 5, 7


def short(tag, values):
    return (tag, SHORT, len(values), struct.pack("<%dH" % len(values), *values))


def long_(tag, values):
    return (tag, LONG, len(values), struct.pack("<%dI" % len(values), *values))


def ascii_(tag, text):
    data = text.encode() + b"\0"
    return (tag, ASCII, len(data), data)


def undefined(tag, data):
    return (tag, UNDEFINED, len(data), data)


def ifd(entries, at, next_ifd=0):
    """One little-endian directory at file offset `at`, its values after it."""
    entries = sorted(entries)
    values_at = at + 2 + 12 * len(entries) + 4
    head, values = struct.pack("<H", len(entries)), b""
    for tag, kind, count, payload in entries:
        if len(payload) <= 4:
            head += struct.pack("<HHI", tag, kind, count) + payload.ljust(4, b"\0")
        else:
            head += struct.pack("<HHII", tag, kind, count, values_at + len(values))
            values += payload + (b"\0" if len(payload) % 2 else b"")
    return head + struct.pack("<I", next_ifd) + values


def words(count, **at):
    w = [0] * count
    for key, value in at.items():
        w[int(key[1:])] = value
    return w


def canon_note(at):
    """The maker note as a directory placed at file offset `at`. Each record's
    word 0 holds its byte count, as the camera writes it."""
    color = [0] * 796
    color[0] = 1
    color[63:67] = [2100, 1024, 1024, 1600]  # as shot: R, G1, G2, B
    color[231:235] = [256, 257, 258, 259]  # black level per channel
    entries = [
        short(0x0001, words(46, w0=92, w16=0x4190, w22=137, w23=105, w24=24, w25=1, w26=128)),
        short(0x0004, words(34, w0=68, w7=3, w19=300, w20=250)),
        ascii_(0x0007, "Firmware Version 1.0.6"),
        ascii_(0x0009, "Kestrin Owner"),
        long_(0x000C, [0x00230001]),
        long_(0x0010, [0x80000250]),
        ascii_(0x0095, "EF24-105mm f/4L IS USM"),
        short(0x00E0, words(17, w0=34, w1=5344, w2=3516, w5=84, w6=64, w7=5267, w8=3519)),
        short(0x4001, color),
    ]
    return ifd(entries, at)


# Where the wrapper puts the EXIF directory and the maker note: fixed, so
# that a maker note's own offsets hold in any wrapper (the fuzz target's too).
EXIF_AT, NOTE_AT = 200, 256


def tiff_around(note_for):
    """An 8 x 6 RGB TIFF whose EXIF maker note is note_for(NOTE_AT)."""
    width, height = 8, 6
    pixels = bytes((x * 31 + y * 17 + c * 80) & 0xFF for y in range(height) for x in range(width) for c in range(3))
    note = note_for(NOTE_AT)
    strip_at = NOTE_AT + len(note) + len(note) % 2
    ifd0 = ifd([
        long_(256, [width]), long_(257, [height]), short(258, [8, 8, 8]), short(259, [1]), short(262, [2]),
        ascii_(271, "Canon"), ascii_(272, "Canon EOS Kestrin"), long_(273, [strip_at]), short(277, [3]),
        long_(278, [height]), long_(279, [len(pixels)]), short(284, [1]), long_(34665, [EXIF_AT]),
    ], 8)
    assert 8 + len(ifd0) <= EXIF_AT
    exif = struct.pack("<HHHII", 1, 0x927C, UNDEFINED, len(note), NOTE_AT) + struct.pack("<I", 0)
    head = (b"II*\0" + struct.pack("<I", 8) + ifd0).ljust(EXIF_AT, b"\0") + exif
    return head.ljust(NOTE_AT, b"\0") + note.ljust(strip_at - NOTE_AT, b"\0") + pixels, note


def write_images(out):
    rng = np.random.default_rng(7)
    rows, cols = 29, 37
    y, x = np.mgrid[0:rows, 0:cols]
    # Smooth, with a little noise: chroma sub-sampling then costs little,
    # whichever way a decoder fills the chroma back in.
    base = np.stack([x * 6 + y, y * 8 + x * 2, 200 - x * 3 - y * 2], axis=-1).astype(np.float64)
    rgb8 = np.clip(base + rng.integers(0, 4, base.shape), 0, 255).astype(np.uint8)
    rgb16 = (rgb8.astype(np.uint16) * 257 + rng.integers(0, 200, base.shape).astype(np.uint16)).astype(np.uint16)
    gray8 = rgb8[:, :, 1].copy()
    camera = [(271, "s", 0, "Kestrin", True), (272, "s", 0, "Test Camera", True)]
    tifffile.imwrite(out + "/rgb8.tif", rgb8, photometric="rgb", extratags=camera, metadata=None)
    tifffile.imwrite(out + "/rgb16.tif", rgb16, photometric="rgb", extratags=camera, metadata=None)
    tifffile.imwrite(out + "/gray8.tif", gray8, photometric="minisblack", extratags=camera, metadata=None)
    for name, a in (("rgb8", rgb8), ("rgb16", rgb16), ("gray8", gray8)):
        a.astype(a.dtype.newbyteorder("<")).tofile(out + "/" + name + ".bin")
    with open(out + "/picture.ppm", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (cols, rows) + rgb8.tobytes())
    with open(out + "/picture.pgm", "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (cols, rows) + gray8.tobytes())

    linear = rgb16
    dng_tags = camera + [
        (254, "I", 1, 0, True),
        (50706, "B", 4, (1, 4, 0, 0), True),
        (50708, "s", 0, "Kestrin Test Camera", True),
        (50717, "I", 1, 65535, True),
        (50721, "2i", 9, (8000, 10000, -2000, 10000, -1000, 10000, -3000, 10000, 11000, 10000, 2000, 10000, 0,
                          10000, 2000, 10000, 7000, 10000), True),
        (50778, "H", 1, 21, True),
    ]
    tifffile.imwrite(out + "/linear.dng", linear, photometric=34892, extratags=dng_tags, metadata=None)
    linear.astype("<u2").tofile(out + "/linear.bin")


def write_cube(tif, raw):
    levels = np.round(np.linspace(0, 255, 16)).astype(np.uint8)
    r, g, b = np.meshgrid(levels, levels, levels, indexing="ij")
    cube = np.stack([r.ravel(), g.ravel(), b.ravel()], axis=-1).reshape(64, 64, 3)
    tifffile.imwrite(tif, cube, photometric="rgb", metadata=None)
    cube.tofile(raw)


def s15f16(v):
    return struct.pack(">i", int(round(v * 65536)))


def write_romm_profile(path):
    """A version 2 matrix/TRC display profile, built as the ICC format lays it out."""
    def xyz(x, y, z):
        return b"XYZ " + b"\0" * 4 + s15f16(x) + s15f16(y) + s15f16(z)

    text = b"Linear ROMM RGB"
    desc = (b"desc" + b"\0" * 4 + struct.pack(">I", len(text) + 1) + text + b"\0" + struct.pack(">II", 0, 0)
            + struct.pack(">HB", 0, 0) + b"\0" * 67)
    linear = b"curv" + b"\0" * 4 + struct.pack(">I", 0)
    tags = [(b"desc", desc), (b"cprt", b"text" + b"\0" * 4 + b"No copyright\0"),
            (b"wtpt", xyz(0.9642, 1.0, 0.8249)), (b"rXYZ", xyz(0.7977, 0.2880, 0.0)),
            (b"gXYZ", xyz(0.1352, 0.7119, 0.0)), (b"bXYZ", xyz(0.0313, 0.0001, 0.8249)),
            (b"rTRC", linear), (b"gTRC", linear), (b"bTRC", linear)]
    offset = 128 + 4 + 12 * len(tags)
    table, body = struct.pack(">I", len(tags)), b""
    for sig, data in tags:
        table += sig + struct.pack(">II", offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    size = offset + len(body)
    header = (struct.pack(">I", size) + b"\0" * 4 + struct.pack(">I", 0x02100000) + b"mntrRGB XYZ " + b"\0" * 12
              + b"acsp" + b"\0" * 24 + struct.pack(">I", 0) + s15f16(0.9642) + s15f16(1.0) + s15f16(0.8249))
    header = header.ljust(128, b"\0")
    open(path, "wb").write(header + table + body)


def main():
    command = sys.argv[1]
    if command == "canon":
        data, note = tiff_around(canon_note)
        open(sys.argv[2], "wb").write(data)
        if len(sys.argv) > 3:
            # The note's offsets assume it stands where the wrapper puts it.
            open(sys.argv[3], "wb").write(note)
    elif command == "wrap":
        note = open(sys.argv[2], "rb").read()
        data, _ = tiff_around(lambda at: note)
        open(sys.argv[3], "wb").write(data)
    elif command == "images":
        write_images(sys.argv[2])
    elif command == "cube":
        write_cube(sys.argv[2], sys.argv[3])
    elif command == "romm":
        write_romm_profile(sys.argv[2])
    elif command == "tobin":
        a = tifffile.imread(sys.argv[2])
        a.astype(a.dtype.newbyteorder("<")).tofile(sys.argv[3])
    elif command == "jpegstrip":
        with tifffile.TiffFile(sys.argv[2]) as tif:
            page = tif.pages[0]
            tables = page.tags["JPEGTables"].value
            tif.filehandle.seek(page.dataoffsets[0])
            strip = tif.filehandle.read(page.databytecounts[0])
        # The tables without their end marker, the strip without its start.
        open(sys.argv[3], "wb").write(tables[:-2] + strip[2:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
