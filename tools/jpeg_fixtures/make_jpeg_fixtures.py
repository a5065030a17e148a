#!/usr/bin/python3
"""Writes the small JPEG fixtures of the codec's tests and its fuzz corpus.

Every file comes from cjpeg (libjpeg-turbo-progs) over a synthetic
photograph-like picture, or is spliced together from cjpeg output here.
Run from the repository root:  tools/jpeg_fixtures/make_jpeg_fixtures.py
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DATA = os.path.join(ROOT, "tests", "data", "jpeg")
CORPUS = os.path.join(ROOT, "fuzz", "jpeg", "corpus", "decoder")


def picture(width, height, channels, seed=1):
    """Gradients, a disc, stripes and mild noise: something like a photograph."""
    state = seed
    out = bytearray()
    for y in range(height):
        for x in range(width):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            noise = (state >> 16) % 9 - 4
            disc = (x - width * 0.6) ** 2 + (y - height * 0.4) ** 2 < (min(width, height) * 0.3) ** 2
            stripe = (x // 3) % 2 if y > height * 0.75 else 0
            r = 40 + 180 * x // max(1, width - 1) + (60 if disc else 0) - 30 * stripe
            g = 30 + 190 * y // max(1, height - 1) - (50 if disc else 0) + 20 * stripe
            b = 200 - 150 * (x + y) // max(1, width + height - 2) + (30 if disc else 0)
            px = [min(255, max(0, v + noise)) for v in (r, g, b)]
            out += bytes(px[:channels] if channels == 3 else [(px[0] * 3 + px[1] * 6 + px[2]) // 10])
    return bytes(out)


def write_pnm(path, width, height, channels, pixels):
    with open(path, "wb") as f:
        f.write(b"P6\n" if channels == 3 else b"P5\n")
        f.write(b"%d %d\n255\n" % (width, height))
        f.write(pixels)


def foreign_app14(path):
    """Gives the file's APP14 segment an identifier no encoder writes: the
    decoder honours the segment whatever its five identifier bytes say."""
    data = bytearray(open(path, "rb").read())
    at = data.find(b"\xff\xee")
    assert at > 0
    data[at + 4:at + 9] = b"Other"
    open(path, "wb").write(bytes(data))


def cjpeg(tmp, name, width, height, args, channels=3, seed=1):
    src = os.path.join(tmp, "%s.pnm" % name)
    write_pnm(src, width, height, channels, picture(width, height, channels, seed))
    dst = os.path.join(DATA, name + ".jpg")
    subprocess.run(["cjpeg", *args, "-outfile", dst, src], check=True)
    return dst


def segments(data):
    """(marker, body) pairs up to SOS, then the entropy data up to EOI."""
    pos = 2
    out = []
    while True:
        assert data[pos] == 0xFF
        marker = data[pos + 1]
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        body = data[pos + 4:pos + 2 + length]
        pos += 2 + length
        out.append((marker, body))
        if marker == 0xDA:
            end = data.rindex(b"\xff\xd9")
            return out, data[pos:end]


def segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


def four_components(tmp, name, width, height, transform):
    """Four greyscale scans under one four-component frame (non-interleaved)."""
    scans = []
    for i in range(4):
        path = cjpeg(tmp, "%s_part%d" % (name, i), width, height, ["-quality", "90", "-grayscale"], 3, seed=i + 7)
        with open(path, "rb") as f:
            segs, data = segments(f.read())
        os.remove(path)
        scans.append((dict((m, b) for m, b in segs if m not in (0xDA, 0xC4)), data))
        if i == 0:
            huffman = [b for m, b in segs if m == 0xC4]
    out = bytearray(b"\xff\xd8")
    out += segment(0xEE, b"Kelbo" + bytes([0, 100, 0, 0, 0, 0, transform]))
    for i in range(4):
        q = scans[i][0][0xDB]
        out += segment(0xDB, bytes([i]) + q[1:65])
    for body in huffman:
        out += segment(0xC4, body)
    sof = struct.pack(">BHHB", 8, height, width, 4) + b"".join(bytes([i + 1, 0x11, i]) for i in range(4))
    out += segment(0xC0, sof)
    for i in range(4):
        out += segment(0xDA, bytes([1, i + 1, 0x00, 0, 63, 0]))
        out += scans[i][1]
    out += b"\xff\xd9"
    with open(os.path.join(DATA, name + ".jpg"), "wb") as f:
        f.write(out)


def claims_larger(tmp, name, width, height, args, claimed):
    """A real progressive file whose frame claims `claimed` x `claimed`."""
    path = cjpeg(tmp, name, width, height, args)
    with open(path, "rb") as f:
        data = bytearray(f.read())
    sof = data.index(b"\xff\xc2")
    data[sof + 5:sof + 9] = struct.pack(">HH", claimed, claimed)
    with open(path, "wb") as f:
        f.write(data)


def cut_short(name, tenths, marker):
    """A fixture cut inside its scans, with an end marker appended or not:
    seeds of the fuzz corpus only (the tests cut the fixtures themselves)."""
    with open(os.path.join(DATA, name + ".jpg"), "rb") as f:
        data = f.read()
    first = data.index(b"\xff\xda")
    cut = data[:first + (len(data) - 2 - first) * tenths // 10] + (b"\xff\xd9" if marker else b"")
    out = "%s_cut%d%s.jpg" % (name, tenths, "_eoi" if marker else "")
    with open(os.path.join(CORPUS, out), "wb") as f:
        f.write(cut)


def main():
    if shutil.which("cjpeg") is None:
        sys.exit("cjpeg (libjpeg-turbo-progs) is needed")
    os.makedirs(DATA, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        cjpeg(tmp, "baseline_420", 64, 48, ["-quality", "90", "-sample", "2x2"])
        cjpeg(tmp, "baseline_422", 61, 45, ["-quality", "85", "-sample", "2x1"])
        cjpeg(tmp, "baseline_444", 40, 24, ["-quality", "95", "-sample", "1x1"])
        cjpeg(tmp, "baseline_411", 70, 20, ["-quality", "90", "-sample", "4x1"])
        cjpeg(tmp, "grey", 37, 29, ["-quality", "90", "-grayscale"], channels=1)
        cjpeg(tmp, "progressive_420", 64, 48, ["-quality", "90", "-sample", "2x2", "-progressive"])
        cjpeg(tmp, "restart_420", 64, 48, ["-quality", "90", "-sample", "2x2", "-restart", "3B"])
        cjpeg(tmp, "optimised_444", 48, 32, ["-quality", "75", "-sample", "1x1", "-optimize"])
        cjpeg(tmp, "extended_420", 32, 32, ["-quality", "90", "-sample", "2x2", "-arithmetic"])
        cjpeg(tmp, "size_100x60_420", 100, 60, ["-quality", "80", "-sample", "2x2"])
        cjpeg(tmp, "width_200_420", 200, 16, ["-quality", "60", "-sample", "2x2"])
        cjpeg(tmp, "width_192_420", 192, 16, ["-quality", "60", "-sample", "2x2"])
        four_components(tmp, "cmyk_plain", 24, 16, 0)
        four_components(tmp, "cmyk_ycck", 24, 16, 2)
        cjpeg(tmp, "rgb_app14", 24, 16, ["-quality", "90", "-rgb"])
        foreign_app14(os.path.join(DATA, "rgb_app14.jpg"))
        claims_larger(tmp, "progressive_claims_1000", 64, 48, ["-quality", "90", "-sample", "2x2", "-progressive"],
                      1000)
        claims_larger(tmp, "progressive_claims_4000", 256, 192, ["-quality", "98", "-sample", "2x2", "-progressive"],
                      4000)
    os.rename(os.path.join(DATA, "extended_420.jpg"), os.path.join(DATA, "arithmetic_420.jpg"))
    os.makedirs(CORPUS, exist_ok=True)
    for name in sorted(os.listdir(DATA)):
        if name.endswith(".jpg"):
            shutil.copy(os.path.join(DATA, name), os.path.join(CORPUS, name))
    for name, tenths, marker in (("baseline_420", 5, True), ("restart_420", 9, True), ("progressive_420", 2, True),
                                 ("progressive_420", 6, False), ("progressive_claims_1000", 3, True)):
        cut_short(name, tenths, marker)


if __name__ == "__main__":
    main()
