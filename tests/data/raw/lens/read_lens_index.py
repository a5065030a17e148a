#!/usr/bin/python3
"""Reads a lens-profile catalogue's "Index.dat" with struct, as its layout is
described (little-endian: version 2, entry count, then per entry the path,
the 8-byte last-write time, the field count and key/value string pairs; a
string is a 4-byte length L and L + 1 bytes ending in NUL, L + 1 at most
8192), and prints each entry beside what the file system and hashlib say of
its file:

  entry <TAB> path <TAB> stored time <TAB> time from os.stat <TAB> MD5 of the file
  field <TAB> key <TAB> value

Exits 1 with a message for anything the layout does not allow."""
import hashlib
import os
import struct
import sys

UNIX_EPOCH_AS_FILETIME = 116444736000000000


def fail(message):
    print("bad index: " + message)
    sys.exit(1)


def main(path):
    data = open(path, "rb").read()
    at = 0

    def take(size):
        nonlocal at
        if at + size > len(data):
            fail("truncated at %d" % at)
        piece = data[at:at + size]
        at += size
        return piece

    def string():
        (length,) = struct.unpack("<I", take(4))
        if length + 1 > 8192:
            fail("string of %d bytes" % length)
        raw = take(length + 1)
        if raw[-1] != 0 or 0 in raw[:-1]:
            fail("string not ended by its NUL")
        return raw[:-1].decode("utf-8")

    version, count = struct.unpack("<II", take(8))
    if version != 2:
        fail("version %d" % version)
    previous = None
    for _ in range(count):
        entry_path = string()
        if previous is not None and entry_path.encode() < previous.encode():
            fail("entries out of order")
        previous = entry_path
        (time,) = struct.unpack("<Q", take(8))
        stat = os.stat(entry_path)
        on_disk = stat.st_mtime_ns // 100 + UNIX_EPOCH_AS_FILETIME
        digest = hashlib.md5(open(entry_path, "rb").read()).hexdigest().upper()
        print("entry\t%s\t%d\t%d\t%s" % (entry_path, time, on_disk, digest))
        (fields,) = struct.unpack("<I", take(4))
        last_key = None
        for _ in range(fields):
            key, value = string(), string()
            if last_key is not None and key.encode() <= last_key.encode():
                fail("keys out of order")
            last_key = key
            print("field\t%s\t%s" % (key, value))
    if at != len(data):
        fail("%d bytes after the last entry" % (len(data) - at))


main(sys.argv[1])
