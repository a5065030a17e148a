/*
 * Holds a curve as points and evaluates it by binary search and interpolation; X and Y are
 * parallel arrays that must grow together, with x ascending for the search to work.
 */
#include "dng/foundation/dng_piecewise_linear.h"

#include "dng/foundation/dng_stream.h"

void dng_piecewise_linear::Add(real64 x, real64 y) {
  X.push_back(x);
  Y.push_back(y);
}

void dng_piecewise_linear::Clear() {
  X.clear();
  Y.clear();
}

bool dng_piecewise_linear::IsIdentity() const {
  // Only the exact two-point line counts; a third point on it makes this false.
  return X.size() == 2 && Y.size() == 2 && X[0] == 0.0 && Y[0] == 0.0 && X[1] == 1.0 && Y[1] == 1.0;
}

real64 dng_piecewise_linear::Evaluate(real64 x) const {
  const size_t n = X.size() < Y.size() ? X.size() : Y.size();
  if (n == 0) return x;
  if (x <= X[0]) return Y[0];
  if (x >= X[n - 1]) return Y[n - 1];
  // The first point whose x is not below x.
  size_t lo = 0;
  size_t hi = n - 1;
  // With ascending points, X[lo] < x < X[hi] holds on each pass. Between (0, 0) and (0.5, 1), x =
  // 0.25 gives t = 0.5 and the result 0.5.
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) >> 1;
    if (x == X[mid]) return Y[mid];
    if (x > X[mid]) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const real64 span = X[hi] - X[lo];
  if (span <= 0.0) return 0.5 * (Y[lo] + Y[hi]);
  const real64 t = (x - X[lo]) / span;
  return Y[lo] + t * (Y[hi] - Y[lo]);
}

void dng_piecewise_linear::PutFingerprintData(dng_stream& stream) const {
  static const char kTag[] = "dng_piecewise_linear";
  stream.WriteBytes(kTag, sizeof(kTag) - 1);
  if (!IsValid()) return;
  for (size_t j = 0; j < X.size(); ++j) {
    stream.WriteReal64(X[j]);
    stream.WriteReal64(Y[j]);
  }
}
