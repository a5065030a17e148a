#!/usr/bin/python3
"""Generator of the raw engine's per-model negative defaults.

Writes raw/formats/wz_model_defaults_data.inc: one row per camera model code
0..361 (127 is not assigned) with the model name, the rule on the EXIF model
text that chooses another model name or adds a local name, the colour layout,
and the baseline exposure, noise and sharpness and the extras (Bayer green
split, linear response limit, chroma blur radius, anti-alias strength, shadow
scale) the row sets.

Rows whose values are written out below (KNOWN) are kept as they stand. Every
other row's exposure, noise and sharpness are placeholders, marked as such in
the table: each takes the value of the nearest known row of the same family
of bodies (FAMILIES) that sets it (the shadow-scale rows, whose exposure of 3
belongs to their shadow scale, excepted), or the DNG default (exposure 0,
noise 1, sharpness 1) when no known row of the family sets it. Placeholders set no extras. The rows
that set no exposure, no noise or no sharpness (NO_EXPOSURE, NO_NOISE,
NO_SHARPNESS) keep that, known or not.

The generator checks what it writes: every value inside its range (exposure
-1 to 0.75 but for the shadow-scale rows, noise 0.6 to 5, sharpness 1 to 3,
green splits of the listed set, the extras only where listed), the colour
layouts, and that every model name a colour row can set, the alternative
names of the rules included, finds a row of the built-in camera profile table
(tools/camera_profiles), matched as the engine matches it.

Usage: make_model_defaults.py OUTPUT.inc
       make_model_defaults.py --check COMMITTED.inc   exit 1 when it differs
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "generated"))
sys.path.insert(0, os.path.join(HERE, "..", "camera_profiles"))
from generated_file import run, write_or_check  # noqa: E402
import make_camera_profile_table as profiles  # noqa: E402

# Code and model name; a slash separates the name a rule may choose instead
# from the row's own (the second).
NAMES = """
0 "Canon EOS-1D"; 1 "Canon EOS-1D Mark II"; 2 "Canon EOS-1D Mark II N"; 3 "Canon EOS-1D Mark III"; 4 "Canon EOS-1D
Mark IV"; 5 "Canon EOS-1Ds"; 6 "Canon EOS-1Ds Mark II"; 7 "Canon EOS-1Ds Mark III"; 8 "Canon EOS-1D X"; 9 "Canon EOS
5D"; 10 "Canon EOS 5D Mark II"; 11 "Canon EOS 5D Mark III"; 12 "Canon EOS 7D"; 13 "Canon EOS 10D"; 14 "Canon EOS
20D"; 15 "Canon EOS 20Da"; 16 "Canon EOS 30D"; 17 "Canon EOS 40D"; 18 "Canon EOS 50D"; 19 "Canon EOS 60D"; 20 "Canon
EOS 60Da"; 21 "Canon EOS 300D"; 22 "Canon EOS 350D"; 23 "Canon EOS 400D"; 24 "Canon EOS 450D"; 25 "Canon EOS 500D";
26 "Canon EOS 550D"; 27 "Canon EOS 600D"; 28 "Canon EOS 650D"; 29 "Canon EOS 1000D"; 30 "Canon EOS 1100D"; 31 "Canon
EOS D30"; 32 "Canon EOS D60"; 33 "Canon PowerShot 600"; 34 "Canon PowerShot A5"; 35 "Canon PowerShot A50"; 36 "Canon
PowerShot G1"; 37 "Canon PowerShot G2"; 38 "Canon PowerShot G3"; 39 "Canon PowerShot G5"; 40 "Canon PowerShot G6";
41 "Canon PowerShot G9"; 42 "Canon PowerShot G10"; 43 "Canon PowerShot G11"; 44 "Canon PowerShot G12"; 45 "Canon
PowerShot G1 X"; 46 "Canon PowerShot Pro70"; 47 "Canon PowerShot Pro90 IS"; 48 "Canon PowerShot S30"; 49 "Canon
PowerShot S40"; 50 "Canon PowerShot S45"; 51 "Canon PowerShot S50"; 52 "Canon PowerShot S60"; 53 "Canon PowerShot
S70"; 54 "Canon PowerShot S90"; 55 "Canon PowerShot S95"; 56 "Canon PowerShot S100"; 57 "Canon PowerShot Pro1"; 58
"Canon PowerShot SX1 IS"; 59 "Canon EOS D2000"; 60 "Canon EOS D6000"; 61 "Contax N Digital"; 62 "Epson R-D1"; 63
"Epson R-D1s"; 64 "Epson R-D1x"; 65 "Fujifilm FinePix S2Pro"; 66 "Fujifilm FinePix F700"; 67 "Fujifilm FinePix
S5000"; 68 "Fujifilm FinePix S5100"; 69 "Fujifilm FinePix S5500"; 70 "Fujifilm FinePix S7000"; 71 "Fujifilm FinePix
S20Pro"; 72 "Fujifilm FinePix F710"; 73 "Fujifilm FinePix E550"; 74 "Fujifilm FinePix F810"; 75 "Fujifilm FinePix
S3Pro"; 76 "Fujifilm FinePix E900"; 77 "Fujifilm FinePix S5200"; 78 "Fujifilm FinePix S9000"; 79 "Fujifilm FinePix
S9100"; 80 "Fujifilm IS-1"; 81 "Fujifilm FinePix S6000fd"; 82 "Fujifilm FinePix S5Pro"; 83 "Fujifilm IS Pro"; 84
"Fujifilm FinePix S100FS"; 85 "Fujifilm FinePix HS10 HS11"; 86 "Fujifilm FinePix HS20EXR"; 87 "Fujifilm FinePix
HS30EXR"; 88 "Fujifilm FinePix F550EXR"; 89 "Fujifilm FinePix F600EXR"; 90 "Fujifilm FinePix F770EXR"; 91 "Fujifilm
FinePix X100"; 92 "Fujifilm FinePix X10"; 93 "Fujifilm X-Pro1"; 94 "Fujifilm X-S1"; 95 "Fujifilm FinePix S200EXR";
96 "Leaf"; 97 "Leaf C-Most"; 98 "Leaf Valeo 6"; 99 "Leaf Valeo 11"; 100 "Leaf Valeo 17"; 101 "Leaf Valeo 22"; 102
"Leaf Aptus 17"; 103 "Leaf Aptus 22"; 104 "Leaf Aptus 54S"; 105 "Leaf Aptus 65"; 106 "Leaf Aptus 65S"; 107 "Leaf
Aptus 75"; 108 "Leaf Aptus 75S"; 109 "Leaf AFi 54S"; 110 "Leaf AFi 65S"; 111 "Leaf AFi 75S"; 112 "Leaf AFi-II 6";
113 "Leaf AFi-II 7"; 114 "Mamiya DM22" / "Leaf Aptus-II 5"; 115 "Mamiya DM28" / "Leaf Aptus-II 6"; 116 "Mamiya DM33"
/ "Leaf Aptus-II 7"; 117 "Mamiya DM40" / "Leaf Aptus-II 8"; 118 "Mamiya DM56" / "Leaf Aptus-II 10"; 119 "Leaf
Aptus-II 10R"; 120 "Leaf Aptus-II 12"; 121 "Leaf Aptus-II 12R"; 122 "Leaf Credo 40"; 123 "Leaf Credo 60"; 124 "Leaf
Credo 80"; 125 "Leica Digilux 2"; 126 "Leica D-Lux2"; 128 "Kodak DCS315C"; 129 "Kodak DCS330C"; 130 "Kodak DCS420";
131 "Kodak DCS460"; 132 "Kodak DCS460M"; 133 "Kodak EOSDCS1"; 134 "Kodak EOSDCS1M"; 135 "Kodak EOSDCS3"; 136 "Kodak
NC2000"; 137 "Kodak DCS520C"; 138 "Kodak DCS560C"; 139 "Kodak DCS620C"; 140 "Kodak DCS620X"; 141 "Kodak DCS660C";
142 "Kodak DCS660M"; 143 "Kodak DCS720X"; 144 "Kodak DCS760C"; 145 "Kodak DCS760M"; 146 "Kodak ProBack"; 147 "Kodak
ProBack645"; 148 "Kodak DCS Pro 14n"; 149 "Kodak DCS Pro 14nx"; 150 "Kodak DCS Pro SLR/n"; 151 "Kodak DCS Pro
SLR/c"; 152 "Kodak P850"; 153 "Kodak P880"; 154 "Kodak P712"; 155 "Kodak Z1015 IS"; 156 "Kodak Z980"; 157 "Kodak
Z981"; 158 "Kodak Z990"; 159 "Mamiya ZD"; 160 "Minolta DiMAGE 5"; 161 "Minolta DiMAGE 7"; 162 "Minolta DiMAGE 7i";
163 "Minolta DiMAGE 7Hi"; 164 "Minolta DiMAGE A1"; 165 "Konica Minolta DiMAGE A2"; 166 "Konica Minolta DiMAGE A200";
167 "Konica Minolta Maxxum 5D"; 168 "Konica Minolta Maxxum 7D"; 169 "Nikon Coolpix 5000"; 170 "Nikon Coolpix 5400";
171 "Nikon Coolpix 5700"; 172 "Nikon Coolpix 8400"; 173 "Nikon Coolpix 8700"; 174 "Nikon Coolpix 8800"; 175 "Nikon
Coolpix P6000"; 176 "Nikon Coolpix P7000"; 177 "Nikon Coolpix P7100"; 178 "Nikon D1"; 179 "Nikon D1H"; 180 "Nikon
D1X"; 181 "Nikon D100"; 182 "Nikon D2H"; 183 "Nikon D2Hs"; 184 "Nikon D50"; 185 "Nikon D70"; 186 "Nikon D70s"; 187
"Nikon D2X"; 188 "Nikon D2Xs"; 189 "Nikon D200"; 190 "Nikon D80"; 191 "Nikon D40"; 192 "Nikon D40X"; 193 "Nikon D3";
194 "Nikon D3S"; 195 "Nikon D3X"; 196 "Nikon D300"; 197 "Nikon D4"; 198 "Nikon D800"; 199 "Nikon D800E"; 200 "Nikon
D60"; 201 "Nikon D700"; 202 "Nikon D90"; 203 "Nikon D5000"; 204 "Nikon D3000"; 205 "Nikon D300S"; 206 "Nikon D3100";
207 "Nikon D3200"; 208 "Nikon D7000"; 209 "Nikon D5100"; 210 "Nikon 1 J1"; 211 "Nikon 1 V1"; 212 "Olympus C-5050Z";
213 "Olympus C-5060WZ"; 214 "Olympus C-7000Z"; 215 "Olympus C-7070WZ"; 216 "Olympus C-8080WZ"; 217 "Olympus E-10";
218 "Olympus E-20"; 219 "Olympus E-1"; 220 "Olympus E-300"; 221 "Olympus SP-310"; 222 "Olympus SP-320"; 223 "Olympus
SP-350"; 224 "Olympus SP-500UZ"; 225 "Olympus SP-510UZ"; 226 "Olympus SP-550UZ"; 227 "Olympus SP-560UZ"; 228
"Olympus SP-565UZ"; 229 "Olympus SP-570UZ"; 230 "Olympus E-500"; 231 "Olympus E-330"; 232 "Olympus E-400"; 233
"Olympus E-410"; 234 "Olympus E-510"; 235 "Olympus E-3"; 236 "Olympus E-420"; 237 "Olympus E-450"; 238 "Olympus
E-520"; 239 "Olympus E-30"; 240 "Olympus E-620"; 241 "Olympus E-P1"; 242 "Olympus E-P2"; 243 "Olympus E-P3"; 244
"Olympus E-PL1"; 245 "Olympus E-PL1s"; 246 "Olympus E-PL2"; 247 "Olympus E-PL3"; 248 "Olympus E-PM1"; 249 "Olympus
E-5"; 250 "Olympus E-M5"; 251 "Olympus XZ-1"; 252 "Panasonic DMC-LC1"; 253 "Panasonic DMC-FZ30"; 254 "Leica V-LUX 1"
/ "Panasonic DMC-FZ50"; 255 "Panasonic DMC-LX1"; 256 "Leica D-LUX 3" / "Panasonic DMC-LX2"; 257 "Leica DIGILUX 3" /
"Panasonic DMC-L1"; 258 "Panasonic DMC-FZ8"; 259 "Panasonic DMC-FZ18"; 260 "Panasonic DMC-L10"; 261 "Panasonic
DMC-FX150"; 262 "Panasonic DMC-FZ28"; 263 "Leica D-LUX 4" / "Panasonic DMC-LX3"; 264 "Leica D-LUX 5" / "Panasonic
DMC-LX5"; 265 "Panasonic DMC-G1"; 266 "Panasonic DMC-G2"; 267 "Panasonic DMC-G3"; 268 "Panasonic DMC-G10"; 269
"Panasonic DMC-GH1"; 270 "Panasonic DMC-GH2"; 271 "Panasonic DMC-FZ35"; 272 "Panasonic DMC-GF1"; 273 "Panasonic
DMC-GF2"; 274 "Panasonic DMC-GF3"; 275 "Panasonic DMC-GF5"; 276 "Panasonic DMC-FZ40"; 277 "Leica V-LUX 2" /
"Panasonic DMC-FZ100"; 278 "Leica V-LUX 3" / "Panasonic DMC-FZ150"; 279 "Panasonic DMC-GX1"; 280 "Pentax *istD"; 281
"Pentax *istDS"; 282 "Pentax *istDL"; 283 "Pentax *istDS2"; 284 "Pentax *istDL2"; 285 "Pentax K100D"; 286 "Pentax
K100D Super"; 287 "Pentax K110D"; 288 "Pentax K10D"; 289 "Pentax K20D"; 290 "Pentax K200D"; 291 "PENTAX K2000"; 292
"PENTAX K-m"; 293 "PENTAX K-7"; 294 "PENTAX K-5"; 295 "PENTAX K-x"; 296 "PENTAX K-r"; 297 "PENTAX 645D"; 298 "Phase
One H20"; 299 "Phase One H25"; 300 "Phase One P20"; 301 "Phase One P21"; 302 "Phase One P25"; 303 "Phase One P30";
304 "Phase One P45"; 305 "Phase One P20+"; 306 "Mamiya M18" / "Phase One P21+"; 307 "Mamiya M22" / "Phase One P25+";
308 "Mamiya M31" / "Phase One P30+"; 309 "Phase One P40+"; 310 "Phase One P45+"; 311 "Phase One P65+"; 312 "Phase
One IQ140"; 313 "Phase One IQ160"; 314 "Phase One IQ180"; 315 "Samsung EX1"; 316 "Samsung GX-1S"; 317 "Samsung
GX-1L"; 318 "Samsung NX5"; 319 "Samsung NX10"; 320 "Samsung NX11"; 321 "Samsung NX20"; 322 "Samsung NX100"; 323
"Samsung NX200"; 324 "Samsung NX210"; 325 "Samsung NX1000"; 326 "Samsung WB2000"; 327 "Sony DSC-F828"; 328 "Sony
DSC-V3"; 329 "Sony DSC-R1"; 330 "SONY DSLR-A100"; 331 "Sony DSLR-A700"; 332 "Sony DSLR-A200"; 333 "Sony DSLR-A290";
334 "Sony DSLR-A300"; 335 "Sony DSLR-A350"; 336 "Sony DSLR-A900"; 337 "Sony DSLR-A230"; 338 "Sony DSLR-A330"; 339
"Sony DSLR-A500"; 340 "Sony DSLR-A550"; 341 "Sony DSLR-A560"; 342 "Sony DSLR-A580"; 343 "Sony DSLR-A380"; 344 "Sony
DSLR-A390"; 345 "Sony DSLR-A850"; 346 "Sony DSLR-A450"; 347 "Sony NEX-3"; 348 "Sony NEX-5"; 349 "Sony NEX-C3"; 350
"Sony NEX-F3"; 351 "Sony NEX-5N"; 352 "Sony NEX-VG20"; 353 "Sony NEX-7"; 354 "Sony SLT-A33"; 355 "Sony SLT-A35"; 356
"Sony SLT-A37"; 357 "Sony SLT-A55V"; 358 "Sony SLT-A57"; 359 "Sony SLT-A65"; 360 "Sony SLT-A77"; 361 "Sony RX100".
"""

# Families of bodies, within the makers' blocks of codes, whose placeholders
# borrow from one another.
FAMILIES = [(0, 32, "Canon EOS"), (33, 58, "Canon PowerShot"), (59, 60, "Canon EOS D2000 and D6000"),
            (61, 61, "Contax"), (62, 64, "Epson"), (65, 95, "Fujifilm"), (96, 124, "Leaf"), (125, 126, "Leica"),
            (128, 151, "Kodak DCS"), (152, 158, "Kodak compacts"), (159, 159, "Mamiya"), (160, 168, "Minolta"),
            (169, 177, "Nikon Coolpix"), (178, 211, "Nikon"), (212, 251, "Olympus"), (252, 279, "Panasonic"),
            (280, 297, "Pentax"), (298, 314, "Phase One"), (315, 326, "Samsung"), (327, 329, "Sony DSC"),
            (330, 361, "Sony")]

LAYOUTS = {"kGMCY": [33, 34, 35, 36, 46, 47, 169, 171], "kCMY": [140, 143], "kRGBC": [327],
           "kMonochrome": [132, 134, 142, 145]}

# The rows whose values are known: exposure, noise, sharpness (None: the row
# sets none) and extras: GS green split, LRL linear response limit, CB chroma
# blur radius 3/2, AA anti-alias strength in hundredths, SS shadow scale 1/8.
KNOWN = {
    0: (0.25, 1, 1, {"AA": 50}),
    5: (0, 1, 1, {"AA": 75}),
    10: (0.4, 0.8, 1.2, {"GS": 100}),
    12: (0, 0.8, 1.25, {"GS": 500}),
    13: (-0.5, None, 1.33, {}),
    31: (-0.5, None, 1.33, {"GS": 500, "AA": 75}),
    33: (-0.5, 5, None, {}),
    36: (-0.5, 3, 2.5, {}),
    48: (-0.5, 3, 1.33, {"GS": 750}),
    62: (-1, 1, 1, {}),
    66: (3, 2.5, 3, {"SS": True}),
    71: (3, 2.5, 3, {"SS": True}),
    72: (3, 2.5, 3, {"SS": True}),
    96: (0, 1.5, None, {"GS": 500}),
    125: (-0.25, 3.5, 1.33, {"AA": 50}),
    252: (-0.25, 3.5, 1.33, {"AA": 50}),
    132: (0, 1.5, None, {}),
    140: (0.5, 1.5, None, {}),
    143: (0.75, 1, None, {}),
    146: (0.5, 1.3, None, {"GS": 250, "AA": 0}),
    147: (0.5, 1.3, None, {"GS": 250, "AA": 0}),
    148: (0.25, 1.5, None, {"GS": 250, "LRL": 0.8, "CB": True, "AA": 0}),
    149: (0.25, 1.5, None, {"GS": 250, "CB": True, "AA": 0}),
    150: (0.25, 1.5, None, {"GS": 250, "CB": True, "AA": 0}),
    151: (0.25, 1.5, None, {"GS": 250, "CB": True, "AA": 0}),
    169: (-1, 2, 3, {}),
    182: (-0.75, None, None, {}),
    184: (-0.75, 1, 1, {"CB": True, "AA": 25}),
    185: (-0.75, 1, 1, {"CB": True, "AA": 25}),
    186: (-0.75, 1, 1, {"CB": True, "AA": 25}),
    193: (0.5, 0.6, 1, {}),
    219: (-0.5, 1.5, 1.33, {"GS": 3500}),
    298: (0, 1.5, None, {"GS": 500}),
    301: (-1, 1.5, None, {"GS": 500}),
    327: (-0.25, 2, 2, {"LRL": 0.8}),
    331: (0.75, 1.33, 1, {"GS": 10000}),
    332: (0, 1.2, 1, {"GS": 10000}),
    361: (0, 1.5, 1.2, {"GS": 250}),
}


def spans(*items):
    out = set()
    for item in items:
        out |= set(range(item[0], item[1] + 1)) if isinstance(item, tuple) else {item}
    return out


NO_EXPOSURE = spans((239, 242), (244, 246))
NO_NOISE = spans(13, 21, 31, 32, (178, 183))
NO_SHARPNESS = spans(33, 59, 60, (96, 124), (128, 151), 159, 182, 183, (298, 314))
# Rows whose exposure follows the name: 0 for a "Mamiya DM" name, else -0.25.
MAMIYA_EXPOSURE = spans(108, (111, 121))

# Name rules: tests in order, the first that holds decides. A test is (kind,
# text, what it sets, name); "always" holds for any EXIF model text.
REBELS = {
    21: ("300D", "Canon EOS 300D Digital", "Canon EOS Digital Rebel", "Canon EOS Kiss Digital"),
    22: ("350D", "Canon EOS 350D Digital", "Canon EOS Digital Rebel XT", "Canon EOS Kiss Digital N"),
    23: ("400D", "Canon EOS 400D Digital", "Canon EOS Digital Rebel XTi", "Canon EOS Kiss Digital X"),
    24: ("450D", "Canon EOS 450D", "Canon EOS Digital Rebel XSi", "Canon EOS Kiss X2"),
    25: ("500D", "Canon EOS 500D", "Canon EOS Rebel T1i", "Canon EOS Kiss X3"),
    26: ("550D", "Canon EOS 550D", "Canon EOS Rebel T2i", "Canon EOS Kiss X4"),
    27: ("600D", "Canon EOS 600D", "Canon EOS Rebel T3i", "Canon EOS Kiss X5"),
    28: ("650D", "Canon EOS 650D", "Canon EOS REBEL T4i", "Canon EOS Kiss X6i"),
    29: ("1000D", "Canon EOS 1000D", "Canon EOS Digital Rebel XS", "Canon EOS Kiss Digital F"),
    30: ("1100D", "Canon EOS 1100D", "Canon EOS Rebel T3", "Canon EOS Kiss X50"),
}
RULES = {code: [("contains", number, "local", a), ("contains", "Rebel", "local", b), ("contains", "Kiss", "local", c)]
         for code, (number, a, b, c) in REBELS.items()}
RULES.update({
    56: [("ends", "S100V", "local", "Canon PowerShot S100V")],
    77: [("is", "FinePix S5600", "local", "Fujifilm FinePix S5600")],
    78: [("is", "FinePix S9500", "local", "Fujifilm FinePix S9500")],
    79: [("is", "FinePix S9600", "local", "Fujifilm FinePix S9600")],
    81: [("is", "FinePix S6500fd", "local", "Fujifilm FinePix S6500fd")],
    87: [("contains", "HS33EXR", "local", "Fujifilm FinePix HS33EXR")],
    88: [("contains", "505EXR", "local", "Fujifilm FinePix F505EXR")],
    89: [("contains", "605EXR", "local", "Fujifilm FinePix F605EXR")],
    90: [("contains", "775EXR", "local", "Fujifilm FinePix F775EXR")],
    167: [("is", "MAXXUM 5D", "local", "Konica Minolta Maxxum 5D"), ("is", "DYNAX 5D", "local", "Konica Minolta Dynax 5D"),
          ("is", "ALPHA-5 DIGITAL", "local", "Konica Minolta Alpha-5 Digital"),
          ("always", "", "local", "Konica Minolta Alpha Sweet Digital")],
    168: [("is", "MAXXUM 7D", "local", "Konica Minolta Maxxum 7D"), ("is", "DYNAX 7D", "local", "Konica Minolta Dynax 7D"),
          ("always", "", "local", "Konica Minolta Alpha-7 Digital")],
    240: [("contains", "E-600", "local", "Olympus E-600")],
    254: [("is", "V-LUX 1", "model", "Leica V-LUX 1")],
    256: [("is", "D-LUX 3", "model", "Leica D-LUX 3")],
    257: [("is", "DIGILUX3", "model", "Leica DIGILUX 3"), ("is", "DIGILUX 3", "model", "Leica DIGILUX 3")],
    261: [("contains", "180", "local", "Panasonic DMC-FX180")],
    263: [("is", "D-LUX 4", "model", "Leica D-LUX 4")],
    264: [("is", "D-LUX 5", "model", "Leica D-LUX 5")],
    271: [("contains", "FZ38", "local", "Panasonic DMC-FZ38")],
    276: [("contains", "FZ45", "local", "Panasonic DMC-FZ45")],
    277: [("is", "V-LUX 2", "model", "Leica V-LUX 2")],
    278: [("is", "V-LUX 3", "model", "Leica V-LUX 3")],
})
for code, back in zip(range(114, 119), ("DM22", "DM28", "DM33", "DM40", "DM56")):
    RULES[code] = [("is", back, "model", "Mamiya " + back)]
for code, back in zip(range(306, 309), ("M18", "M22", "M31")):
    RULES[code] = [("is", back, "model", "Mamiya " + back)]

KINDS = {"contains": "kContains", "is": "kIs", "ends": "kEndsWith", "always": "kAlways"}
GREEN_SPLITS = {100, 250, 500, 750, 1000, 3500, 10000}


def parse_names():
    rows = {}
    for code, first, second in re.findall(r'(\d+) "([^"]*)"(?: / "([^"]*)")?', NAMES.replace("\n", " ")):
        rows[int(code)] = (second, first) if second else (first, None)
    return rows


def family(code):
    return next(f for lo, hi, f in FAMILIES if lo <= code <= hi)


def nearest_known(code, index, usable):
    """The value at index of the known row of code's family nearest to it."""
    group = [k for k in KNOWN if family(k) == family(code) and KNOWN[k][index] is not None and usable(k)]
    return KNOWN[min(group, key=lambda k: (abs(k - code), k))][index] if group else None


def build():
    names = parse_names()
    rows = []
    for code in range(362):
        if code not in names:
            rows.append(None)
            continue
        model, alternative = names[code]
        layout = next((k for k, codes in LAYOUTS.items() if code in codes), "kRGB")
        if code in KNOWN:
            exposure, noise, sharpness, extras = KNOWN[code]
            placeholder = False
        else:
            exposure = nearest_known(code, 0, lambda k: "SS" not in KNOWN[k][3])
            noise = nearest_known(code, 1, lambda k: True)
            sharpness = nearest_known(code, 2, lambda k: True)
            exposure, noise, sharpness = (0 if exposure is None else exposure, 1 if noise is None else noise,
                                          1 if sharpness is None else sharpness)
            extras = {}
            placeholder = True
        if code in NO_EXPOSURE or code in MAMIYA_EXPOSURE:
            exposure = None
        if code in NO_NOISE:
            noise = None
        if code in NO_SHARPNESS:
            sharpness = None
        rule = RULES.get(code, [])
        chosen = [name for _, _, sets, name in rule if sets == "model"]
        assert chosen == ([alternative] * len(chosen) if alternative else []), code
        rows.append(dict(code=code, model=model, layout=layout, exposure=exposure, noise=noise, sharpness=sharpness,
                         extras=extras, rule=rule, placeholder=placeholder))
    return rows


def profile_row_for(name, code):
    """Whether the camera profile table serves this model name or code."""
    for model, *_ in profiles.rows():
        same = name == model if model == "Leaf" else name.lower() == model.lower()
        if same or profiles.CODES.get(model) == code:
            return True
    return False


def check(rows):
    assert rows[127] is None and sum(r is not None for r in rows) == 361
    for r in rows:
        if r is None:
            continue
        code, extras = r["code"], r["extras"]
        shadow = code in (66, 71, 72)
        if r["exposure"] is not None:
            assert (r["exposure"] == 3) if shadow else -1 <= r["exposure"] <= 0.75, code
        assert r["noise"] is None or 0.6 <= r["noise"] <= 5, code
        assert r["sharpness"] is None or 1 <= r["sharpness"] <= 3, code
        assert extras.get("GS", 100) in GREEN_SPLITS, code
        assert ("LRL" in extras) == (code in (148, 327)) and ("SS" in extras) == shadow, code
        assert not r["placeholder"] or not extras, code
        if r["layout"] != "kMonochrome":
            for name in [r["model"]] + [n for _, _, sets, n in r["rule"] if sets == "model"]:
                assert profile_row_for(name, code), "no camera profile row for %s (%d)" % (name, code)


def text(s):
    return '"%s"' % s


def real(v):
    return "0" if v is None else "%g" % v


def main(path, checking=False):
    rows = build()
    check(rows)
    lines = ["// Generated by tools/model_defaults/make_model_defaults.py; do not edit.",
             "// Rows marked placeholder carry stand-in exposure, noise and sharpness",
             "// values taken from known rows of the same family, not the camera's own.", ""]
    for r in rows:
        if r and r["rule"]:
            tests = ", ".join("{wz_name_test::%s, %s, %s, %s}" % (KINDS[kind], text(what),
                                                                 "true" if sets == "model" else "false", text(name))
                              for kind, what, sets, name in r["rule"])
            lines.append("constexpr wz_name_test kRule%d[] = {%s};" % (r["code"], tests))
    lines.append("")
    lines.append("constexpr wz_model_row kModelRows[362] = {")
    for code, r in enumerate(rows):
        if r is None:
            lines.append("    {},  // %d: not assigned" % code)
            continue
        e = r["extras"]
        sets = [flag for flag, on in (("kExposure", r["exposure"] is not None), ("kNoise", r["noise"] is not None),
                                      ("kSharpness", r["sharpness"] is not None), ("kGreenSplit", "GS" in e),
                                      ("kLinearResponseLimit", "LRL" in e), ("kChromaBlurRadius", "CB" in e),
                                      ("kAntiAliasStrength", "AA" in e), ("kShadowScale", "SS" in e),
                                      ("kExposureByName", code in MAMIYA_EXPOSURE)) if on]
        rule = ("kRule%d, %d" % (code, len(r["rule"]))) if r["rule"] else "nullptr, 0"
        lines.append("    {%s, wz_colour_layout::%s, %s, %s, %s, %s, %s, %d, %d, %s},  // %d%s" %
                     (text(r["model"]), r["layout"], " | ".join(sets) or "0", real(r["exposure"]),
                      real(r["noise"]), real(r["sharpness"]), real(e.get("LRL")), e.get("GS", 0), e.get("AA", 0),
                      rule, code, " placeholder" if r["placeholder"] else ""))
    lines.append("};")
    write_or_check(path, "\n".join(lines) + "\n", checking)


if __name__ == "__main__":
    run(main)
