"""An X3F file for the raw engine's reader tests, written on demand.

usage:
  make_x3f.py OUT_DIR [WIDTH HEIGHT]   writes OUT_DIR/fixture.x3f with image sections of
      data types 3, 11 and 18 (previews: raw bytes, Huffman deltas, a JPEG
      from cjpeg) and 5, 6 and 30 (raw images), and for each decodable
      section N the expected interleaved samples as OUT_DIR/sectionN.bin
      (8-bit, or 16-bit little-endian); the raw sections are WIDTH x HEIGHT
      (66 x 64 when not given); a property list names the camera
      "SIGMA" "SIGMA SD14"
"""
import os
import struct
import subprocess
import sys

import numpy as np

RNG = np.random.default_rng(7)


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        self.bits.extend((value >> (count - 1 - i)) & 1 for i in range(count))

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def canonical(lengths):
    """Prefix codes (value, length) for the given lengths, shortest first."""
    order = sorted(range(len(lengths)), key=lambda i: (lengths[i], i))
    codes, code, prev = {}, 0, 0
    for i in order:
        code <<= lengths[i] - prev
        codes[i] = (code, lengths[i])
        code += 1
        prev = lengths[i]
    return codes


def huffman_section(symbols_used, lengths, count, width, height, delta_of, table_prefix):
    """Type 6 (count 1024) or type 11 (count 256) data and its samples."""
    codes = {s: canonical(lengths)[i] for i, s in enumerate(symbols_used)}
    words = [0] * count
    for s, (value, length) in codes.items():
        words[s] = length << 27 | value
    symbols = RNG.choice(symbols_used, size=(height, width * 3))
    rows, offsets, pos = [], [], 0
    for r in range(height):
        bits = Bits()
        for s in symbols[r]:
            bits.put(*codes[int(s)])
        data = bits.bytes()
        offsets.append(pos)
        rows.append(data)
        pos += len(data)
    deltas = np.array([delta_of(int(s)) for s in symbols.flat]).reshape(height, width, 3)
    modulus = 65536 if count == 1024 else 256
    samples = np.cumsum(deltas, axis=1) % modulus
    body = table_prefix + struct.pack("<%dI" % count, *words) + b"".join(rows)
    body += struct.pack("<%dI" % height, *offsets)
    return body, samples


def type3(width, height, pitch):
    samples = RNG.integers(0, 256, size=(height, width, 3), dtype=np.uint8)
    body = b"".join(samples[r].tobytes() + b"\xAA" * (pitch - width * 3) for r in range(height))
    return body, samples


def type5(width, height):
    table = [(i * 37 - 20000) % 65536 for i in range(1024)]
    index = RNG.integers(0, 1024, size=(height, width, 3))
    words = index[..., 0] << 20 | index[..., 1] << 10 | index[..., 2]
    samples = np.cumsum(np.array(table)[index], axis=1) % 65536
    body = struct.pack("<1024H", *table) + struct.pack("<%dI" % words.size, *words.flatten().tolist())
    return body, samples


def type6(width, height):
    table = [(i * 911 + 3) % 65536 for i in range(1024)]
    used = [0, 5, 17, 300, 512, 700, 1000, 1023]
    # a 20-bit code exercises the second lookup level
    lengths = [1, 3, 3, 4, 5, 6, 7, 20]
    return huffman_section(used, lengths, 1024, width, height, lambda s: table[s], struct.pack("<1024H", *table))


def type11(width, height):
    used = [0, 1, 2, 128, 200, 255]
    lengths = [2, 2, 3, 3, 3, 3]
    return huffman_section(used, lengths, 256, width, height, lambda s: s if s < 128 else s - 256, b"")


def difference(d):
    if d == 0:
        return 0, 0
    s = abs(d).bit_length()
    return s, d if d > 0 else d + (1 << s) - 1


def type30(width, height):
    samples = RNG.integers(1000, 3000, size=(height, width, 3))
    seeds = [1500, 2000, 2500]
    lengths = [2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 6, 6]
    codes = canonical(lengths)
    words = [codes[j][0] << (16 - codes[j][1]) | codes[j][1] for j in range(13)]
    planes = []
    for p in range(3):
        bits = Bits()
        predictor = [[seeds[p]] * 2, [seeds[p]] * 2]
        for r in range(height):
            for c in range(width):
                value = int(samples[r, c, p])
                if c < 2:
                    d = value - predictor[r & 1][c]
                    predictor[r & 1][c] = value
                else:
                    d = value - int(samples[r, c - 2, p])
                s, v = difference(d)
                bits.put(*codes[s])
                bits.put(v, s)
        planes.append(bits.bytes())
    head = struct.pack("<3H", *seeds) + b"\0\0" + struct.pack("<13H", *words) + b"\0\0"
    head += struct.pack("<3I", *(len(p) for p in planes))
    body = head + b"".join(p + b"\0" * (-len(p) % 16) for p in planes)
    return body, samples


def jpeg(path_dir):
    ppm = os.path.join(path_dir, "preview.ppm")
    pixels = RNG.integers(0, 256, size=(16, 24, 3), dtype=np.uint8)
    with open(ppm, "wb") as f:
        f.write(b"P6\n24 16\n255\n" + pixels.tobytes())
    return subprocess.run(["cjpeg", "-quality", "90", ppm], check=True, capture_output=True).stdout


def section(kind, dtype, width, height, pitch, body):
    return b"SECi" + struct.pack("<6I", 0x00020000, kind, dtype, width, height, pitch) + body


def properties(pairs):
    """A property list: name and value offsets in characters, then UTF-16 texts."""
    chars, entries = "", b""
    for name, value in pairs:
        entries += struct.pack("<2I", len(chars), len(chars) + len(name) + 1)
        chars += name + "\0" + value + "\0"
    return (b"SECp" + struct.pack("<5I", 0x00020000, len(pairs), 0, 0, len(chars)) + entries +
            chars.encode("utf-16-le"))


def main(out_dir, WIDTH=66, HEIGHT=64):
    os.makedirs(out_dir, exist_ok=True)
    parts = []  # (kind, type, width, height, pitch, body, samples or None)
    body, samples = type3(8, 4, 8 * 3 + 4)
    parts.append((2, 3, 8, 4, 8 * 3 + 4, body, samples))
    parts.append((2, 11, WIDTH, HEIGHT, 0) + type11(WIDTH, HEIGHT))
    parts.append((2, 18, 24, 16, 0, jpeg(out_dir), None))
    parts.append((3, 5, WIDTH, HEIGHT, 0) + type5(WIDTH, HEIGHT))
    parts.append((3, 6, WIDTH, HEIGHT, 0) + type6(WIDTH, HEIGHT))
    parts.append((3, 30, WIDTH, HEIGHT, 0) + type30(WIDTH, HEIGHT))

    # version 2.2: the white balance text and 160 bytes of extended header follow
    header = b"FOVb" + struct.pack("<I", 0x00020002) + bytes(range(16))
    header += struct.pack("<4I", 0, WIDTH, HEIGHT, 90) + b"Auto".ljust(32, b"\0") + bytes(160)
    data, entries = bytearray(header), []
    for n, (kind, dtype, width, height, pitch, body, samples) in enumerate(parts):
        block = section(kind, dtype, width, height, pitch, body)
        entries.append(struct.pack("<2I", len(data), len(block)) + b"IMA2")
        data += block
        if samples is not None:
            kind_of = np.uint8 if dtype in (3, 11) else np.dtype("<u2")
            np.asarray(samples).astype(kind_of).tofile(os.path.join(out_dir, "section%d.bin" % n))
    block = properties([("CAMMANUF", "SIGMA"), ("CAMMODEL", "SIGMA SD14"), ("ISO", "100")])
    entries.append(struct.pack("<2I", len(data), len(block)) + b"PROP")
    data += block
    directory = len(data)
    data += b"SECd" + struct.pack("<2I", 0x00020000, len(entries)) + b"".join(entries)
    data += struct.pack("<I", directory)
    with open(os.path.join(out_dir, "fixture.x3f"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1], *map(int, sys.argv[2:4]))
