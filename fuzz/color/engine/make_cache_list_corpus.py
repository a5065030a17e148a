#!/usr/bin/env python3
"""Writes the seed corpus of the cache-list fuzz target: a list with one
good record, one with a placeholder, and a truncated one."""
import os
import struct
import sys

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "cache_list")
os.makedirs(out, exist_ok=True)


def code(s):
    return struct.unpack(">I", s.encode())[0]


def record(path, desc):
    p = path.encode()
    body = struct.pack(">H", len(p)) + p
    body += struct.pack("<6H", 2020, 1, 2, 3, 4, 5)
    body += struct.pack("<8I", 0, 0, 0, 0x02100000, code("mntr"), code("RGB "), code("XYZ "), 0)
    body += struct.pack("<6H", 2010, 1, 1, 0, 0, 0)
    body += struct.pack("<I", 0)
    body += struct.pack("<I", len(desc)) + desc + struct.pack("<I", 0)
    body += struct.pack("<4I", 1, 1, 0, 1) + bytes(16) + struct.pack("<2I", 0, 600)
    return struct.pack("<II", code("good"), len(body)) + body


desc = b"desc" + bytes(4) + struct.pack(">I", 6) + b"Alpha\0" + bytes(4 + 4 + 70)
header = struct.pack("<5I", code("KLPC"), 4, 0, 2, 12345)
good = header + record("/tmp/alpha.icc", desc) + struct.pack("<I", code("null"))
files = {"good": good, "null": header + struct.pack("<I", code("null")) * 2, "truncated": good[:60]}
for name, data in files.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
sys.exit(0)
