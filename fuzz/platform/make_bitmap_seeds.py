#!/usr/bin/python3
"""Writes the seed corpora of the bitmap_resource and dib fuzz targets:
small DIBs of every depth the loader draws, and a few it refuses."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def dib(width, height, bits, colors=None, clr_used=0, size=40, planes=1, compression=0):
    header = struct.pack('<IiiHHIIiiII', size, width, height, planes, bits, compression, 0, 2835, 2835, clr_used, 0)
    header += bytes(max(size - 40, 0))
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in (colors or []))
    stride = ((width * bits + 31) // 32) * 4
    rows = bytes((i * 37 + 11) & 0xFF for i in range(stride * abs(height)))
    return header + table + rows


grey = [(i * 17, i * 17, i * 17) for i in range(16)]
seeds = {
    'mono_8x2': dib(8, 2, 1, [(0, 0, 0), (255, 255, 255)]),
    'nibbles_3x3_five_colours': dib(3, 3, 4, grey[:5], clr_used=5),
    'bytes_2x2': dib(2, 2, 8, grey * 16),
    'rgb_3x2_top_down': dib(3, -2, 24),
    'rgba_2x2_long_header': dib(2, 2, 32, size=56),
    'sixteen_bits_refused': dib(2, 2, 16),
    'rows_cut_short': dib(4, 4, 24)[:60],
}

for target, extra in (('bitmap_resource', lambda i: bytes([i])), ('dib', lambda i: bytes([0, 0, 16, 16, 0, 0, 0, 64]))):
    folder = os.path.join(here, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    for i, (name, data) in enumerate(sorted(seeds.items())):
        # bitmap_resource: a size byte after the resource; dib: parameters before it.
        body = data + extra(i) if target == 'bitmap_resource' else extra(i) + data
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(body)
