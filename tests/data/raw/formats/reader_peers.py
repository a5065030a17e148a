"""Independent readings of what the raw readers' helpers write.

usage:
  reader_peers.py unpack12 IN OUT WIDTH HEIGHT LOW   packed 12-bit rows (ten samples
      in 16 bytes) to 16-bit little-endian samples, WIDTH kept per row;
      LOW 1: low nibble first, 0: high nibble first
  reader_peers.py samples IMAGE OUT   a 16-bit TIFF (tifffile) or binary PGM
      (big-endian above 255) as 16-bit little-endian samples, row by row
  reader_peers.py inflate BLOCK OUT1 OUT2   the original-raw-file block's two
      files, each data fork inflated block by block with zlib (an absent
      second file gives an empty OUT2)
"""
import re
import struct
import sys
import zlib

import numpy as np


def unpack12(src, dst, width, height, low):
    groups = (width + 9) // 10
    data = np.fromfile(src, dtype=np.uint8)[: groups * 16 * height].reshape(height, groups, 16)
    triples = data[:, :, :15].reshape(height, groups * 5, 3).astype(np.uint16)
    b0, b1, b2 = triples[..., 0], triples[..., 1], triples[..., 2]
    if low:
        first, second = b0 | (b1 & 0x0F) << 8, b1 >> 4 | b2 << 4
    else:
        first, second = b0 << 4 | b1 >> 4, (b1 & 0x0F) << 8 | b2
    samples = np.stack([first, second], axis=-1).reshape(height, groups * 10)[:, :width]
    samples.astype("<u2").tofile(dst)


def fork(block, at):
    (length,) = struct.unpack_from(">I", block, at)
    if length == 0:
        return b"", at + 4
    count = (length + 65535) // 65536
    offsets = struct.unpack_from(">%dI" % (count + 1), block, at + 4)
    assert offsets[0] == 8 + 4 * count, offsets[0]
    data = b"".join(zlib.decompress(block[at + offsets[k]: at + offsets[k + 1]]) for k in range(count))
    assert len(data) == length, (len(data), length)
    return data, at + offsets[count]


def inflate(src, out1, out2):
    block = open(src, "rb").read()
    first, at = fork(block, 0)
    assert block[at: at + 12] == bytes(12)
    at += 12
    second = b""
    if block[at:] != bytes(16):
        second, at = fork(block, at)
        assert block[at:] == bytes(12), block[at:]
    open(out1, "wb").write(first)
    open(out2, "wb").write(second)


def samples(src, dst):
    data = open(src, "rb").read()
    if data[:2] == b"P5":
        # One whitespace byte ends the header: the samples after it may
        # themselves begin with whitespace bytes.
        header = re.match(rb"P5\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        width, height, maximum = (int(header.group(k)) for k in (1, 2, 3))
        body = data[header.end():]
        image = np.frombuffer(body, dtype=">u2" if maximum > 255 else np.uint8, count=width * height)
    else:
        import tifffile
        image = tifffile.imread(src)
    np.asarray(image).astype("<u2").tofile(dst)


if __name__ == "__main__":
    if sys.argv[1] == "samples":
        samples(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "unpack12":
        unpack12(sys.argv[2], sys.argv[3], *map(int, sys.argv[4:7]))
    else:
        inflate(*sys.argv[2:5])
