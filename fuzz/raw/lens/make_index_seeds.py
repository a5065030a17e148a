#!/usr/bin/python3
"""Writes the seeds of corpus/lens_index/: catalogue indexes ("Index.dat",
little-endian, version 2) whole and damaged."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "lens_index")


def text(s):
    b = s.encode("utf-8")
    return struct.pack("<I", len(b)) + b + b"\0"


def entry(path, time, fields):
    out = text(path) + struct.pack("<QI", time, len(fields))
    for k, v in sorted(fields.items(), key=lambda kv: kv[0].encode()):
        out += text(k) + text(v)
    return out


def index(entries, version=2, count=None):
    n = len(entries) if count is None else count
    return struct.pack("<II", version, n) + b"".join(entries)


profile = {
    "file_name": "Canon EF 24-70.lcp", "author": "Chart bench", "exif_make": "Canon",
    "exif_model": "Canon EOS 5D", "unique_model": "", "is_raw": "True", "crop_factor": "1.5",
    "lens_id": "230", "lens_name": "EF24-70mm f/2.8L USM", "lens_info": "24/1 70/1 28/10 28/10",
    "camera_pretty_name": "Canon EOS 5D", "lens_pretty_name": "Canon EF 24-70mm",
    "profile_name": "Bench profile", "image_width": "5616", "image_length": "3744",
    "file_digest": "0123456789ABCDEF0123456789ABCDEF", "alt_lens_id_count": "2",
    "alt_lens_id0": "231", "alt_lens_id1": "232",
}
seeds = {
    "two-entries.dat": index([
        entry("/home/u/.local/share/Kestrin/Kelbo/Brenvar/DiduRavavers/Canon/a.lcp", 133000000000000000, profile),
        entry("/home/u/.local/share/Kestrin/Kelbo/Brenvar/DiduRavavers/b.lcp", 1, {}),
    ]),
    "empty.dat": index([]),
    "count-beyond-file.dat": index([], count=0xFFFFFFFF),
    "wrapping-length.dat": index([], count=1) + struct.pack("<I", 0xFFFFFFFF) + b"x" * 32,
    "huge-alt-count.dat": index([entry("/p/DiduRavavers/x.lcp", 5,
                                       {"file_name": "x.lcp", "alt_lens_id_count": "4294967295"})]),
    "version-1.dat": index([], version=1),
}
os.makedirs(HERE, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
