// Blends of two models measured at two focal lengths. Geometry and
// vignetting coefficients scale with the focal length, so they are mixed in
// a focal-length-free form (each coefficient of r^2k times f^-2k) and
// brought back at the blended focal length.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "dng/foundation/dng_exception.h"
#include "raw/lens/wz_lens_profile_node.h"

namespace {

void StandardErrorBlendLog(const char* message) { std::fprintf(stderr, "lens profile: %s\n", message); }

// Never holds null: it starts with the default and the setter swaps null for it, so LogBlend can
// call it unchecked. Being atomic, it may be replaced while another thread is blending.
std::atomic<wz_lens_blend_log> sBlendLog{StandardErrorBlendLog};

void LogBlend(const char* message) { sBlendLog.load()(message); }

// The focal lengths at which a and b and the result are normalised: the
// models' own (in units of the larger image dimension) when both have them,
// else the nodes' millimetres. `plain` when any of them is not positive.
struct BlendFocalLengths {
  real64 fA = 0.0;
  real64 fB = 0.0;
  real64 m = 0.0;
  bool plain = true;
};

// The blended common block must already be filled, since its focal lengths give m. X and Y are
// joined by their geometric mean, so 1.0 and 1.44 count as 1.2.
BlendFocalLengths NormalisedFocalLengths(const wz_lens_profile_common& a, const wz_lens_profile_common& b,
                                         const wz_lens_profile_common& blended, real64 fa, real64 fb, real64 w) {
  BlendFocalLengths f;
  if (a.HasFocalLengths() && b.HasFocalLengths()) {
    f.fA = std::sqrt(a.fFocalLengthX * a.fFocalLengthY);
    f.fB = std::sqrt(b.fFocalLengthX * b.fFocalLengthY);
    f.m = std::sqrt(blended.fFocalLengthX * blended.fFocalLengthY);
  } else {
    f.fA = fa;
    f.fB = fb;
    f.m = fa + (fb - fa) * w;
  }
  // Written as negated comparisons so that a NaN also ends up as plain. Every later division by
  // fA, fB or m relies on this test.
  f.plain = !(f.fA > 0.0) || !(f.fB > 0.0) || !(f.m > 0.0);
  return f;
}

// Entry i (the coefficient of r^(2i+2)) times f^(sign·(2i+2)).
dng_vector ScaledByFocalPowers(const dng_vector& v, real64 f, int sign) {
  // With f = 2 and sign −1 the entries are multiplied by 0.25, 0.0625, 0.015625 and so on. The
  // factor is built up by repeated multiplication, and f must not be zero.
  dng_vector r(v);
  const real64 f2 = sign > 0 ? f * f : 1.0 / (f * f);
  real64 power = 1.0;
  for (uint32 i = 0; i < r.Count(); ++i) {
    power *= f2;
    r[i] *= power;
  }
  return r;
}

// The weight applies to the focal-length-free forms only. When fA, fB and m are all equal the two
// scalings cancel, up to rounding, and a plain mix remains.
dng_vector BlendNormalised(const dng_vector& a, const dng_vector& b, const BlendFocalLengths& f, real64 w) {
  return ScaledByFocalPowers(BlendVector(ScaledByFocalPowers(a, f.fA, -1), ScaledByFocalPowers(b, f.fB, -1), w), f.m,
                             1);
}

// The radial weight: where 1/m lies between 1/fA and 1/fB, on a square-root
// scale, so that w = 0 at m = fA and 1 at m = fB.
real64 RadialWeight(const BlendFocalLengths& f, real64 w) {
  // For fA = 1, fB = 2 and m = 1.5, q is (1 − 0.667) / 0.5 = 0.667 and the weight is 0.816, well
  // above the 0.5 of a linear mix.
  const real64 ia = 1.0 / f.fA;
  const real64 ib = 1.0 / f.fB;
  // Equal focal lengths would make the divisor below zero, so the caller's weight is kept.
  if (ia == ib) return w;
  const real64 q = (ia - 1.0 / f.m) / (ia - ib);
  if (q < 0.0) return 1.0;
  return std::clamp(std::sqrt(q), 0.0, 1.0);
}

// The weight is not clamped here, so a w outside 0 to 1 extrapolates.
real64 Mix(real64 a, real64 b, real64 w) { return a + (b - a) * w; }

// Moves only the knots' positions, not their values. The scale has to be positive to keep X
// ascending.
void ScaleX(dng_piecewise_linear& f, real64 scale) {
  for (real64& x : f.X) x *= scale;
}

}  // namespace

void wz_set_lens_blend_log(wz_lens_blend_log log) { sBlendLog.store(log ? log : StandardErrorBlendLog); }

// Vectors are not padded to a common length: differing sizes throw, and this passes through the
// profile blends, whose false result covers other mismatches only.
dng_vector BlendVector(const dng_vector& a, const dng_vector& b, real64 w) {
  if (a.Count() != b.Count()) dng_throw_program_error("Mismatched vector size in BlendVector.");
  dng_vector r(a);
  for (uint32 i = 0; i < r.Count(); ++i) r[i] = Mix(a[i], b[i], w);
  return r;
}

dng_piecewise_linear BlendPiecewise(const dng_piecewise_linear& a, const dng_piecewise_linear& b, real64 w) {
  if (!a.IsValid() || !b.IsValid()) dng_throw_program_error("Piecewise functions a and b must both be valid.");
  // At either end the input is returned with its own knots, without picking up those of the other
  // function.
  if (w <= 0.0) return a;
  if (w >= 1.0) return b;
  std::vector<real64> xs(a.X);
  xs.insert(xs.end(), b.X.begin(), b.X.end());
  std::sort(xs.begin(), xs.end());
  // Sorting comes first because unique drops only neighbouring equals. Knots at 0, 1 and at 0, 0.5
  // become 0, 0.5, 1, so every bend of either function survives in the mix.
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  dng_piecewise_linear r;
  for (real64 x : xs) r.Add(x, Mix(a.Evaluate(x), b.Evaluate(x), w));
  return r;
}

void wz_lens_profile_common::Blend(const wz_lens_profile_common& a, const wz_lens_profile_common& b, real64 w,
                                   wz_lens_profile_common& r) {
  r.fFocalLengthX = Mix(a.fFocalLengthX, b.fFocalLengthX, w);
  r.fFocalLengthY = Mix(a.fFocalLengthY, b.fFocalLengthY, w);
  r.fImageXCenter = Mix(a.fImageXCenter, b.fImageXCenter, w);
  r.fImageYCenter = Mix(a.fImageYCenter, b.fImageYCenter, w);
  // An error measured for a or b says nothing about a mix of them, so the residuals are set to −1
  // and not averaged.
  r.fResidualMeanError = -1.0;
  r.fResidualStandardDeviation = -1.0;
}

bool wz_lens_distortion_profile::Blend(const wz_lens_distortion_profile& a, const wz_lens_distortion_profile& b,
                                       real64 fa, real64 fb, real64 w, wz_lens_distortion_profile& result) {
  if (a.fKind != b.fKind) {
    LogBlend("Mismatch warp type!");
    return false;
  }
  // Built in a local, so the result stays untouched on failure and may be the same object as a or
  // b.
  wz_lens_distortion_profile r;
  wz_lens_profile_common::Blend(a.fCommon, b.fCommon, w, r.fCommon);
  r.fKind = a.fKind;
  r.fScaleFactor = Mix(a.fScaleFactor, b.fScaleFactor, w);
  // Has to follow the blend of the common block, whose mixed focal lengths are read here.
  const BlendFocalLengths f = NormalisedFocalLengths(a.fCommon, b.fCommon, r.fCommon, fa, fb, w);
  if (f.plain) {
    r.fRadial = BlendVector(a.fRadial, b.fRadial, w);
  } else {
    // Radial terms alone take the focal-length-free path and the square-root weight. Scale,
    // tangential and fisheye terms keep the caller's w.
    r.fRadial = BlendNormalised(a.fRadial, b.fRadial, f, RadialWeight(f, w));
  }
  r.fTangential = BlendVector(a.fTangential, b.fTangential, w);
  r.fFisheye = BlendVector(a.fFisheye, b.fFisheye, w);
  result = r;
  return true;
}

bool wz_lens_lateral_ca_profile::Blend(const wz_lens_lateral_ca_profile& a, const wz_lens_lateral_ca_profile& b,
                                       real64 fa, real64 fb, real64 w, wz_lens_lateral_ca_profile& result) {
  // The upper bound keeps the loop inside the fixed plane array; both counts are equal by then, so
  // one test serves for both.
  if (a.fPlaneCount != b.fPlaneCount || a.fPlaneCount > kMaxPlanes) {
    LogBlend("Mismatch planes in wz_lens_lateral_ca_profile::Blend.");
    return false;
  }
  wz_lens_lateral_ca_profile r;
  r.fPlaneCount = a.fPlaneCount;
  for (uint32 i = 0; i < a.fPlaneCount; ++i) {
    if (!wz_lens_distortion_profile::Blend(a.fPlane[i], b.fPlane[i], fa, fb, w, r.fPlane[i])) return false;
  }
  result = r;
  return true;
}

wz_lens_vignetting_profile wz_lens_vignetting_profile::SampleAsPiecewise(real64 f, real64 u) const {
  wz_lens_vignetting_profile s(*this);
  s.fPiecewise.Clear();
  const real64 k1 = fCoefficients.Count() > 0 ? fCoefficients[0] : 0.0;
  const real64 k2 = fCoefficients.Count() > 1 ? fCoefficients[1] : 0.0;
  const real64 k3 = fCoefficients.Count() > 2 ? fCoefficients[2] : 0.0;
  constexpr int kSamples = 32;
  for (int i = 0; i < kSamples; ++i) {
    const real64 r = (real64(i) / real64(kSamples - 1)) * (u / f);
    const real64 r2 = r * r;
    s.fPiecewise.Add(r, 1.0 + r2 * (k1 + r2 * (k2 + r2 * k3)));
  }
  return s;
}

void wz_lens_vignetting_profile::Blend(const wz_lens_vignetting_profile& a, const wz_lens_vignetting_profile& b,
                                       real64 fa, real64 fb, real64 w, wz_lens_vignetting_profile& result) {
  wz_lens_vignetting_profile r;
  wz_lens_profile_common::Blend(a.fCommon, b.fCommon, w, r.fCommon);
  const BlendFocalLengths f = NormalisedFocalLengths(a.fCommon, b.fCommon, r.fCommon, fa, fb, w);
  if (f.plain) {
    r.fCoefficients = BlendVector(a.fCoefficients, b.fCoefficients, w);
    result = r;
    return;
  }
  const bool aGain = a.fPiecewise.IsValid();
  const bool bGain = b.fPiecewise.IsValid();
  if (aGain || bGain) {
    // The largest radius either gain covers, in units of the larger image dimension.
    real64 u = -1.0;
    if (aGain) u = a.fPiecewise.X.back() * f.fA;
    if (bGain) u = std::max(u, b.fPiecewise.X.back() * f.fB);
    // A side that has only coefficients is sampled out to the same image radius u, so that both
    // sides can be mixed as piecewise functions.
    dng_piecewise_linear pa = aGain ? a.fPiecewise : a.SampleAsPiecewise(f.fA, u).fPiecewise;
    dng_piecewise_linear pb = bGain ? b.fPiecewise : b.SampleAsPiecewise(f.fB, u).fPiecewise;
    // Equal radii must mean the same place in the image before mixing. With fA = 1, fB = 2 and m =
    // 1.5, a knot at 0.5 in a and one at 0.25 in b both land on 0.5, and end at 0.333 in the
    // result.
    ScaleX(pa, f.fA);
    ScaleX(pb, f.fB);
    r.fPiecewise = BlendPiecewise(pa, pb, w);
    ScaleX(r.fPiecewise, 1.0 / f.m);
  }
  // Vignetting uses w as given, not the square-root weight of the radial distortion terms.
  r.fCoefficients = BlendNormalised(a.fCoefficients, b.fCoefficients, f, w);
  result = r;
}
