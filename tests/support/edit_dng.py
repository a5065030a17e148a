"""Edits of a TIFF or DNG file in place, as a user's tool might make them,
with the file's access and modification times put back afterwards.

usage: edit_dng.py FILE sample ROW COL VALUE   one 16-bit sample of IFD 0's uncompressed image
       edit_dng.py FILE tag TAG VALUE          the one value of IFD 0's SHORT or LONG tag TAG
       edit_dng.py FILE byte OFFSET VALUE      one byte
"""
import os
import sys

import tifffile


def sample_offset(path, row, col):
    with tifffile.TiffFile(path) as tif:
        page = tif.pages[0]
        if page.compression != 1 or page.bitspersample != 16:
            sys.exit("%s: not an uncompressed 16-bit image" % path)
        per_strip = page.rowsperstrip or page.imagelength
        at = page.dataoffsets[row // per_strip] + ((row % per_strip) * page.imagewidth + col) * 2
        return at, tif.byteorder


def tag_offset(path, tag):
    with tifffile.TiffFile(path) as tif:
        entry = tif.pages[0].tags.get(tag)
        if entry is None or entry.count != 1 or entry.dtype not in (3, 4):
            sys.exit("%s: no one-value SHORT or LONG tag %d" % (path, tag))
        return entry.valueoffset, (2 if entry.dtype == 3 else 4), tif.byteorder


def main(path, what, a, b):
    if what == "sample":
        at, order = sample_offset(path, int(a), int(b))
        data = int(sys.argv[5]).to_bytes(2, "little" if order == "<" else "big")
    elif what == "tag":
        at, size, order = tag_offset(path, int(a))
        data = int(b).to_bytes(size, "little" if order == "<" else "big")
    elif what == "byte":
        at, data = int(a), bytes([int(b)])
    else:
        sys.exit(__doc__)
    before = os.stat(path)
    with open(path, "r+b") as f:
        f.seek(at)
        f.write(data)
    os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    main(*sys.argv[1:5])
