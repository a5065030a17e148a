#!/usr/bin/python3
"""Writes the small DNG and TIFF files the DNG reader tests use.

Needs Debian's python3-tifffile, python3-numpy, exiftool and tiffcp. Run from
anywhere; the files land beside this script. The outputs are committed, so
this only needs running again when the fixtures change.
"""
import os
import re
import struct
import subprocess

import numpy as np
import tifffile

HERE = os.path.dirname(os.path.abspath(__file__))


def rational(x, den=10000):
    return (int(round(x * den)), den)


def srationals(values, den=10000):
    out = []
    for v in values:
        out += [int(round(v * den)), den]
    return out


def urationals(values, den=10000):
    out = []
    for v in values:
        out += [int(round(v * den)), den]
    return out


def profile_block(byteorder):
    """A stand-alone camera profile (magic 0x4352) for ExtraCameraProfiles."""
    e = '<' if byteorder == 'II' else '>'
    entries = []
    data = b''
    base = 8
    count = 3
    dir_size = 2 + 12 * count + 4
    data_start = base + dir_size

    def add(tag, typ, n, payload):
        nonlocal data
        if len(payload) <= 4:
            entries.append(struct.pack(e + 'HHI', tag, typ, n) + payload.ljust(4, b'\0'))
        else:
            entries.append(struct.pack(e + 'HHII', tag, typ, n, data_start + len(data)))
            data += payload
            if len(data) % 2:
                data += b'\0'

    add(50936, 2, 12, b'Extra Look\0\0')
    add(50721, 10, 9, b''.join(struct.pack(e + 'ii', int(v * 10000), 10000)
                              for v in (0.9, -0.3, -0.1, -0.4, 1.2, 0.2, -0.05, 0.15, 0.6)))
    add(50778, 3, 1, struct.pack(e + 'H', 21))
    head = byteorder.encode() + struct.pack(e + 'HI', 0x4352, base)
    directory = struct.pack(e + 'H', count) + b''.join(entries) + struct.pack(e + 'I', 0)
    return head + directory + data


def fix_subifds(path):
    """tifffile chains its sub-IFDs and writes no transparency-mask subfile type:
    each sub-IFD is unchained and the second one's page flag becomes 4."""
    with tifffile.TiffFile(path) as tif:
        order = tif.byteorder
        subifds = tif.pages[0].tags['SubIFDs'].value
        mask_flag = tif.pages[0].pages[1].tags['NewSubfileType'].valueoffset
    with open(path, 'r+b') as f:
        for offset in subifds:
            f.seek(offset)
            count = struct.unpack(order + 'H', f.read(2))[0]
            f.seek(offset + 2 + 12 * count)
            f.write(struct.pack(order + 'I', 0))
        f.seek(mask_flag)
        f.write(struct.pack(order + 'I', 4))


def write_dng(path, byteorder):
    rng = np.random.default_rng(7)
    raw = (rng.integers(200, 3800, size=(24, 36))).astype(np.uint16)
    preview = rng.integers(0, 255, size=(12, 18, 3)).astype(np.uint8)
    mask = np.full((24, 36), 255, np.uint8)
    cm1 = [0.7, -0.2, -0.05, -0.35, 1.15, 0.2, -0.08, 0.18, 0.62]
    cm2 = [0.65, -0.15, -0.06, -0.4, 1.2, 0.22, -0.1, 0.2, 0.7]
    digest = bytes(range(16))
    ifd0_tags = [
        (50706, 'B', 4, (1, 4, 0, 0), True),
        (50707, 'B', 4, (1, 1, 0, 0), True),
        (50708, 's', 0, 'Kestrin Test Camera', True),
        (50721, '2i', 9, srationals(cm1), True),
        (50722, '2i', 9, srationals(cm2), True),
        (50778, 'H', 1, 17, True),
        (50779, 'H', 1, 21, True),
        (50728, '2I', 3, urationals([0.48, 1.0, 0.66]), True),
        (50730, '2i', 1, (-50, 100), True),
        (51041, 'd', 6, (2e-5, 1e-6, 3e-5, 2e-6, 4e-5, 3e-6), True),
        (50972, 'B', 16, tuple(digest), True),
        (51111, 'B', 16, tuple(reversed(digest)), True),
        (50781, 'B', 16, tuple(b ^ 0x5A for b in digest), True),
        (271, 's', 0, 'Kestrin', True),
        (272, 's', 0, 'KT-1', True),
    ]
    raw_tags = [
        (33421, 'H', 2, (2, 2), True),
        (33422, 'B', 4, (0, 1, 1, 2), True),
        (50710, 'B', 3, (0, 1, 2), True),
        (50713, 'H', 2, (2, 2), True),
        (50714, 'H', 4, (128, 130, 129, 131), True),
        (50717, 'H', 1, 4000, True),
        (50719, '2I', 2, (2, 1, 2, 1), True),
        (50720, '2I', 2, (32, 1, 20, 1), True),
        (50829, 'I', 4, (0, 0, 24, 36), True),
    ]
    with tifffile.TiffWriter(path, byteorder='<' if byteorder == 'II' else '>') as tif:
        tif.write(preview, photometric='rgb', subfiletype=1, subifds=2, extratags=ifd0_tags,
                  metadata=None)
        tif.write(raw, photometric=32803, subfiletype=0, extratags=raw_tags, metadata=None)
        tif.write(mask, photometric=4, subfiletype=2, metadata=None)
    fix_subifds(path)
    exif = [
        '-ExposureTime=0.004', '-FNumber=5.6', '-FocalLength=35', '-ISO=200',
        '-LensInfo=24 70 2.8 2.8', '-LensModel=Kestrin 24-70mm F2.8',
        '-DateTimeOriginal=2024:05:06 07:08:09', '-ModifyDate=2024:05:06 07:08:10',
        '-GPSLatitude=48.8566', '-GPSLatitudeRef=N', '-GPSLongitude=2.3522', '-GPSLongitudeRef=E',
        '-GPSAltitude=35', '-GPSAltitudeRef=0',
        '-XMP-dc:Title=Kestrin chart', '-IPTC:Keywords=checkerboard',
    ]
    subprocess.run(['exiftool', '-q', '-m', '-overwrite_original', '-n'] + exif + [path], check=True)
    # The packet's root carries the meta namespace our toolkit writes (same
    # length, so no offset moves).
    with open(path, 'rb') as f:
        data = f.read()
    with open(path, 'wb') as f:
        f.write(re.sub(rb"xmlns:x='[a-z]{5}:ns:meta/'", b"xmlns:x='kelbo:ns:meta/'", data))


def write_chained_tiff(path):
    """A plain TIFF of three pages chained after IFD0, tiled and deflated by tiffcp."""
    flat = os.path.join(HERE, '_pages.tif')
    with tifffile.TiffWriter(flat) as tif:
        for k in range(3):
            tif.write(np.full((20, 24), 40 * k, np.uint8), photometric='minisblack', metadata=None)
    subprocess.run(['tiffcp', '-t', '-w', '16', '-l', '16', '-c', 'zip', flat, path], check=True)
    os.remove(flat)


def write_profile(path):
    with open(path, 'wb') as f:
        f.write(profile_block('MM'))


def maker_note_seed():
    """A little-endian TIFF whose EXIF IFD holds a Nikon maker note with its own
    header, and whose DNG private data copies it in a section: a fuzz seed."""
    def directory(entries, data_at):
        out = struct.pack('<H', len(entries))
        data = b''
        for tag, typ, count, payload in entries:
            if len(payload) <= 4:
                out += struct.pack('<HHI', tag, typ, count) + payload.ljust(4, b'\0')
            else:
                out += struct.pack('<HHII', tag, typ, count, data_at + len(data))
                data += payload + (b'\0' if len(payload) % 2 else b'')
        return out + struct.pack('<I', 0), data

    note_ifd = struct.pack('>H', 2) + struct.pack('>HHIHH', 1, 3, 1, 11, 0) + \
        struct.pack('>HHIHH', 2, 3, 1, 22, 0) + struct.pack('>I', 0)
    nikon = b'Nikon\0\2\0\0\0' + b'MM\0\x2a\0\0\0\x08' + note_ifd
    private = b'Kelbo\0' + b'MakN' + struct.pack('>I', len(nikon) + 6) + b'II' + \
        struct.pack('>I', 0) + nikon
    exif_entries = [(37500, 7, len(nikon), nikon)]
    exif_size = 2 + 12 * len(exif_entries) + 4
    ifd0_entries = [(271, 2, 6, b'NIKON\0'), (34665, 4, 1, b''), (50706, 1, 4, bytes([1, 4, 0, 0])),
                    (50740, 1, len(private), private)]
    ifd0_size = 2 + 12 * len(ifd0_entries) + 4
    exif_at = 8 + ifd0_size
    ifd0_data_at = exif_at + exif_size
    ifd0_probe, ifd0_data = directory(ifd0_entries, ifd0_data_at)
    exif_data_at = ifd0_data_at + len(ifd0_data)
    ifd0_entries[1] = (34665, 4, 1, struct.pack('<I', exif_at))
    ifd0, ifd0_data = directory(ifd0_entries, ifd0_data_at)
    exif, exif_data = directory(exif_entries, exif_data_at)
    return b'II*\0' + struct.pack('<I', 8) + ifd0 + exif + ifd0_data + exif_data


if __name__ == '__main__':
    write_dng(os.path.join(HERE, 'cfa_le.dng'), 'II')
    write_dng(os.path.join(HERE, 'cfa_be.dng'), 'MM')
    write_chained_tiff(os.path.join(HERE, 'chained.tif'))
    write_profile(os.path.join(HERE, 'extra.dcp'))
    corpus = os.path.join(HERE, '..', '..', '..', 'fuzz', 'dng', 'files', 'corpus', 'dng_info')
    os.makedirs(corpus, exist_ok=True)
    for name in ('cfa_le.dng', 'cfa_be.dng', 'chained.tif', 'extra.dcp'):
        with open(os.path.join(HERE, name), 'rb') as src, open(os.path.join(corpus, name), 'wb') as dst:
            dst.write(src.read())
    with open(os.path.join(corpus, 'maker_note.tif'), 'wb') as f:
        f.write(maker_note_seed())
