"""An independent writer of the structured records' digest stream.

Writes to argv[1] the bytes the fingerprint writer feeds its MD5 for the
structured-settings tests' record (tests/raw/local/StructuredSettingsSupport.h)
started with the texts "Test" and "1"; md5sum of the file is the record's
fingerprint.
"""
import struct
import sys

out = bytearray(b"Test" + b"1")


def tag(t, name=b""):
    out.extend(bytes([t]) + name)


def text(name, value):
    tag(5, name)
    out.extend(value)


def real(name, value):
    tag(7, name)
    out.extend(struct.pack("<d", value))


def boolean(name, value):
    tag(8, name)
    out.append(1 if value else 0)


text(b"What", b"Correction/Test")
# SetString normalises: CR LF becomes LF, the tab goes.
text(b"Note", b"line one\nline twotabbed")
real(b"Amount", 0.1234567)
real(b"Exposure", -1.5)
boolean(b"Active", True)
dabs = [b"d 0.250000 0.500000", b"r 0.031250", b"m"]
tag(6, b"Dabs")
out.append(0)
out.extend(struct.pack("<I", len(dabs)))
for d in dabs:
    out.extend(d)
tag(0, b"Points")
for x, y in [(0.1, 0.2), (0.3, 0.4), (0.5, 0.6)]:
    tag(1)
    real(b"X", x)
    real(b"Y", y)
    tag(2)
tag(2)
tag(3, b"Clip")
real(b"MaskValue", 0.75)
boolean(b"Inverted", False)
tag(4)
with open(sys.argv[1], "wb") as f:
    f.write(out)
