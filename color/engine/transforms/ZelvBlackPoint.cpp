// Black points for black-point compensation: the darker of a source's black
// and white, and for destinations a fit over a Lab round trip.
#include <cmath>
#include <cstring>
#include <vector>

#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/steps/ZelvEngineTransform.h"

using namespace zelv_status;

namespace {

using zelv_source::F;

ZelvTransformOptions Plain() {
  ZelvTransformOptions o;
  o.rle = true;
  return o;
}

// The fields lie in memory as the engine's 'PLAB' pixel, because whole arrays of this struct go
// straight to ApplyRun. L runs from 0 to 0x8000, and a and b are neutral at 0x4000.
struct Lab16 {
  uint16_t pad, L, a, b;
};

// The darker of the source space's black and white probes, in 'PLAB'.
uint16_t DarkestLab(ZelvTransform* t, Lab16* record) {
  // Row 0 is the all-zero probe and row 1 the full-scale one. In the three-channel layouts word 0
  // is padding, so the cases below fill words 1 to 3. A space without a case returns 0 and leaves
  // the caller's record as it was.
  uint16_t px[2][4] = {};
  uint32_t layout;
  switch (t->SourceSpace()) {
    case F("CMYK"):
      layout = F("CMYK");
      for (int i = 0; i < 4; ++i) px[1][i] = 0x8000;
      break;
    case F("GRAY"):
      layout = F("G15K");
      px[1][0] = 0x8000;
      break;
    case F("Lab "):
    case F("YCbr"):
      layout = t->SourceSpace() == F("Lab ") ? F("PLAB") : F("pABC");
      px[0][2] = px[0][3] = px[1][2] = px[1][3] = 0x4000;
      px[1][1] = 0x8000;
      break;
    case F("RGB "):
    case F("XYZ "):
      layout = t->SourceSpace() == F("RGB ") ? F("PRGB") : F("PXYZ");
      px[1][1] = px[1][2] = px[1][3] = 0x8000;
      break;
    default: return 0;
  }
  Lab16 out[2] = {};
  // A gray pixel is a single word, so the four-word rows of px can't serve as two neighbouring
  // pixels and the probes need their own packed array.
  if (layout == F("G15K")) {
    const uint16_t g[2] = {0, 0x8000};
    t->ApplyRun(g, out, 2, layout, F("PLAB"), 0);
  } else {
    t->ApplyRun(px, out, 2, layout, F("PLAB"), 0);
  }
  Lab16 r = out[0].L < out[1].L ? out[0] : out[1];
  if (t->SourceSpace() == F("CMYK")) r.a = r.b = 0x4000;
  // The cap keeps a black point just under half of full lightness, even when both probes come out
  // light.
  if (r.L > 0x3FD3) r.L = 0x3FD3;
  if (record) *record = r;
  return r.L;
}

// Sends a 256-step Lab ramp through the round trip in t, fits a parabola to the dark part of the
// lightness that comes back, and returns the input lightness where the parabola reaches zero. A
// degenerate curve or fit gives 0.
uint16_t EstimateBlackPoint(ZelvTransform* t, const Lab16& start, int32_t intent) {
  const int64_t L0 = start.L;
  auto slope = [&](int64_t v) {
    // Finds how far a or b must lean at L 0 so that a straight line to neutral at white passes
    // through the start colour. With L 0x2000 and a 768 above neutral, k is 768 * 32768 / 24576 =
    // 1024, and the ramp at L 0x2000 gives 24576 * 1024 >> 15 = 768 again. The clamp to 0x4000
    // either way keeps the ramp's a and b within 0 to 0x8000.
    const int64_t k = L0 >= 0x8000 ? 0 : ((v - 0x4000) * 32768) / (0x8000 - L0);
    return k < -0x4000 ? -0x4000 : (k > 0x4000 ? 0x4000 : k);
  };
  const int64_t ka = slope(start.a), kb = slope(start.b);
  Lab16 ramp[256], out[256];
  int64_t Lin[256];
  for (int i = 0; i < 256; ++i) {
    // Spreads 0 to 255 over 0 to 0x8000 with both ends exact: 0 gives 0, 1 gives 129 and 255 gives
    // 32768.
    Lin[i] = (1 + 257 * i) / 2;
    ramp[i] = {0, uint16_t(Lin[i]), uint16_t((((0x8000 - Lin[i]) * ka) >> 15) + 0x4000),
               uint16_t((((0x8000 - Lin[i]) * kb) >> 15) + 0x4000)};
  }
  t->ApplyRun(ramp, out, 256, F("PLAB"), F("PLAB"), 0);
  double Lout[256];
  for (int i = 0; i < 256; ++i) Lout[i] = out[i].L;
  if (Lout[255] <= Lout[0]) return 0;
  // Walking down from white and taking the lower neighbour makes the curve non-decreasing. White
  // stays put and black can only drop, so D below stays above zero.
  for (int i = 254; i >= 0; --i)
    if (Lout[i] > Lout[i + 1]) Lout[i] = Lout[i + 1];
  const double Lb = Lout[0], Lw = Lout[255], D = Lw - Lb;
  double low = 0.03, high = 0.25;
  if (intent == 1) {
    // T lies a fifth of the output range above black. If no input above it moves by more than
    // 1310, about 4 percent of full scale, the round trip counts as faithful and the starting
    // black is the answer. Otherwise the fit uses a higher band of the curve.
    const double T = Lb - std::trunc(-0.2 * D);
    bool found = false;
    for (int i = 0; i < 256 && !found; ++i) found = Lin[i] > T && std::fabs(double(Lin[i]) - Lout[i]) > 1310;
    if (!found) return uint16_t(L0);
    low = 0.1;
    high = 0.5;
  }
  double n = 0, sx = 0, sx2 = 0, sx3 = 0, sx4 = 0, sy = 0, sxy = 0, sx2y = 0;
  for (int i = 1; i <= 254; ++i) {
    const double y = (Lout[i] - Lb) / D;
    if (!(y >= low && y < high)) continue;
    const double x = i / 255.0;
    n += 1;
    sx += x;
    sx2 += x * x;
    sx3 += x * x * x;
    sx4 += x * x * x * x;
    sy += y;
    sxy += x * y;
    sx2y += x * x * y;
  }
  // A parabola has three unknowns, so fewer than three samples can't fix it.
  if (n < 3) return 0;
  const double m[3][3] = {{sx4, sx3, sx2}, {sx3, sx2, sx}, {sx2, sx, n}};
  const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1], c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2],
               c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  if (std::fabs(det) <= 1e-6) return 0;
  const double inv[3][3] = {
      {c00 / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det, (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det},
      {c01 / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det, (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det},
      {c02 / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det, (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det}};
  // Multiplying the inverse of the normal equations by these sums gives the least-squares fit y =
  // A*x*x + B*x + C.
  const double v[3] = {sx2y, sxy, sy};
  const double A = inv[0][0] * v[0] + inv[0][1] * v[1] + inv[0][2] * v[2];
  const double B = inv[1][0] * v[0] + inv[1][1] * v[1] + inv[1][2] * v[2];
  const double C = inv[2][0] * v[0] + inv[2][1] * v[1] + inv[2][2] * v[2];
  double x0;
  if (std::fabs(A) <= 1e-6) {
    if (!(B > 1e-6)) return 0;
    x0 = -C / B;
  } else {
    const double disc = B * B - 4 * A * C;
    if (!(disc > 0)) return 0;
    // Of the two roots this is the one where the parabola rises, whatever the sign of A. With A 1,
    // B 0.5 and C -0.06, disc is 0.49 and x0 is (0.7 - 0.5) / 2 = 0.1, which is returned as 3277.
    x0 = (std::sqrt(disc) - B) / (2 * A);
  }
  x0 = x0 < 0 ? 0 : (x0 > 0.5 ? 0.5 : x0);
  return uint16_t(std::floor(x0 * 32768 + 0.5));
}

}  // namespace

uint16_t ZelvComputeSourceBlackPoint(ZelvProfile& profile, int32_t intent) {
  if (intent == -1) intent = int32_t(profile.Header().renderingIntent);
  if (intent == 3) return 0;
  ZelvHold<ZelvProfile> lab(ZelvLabProfile(profile.Context()));
  ZelvHold<ZelvTransform> t(ZelvMakeProfileTransform(&profile, lab.Get(), intent, Plain(), 0));
  // A CMYK profile that also works as a destination is probed from Lab, through its own intent 0
  // separation and back, so the black is one the profile itself produces and not all four channels
  // at full scale.
  if (profile.CanBeDestination() && profile.ColorSpace() == F("CMYK")) {
    ZelvHold<ZelvTransform> in(ZelvMakeProfileTransform(lab.Get(), &profile, 0, Plain(), 0));
    ZelvHold<ZelvTransform> chain(ZelvConcatenate(in.Get(), t.Get()));
    return DarkestLab(chain.Get(), nullptr);
  }
  return DarkestLab(t.Get(), nullptr);
}

uint16_t ZelvComputeDestinationBlackPoint(ZelvProfile& profile, int32_t intent) {
  if (intent == -1) intent = int32_t(profile.Header().renderingIntent);
  if (intent == 3) return 0;
  const uint32_t space = profile.ColorSpace();
  // Only table-based profiles need the fitted round trip. Gray with a TRC, matrix RGB and other
  // spaces take the source method.
  const bool lut = (space == F("GRAY") && !profile.IsTRCGray()) || (space == F("RGB ") && !profile.IsMatrixRGB()) ||
                   space == F("CMYK");
  if (!lut) return ZelvComputeSourceBlackPoint(profile, intent);
  ZelvHold<ZelvProfile> lab(ZelvLabProfile(profile.Context()));
  ZelvHold<ZelvTransform> t1(ZelvMakeProfileTransform(&profile, lab.Get(), 1, Plain(), 0));
  // Neutral black is the start for the ramp unless intent 1 on CMYK or RGB replaces it with a
  // measured one.
  Lab16 start{0, 0, 0x4000, 0x4000};
  if (intent == 1) {
    if (space == F("CMYK")) {
      ZelvHold<ZelvTransform> in(ZelvMakeProfileTransform(lab.Get(), &profile, 0, Plain(), 0));
      ZelvHold<ZelvTransform> chain(ZelvConcatenate(in.Get(), t1.Get()));
      DarkestLab(chain.Get(), &start);
    } else if (space == F("RGB ")) {
      DarkestLab(t1.Get(), &start);
    }
  }
  ZelvHold<ZelvTransform> t2(ZelvMakeProfileTransform(lab.Get(), &profile, intent, Plain(), 0));
  // The requested intent applies only on the way into the device. The way back is always intent 1,
  // so the fit sees the colour the device values stand for.
  ZelvHold<ZelvTransform> chain(ZelvConcatenate(t2.Get(), t1.Get()));
  return EstimateBlackPoint(chain.Get(), start, intent);
}
