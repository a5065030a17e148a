"""A forward matrix from a colour matrix, computed independently with numpy.

usage: forward_matrix.py ILLUMINANT V1 ... V9 (or V1 ... V12 for four colours)
prints the forward matrix (3 x channels) row by row, one value a line, with
17 significant digits.
"""
import sys

import numpy as np

BRADFORD = np.array([[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367], [0.0389, -0.0685, 1.0296]])


def xyz(x, y):
    return np.array([x / y, 1.0, (1 - x - y) / y])


def adapt(src, dst):
    s, d = BRADFORD @ xyz(*src), BRADFORD @ xyz(*dst)
    return np.linalg.inv(BRADFORD) @ np.diag(d / s) @ BRADFORD


def main(illuminant, *values):
    d50 = (0.3457, 0.3585)
    white = {17: (0.4476, 0.4074), 21: (0.3127, 0.3290)}.get(int(illuminant), d50)
    colour = np.array([float(v) for v in values]).reshape(-1, 3)
    t = colour @ adapt(d50, white)
    n = t @ xyz(*d50)
    inverse = np.linalg.inv(t) if t.shape[0] == 3 else np.linalg.inv(t.T @ t) @ t.T
    f = inverse @ np.diag(n)
    f = np.diag(xyz(*d50) / (f @ np.ones(f.shape[1]))) @ f
    print("\n".join("%.17g" % v for v in f.flatten()))


if __name__ == "__main__":
    main(*sys.argv[1:])
