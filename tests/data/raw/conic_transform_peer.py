"""The image of tilted ellipses under affine maps, as a conic in numpy.

Reads float64 records of 11 values from argv[1]: centre v, centre h, radius
v, radius h, tilt, then m00 m01 m02 m10 m11 m12 of a map acting on (v, h, 1).
Writes five float64 values per record to argv[2]: the new centre, radii and
tilt, from the conic's matrix Q' = L^-T Q L^-1 (L the map's linear part).
"""
import sys

import numpy as np

recs = np.fromfile(sys.argv[1], dtype=np.float64).reshape(-1, 11)
out = []
for cv, ch, rv, rh, c, m00, m01, m02, m10, m11, m12 in recs:
    k = 1.0 - c * c
    q = np.array([[1.0 / (k * rv * rv), -c / (k * rv * rh)], [-c / (k * rv * rh), 1.0 / (k * rh * rh)]])
    lin = np.array([[m00, m01], [m10, m11]])
    inv = np.linalg.inv(lin)
    q2 = inv.T @ q @ inv
    c2 = -q2[0, 1] / np.sqrt(q2[0, 0] * q2[1, 1])
    k2 = 1.0 - c2 * c2
    centre = lin @ np.array([cv, ch]) + np.array([m02, m12])
    out.append([centre[0], centre[1], np.sqrt(1.0 / (k2 * q2[0, 0])), np.sqrt(1.0 / (k2 * q2[1, 1])), c2])
np.array(out, dtype=np.float64).tofile(sys.argv[2])
