#!/usr/bin/python3
"""Generator of the raw engine's built-in camera profile table.

Writes raw/formats/wz_camera_profile_table.inc: one row per camera model
(385 rows), in the order the table tries them, with the profile name, notice
year, the recipe that applies the row, the matrices and whether the matrices
are the placeholder pair below.

Where this project has measured no matrices of its own for a camera, the
row carries the placeholder pair: the matrices of an idealised camera whose
white-balanced channels are linear ProPhoto (ROMM) RGB, published primaries
R (0.7347, 0.2653), G (0.1596, 0.8404), B (0.0366, 0.0001) and white D50,
so that every listed model opens with plausible, neutral colour. For an
illuminant L (standard light A, x 0.4476 y 0.4074; D65, x 0.3127
y 0.3290):
  colour matrix(L)  = ProPhoto-from-XYZ x Bradford(L -> D50)
  forward matrix(L) = ProPhoto-to-XYZ (camera white goes to D50)
both rounded to four decimals. Four-colour rows repeat the green channel.
Rows whose values are written out below (the "Canon EOS 20D" and "Canon EOS
5D Mark III" rows, and the recipes of "Kodak NC2000" and "Phase One H20")
carry those values instead.

Usage: make_camera_profile_table.py OUTPUT.inc
       make_camera_profile_table.py --check COMMITTED.inc   exit 1 when it differs
"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "generated"))
from generated_file import run, write_or_check  # noqa: E402

import numpy as np

# ---------------------------------------------------------------- models
OLDER = """Canon EOS-1D Mark II|Canon EOS-1D Mark II N|Canon EOS-1D Mark III|Canon EOS-1Ds Mark III|Canon EOS-1Ds Mark II|
Canon EOS 5D|Canon EOS 20D|Canon EOS 20Da|Canon EOS 30D|Canon EOS 40D|Canon EOS 350D|Canon EOS 400D|Canon PowerShot G6|
Canon PowerShot G9|Canon PowerShot S60|Canon PowerShot S70|Canon PowerShot Pro1|Contax N Digital|Epson R-D1|Epson R-D1s|
Fujifilm FinePix F700|Fujifilm FinePix S5000|Fujifilm FinePix S5100|Fujifilm FinePix S5500|Fujifilm FinePix S5200|
Fujifilm FinePix S7000|Fujifilm FinePix S9000|Fujifilm FinePix S9100|Fujifilm IS-1|Fujifilm FinePix S20Pro|
Fujifilm FinePix F710|Fujifilm FinePix E550|Fujifilm FinePix F810|Fujifilm FinePix S3Pro|Fujifilm FinePix E900|
Fujifilm FinePix S6000fd|Fujifilm FinePix S5Pro|Kodak DCS720X|Kodak DCS760C|Kodak ProBack645|Kodak DCS Pro 14n|
Kodak DCS Pro 14nx|Kodak DCS Pro SLR/n|Kodak DCS Pro SLR/c|Kodak P850|Kodak P880|Kodak P712|Leaf C-Most|Leaf Valeo 6|
Leaf Valeo 11|Leaf Valeo 17|Leaf Valeo 22|Leaf Aptus 17|Leaf Aptus 22|Leaf Aptus 54S|Leaf AFi 54S|Leaf Aptus 65|
Leaf Aptus 75|Leaf Aptus 65S|Leaf Aptus 75S|Leaf AFi 65S|Leaf AFi 75S|Leica Digilux 2|Panasonic DMC-LC1|Leica D-Lux2|
Panasonic DMC-LX1|M8 Digital Camera|Leica M8|Leica M8 Digital|Leica M8 Digital Camera|Mamiya ZD|Minolta DiMAGE A1|
Konica Minolta DiMAGE A2|Konica Minolta DiMAGE A200|Konica Minolta Maxxum 5D|Konica Minolta Maxxum 7D|
Nikon Coolpix 5400|Nikon Coolpix 8400|Nikon Coolpix 8700|Nikon Coolpix 8800|Nikon D70|Nikon D50|Nikon D70s|Nikon D2X|
Nikon D2Xs|Nikon D200|Nikon D80|Nikon D40|Nikon D40X|Nikon D3|Nikon D300|Olympus C-5060WZ|Olympus C-7000Z|
Olympus C-7070WZ|Olympus C-8080WZ|Olympus E-1|Olympus E-300|Olympus E-500|Olympus SP-310|Olympus SP-320|
Olympus SP-350|Olympus SP-500UZ|Olympus SP-510UZ|Olympus SP-550UZ|Olympus SP-560UZ|Olympus E-330|Olympus E-400|
Olympus E-410|Olympus E-510|Olympus E-3|Panasonic DMC-FZ30|Panasonic DMC-FZ50|Leica V-LUX 1|Panasonic DMC-LX2|
Leica D-LUX 3|Panasonic DMC-L1|Leica DIGILUX 3|Panasonic DMC-FZ8|Panasonic DMC-L10|Panasonic DMC-FZ18|Pentax *istD|
Pentax *istDL|Pentax *istDS2|Pentax *istDL2|Pentax K100D|Pentax K100D Super|Pentax K110D|Phase One P25|Phase One P25+|
Phase One P20|Phase One P20+|Phase One H25|Phase One P21|Phase One P21+|Phase One P30|Phase One P30+|Phase One P45|
Phase One P45+|Samsung GX-1S|Samsung GX-1L|Sony DSC-R1|SONY DSLR-A100|Sony DSLR-A700|Sony DSLR-A200"""

# The one row keyed by a name the program keeps apart is this project's
# choice: a body of that year beside the other rows of its maker.
MATRIX = """Canon EOS-1D Mark IV|Canon EOS-1D X|Canon EOS 5D Mark III|Canon EOS 7D|Canon EOS 60D|Canon EOS 60Da|
Canon EOS 550D|Canon EOS 600D|Canon EOS 650D|Canon EOS 1100D|Canon PowerShot G11|Canon PowerShot G12|
Canon PowerShot G1 X|Canon PowerShot S90|Canon PowerShot S95|Canon PowerShot S100|Fujifilm FinePix HS10 HS11|
Fujifilm FinePix HS20EXR|Fujifilm FinePix HS30EXR|Fujifilm FinePix F550EXR|Fujifilm FinePix F600EXR|
Fujifilm FinePix F770EXR|Fujifilm FinePix X100|Fujifilm FinePix X10|Fujifilm X-Pro1|Fujifilm X-S1|
Fujifilm FinePix S200EXR|Kodak Z981|Kodak Z990|Leaf Credo 80|Leaf Credo 40|Leaf Credo 60|M9 Digital Camera|LEICA S2|S2|
LEICA X2|LEICA X1|Nikon Coolpix P7000|Nikon Coolpix P7100|Nikon D3S|Nikon D4|Nikon D800|Nikon D800E|Nikon D3100|
Nikon D3200|Nikon D5100|Nikon D7000|Nikon 1 J1|Nikon 1 V1|Olympus E-PL1|Olympus E-PL1s|Olympus E-PL2|Olympus E-P3|
Olympus E-PL3|Olympus E-PM1|Olympus E-M5|Olympus E-5|Olympus XZ-1|Panasonic DMC-LX5|Leica D-LUX 5|Panasonic DMC-G2|
Panasonic DMC-G10|Panasonic DMC-G3|Panasonic DMC-GX1|Panasonic DMC-GH2|Panasonic DMC-FZ40|Panasonic DMC-FZ100|
Leica V-LUX 2|Panasonic DMC-FZ150|Leica V-LUX 3|Panasonic DMC-GF3|Panasonic DMC-GF5|PENTAX K-5|PENTAX K-x|PENTAX K-r|
PENTAX 645D|PENTAX Q|Phase One P40+|Phase One P65+|Phase One IQ140|Phase One IQ160|Phase One IQ180|Samsung EX1|
Samsung WB2000|Samsung NX10|Samsung NX100|Samsung NX5|Samsung NX11|Samsung NX200|Samsung NX20|Samsung NX210|
Samsung NX1000|Sony DSLR-A450|Sony DSLR-A500|Sony DSLR-A550|Sony DSLR-A560|Sony DSLR-A580|Sony DSLR-A850|Sony NEX-3|
Sony NEX-5|Sony SLT-A33|Sony SLT-A55V|Sony SLT-A35|Sony SLT-A37|Sony SLT-A65|Sony SLT-A77|Sony NEX-7|Sony NEX-C3|
Sony NEX-F3|Sony NEX-5N|Sony NEX-VG20|Sony SLT-A57"""

MATRIX_DERIVED = """Canon EOS 5D Mark II|Canon EOS 500D|Canon PowerShot G10|Canon PowerShot SX1 IS|Epson R-D1x|
Hasselblad H3D-39|Kodak Z980|Leaf Aptus-II 5|Mamiya DM22|Mamiya DM28|Mamiya DM33|Mamiya DM56|Nikon D3X|Nikon D5000|
Nikon D3000|Nikon D300S|Olympus E-450|Olympus E-30|Olympus E-620|Olympus E-P1|Olympus E-P2|Panasonic DMC-LX3|
Leica D-LUX 4|Panasonic DMC-FZ28|Panasonic DMC-FX150|Panasonic DMC-G1|Panasonic DMC-GH1|Panasonic DMC-FZ35|
Panasonic DMC-GF1|Panasonic DMC-GF2|PENTAX K-7|Mamiya M22|Mamiya M18|Mamiya M31|Sony DSLR-A230|Sony DSLR-A330|
Sony DSLR-A380|Sony DSLR-A290|Sony DSLR-A390"""

OLDEST = """Canon EOS-1Ds|Canon EOS D30|Canon EOS D60|Canon EOS 10D|Canon EOS 300D|Canon PowerShot G2|
Canon PowerShot G3|Canon PowerShot G5|Canon PowerShot S30|Canon PowerShot S40|Canon PowerShot S45|Canon PowerShot S50|
Fujifilm FinePix S2Pro|Kodak DCS420|Kodak DCS460|Kodak EOSDCS1|Kodak EOSDCS3|Minolta DiMAGE 5|Minolta DiMAGE 7|
Minolta DiMAGE 7i|Minolta DiMAGE 7Hi|Nikon D1|Nikon D1H|Olympus C-5050Z|Olympus E-10|Olympus E-20"""

NEWER = """Canon EOS 50D|Canon EOS 450D|Canon EOS 1000D|Fujifilm IS Pro|Fujifilm FinePix S100FS|Kodak Z1015 IS|
Leaf AFi-II 6|Leaf AFi-II 7|Leaf Aptus-II 6|Leaf Aptus-II 7|Leaf Aptus-II 10|Nikon Coolpix P6000|Nikon D60|Nikon D700|
Nikon D90|Olympus SP-565UZ|Olympus SP-570UZ|Olympus E-420|Olympus E-520|Pentax K20D|SAMSUNG GX20|Pentax K200D|
Sony DSLR-A300|Sony DSLR-A350|Sony DSLR-A900"""

ONE_MATRIX = """Kodak DCS315C|Kodak DCS330C|Kodak DCS520C|Canon EOS D2000|Kodak DCS560C|Canon EOS D6000|Kodak DCS620C|
Kodak DCS620X|Kodak DCS660C|Kodak ProBack"""

FOUR_COLOURS = """Canon PowerShot 600|Canon PowerShot A5|Canon PowerShot A50|Canon PowerShot G1|Canon PowerShot Pro70|
Canon PowerShot Pro90 IS|Nikon Coolpix 5000|Nikon Coolpix 5700"""

# (model, recipe) for the rows that follow steps of their own.
PARTICULAR = [
    ("Canon EOS-1D", "kCopyToSecond"), ("Kodak NC2000", "kNC2000"), ("Leaf Aptus-II 12", "kLeafTwelve"),
    ("Leaf Aptus-II 12R", "kLeafTwelve"), ("Leaf", "kLeaf"), ("Nikon D1X", "kCopyToSecond"),
    ("Nikon D100", "kCopyToSecond"), ("Nikon D2H", "kOlderStrongerHue"), ("Nikon D2Hs", "kOlderStrongerHue"),
    ("Pentax *istDS", "kTwoOwn"), ("Pentax K10D", "kK10D"), ("PENTAX K2000", "kK2000"), ("PENTAX K-m", "kK2000"),
    ("Phase One H20", "kH20"), ("Samsung GX10", "kGX10"), ("Sony DSC-F828", "kF828"), ("Sony DSC-V3", "kTwoOwn"),
    ("Sony RX100", "kRX100"),
]

# Bodies the per-model defaults name that the lists above leave out: the
# Mamiya DM40 and its Leaf twin take the kind of their siblings DM33 and DM56,
# the Aptus-II 10R that of the Aptus-II 10. Kept last so that no earlier row's
# name or notice moves.
ADDED = [("Mamiya DM40", "kMatrixDerived", "Matrix", 2010), ("Leaf Aptus-II 8", "kMatrixDerived", "Matrix", 2010),
         ("Leaf Aptus-II 10R", "kNewer", "VWZ 4.5", 0)]

CODES = {"SONY DSLR-A100": 330, "Sony DSLR-A200": 332, "Sony DSLR-A300": 334, "Sony DSLR-A350": 335,
         "Sony DSLR-A900": 336, "Sony DSLR-A500": 339, "Sony DSLR-A550": 340, "Sony DSLR-A560": 341,
         "Sony DSLR-A580": 342, "Sony DSLR-A850": 345, "Sony DSLR-A450": 346, "Sony NEX-3": 347, "Sony NEX-5": 348,
         "Sony NEX-7": 353, "Sony SLT-A33": 354, "Sony SLT-A35": 355, "Sony SLT-A37": 356, "Sony SLT-A55V": 357,
         "Sony SLT-A65": 359, "Sony SLT-A77": 360}

# ---------------------------------------------------------------- matrices
BRADFORD = np.array([[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]])


def xyz(x, y):
    return np.array([x / y, 1.0, (1 - x - y) / y])


def adapt(src, dst):
    s, d = BRADFORD @ xyz(*src), BRADFORD @ xyz(*dst)
    return np.linalg.inv(BRADFORD) @ np.diag(d / s) @ BRADFORD


D50, A, D65 = (0.3457, 0.3585), (0.4476, 0.4074), (0.3127, 0.3290)
primaries = np.array([xyz(0.7347, 0.2653), xyz(0.1596, 0.8404), xyz(0.0366, 0.0001)]).T
TO_XYZ = primaries @ np.diag(np.linalg.solve(primaries, xyz(*D50)))
FROM_XYZ = np.linalg.inv(TO_XYZ)

PLACEHOLDER = {
    "kPlaceholderA": FROM_XYZ @ adapt(A, D50),
    "kPlaceholderD65": FROM_XYZ @ adapt(D65, D50),
    "kPlaceholderForward": TO_XYZ,
}
PLACEHOLDER["kPlaceholderA4x3"] = PLACEHOLDER["kPlaceholderA"][[0, 1, 2, 1]]
PLACEHOLDER["kPlaceholderD654x3"] = PLACEHOLDER["kPlaceholderD65"][[0, 1, 2, 1]]

GIVEN = {
    "kEOS20DA": [0.7542, -0.1658, -0.0263, -0.5303, 1.27, 0.2925, -0.0782, 0.1231, 0.7561],
    "kEOS20DD65": [0.6662, -0.06, -0.0888, -0.6677, 1.4497, 0.2354, -0.1736, 0.2054, 0.7391],
    "kEOS5D3A": [0.7234, -0.1413, -0.06, -0.3631, 1.115, 0.285, -0.0382, 0.1335, 0.6437],
    "kEOS5D3D65": [0.6722, -0.0635, -0.0963, -0.4287, 1.246, 0.2028, -0.0908, 0.2162, 0.5668],
    "kEOS5D3ForwardA": [0.7868, 0.0092, 0.1683, 0.2291, 0.8615, -0.0906, 0.0027, -0.4752, 1.2976],
    "kEOS5D3ForwardD65": [0.7637, 0.0805, 0.1201, 0.2649, 0.9179, -0.1828, 0.0137, -0.2456, 1.057],
    "kNC2000": [16475, -6903, -1218, -851, 10375, 477, 2505, -7, 1020],
    "kH20A": [0.3405, 0.0247, 0.0004, -0.635, 1.4889, 0.1496, -0.1566, 0.297, 0.8108],
    "kH20D65": [0.3028, 0.0617, -0.0241, -0.6669, 1.5267, 0.1411, -0.2615, 0.3909, 0.7439],
}
OWN = {"Canon EOS 20D": ("kEOS20DA", "kEOS20DD65", None, None),
       "Canon EOS 5D Mark III": ("kEOS5D3A", "kEOS5D3D65", "kEOS5D3ForwardA", "kEOS5D3ForwardD65"),
       "Kodak NC2000": ("kNC2000", None, None, None), "Phase One H20": ("kH20A", "kH20D65", None, None)}


def names(text):
    return [n.strip() for n in text.replace("\n", "").split("|")]


def rows():
    out = []
    older = names(OLDER)
    later = ["VWZ %d.%d" % (3, i) for i in range(8)] + ["VWZ 4.%d" % i for i in range(4)]
    for i, model in enumerate(older):
        # the first 55 keep the default name; the rest step through the later ones
        name = None if i < 55 else later[(i - 55) * len(later) // (len(older) - 55)]
        out.append((model, "kOlder", name, 0))
    for i, model in enumerate(names(MATRIX)):
        out.append((model, "kMatrix", "Matrix", 2012 if model == "Canon EOS 5D Mark III" else 2009 + i % 4))
    for i, model in enumerate(names(MATRIX_DERIVED)):
        out.append((model, "kMatrixDerived", "Matrix", 2008 + i % 3))
    out += [(m, "kOldest", None, 0) for m in names(OLDEST)]
    newer = names(NEWER)
    for i, model in enumerate(newer):
        out.append((model, "kNewer", "VWZ 4.%d" % (4 + i * 3 // len(newer)), 0))
    out += [(m, "kOneMatrix", None, 0) for m in names(ONE_MATRIX)]
    out += [(m, "kFourColours", None, 0) for m in names(FOUR_COLOURS)]
    particular_names = {"kCopyToSecond": None, "kNC2000": "VWZ 4.3", "kLeafTwelve": "Matrix", "kLeaf": "Beta",
                        "kOlderStrongerHue": None, "kTwoOwn": "VWZ 3.1", "kK10D": "VWZ 3.7", "kK2000": "Pentax 1.0",
                        "kH20": "VWZ 4.1", "kGX10": "VWZ 4.4", "kF828": None, "kRX100": "Beta"}
    out += [(m, r, particular_names[r], 2012 if r == "kRX100" else 0) for m, r in PARTICULAR]
    return out + ADDED


def matrix_text(values):
    return ", ".join("%.4f" % v if abs(v) < 100 else "%g" % v for v in np.asarray(values).flatten())


def text(s):
    return '"%s"' % s if s is not None else "nullptr"


def main(path, check=False):
    table = rows()
    assert len(table) == 385, len(table)
    assert len({m for m, *_ in table}) == 385
    lines = ["// Generated by tools/camera_profiles/make_camera_profile_table.py; do not edit.", ""]
    for name, m in list(PLACEHOLDER.items()) + list(GIVEN.items()):
        lines.append("constexpr real64 %s[] = {%s};" % (name, matrix_text(np.round(m, 4))))
    lines.append("")
    lines.append("constexpr wz_profile_row kProfileRows[] = {")
    four = ("kPlaceholderA4x3", "kPlaceholderD654x3", "nullptr", "nullptr")
    for model, recipe, name, notice in table:
        own = OWN.get(model)
        if own:
            a, d65, fa, fd65 = (x or "nullptr" for x in own)
            placeholder = "false"
        elif recipe in ("kFourColours", "kF828"):
            a, d65, fa, fd65 = four
            placeholder = "true"
        else:
            a, d65 = "kPlaceholderA", "kPlaceholderD65"
            forward = recipe in ("kMatrix", "kLeafTwelve", "kRX100")
            fa = fd65 = "kPlaceholderForward" if forward else "nullptr"
            placeholder = "true"
        lines.append("    {%s, %d, wz_profile_recipe::%s, %s, %d, %s, %s, %s, %s, %s}," %
                     (text(model), CODES.get(model, -1), recipe, text(name), notice, a, d65, fa, fd65, placeholder))
    lines.append("};")
    write_or_check(path, "\n".join(lines) + "\n", check)


if __name__ == "__main__":
    run(main)
