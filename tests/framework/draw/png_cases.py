#!/usr/bin/python3
"""Writes PNG files covering colour types, bit depths, Adam7, palettes with
tRNS, every filter type, split and ancillary chunks, and damaged files (bad
CRCs, truncations, bad filter bytes, broken zlib streams), built with zlib.

For every NAME.png it writes NAME.pil with what an independent reader (PIL)
makes of it: "OK <width> <height>\\n" and the RGBA bytes, or "ERR <reason>".

usage: png_cases.py OUTDIR            files and PIL's answers
       png_cases.py --corpus OUTDIR   a few small files only (fuzz corpus)
"""
import io
import os
import random
import struct
import sys
import zlib

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(kind, data, bad_crc=False):
    crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    if bad_crc:
        crc ^= 0x1
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prev, bpp):
    out = bytearray(len(row))
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i] if prev else 0
        c = prev[i - bpp] if prev and i >= bpp else 0
        pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out[i] = (x - pred) & 0xFF
    return bytes([kind]) + bytes(out)


def pack_row(samples, depth):
    """Samples (ints) of one row packed at a bit depth, big-endian."""
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def image_data(pixels, width, height, channels, depth, interlace, rng, filters):
    """Filtered rows of every pass; pixels[y][x] is a tuple of samples."""
    bpp = max(1, channels * depth // 8)
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    raw = bytearray()
    for xs, ys, dx, dy in passes:
        cols = range(xs, width, dx)
        rows = range(ys, height, dy)
        if not cols or not rows:
            continue
        prev = None
        for y in rows:
            row = pack_row([s for x in cols for s in pixels[y][x]], depth)
            kind = rng.choice(filters)
            raw += filter_row(kind, row, prev, bpp)
            prev = row
    return bytes(raw)


def make_png(width, height, color, depth=8, interlace=0, trns=None, palette=None, seed=1, filters=(0, 1, 2, 3, 4),
             split=0, ancillary=False, spoil=None):
    rng = random.Random(seed)
    channels = CHANNELS[color]
    top = (1 << depth) - 1
    if color == 3:
        entries = len(palette) // 3
        pixels = [[(rng.randrange(min(entries, top + 1)),) for _ in range(width)] for _ in range(height)]
    else:
        pixels = [[tuple(rng.choice([0, top, rng.randrange(top + 1)]) for _ in range(channels)) for _ in range(width)]
                  for _ in range(height)]
    data = image_data(pixels, width, height, channels, depth, interlace, rng, list(filters))
    if spoil == "filter":
        data = bytes([7]) + data[1:]
    compressed = zlib.compress(data, 9)
    if spoil == "zlib":
        mid = len(compressed) // 2
        compressed = compressed[:mid] + bytes([compressed[mid] ^ 0xFF]) + compressed[mid + 1:]
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, interlace), spoil == "ihdr-crc")
    if ancillary:
        out += chunk(b"gAMA", struct.pack(">I", 45455)) + chunk(b"tEXt", b"Comment\x00made for the decoder tests")
    if palette is not None:
        out += chunk(b"PLTE", bytes(palette), spoil == "plte-crc")
    if trns is not None:
        out += chunk(b"tRNS", trns, spoil == "trns-crc")
    if split:
        for i in range(0, len(compressed), split):
            out += chunk(b"IDAT", compressed[i:i + split])
    else:
        out += chunk(b"IDAT", compressed)
    if ancillary:
        out += chunk(b"tEXt", b"Title\x00after the data")
    out += chunk(b"IEND", b"")
    if spoil == "truncate":
        out = out[:len(out) * 2 // 3]
    if spoil == "no-iend":
        out = out[:-12]
    return out


def cases():
    rng = random.Random(7)
    palette = [rng.randrange(256) for _ in range(3 * 37)]
    out = {}
    for color in (0, 2, 3, 4, 6):
        for interlace in (0, 1):
            for (w, h) in ((1, 1), (7, 5), (33, 17), (3, 9)):
                name = "c%d_i%d_%dx%d" % (color, interlace, w, h)
                out[name] = make_png(w, h, color, interlace=interlace, palette=palette if color == 3 else None,
                                     seed=w * 100 + h + color)
    for interlace in (0, 1):
        out["grey_trns_i%d" % interlace] = make_png(9, 7, 0, interlace=interlace, trns=struct.pack(">H", 0), seed=3)
        out["grey_trns255_i%d" % interlace] = make_png(9, 7, 0, interlace=interlace, trns=struct.pack(">H", 255),
                                                       seed=4)
        out["rgb_trns_i%d" % interlace] = make_png(9, 7, 2, interlace=interlace, trns=struct.pack(">HHH", 0, 0, 0),
                                                   seed=5)
        out["rgb_trns_white_i%d" % interlace] = make_png(9, 7, 2, interlace=interlace,
                                                         trns=struct.pack(">HHH", 255, 255, 255), seed=6)
        out["pal_trns_short_i%d" % interlace] = make_png(11, 6, 3, interlace=interlace, palette=palette,
                                                         trns=bytes([0, 64, 128, 255, 7]), seed=8)
        out["pal_trns_full_i%d" % interlace] = make_png(11, 6, 3, interlace=interlace, palette=palette,
                                                        trns=bytes(rng.randrange(256) for _ in range(37)), seed=9)
    for kind in range(5):
        out["filter%d" % kind] = make_png(13, 6, 6, filters=(kind,), seed=20 + kind)
    out["split_idat"] = make_png(40, 30, 6, split=17, seed=30)
    out["ancillary"] = make_png(12, 8, 2, ancillary=True, seed=31)
    out["wide_interlaced"] = make_png(67, 3, 6, interlace=1, seed=32)
    out["tall_interlaced"] = make_png(2, 45, 4, interlace=1, seed=33)
    # Depths the decoder refuses (an independent reader decodes them).
    for depth in (1, 2, 4):
        out["depth%d_grey" % depth] = make_png(10, 3, 0, depth=depth, seed=40 + depth)
        out["depth%d_palette" % depth] = make_png(10, 3, 3, depth=depth, palette=palette, seed=44 + depth)
    for color in (0, 2, 4, 6):
        out["depth16_c%d" % color] = make_png(5, 4, color, depth=16, seed=50 + color)
    # Damaged files.
    out["bad_ihdr_crc"] = make_png(6, 6, 2, spoil="ihdr-crc")
    out["bad_plte_crc"] = make_png(6, 6, 3, palette=palette, spoil="plte-crc")
    out["bad_trns_crc"] = make_png(6, 6, 3, palette=palette, trns=b"\x00\x80", spoil="trns-crc")
    out["truncated"] = make_png(30, 20, 6, spoil="truncate")
    out["truncated_interlaced"] = make_png(30, 20, 2, interlace=1, spoil="truncate")
    out["no_iend"] = make_png(6, 6, 0, spoil="no-iend")
    out["bad_filter_byte"] = make_png(8, 8, 2, spoil="filter")
    out["broken_zlib"] = make_png(30, 20, 6, spoil="zlib", seed=60)
    out["not_png"] = b"GIF89a" + bytes(40)
    return out


def pil_answer(data):
    try:
        from PIL import Image
        im = Image.open(io.BytesIO(data))
        im.load()
        rgba = im.convert("RGBA")
        return b"OK %d %d\n" % rgba.size + rgba.tobytes()
    except Exception as e:  # every failure of the reader is an answer
        return ("ERR %s" % type(e).__name__).encode()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--corpus":
        os.makedirs(sys.argv[2], exist_ok=True)
        every = cases()
        for name in ("c0_i0_7x5", "c2_i1_7x5", "c3_i0_3x9", "c4_i1_3x9", "c6_i0_7x5", "pal_trns_short_i1",
                     "rgb_trns_i0", "grey_trns_i1", "split_idat", "ancillary", "depth16_c2", "bad_filter_byte",
                     "truncated", "broken_zlib"):
            with open(os.path.join(sys.argv[2], name + ".png"), "wb") as f:
                f.write(every[name])
        return 0
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    try:
        import PIL.Image  # noqa: F401
    except ImportError:
        print("PIL is not available")
        return 3
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, data in cases().items():
        with open(os.path.join(sys.argv[1], name + ".png"), "wb") as f:
            f.write(data)
        with open(os.path.join(sys.argv[1], name + ".pil"), "wb") as f:
            f.write(pil_answer(data))
    return 0


if __name__ == "__main__":
    sys.exit(main())
