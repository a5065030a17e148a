#!/usr/bin/python3
"""Generator of the DNG library's built-in ICC profiles.

Writes dng/foundation/dng_icc_profiles.inc: one byte array per output colour
space, each a version 2.1 display-class ('mntr') profile with the XYZ
connection space and a D50 illuminant in its header.

Contents, per space (numbers from the published definitions of the spaces,
adapted to D50 where a colorant is listed):
  sRGB          IEC 61966-2.1: colorants and white as tabulated below, three
                1024-entry tone curves of the IEC 61966-2.1 decoding function
                (shared), viewing conditions of IEC 61966-2.1 (illuminant
                19.6445/20.3718/16.8089, surround 3.92889/4.07439/3.36179,
                D50), a measurement tag (1931 observer, 0/45 unknown geometry,
                flare 1 %, D65) and technology 'CRT '.
  Kelbo RGB     the 1998 wide-gamut primaries, gamma 563/256.
  ColorMatch    gamma 461/256.
  ProPhoto      ROMM RGB primaries, gamma 461/256, no black point.
  Gray 1.8/2.2  grey tone curve of gamma 461/256 or 563/256.
Every profile but ProPhoto carries a black point of (0, 0, 0); every profile
carries a description and a copyright text.

The raw engine's working spaces take two more, written to a second file
when one is named: "Linear ProPhoto" (ProPhoto colorants with gamma 1.0) and
"Gray Gamma 1.0", with their copyright first in the tag table and the
header fields of their own listed in WORKING.

Usage: make_icc_profiles.py OUTPUT.inc [WORKING.inc]
"""
import struct
import sys

COPYRIGHT = "Copyright Kelbo Systems Incorporated"
D50 = (0.9642, 1.0, 0.8249)


def s15f16(v):
    return struct.pack(">i", int(round(v * 65536.0)))


def xyz_type(v):
    return b"XYZ " + b"\0" * 4 + b"".join(s15f16(c) for c in v)


def desc_type(text):
    a = text.encode("ascii") + b"\0"
    return (b"desc" + b"\0" * 4 + struct.pack(">I", len(a)) + a + struct.pack(">II", 0, 0) +
            struct.pack(">HB", 0, 0) + b"\0" * 67)


def text_type(text):
    return b"text" + b"\0" * 4 + text.encode("ascii") + b"\0"


def gamma_curve(numerator):
    # u8Fixed8 gamma: numerator / 256.
    return b"curv" + b"\0" * 4 + struct.pack(">IH", 1, numerator) + b"\0\0"


def srgb_decode(y):
    return y / 12.92 if y <= 0.040449936 else ((y + 0.055) / 1.055) ** 2.4


def srgb_curve():
    n = 1024
    entries = [int(round(srgb_decode(i / (n - 1)) * 65535.0)) for i in range(n)]
    return b"curv" + b"\0" * 4 + struct.pack(">I", n) + struct.pack(">%dH" % n, *entries)


DEFAULT_HEADER = {"date": (2026, 1, 1, 0, 0, 0), "platform": b"\0\0\0\0", "manufacturer": b"\0\0\0\0",
                  "intent": 0, "illuminant": b"".join(s15f16(c) for c in D50)}


def profile(space, tags, header_fields=None):
    """tags: list of (signature, data); equal data objects share storage."""
    h = dict(DEFAULT_HEADER, **(header_fields or {}))
    count = len(tags)
    offset = 128 + 4 + 12 * count
    table = b""
    body = b""
    placed = {}
    for sig, data in tags:
        key = id(data)
        if key not in placed:
            while (offset + len(body)) % 4:
                body += b"\0"
            placed[key] = offset + len(body)
            body += data
        table += sig + struct.pack(">II", placed[key], len(data))
    while len(body) % 4:
        body += b"\0"
    size = 128 + 4 + 12 * count + len(body)
    header = (struct.pack(">I", size) + b"none" + struct.pack(">I", 0x02100000) + b"mntr" + space + b"XYZ " +
              struct.pack(">6H", *h["date"]) + b"acsp" + h["platform"] + struct.pack(">I", 0) + h["manufacturer"] +
              b"\0" * 4 + b"\0" * 8 + struct.pack(">I", h["intent"]) + h["illuminant"] + b"none" + b"\0" * 44)
    assert len(header) == 128
    return header + struct.pack(">I", count) + table + body


def rgb_profile(description, white, red, green, blue, trc, black_point=True, extra=()):
    tags = [(b"desc", desc_type(description)), (b"cprt", text_type(COPYRIGHT)), (b"wtpt", xyz_type(white))]
    if black_point:
        tags.append((b"bkpt", xyz_type((0.0, 0.0, 0.0))))
    tags += [(b"rXYZ", xyz_type(red)), (b"gXYZ", xyz_type(green)), (b"bXYZ", xyz_type(blue)),
             (b"rTRC", trc), (b"gTRC", trc), (b"bTRC", trc)]
    tags += list(extra)
    return profile(b"RGB ", tags)


def gray_profile(description, numerator):
    white = (0.9505, 1.0, 1.0891)
    tags = [(b"desc", desc_type(description)), (b"cprt", text_type(COPYRIGHT)), (b"wtpt", xyz_type(white)),
            (b"bkpt", xyz_type((0.0, 0.0, 0.0))), (b"kTRC", gamma_curve(numerator))]
    return profile(b"GRAY", tags)


# The working spaces' profiles: copyright first, a 41-character notice so
# that the tag data falls on the offsets other readers of these spaces know.
WORKING_COPYRIGHT = "Copyright Kelbo Systems Incorporated 2026"
WORKING_ILLUMINANT = struct.pack(">3I", 0xF6D6, 0x10000, 0xD32C)


def working_profiles():
    assert len(WORKING_COPYRIGHT) == 41
    fields = {"platform": b"APPL", "manufacturer": b"none", "illuminant": WORKING_ILLUMINANT}
    # Exact s15Fixed16 values: listed as the quotients they encode.
    def fixed(*v):
        return tuple(x / 65536.0 for x in v)
    linear = gamma_curve(256)
    prophoto = profile(b"RGB ", [
        (b"cprt", text_type(WORKING_COPYRIGHT)), (b"desc", desc_type("Linear ProPhoto")),
        (b"wtpt", xyz_type(fixed(63196, 65536, 54074))),
        (b"rXYZ", xyz_type(fixed(52280, 18878, 0))), (b"gXYZ", xyz_type(fixed(8858, 46653, 1))),
        (b"bXYZ", xyz_type(fixed(2052, 5, 54059))),
        (b"rTRC", linear), (b"gTRC", linear), (b"bTRC", linear)],
        dict(fields, date=(2005, 2, 3, 16, 31, 29), intent=0))
    gray = profile(b"GRAY", [
        (b"cprt", text_type(WORKING_COPYRIGHT)), (b"desc", desc_type("Gray Gamma 1.0")),
        (b"wtpt", xyz_type(fixed(62293, 65536, 71375))), (b"kTRC", gamma_curve(256))],
        dict(fields, date=(2006, 3, 25, 3, 7, 49), intent=1))
    assert len(prophoto) == 496 and len(gray) == 376
    return [("kICCProfile_ProPhotoLinear", prophoto), ("kICCProfile_GrayLinear", gray)]


def write_arrays(path, profiles):
    out = ["// Generated by tools/dng_color_tables/make_icc_profiles.py; do not edit.", ""]
    for name, data in profiles:
        out.append("static const uint8 %s[%d] = {" % (name, len(data)))
        for i in range(0, len(data), 16):
            out.append("    " + ", ".join("0x%02x" % b for b in data[i:i + 16]) + ",")
        out.append("};")
        out.append("")
    with open(path, "w") as f:
        f.write("\n".join(out))


def main():
    view = (b"view" + b"\0" * 4 + b"".join(s15f16(c) for c in (19.6445, 20.3718, 16.8089)) +
            b"".join(s15f16(c) for c in (3.92889, 4.07439, 3.36179)) + struct.pack(">I", 1))
    meas = (b"meas" + b"\0" * 4 + struct.pack(">I", 1) + b"\0" * 12 + struct.pack(">I", 0) +
            struct.pack(">I", int(round(0.01 * 65536))) + struct.pack(">I", 2))
    tech = b"sig " + b"\0" * 4 + b"CRT "
    profiles = [
        ("kICCProfile_sRGB", rgb_profile("sRGB IEC61966-2.1", (0.95045, 1.0, 1.08905), (0.43607, 0.22249, 0.01392),
                                         (0.38515, 0.71687, 0.09708), (0.14307, 0.06061, 0.7141), srgb_curve(),
                                         extra=[(b"view", view), (b"meas", meas), (b"tech", tech)])),
        ("kICCProfile_KelboRGB", rgb_profile("Kelbo RGB (1998)", (0.95045, 1.0, 1.08905), (0.60974, 0.31111, 0.01947),
                                             (0.20528, 0.62567, 0.06087), (0.14919, 0.06322, 0.74457),
                                             gamma_curve(563))),
        ("kICCProfile_ColorMatch", rgb_profile("ColorMatch RGB", (0.96429, 1.0, 0.8251), (0.50945, 0.27495, 0.02426),
                                               (0.32085, 0.6581, 0.10875), (0.13391, 0.06697, 0.69189),
                                               gamma_curve(461))),
        ("kICCProfile_ProPhoto", rgb_profile("ProPhoto RGB", (0.9642, 1.0, 0.82489), (0.79767, 0.28804, 0.0),
                                             (0.13519, 0.71188, 0.0), (0.03134, 0.00009, 0.82491), gamma_curve(461),
                                             black_point=False)),
        ("kICCProfile_GrayGamma18", gray_profile("Gray Gamma 1.8", 461)),
        ("kICCProfile_GrayGamma22", gray_profile("Gray Gamma 2.2", 563)),
    ]
    write_arrays(sys.argv[1], profiles)
    if len(sys.argv) > 2:
        write_arrays(sys.argv[2], working_profiles())


if __name__ == "__main__":
    main()
