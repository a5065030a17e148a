#!/usr/bin/python3
"""Seeds of the negative disk cache's fuzz target: index files and cache files.

Usage: make_negative_cache_seeds.py FUZZ_DIR   (fuzz/raw/pipe)
Writes corpus/negative_cache/*.
"""
import os
import struct
import sys

KEY = bytes(range(16))


def index(entries, order="<"):
    out = struct.pack(order + "I", 5)
    for number, length, last in entries:
        out += KEY + struct.pack(order + "IIIIIQ", 0, 1024, 1, number, length, last)
    return out


MASK = (1 << 64) - 1
P1, P2 = 0x9E3779B185EBCA87, 0xC2B2AE3D27D4EB4F


def rotate(x, n):
    return ((x << n) | (x >> (64 - n))) & MASK


def mix(x):
    x ^= x >> 33
    x = (x * 0xFF51AFD7ED558CCD) & MASK
    x ^= x >> 33
    x = (x * 0xC4CEB9FE1A85EC53) & MASK
    return x ^ (x >> 33)


def checksum(data):
    """The engine's check of a cache file's bytes: four lanes of
    little-endian 64-bit words, the last block padded with zeros."""
    lanes = [P1, P2, P1 ^ P2, ~P1 & MASK]
    padded = data + bytes(-len(data) % 32)
    for at in range(0, len(padded), 32):
        for k in range(4):
            (word,) = struct.unpack_from("<Q", padded, at + 8 * k)
            lanes[k] = (rotate(lanes[k] ^ ((word * P2) & MASK), 31) * P1) & MASK
    n = len(data)
    a = lanes[0] ^ rotate(lanes[1], 17) ^ rotate(lanes[2], 34) ^ rotate(lanes[3], 51) ^ n
    b = rotate(lanes[0], 29) ^ lanes[1] ^ rotate(lanes[2], 7) ^ rotate(lanes[3], 43) ^ ((n * P1) & MASK)
    a = mix(a)
    b = mix(b ^ a)
    return struct.pack("<QQ", a, b)


def stage3_record(levels, order="<"):
    """The stage-3 record: version 1, the level count, flags (Bayer origin),
    raw-to-full scales and gain, the crop and scale rationals, the Bayer
    phase and a three-value neutral."""
    out = struct.pack(order + "III", 1, levels, 4) + struct.pack(order + "ddd", 1.0, 1.0, 1.0)
    out += struct.pack(order + "12I", 0, 1, 0, 1, 4, 1, 3, 1, 1, 1, 1, 1)
    return out + struct.pack(order + "iiI", 0, 1, 3) + struct.pack(order + "ddd", 0.5, 1.0, 0.7)


def cache_file(images, order="<", magic=1022, levels=0):
    """A cache file with the key, a private block, the two rationals and
    uncompressed chunky images given as (width, height, planes, bits); with
    levels, the first that many images are a stage-3 image and its pyramid,
    and the file carries the check of its bytes."""
    mark = b"II" if order == "<" else b"MM"
    entries = []
    data = bytearray()
    head = 8
    count = 4 + 1 + (1 if images else 0) + (2 if levels else 0)
    ifd_size = 2 + 12 * count + 4
    base = head + ifd_size

    def put(blob):
        nonlocal data
        if len(data) % 2:
            data += b"\0"
        at = base + len(data)
        data += blob
        return at

    entries.append((50781, 1, 16, put(KEY)))
    entries.append((51113, 7, 6, put(b"secret")))
    entries.append((50730, 10, 1, put(struct.pack(order + "ii", 1, 2))))
    entries.append((50739, 5, 1, put(struct.pack(order + "II", 1, 2))))
    offsets = []
    for width, height, planes, bits in images:
        sample = bits // 8
        pixels = bytes((i * 37) & 0xFF for i in range(width * height * planes * sample))
        tags = [(256, 4, width), (257, 4, height), (258, 3, bits), (259, 3, 1), (262, 3, 2 if planes >= 3 else 1),
                (273, 4, 0), (277, 3, planes), (278, 4, height), (279, 4, len(pixels)), (284, 3, 1),
                (339, 3, 3 if bits == 32 else 1), (254, 4, 1)]
        sub_at = base + len(data) + (len(data) % 2)
        pixel_at = sub_at + 2 + 12 * len(tags) + 4
        blob = struct.pack(order + "H", len(tags))
        for tag, kind, value in tags:
            if tag == 273:
                value = pixel_at
            packed = struct.pack(order + "H", value) + b"\0\0" if kind == 3 else struct.pack(order + "I", value)
            blob += struct.pack(order + "HHI", tag, kind, 1) + packed
        blob += struct.pack(order + "I", 0) + pixels
        offsets.append(put(blob))
    if len(offsets) == 1:
        entries.append((330, 4, 1, offsets[0]))
    elif offsets:
        entries.append((330, 4, len(offsets), put(struct.pack(order + "%dI" % len(offsets), *offsets))))
    digest_at = None
    if levels:
        entries.append((65000, 7, len(stage3_record(levels, order)), put(stage3_record(levels, order))))
        digest_at = put(bytes(16))
        entries.append((65001, 1, 16, digest_at))
    ifd = struct.pack(order + "H", len(entries))
    for tag, kind, n, value in entries:
        ifd += struct.pack(order + "HHII", tag, kind, n, value)
    ifd += struct.pack(order + "I", 0)
    ifd = ifd.ljust(ifd_size, b"\0")
    blob = bytearray(mark + struct.pack(order + "HI", magic, 8) + ifd + bytes(data))
    if digest_at is not None:
        blob[digest_at:digest_at + 16] = checksum(bytes(blob[:digest_at] + blob[digest_at + 16:]))
    return bytes(blob)


def main():
    folder = os.path.join(sys.argv[1], "corpus", "negative_cache")
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "index-two.bin": index([(1, 5000, 10), (2, 9000, 20)]),
        "index-swapped.bin": index([(3, 100, 1)], ">"),
        "index-version-only.bin": struct.pack("<I", 5),
        "cache-one-image.bin": cache_file([(3, 2, 3, 8)]),
        "cache-three-images.bin": cache_file([(2, 2, 1, 16), (2, 1, 3, 32), (4, 1, 1, 8)]),
        "cache-big-endian.bin": cache_file([(2, 2, 3, 16)], ">"),
        "cache-other-magic.bin": cache_file([], magic=42),
        "cache-stage3.bin": cache_file([(4, 3, 3, 16), (2, 2, 3, 16), (2, 1, 3, 8)], levels=2),
    }
    for name, blob in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(blob)


if __name__ == "__main__":
    main()
