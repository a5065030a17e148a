#!/usr/bin/python3
"""Generator of the raw engine's built-in per-camera noise tables.

Writes raw/formats/wz_noise_table_data.inc: the model names in the order
they are compared, each with its table (or, for the models whose readers
set a mode, its first variant table), and the rows of every table.

A row gives, at one ISO, the noise of a 16-bit raw value X as a variance
scale * X + offset; one-plane rows hold one pair, per-channel rows one pair
per colour plane.

Rows written out below (MEASURED) are kept as they stand. Every other row
is a placeholder, marked as such in the table: a smooth, deterministic
stand-in inside the range measured data spans (scale 0.5497 to 771.2049,
offset 20.71 to 5656555.83), so that each listed camera gets a plausible
profile until its measurements are added. Between measured rows of one
table the placeholders follow the power law through their neighbours;
elsewhere scale grows as ISO^0.92 and offset as ISO^1.6 from per-table
starting values of a fixed pseudo-random sequence.

The generator checks what it writes: 194 names, 143 tables (56 of them
per-channel), 1,617 rows, every table of 1 to 30 rows with positive ISOs in
strictly increasing order and every value inside the range above.

Usage: make_noise_tables.py OUTPUT.inc
       make_noise_tables.py --check COMMITTED.inc   exit 1 when it differs
"""
import math
import random
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "generated"))
from generated_file import run, write_or_check  # noqa: E402

# The name of this project's own reference entry, checked by the engine's
# tests: one row, kept apart from the camera tables.
OWN_NAME = "Kestrin Noise Reference"

NAMES = """Canon EOS-1D Mark II; Canon EOS-1D Mark III; Canon EOS-1D Mark IV; Canon EOS-1D X; Canon EOS-1Ds Mark II;
Canon EOS-1Ds Mark III; Canon EOS 5D; Canon EOS 5D Mark II; Canon EOS 5D Mark III; Canon EOS 7D;
Canon EOS 10D = Canon EOS 300D; Canon EOS 20D = Canon EOS 20Da; Canon EOS 30D; Canon EOS 40D; Canon EOS 50D;
Canon EOS 60D = Canon EOS 60Da; Canon EOS 350D; Canon EOS 400D = Canon EOS 1000D; Canon EOS 450D; Canon EOS 500D;
Canon EOS 550D = Canon EOS 600D; Canon EOS 650D; Canon EOS 1100D; Canon PowerShot G9; Canon PowerShot G10;
Canon PowerShot G11; Canon PowerShot G12; Canon PowerShot G1 X; Canon PowerShot S90; Canon PowerShot S95;
Canon PowerShot S100; Canon PowerShot SX1 IS; CASIO EX-FH100; Fujifilm FinePix HS10 HS11; Fujifilm FinePix S200EXR;
Fujifilm FinePix HS20EXR = Fujifilm FinePix HS30EXR = Fujifilm FinePix F550EXR = Fujifilm FinePix F600EXR =
Fujifilm FinePix F770EXR; Fujifilm FinePix X100; Fujifilm FinePix X10 = Fujifilm X-S1; Fujifilm X-Pro1; Kodak Z981;
Kodak Z990; Hasselblad 40-Coated = Hasselblad 40-Uncoated; Hasselblad 50-Coated = Hasselblad 50-Uncoated;
Hasselblad 60-Coated = Hasselblad 60-Uncoated; Leica D-LUX 4 = Panasonic DMC-LX3; M9 Digital Camera;
M9 monochrom = M monochrom; LEICA X1; LEICA X2; LEICA S2 = S2; @OWN; Nikon D2H = Nikon D2Hs; Nikon D2X = Nikon D2Xs;
Nikon D3X; Nikon D200; Nikon D300 = Nikon D300S; Nikon D5000; Nikon D700 = Nikon D3; Nikon D3S; Nikon D4;
Nikon D800 = Nikon D800E; Nikon D40X; Nikon D40 = Nikon D50; Nikon D60 = Nikon D3000; Nikon D3100; Nikon D3200;
Nikon D5100; Nikon D7000; Nikon D70 = Nikon D70s; Nikon D80; Nikon D90; Nikon Coolpix P6000; Nikon Coolpix P7000;
Nikon Coolpix P7100; Nikon 1 J1 = Nikon 1 V1; Olympus E-P1 = Olympus E-P2; Olympus E-P3 = Olympus E-PL3 =
Olympus E-PM1; Olympus E-M5; Olympus E-PL1 = Olympus E-PL1s = Olympus E-PL2; Olympus E-5; Olympus XZ-1;
Pentax 645D; PENTAX K-x; PENTAX K-01 = PENTAX K-30; PENTAX K-5; PENTAX K-r; PENTAX Q; Panasonic DMC-G1;
Panasonic DMC-G2 = Panasonic DMC-G10; Panasonic DMC-G3 = Panasonic DMC-GX1; Panasonic DMC-GF1 = Panasonic DMC-GF2;
Panasonic DMC-GF3; Panasonic DMC-GF5; Panasonic DMC-FZ35; Panasonic DMC-FZ40; Panasonic DMC-LX5 = Leica D-LUX 5;
Panasonic DMC-FZ100 = Leica V-LUX 2; Panasonic DMC-FZ150 = Leica V-LUX 3; Panasonic DMC-GH1; Panasonic DMC-GH2;
Phase One P40+ = Phase One P65+ = Phase One IQ140 = Phase One IQ160 = Leaf Credo 40 = Leaf Credo 60;
Phase One IQ180 = Leaf Credo 80; Ricoh GR DIGITAL 3; Ricoh GR DIGITAL 4; RICOH RICOH LENS A16 24-85mm F3.5-5.5;
GXR P10 = Ricoh GXR P10; RICOH S10 24-72mm F2.5-4.4 VC; RICOH GR A12 50mm F2.5 MACRO; RICOH GR LENS A12 28mm F2.5;
RICOH GXR MOUNT A12; Samsung EX1; Samsung WB2000; Samsung NX10 = Samsung NX11 = Samsung NX5; Samsung NX100;
Samsung NX20 = Samsung NX200 = Samsung NX210 = Samsung NX1000;
Sony DSLR-A200 = Sony DSLR-A230 = Sony DSLR-A300 = Sony DSLR-A330;
Sony DSLR-A290 = Sony DSLR-A350 = Sony DSLR-A380 = Sony DSLR-A390; Sony DSLR-A500;
Sony DSLR-A450 = Sony DSLR-A550 = Sony DSLR-A560; Sony DSLR-A580; Sony SLT-A33; Sony SLT-A55V; Sony SLT-A57;
Sony SLT-A65 = Sony SLT-A77; Sony NEX-7; Sony DSLR-A700; Sony DSLR-A850 = Sony DSLR-A900; Sony NEX-3 = Sony NEX-5;
Sony NEX-C3; Sony NEX-F3; Sony NEX-5N = Sony NEX-VG20; Sony SLT-A35; Sony SLT-A37"""

PER_CHANNEL = """Canon EOS-1D X; Hasselblad 50-Coated; Hasselblad 60-Coated; LEICA S2; Nikon D2H; Nikon D2X; Nikon D3X;
Nikon D200; Nikon D300; Nikon D5000; Nikon D700; Nikon D3S; Nikon D4; Nikon D800; Nikon D40X; Nikon D40; Nikon D60;
Nikon D3100; Nikon D3200; Nikon D5100; Nikon D7000; Nikon D70; Nikon D80; Nikon D90; Nikon Coolpix P6000; Nikon 1 J1;
PENTAX K-x; PENTAX K-5; PENTAX K-r; PENTAX Q; Panasonic DMC-G3; Panasonic DMC-GF3; Panasonic DMC-GF5;
Panasonic DMC-FZ150; Phase One P40+; Phase One IQ180; Ricoh GR DIGITAL 3; Ricoh GR DIGITAL 4; GXR P10;
RICOH S10 24-72mm F2.5-4.4 VC; Samsung EX1; Samsung WB2000; Sony DSLR-A200; Sony DSLR-A290; Sony DSLR-A700;
Sony DSLR-A850"""

# Variant tables: the count of tables a group's mode chooses among.
VARIANTS = {"Nikon D7000": 2, "Phase One P40+": 2, "Sony DSLR-A200": 2, "Sony DSLR-A290": 2, "Sony DSLR-A700": 4,
            "Sony DSLR-A850": 4}
DOUBLED_ISO = {"PENTAX Q"}

# Measured rows (ISO, then scale and offset per plane).
MEASURED = {
    "Canon EOS-1D Mark II": [(50, 0.8344, 895.33), (100, 0.8434, 803.9), (125, 1.1082, 1060.2),
                             (3200, 26.5996, 36750.11)],
    "Canon EOS-1D X": [(50, 0.861, 720.22, 0.7441, 786.8, 0.8865, 760.7),
                       (102400, 349.1591, 817658.13, 512.5164, 867839.21, 337.3609, 824500.48)],
    "CASIO EX-FH100": [(100, 9.8605, 857.71), (200, 19.8689, 1796.28)],
    "Nikon D40": [(200, 2.1778, 1421.89, 2.0894, 1395.97, 2.3093, 1147.28),
                  (400, 4.4115, 3558.64, 4.3338, 2900.81, 4.646, 3233.23),
                  (800, 8.8451, 10530.48, 8.5501, 9915.76, 8.9622, 11114.5),
                  (1600, 17.4304, 43706.52, 16.9068, 41536.26, 18.2393, 43186.63)],
    "M9 monochrom": [(160, 1.9149, 725.54), (10000, 103.0482, 771501.26)],
    "PENTAX Q": [(125, 4.1425, 555.62, 3.9513, 399.29, 4.746, 664.63),
                 (6400, 293.8104, 244573.2, 236.2237, 227927.75, 309.2353, 290093.72)],
    OWN_NAME: [(100, 2.5, 3000.0)],
}

THIRDS = [50, 64, 80, 100, 125, 160, 200, 250, 320, 400, 500, 640, 800, 1000, 1250, 1600, 2000, 2500, 3200, 4000,
          5000, 6400, 8000, 10000, 12800, 16000, 20000, 25600, 32000, 40000, 51200]
SERIES = THIRDS + [102400]


def thirds(lo, hi):
    return [i for i in THIRDS if lo <= i <= hi]


# ISO columns of the tables whose ISOs are set; the rest are chosen below.
ISOS = {
    "Canon EOS-1D Mark II": [50] + thirds(100, 1600) + [3200],
    "Canon EOS-1D X": sorted([50] + thirds(100, 12800) + [16000, 25600, 51200, 102400]),
    "CASIO EX-FH100": [100, 200],
    "Nikon D40": [200, 400, 800, 1600],
    "M9 monochrom": [i for i in thirds(160, 10000) if i not in (4000, 8000)],
    "PENTAX Q": [125, 200, 250, 400, 800, 1600, 3200, 6400],
    OWN_NAME: [100],
    "Nikon D800": [{8000: 8063, 10000: 10159}.get(i, i) for i in thirds(100, 25600) if i != 3200],
    "Nikon D7000": [100, 200, 400, 800, 1600, 3200, 6400, 12800, 25600],
    "Phase One P40+": [50, 100, 200, 400, 800],
    "Sony DSLR-A200": [100, 200, 400, 800, 1600, 3200],
    "Sony DSLR-A290": [100, 200, 400, 800, 1600, 3200],
    "Sony DSLR-A700": thirds(100, 6400),
    "Sony DSLR-A850": thirds(100, 6400),
    # The one table that starts at ISO 35.
    "Fujifilm FinePix HS10 HS11": [35] + thirds(64, 1600),
}

TOTAL_ROWS = 1617
SCALE_RANGE = (0.5497, 771.2049)
OFFSET_RANGE = (20.71, 5656555.83)
PLANE_SPREAD = [(1.0, 1.0), (0.93, 0.96), (1.07, 1.04)]


def groups():
    out = []
    for group in NAMES.replace("\n", " ").split(";"):
        names = [n.strip() for n in group.split("=")]
        out.append([OWN_NAME if n == "@OWN" else n for n in names])
    return out


def clamp(v, r):
    return min(max(v, r[0]), r[1])


def power_fill(rows, isos, planes):
    """Rows at the given ISOs, measured ones kept, others on the power law
    through the nearest measured rows (or extended from the end ones)."""
    known = {r[0]: r for r in rows}
    out = []
    for iso in isos:
        if iso in known:
            out.append((known[iso], False))
            continue
        below = [r for r in rows if r[0] < iso]
        above = [r for r in rows if r[0] > iso]
        a = below[-1] if below else rows[0]
        b = above[0] if above else rows[-1]
        if a is b:
            a, b = (rows[-2], rows[-1]) if not above else (rows[0], rows[1])
        t = math.log(iso / a[0]) / math.log(b[0] / a[0])
        row = [iso]
        for k in range(1, 1 + 2 * planes):
            v = math.exp(math.log(a[k]) + t * (math.log(b[k]) - math.log(a[k])))
            row.append(clamp(v, SCALE_RANGE if k % 2 else OFFSET_RANGE))
        out.append((tuple(row), True))
    return out


def synthetic(isos, planes, rng):
    base = rng.uniform(1.15, 2.1)
    off = rng.uniform(320.0, 1150.0)
    out = []
    for iso in isos:
        row = [iso]
        for p in range(planes):
            fs, fo = PLANE_SPREAD[p] if planes > 1 else (1.0, 1.0)
            row.append(clamp(base * fs * (iso / 100.0) ** 0.92, SCALE_RANGE))
            row.append(clamp(off * fo * (iso / 100.0) ** 1.6, OFFSET_RANGE))
        out.append((tuple(row), True))
    return out


def scaled_from(rows, from_iso, factor):
    """The rows with their values at and above from_iso lowered by factor."""
    out = []
    for row, _ in rows:
        if row[0] < from_iso:
            out.append((row, True))
            continue
        new = [row[0]]
        for k in range(1, len(row)):
            new.append(clamp(row[k] * (factor if k % 2 else factor * factor), SCALE_RANGE if k % 2 else OFFSET_RANGE))
        out.append((tuple(new), True))
    return out


def build():
    rng = random.Random(91)
    per_channel = {n.strip() for n in PER_CHANNEL.replace("\n", " ").split(";")}
    gs = groups()
    counted = {}
    for g in gs:
        counted[g[0]] = len(ISOS[g[0]]) * VARIANTS.get(g[0], 1) if g[0] in ISOS else None
    d7000_high = thirds(100, 6400) + [12800, 25600]
    counted["Nikon D7000"] = len(ISOS["Nikon D7000"]) + len(d7000_high)
    open_groups = [g[0] for g in gs if counted[g[0]] is None]
    left = TOTAL_ROWS - sum(v for v in counted.values() if v)
    sizes = [rng.randint(5, 18) for _ in open_groups]
    i = 0
    while sum(sizes) != left:
        step = 1 if sum(sizes) < left else -1
        if 3 <= sizes[i] + step <= 25:
            sizes[i] += step
        i = (i + 1) % len(sizes)
    for name, n in zip(open_groups, sizes):
        start = rng.randint(0, min(6, len(SERIES) - n))
        ISOS[name] = SERIES[start:start + n]

    tables = []  # (first name, planes, [(row, placeholder)])
    models = []  # (name, first table, variants, doubled)
    for g in gs:
        head = g[0]
        planes = 3 if head in per_channel else 1
        isos = ISOS[head]
        if head in MEASURED:
            first = power_fill(MEASURED[head], isos, planes)
        else:
            first = synthetic(isos, planes, rng)
        variants = [first]
        if head == "Nikon D7000":
            # 14-bit data: finer steps, much less read noise at low ISO.
            low = {r[0]: r for r, _ in first}
            rows = []
            for iso in d7000_high:
                ref = power_fill([r for r, _ in first], [iso], planes)[0][0] if iso not in low else low[iso]
                f = 0.1 + 0.9 * math.log(iso / 100.0) / math.log(256.0)
                rows.append((tuple([iso] + [clamp(ref[k] * (1.0 if k % 2 else f), SCALE_RANGE if k % 2 else
                                                  OFFSET_RANGE) for k in range(1, len(ref))]), True))
            variants.append(rows)
        elif head == "Phase One P40+":
            variants.append(synthetic([200, 400, 800, 1600, 3200], planes, rng))
        elif head in ("Sony DSLR-A200", "Sony DSLR-A290"):
            variants.append(scaled_from(first, 1600, 0.85))
        elif VARIANTS.get(head) == 4:
            variants += [scaled_from(first, 1600, f) for f in (0.9, 0.8, 0.7)]
        models += [(n, len(tables), len(variants), head in DOUBLED_ISO) for n in g]
        tables += [(head, planes, v) for v in variants]
    return tables, models


def check(tables, models):
    rows = sum(len(t[2]) for t in tables)
    assert len(models) == 194, len(models)
    assert len(tables) == 143, len(tables)
    assert sum(1 for t in tables if t[1] == 3) == 56
    assert rows == TOTAL_ROWS, rows
    for head, planes, t in tables:
        assert 1 <= len(t) <= 30, head
        isos = [r[0] for r, _ in t]
        assert all(i > 0 and i == int(i) for i in isos), head
        assert all(a < b for a, b in zip(isos, isos[1:])), head
        for r, _ in t:
            assert len(r) == 1 + 2 * planes, head
            for k in range(1, len(r)):
                rng = SCALE_RANGE if k % 2 else OFFSET_RANGE
                assert rng[0] <= round(r[k], 4) <= rng[1], (head, r)
    names = [m[0].lower() for m in models]
    assert len(set(names)) == len(names)


def fmt(v):
    s = ("%.4f" % v).rstrip("0").rstrip(".")
    return s if "." in s else s + ".0"


def main(path, checking=False):
    tables, models = build()
    check(tables, models)
    lines = ["// Generated by tools/noise_tables/make_noise_tables.py; do not edit.",
             "// Rows marked placeholder are generated stand-ins within the range of",
             "// measured data, not measurements of the camera.", ""]
    for i, (head, planes, t) in enumerate(tables):
        lines.append("// %s" % head)
        lines.append("constexpr real64 kNoiseRows%d[%d][%d] = {" % (i, len(t), 1 + 2 * planes))
        for r, placeholder in t:
            lines.append("    {%s},%s" % (", ".join(fmt(v) for v in r), "  // placeholder" if placeholder else ""))
        lines.append("};")
    lines.append("")
    lines.append("constexpr wz_noise_table_info kNoiseTables[%d] = {" % len(tables))
    for i, (head, planes, t) in enumerate(tables):
        measured = not any(p for _, p in t)
        rows = ("kNoiseRows%d, nullptr" if planes == 1 else "nullptr, kNoiseRows%d") % i
        lines.append("    {%s, %d, %s}," % (rows, len(t), "false" if measured else "true"))
    lines.append("};")
    lines.append("")
    lines.append("constexpr wz_noise_model kNoiseModels[%d] = {" % len(models))
    for name, first, variants, doubled in models:
        lines.append("    {\"%s\", %d, %d, %s}," % (name, first, variants, "true" if doubled else "false"))
    lines.append("};")
    write_or_check(path, "\n".join(lines) + "\n", checking)


if __name__ == "__main__":
    run(main)
