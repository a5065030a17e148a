"""Small DNG files for the raw readers' tests, written with tifffile.

usage: write_dng.py OUT_DIR
       write_dng.py --cfa OUT.dng WIDTH HEIGHT [WHITE [UNIQUE_ID]]
                                         one uncompressed 16-bit CFA DNG, with the
                                         WhiteLevel and the RawDataUniqueID (32 hex
                                         digits) when given
       write_dng.py --flat OUT.dng WIDTH HEIGHT FOCAL CX CY F1 F2 F3 LEVEL [FOCAL_MM [PIXELS_PER_MM]]
                                         a linear raw flat field at LEVEL (of white)
                                         under the fall-off 1 + F1 t + F2 t^2 + F3 t^3,
                                         t the squared distance from (CX, CY) in FOCAL
                                         pixels; with the EXIF focal length and the
                                         focal-plane resolution (per mm) when given
writes into OUT_DIR:
  cfa0.dng .. cfa3.dng  a 16-bit CFA raw image (62 x 44, Bayer phase 0..3
                        from the top-left: RGGB, GRBG, GBRG, BGGR) with
                        cfaN.bin its samples (16-bit little-endian, row by row)
  full.dng              IFD 0 a primary preview (type 1, 8-bit RGB 40 x 30),
                        sub-IFDs: the raw CFA image, an alternate preview
                        (type 0x10001, 20 x 15) whose settings digest is
                        bytes 0..15, a transparency mask (type 4), a
                        reduced linear rendition (type 1, linear raw, 31 x 22)
                        and its mask (type 5); primary.bin, alternate.bin and
                        reduced.bin the previews' and rendition's samples
  linear.dng            a three-sample linear raw image (30 x 20) with
                        linear.bin its samples
"""
import os
import sys

import numpy as np
import tifffile

RNG = np.random.default_rng(11)
PATTERNS = [b"\0\1\1\2", b"\1\0\2\1", b"\1\2\0\1", b"\2\1\1\0"]


def dng_tags(model="Kestrin DNG Writer"):
    """Tags of IFD 0 that make a file a DNG, as tifffile extratags."""
    return [
        (50706, "B", 4, (1, 4, 0, 0), True),  # DNGVersion
        (50707, "B", 4, (1, 1, 0, 0), True),  # DNGBackwardVersion
        (50708, "s", 0, model, True),  # UniqueCameraModel
        (50721, "2i", 9, (10000, 10000, 0, 1, 0, 1, 0, 1, 10000, 10000, 0, 1, 0, 1, 0, 1, 10000, 10000), True),
        (50778, "H", 1, 21, True),  # CalibrationIlluminant1
        (50728, "2I", 3, (1, 2, 1, 1, 2, 3), True),  # AsShotNeutral
    ]


def cfa_tags(pattern):
    return [(33421, "H", 2, (2, 2), True), (33422, "B", 4, tuple(pattern), True),
            (50710, "B", 3, (0, 1, 2), True), (50711, "H", 1, 1, True)]


def write_cfa_file(path, raw, phase, tags=()):
    with tifffile.TiffWriter(path) as tif:
        tif.write(raw, photometric=32803, subfiletype=0,
                  extratags=dng_tags() + cfa_tags(PATTERNS[phase]) + list(tags), metadata=None)


def write_cfa(out, name, phase):
    raw = RNG.integers(0, 65536, size=(44, 62), dtype=np.uint16)
    write_cfa_file(os.path.join(out, name + ".dng"), raw, phase)
    raw.astype("<u2").tofile(os.path.join(out, name + ".bin"))


def set_subfile_type(path, subifd, value):
    """Rewrites the NewSubfileType of IFD 0's sub-IFD `subifd` (from 1)."""
    with tifffile.TiffFile(path) as tif:
        offset = tif.pages[0].tags["SubIFDs"].value[subifd - 1]
        tif.filehandle.seek(offset)
        page = tifffile.TiffPage(tif, index=0)
        at = page.tags["NewSubfileType"].valueoffset
    with open(path, "r+b") as f:
        f.seek(at)
        f.write(value.to_bytes(4, "little"))


def write_full(out):
    primary = RNG.integers(0, 256, size=(30, 40, 3), dtype=np.uint8)
    alternate = RNG.integers(0, 256, size=(15, 20, 3), dtype=np.uint8)
    raw = RNG.integers(0, 4096, size=(44, 62), dtype=np.uint16)
    mask = np.full((44, 62), 255, dtype=np.uint8)
    reduced = RNG.integers(0, 4096, size=(22, 31, 3), dtype=np.uint16)
    with tifffile.TiffWriter(os.path.join(out, "full.dng")) as tif:
        tif.write(primary, photometric="rgb", subfiletype=1, subifds=5, extratags=dng_tags(), metadata=None)
        tif.write(raw, photometric=32803, subfiletype=0, extratags=cfa_tags(PATTERNS[0]), metadata=None)
        tif.write(alternate, photometric="rgb", subfiletype=0x10001,
                  extratags=[(50969, "B", 16, tuple(range(16)), True)], metadata=None)
        # tifffile writes masks only as bilevel images: the type is set after
        tif.write(mask, photometric=4, subfiletype=0, metadata=None)
        tif.write(reduced, photometric=34892, subfiletype=1, metadata=None)
        tif.write(np.full((22, 31), 128, dtype=np.uint8), photometric=4, subfiletype=0, metadata=None)
    set_subfile_type(os.path.join(out, "full.dng"), 3, 4)
    set_subfile_type(os.path.join(out, "full.dng"), 5, 5)
    primary.tofile(os.path.join(out, "primary.bin"))
    alternate.tofile(os.path.join(out, "alternate.bin"))
    reduced.astype("<u2").tofile(os.path.join(out, "reduced.bin"))


def write_linear(out):
    image = RNG.integers(0, 65536, size=(20, 30, 3), dtype=np.uint16)
    with tifffile.TiffWriter(os.path.join(out, "linear.dng")) as tif:
        tif.write(image, photometric=34892, subfiletype=0, extratags=dng_tags(), metadata=None)
    image.astype("<u2").tofile(os.path.join(out, "linear.bin"))


def write_flat(path, width, height, focal, cx, cy, f1, f2, f3, level, focal_mm=0.0, pixels_per_mm=0.0):
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    t = ((x - cx) ** 2 + (y - cy) ** 2) / focal ** 2
    v = np.round(level * (1 + t * (f1 + t * (f2 + t * f3))) * 65535).clip(0, 65535).astype(np.uint16)
    # A neutral white and the full 16-bit range, so the levels are light as they are.
    tags = [t for t in dng_tags() if t[0] != 50728]
    tags += [(50728, "2I", 3, (1,) * 6, True), (50717, "I", 3, (65535,) * 3, True)]
    if focal_mm > 0:
        tags.append((37386, "2I", 1, (int(round(focal_mm * 1000)), 1000), True))
    if pixels_per_mm > 0:
        density = (int(round(pixels_per_mm * 1000)), 1000)
        tags += [(41486, "2I", 1, density, True), (41487, "2I", 1, density, True), (41488, "H", 1, 4, True)]
    with tifffile.TiffWriter(path) as tif:
        tif.write(np.stack([v, v, v], axis=-1), photometric=34892, subfiletype=0, extratags=tags, metadata=None)


def main(out):
    os.makedirs(out, exist_ok=True)
    for phase in range(4):
        write_cfa(out, "cfa%d" % phase, phase)
    write_full(out)
    write_linear(out)


if __name__ == "__main__":
    if sys.argv[1] == "--flat":
        write_flat(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), *map(float, sys.argv[5:]))
    elif sys.argv[1] == "--cfa":
        width, height = int(sys.argv[3]), int(sys.argv[4])
        tags = []
        if len(sys.argv) > 5:
            tags.append((50717, "I", 1, int(sys.argv[5]), True))  # WhiteLevel
        if len(sys.argv) > 6:
            tags.append((50781, "B", 16, tuple(bytes.fromhex(sys.argv[6])), True))  # RawDataUniqueID
        write_cfa_file(sys.argv[2], RNG.integers(0, 16384, size=(height, width), dtype=np.uint16), 0, tags)
    else:
        main(sys.argv[1])
