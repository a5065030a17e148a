#!/usr/bin/python3
"""Makes the JPEG and layered-image files that the update tests edit.

    make_update_files.py OUT_DIR        writes jpeg_NN.jpg and layered_NN.gvd
    make_update_files.py --dump FILE DIR
        splits a layered-image file for independent readers: DIR/xmp.xmp,
        DIR/exif.tif (the EXIF resource), DIR/iptc.bin, and on standard
        output one line per resource (id, name, length, MD5) and one for the
        bytes after the resource section.

JPEG files come from cjpeg and PIL (baseline, progressive, optimised, grey,
4:4:4 to 4:2:0, restart intervals) with EXIF, IPTC, XMP, ICC and comment
segments added by exiftool in sizes from none to near the segment limit,
some with extended XMP. Layered-image files are written here, resource by
resource, with thumbnails, named resources, EXIF, IPTC with its digest and
packets of several paddings. Everything is seeded: the same files each run.
"""

import hashlib
import io
import os
import random
import struct
import subprocess
import sys

from PIL import Image, ImageCms

NS_ROOT = "http://ns.kelbo.com"


def picture(rng, width, height, grey=False):
    # Smooth gradients with a few blocks of noise: real entropy, small files.
    img = Image.new("L" if grey else "RGB", (width, height))
    px = img.load()
    bx, by = rng.randrange(1, 8), rng.randrange(1, 8)
    for y in range(height):
        for x in range(width):
            n = rng.randrange(32) if ((x // 8) * bx + (y // 8) * by) % 5 == 0 else 0
            if grey:
                px[x, y] = (x * 255 // max(1, width - 1) + n) % 256
            else:
                px[x, y] = ((x * 7 + n) % 256, (y * 5 + n) % 256, ((x + y) * 3) % 256)
    return img


def icc_profile(extra):
    """An sRGB profile from LittleCMS, optionally with a private tag of
    `extra` bytes so that it needs several APP2 segments."""
    base = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
    if extra == 0:
        header = bytearray(base[:128])
        header[24:36] = struct.pack(">6H", 2024, 5, 6, 7, 8, 9)
        return bytes(header) + base[128:]
    count = struct.unpack(">I", base[128:132])[0]
    table = base[132 : 132 + 12 * count]
    data = base[132 + 12 * count :]
    shift = 12
    entries = b""
    for i in range(count):
        sig, off, size = struct.unpack(">4sII", table[12 * i : 12 * i + 12])
        entries += struct.pack(">4sII", sig, off + shift, size)
    tail = data + b"\0" * ((-len(data)) % 4)
    priv_at = 132 + 12 * (count + 1) + len(tail)
    entries += struct.pack(">4sII", b"kstr", priv_at, extra)
    body = struct.pack(">I", count + 1) + entries + tail + bytes((i * 37) % 251 for i in range(extra))
    header = bytearray(base[:128])
    header[0:4] = struct.pack(">I", 128 + len(body))
    header[24:36] = struct.pack(">6H", 2024, 5, 6, 7, 8, 9)  # a fixed creation date
    header[84:100] = b"\0" * 16  # the profile ID no longer holds
    return bytes(header) + body


def jpeg_files(out, rng):
    icc_small = os.path.join(out, "small.icc")
    icc_large = os.path.join(out, "large.icc")
    with open(icc_small, "wb") as f:
        f.write(icc_profile(0))
    with open(icc_large, "wb") as f:
        f.write(icc_profile(150000))

    encoders = [
        ("cjpeg", ["-quality", "90"]),
        ("cjpeg", ["-quality", "75", "-progressive"]),
        ("cjpeg", ["-quality", "85", "-sample", "1x1", "-optimize"]),
        ("cjpeg", ["-quality", "80", "-sample", "2x1", "-restart", "2"]),
        ("cjpeg", ["-quality", "70", "-grayscale"]),
        ("pil", {"quality": 88, "subsampling": 2}),
        ("pil", {"quality": 92, "subsampling": 0, "progressive": True}),
        ("pil", {"quality": 60, "subsampling": 1, "optimize": True}),
    ]
    argfile = []
    for i in range(36):
        width, height = rng.choice([(16, 16), (33, 17), (64, 48), (160, 120), (320, 240), (97, 203)])
        kind, opts = encoders[i % len(encoders)]
        grey = kind == "cjpeg" and "-grayscale" in opts
        img = picture(rng, width, height)
        path = os.path.join(out, "jpeg_%02d.jpg" % i)
        if kind == "cjpeg":
            ppm = os.path.join(out, "picture.ppm")
            img.save(ppm)
            subprocess.run(["cjpeg", *opts, "-outfile", path, ppm], check=True)
            os.remove(ppm)
        else:
            img.save(path, "JPEG", **opts)

        tags = ["-Make=Kelbo", "-Model=Chart %d" % i, "-ExposureTime=1/%d" % (60 + i), "-FNumber=%.1f" % (2.8 + i % 5),
                "-ISO=%d" % (100 * (1 + i % 8))]
        if i % 6:
            # A creation date also makes an IPTC date of the XMP: an update
            # then writes IPTC, which is never done in place.
            tags.append("-DateTimeOriginal=2024:05:%02d 10:11:12" % (i % 28 + 1))
        exif_size = [0, 40, 2000, 30000, 62000][i % 5]
        if exif_size:
            tags.append("-UserComment=" + "u" * exif_size)
        if i % 3 != 2:
            tags += ["-IPTC:Keywords=chart", "-IPTC:Keywords=lens %d" % i, "-IPTC:By-line=Kestrin tests",
                     "-IPTC:Caption-Abstract=" + "c" * (10 + 150 * (i % 4))]
        if i % 4 != 3:
            tags += ["-XMP-dc:Title=Chart %d" % i, "-XMP-dc:Subject=grid", "-XMP-xmp:Rating=%d" % (i % 6)]
            tags.append("-XMP-dc:Description=" + "d" * [10, 900, 5000, 20000][i % 4])
        if i % 9 == 4:
            # More than one segment holds: exiftool writes extended XMP.
            tags.append("-XMP-dc:Rights=" + "r" * 90000)
        if i % 5 == 1:
            tags.append("-ICC_Profile<=" + icc_small)
        elif i % 11 == 6:
            tags.append("-ICC_Profile<=" + icc_large)
        if i % 6 == 0:
            tags.append("-Comment=made for the update tests")
        if i % 7 == 5:
            tags.append("-JFIF:all=")
        if i % 8 == 7:
            tags.append("-GPSLatitude=47.5")
            tags.append("-GPSLatitudeRef=N")
        argfile += ["-q", "-overwrite_original", *tags, path, "-execute"]
    with open(os.path.join(out, "args.txt"), "w") as f:
        f.write("\n".join(argfile) + "\n")
    subprocess.run(["exiftool", "-@", os.path.join(out, "args.txt")], check=True, stdout=subprocess.DEVNULL)
    for name in ("args.txt", "small.icc", "large.icc"):
        os.remove(os.path.join(out, name))
    # Every other file also holds a packet of the toolkit's own, padded as
    # an earlier update of ours would have left it, after the leading APP0.
    for i in range(0, 36, 2):
        path = os.path.join(out, "jpeg_%02d.jpg" % i)
        with open(path, "rb") as f:
            data = f.read()
        at = 2
        if data[2:4] == b"\xff\xe0":
            at = 4 + struct.unpack(">H", data[4:6])[0]
        props = [("dc:coverage", "generator %d" % i), ("dc:format", "image/jpeg")]
        content = (NS_ROOT + "/xap/1.0/").encode() + b"\0" + packet(props, [0, 200, 2048, 4000][(i // 2) % 4])
        with open(path, "wb") as f:
            f.write(data[:at] + b"\xff\xe1" + struct.pack(">H", len(content) + 2) + content + data[at:])


def resource(rid, data, name=b""):
    block = b"8BIM" + struct.pack(">HB", rid, len(name)) + name
    if (1 + len(name)) % 2:
        block += b"\0"
    block += struct.pack(">I", len(data)) + data
    if len(data) % 2:
        block += b"\0"
    return block


def data_set(number, text):
    return bytes([0x1C, 2, number]) + struct.pack(">H", len(text)) + text


def packet(props, padding):
    body = "".join("<%s>%s</%s>" % (k, v, k) for k, v in props)
    text = (
        '<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>'
        '<x:xmpmeta xmlns:x="%s/meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
        '<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" '
        'xmlns:xmp="%s/xap/1.0/">%s</rdf:Description></rdf:RDF></x:xmpmeta>' % (NS_ROOT, NS_ROOT, body)
    )
    pad = ""
    while len(pad) < padding:
        pad += " " * 99 + "\n"
    return (text + pad[:padding] + '<?xpacket end="w"?>').encode()


def exif_block(i):
    e = Image.Exif()
    e[271] = "Kelbo"
    e[272] = "Layer cam %d" % i
    e[305] = "generator"
    e.get_ifd(0x8769)[36867] = "2024:06:%02d 08:09:10" % (i + 1)
    e.get_ifd(0x8769)[33434] = 1 / (125 + i)
    raw = e.tobytes()
    return raw[6:] if raw.startswith(b"Exif\0\0") else raw


def layered_files(out, rng):
    for i in range(14):
        width, height = rng.choice([(8, 8), (31, 17), (64, 40), (120, 90)])
        version = 2 if i % 4 == 3 else 1
        channels = 3
        header = b"8BGV" + struct.pack(">H", version) + b"\0" * 6 + struct.pack(">HIIHH", channels, height, width, 8, 3)
        colour = b"" if i % 5 else bytes(range(256)) * 3
        res = [resource(1005, struct.pack(">IHHIHH", 72 << 16, 1, 1, 72 << 16, 1, 1))]
        if i % 3 != 1:
            thumb = io.BytesIO()
            picture(rng, 16, 12).save(thumb, "JPEG", quality=70)
            data = thumb.getvalue()
            res.append(resource(1036, struct.pack(">IIIIIIHH", 1, 16, 12, 48, 48 * 12, len(data), 24, 1) + data))
        if i % 2 == 0:
            iptc = data_set(25, b"chart") + data_set(80, b"Kestrin tests") + data_set(120, b"c" * (5 + 70 * i))
            res.append(resource(1028, iptc))
            if i % 4 != 2:
                res.append(resource(1061, hashlib.md5(iptc).digest()))
        if i % 3 != 2:
            res.append(resource(1058, exif_block(i)))
        res.append(resource(4000 + i, b"plug-in data %d" % i, name=b"plugin" * (i % 3)))
        if i % 7 != 6:
            props = [("dc:format", "image/x-layered"), ("dc:coverage", "generator %d" % i)]
            res.append(resource(1060, packet(props, [0, 100, 2048, 4000][i % 4])))
        rng.shuffle(res)
        section = b"".join(res)
        layers = b"\0" * (8 if version == 2 else 4)
        pixels = b"\0\0" + bytes(rng.randrange(256) for _ in range(width * height * channels))
        with open(os.path.join(out, "layered_%02d.gvd" % i), "wb") as f:
            f.write(header + struct.pack(">I", len(colour)) + colour + struct.pack(">I", len(section)))
            f.write(section + layers + pixels)


def dump(path, folder):
    with open(path, "rb") as f:
        data = f.read()
    at = 26
    (colour,) = struct.unpack(">I", data[at : at + 4])
    at += 4 + colour
    (length,) = struct.unpack(">I", data[at : at + 4])
    at += 4
    end = at + length
    while at < end:
        assert data[at : at + 4] == b"8BIM", "resource signature at %d" % at
        rid, name_length = struct.unpack(">HB", data[at + 4 : at + 7])
        name = data[at + 7 : at + 7 + name_length]
        at += 7 + name_length + ((1 + name_length) % 2)
        (size,) = struct.unpack(">I", data[at : at + 4])
        body = data[at + 4 : at + 4 + size]
        at += 4 + size + size % 2
        out = {1060: "xmp.xmp", 1058: "exif.tif", 1028: "iptc.bin"}.get(rid)
        if out:
            with open(os.path.join(folder, out), "wb") as f:
                f.write(body)
        print(rid, name.decode("latin-1") or "-", size, hashlib.md5(body).hexdigest())
    assert at == end, "resources end at %d, section at %d" % (at, end)
    print("rest", len(data) - end, hashlib.md5(data[end:]).hexdigest())


def main():
    if sys.argv[1] == "--dump":
        dump(sys.argv[2], sys.argv[3])
        return
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(59)
    jpeg_files(out, rng)
    layered_files(out, rng)


if __name__ == "__main__":
    main()
