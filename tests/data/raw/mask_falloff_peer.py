"""The dab edge curve in numpy float32, for the mask kernels' peer test.

Reads float32 pairs (t, feather) from argv[1]; writes float32 triples to
argv[2]: the stepwise curve (its inner term formed in float64, as the
reference kernel does, then every step in float32), and the closed forms
(1 - t^9)^2 and (1 - t)^3 ((1 - t)^6 + t/2) for feather 1 and 0.
"""
import sys

import numpy as np

pairs = np.fromfile(sys.argv[1], dtype=np.float32).reshape(-1, 2)
t = pairs[:, 0]
k = pairs[:, 1]
inner = (k.astype(np.float64) * t * t + (1.0 - k.astype(np.float64))).astype(np.float32)
s = inner * inner
c = t * (s * s)
g = np.float32(1) - c
h = g * g
h3 = (h * h) * h
stepwise = h * (k + (np.float32(1) - k) * g * (h3 + c * np.float32(0.5)))
one = np.float32(1)
feather1 = (one - t**9) ** 2
feather0 = (one - t) ** 3 * ((one - t) ** 6 + t / np.float32(2))
np.stack([stepwise, feather1, feather0], axis=1).astype(np.float32).tofile(sys.argv[2])
