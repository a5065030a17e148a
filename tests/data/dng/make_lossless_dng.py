#!/usr/bin/python3
"""Writes a DNG whose raw image is stored as lossless JPEG tiles.

Usage: make_lossless_dng.py OUTPUT [WIDTH HEIGHT [COMPONENTS]]

The lossless JPEG streams are written here (predictor 1, one Huffman table
per tile built from the tile's own category counts), so the file does not
depend on any raw codec. COMPONENTS 2 stores each tile row as pairs of
samples, as many cameras do. Needs python3-numpy.
"""
import heapq
import struct
import sys

import numpy as np

PRECISION = 14


def categories(diff):
    a = np.abs(diff.astype(np.int64))
    cat = np.zeros(a.shape, dtype=np.int64)
    nz = a > 0
    cat[nz] = np.floor(np.log2(a[nz])).astype(np.int64) + 1
    return cat


def code_lengths(counts):
    """Huffman code lengths for the categories that occur, at most 16 bits."""
    symbols = [s for s in range(17) if counts[s]]
    if len(symbols) == 1:
        return {symbols[0]: 1}
    heap = [(counts[s], i, [s]) for i, s in enumerate(symbols)]
    heapq.heapify(heap)
    depth = {s: 0 for s in symbols}
    order = len(heap)
    while len(heap) > 1:
        c1, _, a = heapq.heappop(heap)
        c2, _, b = heapq.heappop(heap)
        for s in a + b:
            depth[s] += 1
        order += 1
        heapq.heappush(heap, (c1 + c2, order, a + b))
    if max(depth.values()) > 16 or len(symbols) > 15:
        # Equal lengths always fit.
        return {s: 5 for s in symbols}
    return depth


def canonical(lengths):
    codes = {}
    code = 0
    for length in range(1, 17):
        for s in sorted(s for s in lengths if lengths[s] == length):
            codes[s] = code
            code += 1
        code <<= 1
    return codes


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, count):
        self.acc = (self.acc << count) | (value & ((1 << count) - 1))
        self.n += count
        while self.n >= 8:
            byte = (self.acc >> (self.n - 8)) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)
            self.n -= 8
        self.acc &= (1 << self.n) - 1

    def flush(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)


def encode_tile(tile, components):
    """tile: rows x columns of uint16; with 2 components a row of 2N samples
    is N columns of 2 components."""
    rows, cols = tile.shape
    width = cols // components
    t = tile.astype(np.int64).reshape(rows, width, components)
    pred = np.empty_like(t)
    pred[0, 0, :] = 1 << (PRECISION - 1)
    pred[0, 1:, :] = t[0, :-1, :]
    pred[1:, 0, :] = t[:-1, 0, :]
    pred[1:, 1:, :] = t[1:, :-1, :]
    diff = (t - pred) & 0xFFFF
    diff = np.where(diff > 32768, diff - 65536, diff)
    cat = categories(diff)
    counts = np.bincount(cat.ravel(), minlength=17)
    lengths = code_lengths(counts)
    codes = canonical(lengths)

    out = bytearray(b'\xFF\xD8')
    out += b'\xFF\xC3' + struct.pack('>HBHHB', 8 + 3 * components, PRECISION, rows, width, components)
    for c in range(components):
        out += bytes([c, 0x11, 0])
    values = [s for length in range(1, 17) for s in sorted(s for s in lengths if lengths[s] == length)]
    bits = [sum(1 for s in lengths if lengths[s] == length) for length in range(1, 17)]
    out += b'\xFF\xC4' + struct.pack('>HB', 19 + len(values), 0) + bytes(bits) + bytes(values)
    out += b'\xFF\xDA' + struct.pack('>HB', 6 + 2 * components, components)
    for c in range(components):
        out += bytes([c, 0])
    out += bytes([1, 0, 0])
    w = Bits()
    flat_d = diff.ravel().tolist()
    flat_c = cat.ravel().tolist()
    for d, s in zip(flat_d, flat_c):
        w.put(codes[s], lengths[s])
        if 0 < s < 16:
            w.put(d if d >= 0 else d - 1, s)
    w.flush()
    out += w.out + b'\xFF\xD9'
    return bytes(out)


def write_dng(path, width, height, components):
    tile_w, tile_h = 64, 48
    rng = np.random.default_rng(25)
    y, x = np.mgrid[0:height, 0:width]
    base = 2000 + 6000 * np.sin(x / 23.0) * np.cos(y / 17.0) + 4000
    image = np.clip(base + rng.normal(0, 40, (height, width)), 0, (1 << PRECISION) - 1).astype(np.uint16)
    image[::2, ::2] = np.minimum(image[::2, ::2] + 1500, (1 << PRECISION) - 1)
    across = (width + tile_w - 1) // tile_w
    down = (height + tile_h - 1) // tile_h
    padded = np.zeros((down * tile_h, across * tile_w), dtype=np.uint16)
    padded[:height, :width] = image
    tiles = []
    for ty in range(down):
        for tx in range(across):
            tiles.append(encode_tile(padded[ty * tile_h:(ty + 1) * tile_h, tx * tile_w:(tx + 1) * tile_w],
                                     components))

    SHORT, LONG, BYTE, ASCII, SRATIONAL, RATIONAL = 3, 4, 1, 2, 10, 5
    entries = []

    def tag(code, typ, values):
        entries.append((code, typ, values))

    tag(254, LONG, [0])
    tag(256, LONG, [width])
    tag(257, LONG, [height])
    tag(258, SHORT, [16])
    tag(259, SHORT, [7])
    tag(262, SHORT, [32803])
    tag(271, ASCII, b'Kestrin\0')
    tag(272, ASCII, b'Chart Camera\0')
    tag(274, SHORT, [1])
    tag(277, SHORT, [1])
    tag(284, SHORT, [1])
    tag(322, LONG, [tile_w])
    tag(323, LONG, [tile_h])
    tag(324, LONG, [0] * len(tiles))
    tag(325, LONG, [len(t) for t in tiles])
    tag(33421, SHORT, [2, 2])
    tag(33422, BYTE, [0, 1, 1, 2])
    tag(50706, BYTE, [1, 4, 0, 0])
    tag(50707, BYTE, [1, 1, 0, 0])
    tag(50708, ASCII, b'Kestrin Chart Camera\0')
    tag(50714, LONG, [0])
    tag(50717, LONG, [(1 << PRECISION) - 1])
    tag(50721, SRATIONAL, [8000, 10000, -2000, 10000, -1000, 10000, -3000, 10000, 11000, 10000, 2000, 10000,
                           -500, 10000, 1500, 10000, 6000, 10000])
    tag(50728, RATIONAL, [5, 10, 1, 1, 7, 10])
    tag(50778, SHORT, [21])
    entries.sort()

    def encode(typ, values):
        if typ == ASCII:
            return values
        fmt = {SHORT: 'H', LONG: 'I', BYTE: 'B', SRATIONAL: 'i', RATIONAL: 'I'}[typ]
        return struct.pack('<' + fmt * len(values), *values)

    def count(typ, values):
        return len(values) // 2 if typ in (SRATIONAL, RATIONAL) else len(values)

    ifd_size = 2 + 12 * len(entries) + 4
    data_at = 8 + ifd_size
    extra = bytearray()
    # Tile data after the directory's out-of-line values.
    out_of_line = sum((len(encode(t, v)) + 1) & ~1 for _, t, v in entries if len(encode(t, v)) > 4)
    tile_at = data_at + out_of_line
    offsets = []
    for t in tiles:
        offsets.append(tile_at)
        tile_at += len(t)
    entries = [(c, t, offsets if c == 324 else v) for c, t, v in entries]
    ifd = struct.pack('<H', len(entries))
    for code, typ, values in entries:
        payload = encode(typ, values)
        if len(payload) <= 4:
            ifd += struct.pack('<HHI', code, typ, count(typ, values)) + payload.ljust(4, b'\0')
        else:
            ifd += struct.pack('<HHII', code, typ, count(typ, values), data_at + len(extra))
            extra += payload
            if len(extra) & 1:
                extra += b'\0'
    ifd += struct.pack('<I', 0)
    with open(path, 'wb') as f:
        f.write(b'II*\0' + struct.pack('<I', 8) + ifd + extra + b''.join(tiles))


if __name__ == '__main__':
    out = sys.argv[1]
    w = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    h = int(sys.argv[3]) if len(sys.argv) > 3 else 132
    comps = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    write_dng(out, w, h, comps)
