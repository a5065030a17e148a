#!/usr/bin/python3
"""Files whose declared sizes ask for far more memory than they hold, each run
through the calibration program under /usr/bin/time -v beside three sample
charts, as the group's first image (whose metadata the program reads first)
and after the charts, at every --memory value given (default 400 and 100).

Usage: read_bound_files.py CALIBRATE_CHARTS [MEMORY_MB...]

The files are made at run time in a temporary folder and removed after: the
3 GB ones are sparse, so they take a few kilobytes of disk.
  - a JPEG whose frame declares 65535 x 65535, with no end marker, 3 GB
  - a 640 x 480 Deflate TIFF whose StripByteCounts say 3 GB
  - a Bayer DNG whose lossless JPEG tile is declared 3 GB
  - TIFFs whose headers declare 20000 x 20000 and 60000 x 60000
Prints each run's resident peak and what the program said of the file, and
exits 1 when a peak passes --memory plus the program's fixed cost (150 MB) or
a file too large for the bound is refused without its size and the bound.
Needs python3-numpy and python3-tifffile.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

import numpy as np
import tifffile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
CHARTS = [os.path.join(ROOT, 'tests/data/charts/left0%d.jpg' % k) for k in (1, 2, 3)]
GB3 = 3 << 30
FIXED_MB = 150


def directories(b):
    """Offsets of a little-endian TIFF's directories, SubIFDs included."""
    todo, seen = [struct.unpack_from('<I', b, 4)[0]], []
    while todo:
        o = todo.pop(0)
        if o == 0 or o in seen:
            continue
        seen.append(o)
        n = struct.unpack_from('<H', b, o)[0]
        for e in range(n):
            tag, _, count, value = struct.unpack_from('<HHII', b, o + 2 + 12 * e)
            if tag == 330:
                todo += [value] if count == 1 else list(struct.unpack_from('<%dI' % count, b, value))
        todo.append(struct.unpack_from('<I', b, o + 2 + 12 * n)[0])
    return seen


def with_tag(b, tag, value):
    """Every directory's `tag` (its last value) set to the LONG `value`."""
    b = bytearray(b)
    for o in directories(b):
        for e in range(struct.unpack_from('<H', b, o)[0]):
            at = o + 2 + 12 * e
            t, _, count, offset = struct.unpack_from('<HHII', b, at)
            if t != tag:
                continue
            if count == 1:
                struct.pack_into('<HHII', b, at, t, 4, 1, value)
            else:
                struct.pack_into('<I', b, offset + 4 * (count - 1), value)
    return bytes(b)


def sparse(path, data, size):
    with open(path, 'wb') as f:
        f.write(data)
    os.truncate(path, size)


def make(folder):
    """(name, whether it is too large for any bound tried, the images beside
    it) of each file made: a raw file beside raw files (among JPEGs it would
    be left out unread, of another kind than the group), which show no
    chart."""
    jpeg = bytearray(open(CHARTS[0], 'rb').read())
    frame = jpeg.find(b'\xff\xc0')
    struct.pack_into('>HH', jpeg, frame + 5, 65535, 65535)
    sparse(os.path.join(folder, 'frame65535.jpg'), bytes(jpeg[:jpeg.rfind(b'\xff\xd9')]), GB3)
    pixels = np.random.default_rng(1).integers(0, 255, (480, 640, 3), dtype=np.uint8)
    plain = os.path.join(folder, 'plain.tif')
    tifffile.imwrite(plain, pixels, compression='zlib', rowsperstrip=480, photometric='rgb')
    sparse(os.path.join(folder, 'strip3GB.tif'), with_tag(open(plain, 'rb').read(), 279, GB3), GB3 + 4096)
    dng = os.path.join(folder, 'plain.dng')
    subprocess.run([os.path.join(ROOT, 'tests/data/dng/make_lossless_dng.py'), dng, '640', '480'], check=True)
    sparse(os.path.join(folder, 'tile3GB.dng'), with_tag(open(dng, 'rb').read(), 325, GB3), GB3 + 4096)
    tifffile.imwrite(plain, pixels, photometric='rgb')
    files = [('frame65535.jpg', True, CHARTS), ('strip3GB.tif', False, CHARTS), ('tile3GB.dng', False, [dng] * 3)]
    for side in (20000, 60000):
        name = 'side%d.tif' % side
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(with_tag(with_tag(open(plain, 'rb').read(), 256, side), 257, side))
        files.append((name, True, CHARTS))
    return files


def main():
    program = sys.argv[1]
    memories = [int(m) for m in sys.argv[2:]] or [400, 100]
    failed = False
    with tempfile.TemporaryDirectory(prefix='kestrin-read-bound-') as folder:
        files = make(folder)
        for memory in memories:
            for name, too_large, beside in files:
                for position in (0, len(beside)):
                    images = beside[:position] + [os.path.join(folder, name)] + beside[position:]
                    run = subprocess.run(['/usr/bin/time', '-v', program, '--squares-x', '10', '--squares-y', '7',
                                          '--square-size', '72', '--no-vignetting', '--memory', str(memory)] + images,
                                         capture_output=True, text=True, timeout=600)
                    peak = int(re.search(r'Maximum resident set size \(kbytes\): (\d+)', run.stderr).group(1)) / 1024
                    told = [l for l in run.stderr.splitlines() if 'image %d ' % position in l]
                    within = peak <= memory + FIXED_MB
                    named = not too_large or any(
                        re.search(r'needs \d+ MB, more than --memory %d' % memory, l) for l in told)
                    failed = failed or not within or not named
                    print('--memory %d, %-15s image %d: resident peak %5.0f MB (%s), exit %d: %s' %
                          (memory, name, position, peak, 'within' if within else 'OVER', run.returncode,
                           '; '.join(told) if told else 'used'))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
