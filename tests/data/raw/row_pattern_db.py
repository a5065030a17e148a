"""Attenuation, in dB, of a column pattern of the given period: the power at
frequency 1/period of every row's spectrum, summed, before (scaled by gain)
and after. Arguments: before.u16 after.u16 rows cols period gain."""
import sys

import numpy as np

before_path, after_path = sys.argv[1], sys.argv[2]
rows, cols, period = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
gain = float(sys.argv[6])


def power(path, scale):
    data = np.fromfile(path, dtype="<u2").astype(np.float64).reshape(rows, cols) * scale
    spectrum = np.fft.rfft(data - data.mean(axis=1, keepdims=True), axis=1)
    return float(np.sum(np.abs(spectrum[:, cols // period]) ** 2))


print("%.3f" % (10.0 * np.log10(power(before_path, gain) / max(power(after_path, 1.0), 1e-30))))
