#!/usr/bin/python3
"""Writes to stdout the expected encodings of every 16-bit input i (as
float32(i / 65535) for the square-root pair and i / 65535 for the log pair):
sqrt_encode, sqrt_decode (float32 each), log_encode, log_decode (float64
each), 65536 values per block, little-endian. Intermediates are float64,
rounded to float32 where the engine stores them. The log pair goes through
the C library's log and exp (Python's math module): numpy's own vectorised
forms differ by an ulp on processors with wide vector units."""
import math
import sys

import numpy as np

i = np.arange(65536, dtype=np.float64)
x32 = (i / 65535.0).astype(np.float32)
x64 = i / 65535.0

shifted = (x32.astype(np.float64) + 0.00390625).astype(np.float32)
root = np.sqrt(shifted.astype(np.float64)).astype(np.float32)
sqrt_enc = ((root.astype(np.float64) - 0.0625) * 1.0644512176513672).astype(np.float32)

droot = (x32.astype(np.float64) * 0.9394512176513672 + 0.0625).astype(np.float32)
d = droot.astype(np.float64)
sqrt_dec = (d * d - 0.00390625).astype(np.float32)

log_enc = np.array([(math.log(0.99 * x + 0.01) + 4.60517018598809) * 0.21714724095162596 for x in x64.tolist()])
log_dec = np.array([(math.exp(x * 4.60517018598809 - 4.60517018598809) - 0.01) * 1.0101010101010102 for x in x64.tolist()])

out = sys.stdout.buffer
for block in (sqrt_enc, sqrt_dec):
    out.write(block.astype('<f4').tobytes())
for block in (log_enc, log_dec):
    out.write(block.astype('<f8').tobytes())
