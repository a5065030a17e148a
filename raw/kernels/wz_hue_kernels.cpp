/*
 * Converts RGB to minimum, maximum and hue and back, and adjusts colour in either form. The
 * hue-based kernels change min and max in place and rewrite hue only where a table supplies it;
 * the range plane is an input that they do not refresh. Hue runs from 0 to 6 with red at 0, green
 * at 2 and blue at 4, and tables over it are read with linear interpolation. The last function
 * chains table adjustment, tone curve and saturation row by row, in that order.
 */
#include "raw/kernels/wz_hue_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// The hue of one pixel in sextants and its min and max; expressions are
// evaluated in double and rounded once when stored, so that converting back
// gives the same floats to the last bit or so.
struct HueRange {
  // For finite input mn <= mx, and hue lies in 0..6; it is 0 for grey.
  float mn, mx, hue;
};

// Finds the middle value's place between min and max, a fraction of 0 to 1, then mirrors it into
// the right sextant. For (0, 1, 0.5) the fraction 0.5 becomes 1.5 as green exceeds the others,
// then 2.5 as red is lowest. FromHueRange undoes these mirrors in reverse order, so both must
// change together.
HueRange ToHueRange(float r, float g, float b) {
  const float lo = std::min(g, b);
  const float hi = std::max(g, b);
  const float mn = std::min(r, lo);
  const float second = r < lo ? lo : r;
  const float mx = std::max(hi, second);
  const float mid = hi > second ? second : hi;
  double u = mx == mn ? 0.0 : (double(mid) - mn) / (double(mx) - mn);
  if (hi > second) u = 2.0 - u;
  if (r < lo) u = 4.0 - u;
  if (g < b) u = 6.0 - u;
  return {mn, mx, float(u)};
}

void FromHueRange(float mn, float mx, float hue, float& r, float& g, float& b) {
  double h = hue;
  // Two turns bring hues up to 18 into range; exactly 6 stays and folds to 0, which is red.
  for (int i = 0; i < 2 && h > 6.0; ++i) h -= 6.0;
  // A hue of 18 or more, or NaN, would leave the sextants: held to 0..6.
  h = h > 0.0 ? std::min(h, 6.0) : 0.0;
  // Folds the hue back to 0..1 and remembers each fold, so that the swaps below can put the three
  // values in their channels. Hue 2.5 with range 0..1 folds to 1.5, then 0.5; the swaps after f1
  // and f2 give (0, 1, 0.5).
  const bool f3 = h > 3.0;
  if (f3) h = 6.0 - h;
  const bool f2 = h > 2.0;
  if (f2) h = 4.0 - h;
  const bool f1 = h > 1.0;
  if (f1) h = 2.0 - h;
  float x = mx;
  float m = float(mn + (double(mx) - mn) * h);
  float y = mn;
  if (f1) std::swap(x, m);
  if (f2) std::swap(x, y);
  if (f3) std::swap(y, m);
  r = x;
  g = m;
  b = y;
}

// Reads entry i + 1 even when f is 0, so a table used up to i = size needs size + 2 entries.
double Lerp(const float* table, uint32_t i, double f) { return table[i] + f * (double(table[i + 1]) - table[i]); }

// A three-fold easing r(2 - r) that lifts small ranges fast and saturates at 1.
double Ease(double r) { return r * (2.0 - r); }

// A lightness scale and its inverse, each in two pieces that meet at x = 1/9 and l = 1/3; the
// constants of both functions must stay matched.
double LightnessOf(double x) { return 9.0 * x < 1.0 ? 3.0 * x / (6.75 * x + 0.25) : 0.75 * x + 0.25; }
double LinearOf(double l) { return 3.0 * l < 1.0 ? l / (12.0 - 27.0 * l) : (l - 0.25) / 0.75; }

}  // namespace

void RefConvertRGBToHueRange32(const float* r, const float* g, const float* b, float* minOut, float* maxOut,
                               float* hueOut, float* rangeOut, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                               int32_t dstRowStep) {
  for (uint32_t y = 0; y < rows; ++y) {
    // Widened before multiplying, since the unsigned y would turn a negative row step into a huge
    // offset.
    const std::ptrdiff_t s = std::ptrdiff_t(y) * srcRowStep;
    const std::ptrdiff_t d = std::ptrdiff_t(y) * dstRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const HueRange h = ToHueRange(r[s + c], g[s + c], b[s + c]);
      minOut[d + c] = h.mn;
      maxOut[d + c] = h.mx;
      hueOut[d + c] = h.hue;
      rangeOut[d + c] = h.mx - h.mn;
    }
  }
}

void RefConvertHueRangeToRGB32(const float* mn, const float* mx, const float* hue, float* r, float* g, float* b,
                               uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep) {
  for (uint32_t y = 0; y < rows; ++y) {
    const std::ptrdiff_t s = std::ptrdiff_t(y) * srcRowStep;
    const std::ptrdiff_t d = std::ptrdiff_t(y) * dstRowStep;
    for (uint32_t c = 0; c < cols; ++c) FromHueRange(mn[s + c], mx[s + c], hue[s + c], r[d + c], g[d + c], b[d + c]);
  }
}

void RefAdjustHueSatLum32(float* mn, float* mx, float* hue, const float* range, uint32_t rows, uint32_t cols,
                          int32_t rowStep, const float* tableA, const float* tableB, const float* tableC,
                          uint32_t size) {
  for (uint32_t y = 0; y < rows; ++y) {
    const std::ptrdiff_t o = std::ptrdiff_t(y) * rowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const std::ptrdiff_t k = o + c;
      const double rg = range[k];
      // Grey pixels have no usable hue, so they are left untouched, their stored hue included.
      if (rg == 0.0) continue;
      // NaN (from a NaN sample) is held like a hue below 0.
      const double t = (hue[k] > 0.0f ? std::min(double(hue[k]), 6.0) : 0.0) * (size / 6.0);
      const uint32_t i = std::min(uint32_t(t), size);
      const double f = t - i;
      // The table holds the new hue itself, not a shift, and it replaces the old one below.
      const double a = Lerp(tableA, i, f);
      const double sat = Lerp(tableB, i, f);
      const double lum = Lerp(tableC, i, f);
      double lo = mn[k];
      double hi = mx[k];
      if (sat != 0.0) {
        // Three easings make even a small range count: 0.1 becomes 0.19, then 0.344, then 0.57.
        const double amount = Ease(Ease(Ease(rg))) * sat;
        for (int pass = 0; pass < 2; ++pass) {
          // The curve leaves 0 and 1 in place. An amount of 0.5 takes 0.5 to 0.625 and then to
          // about 0.742.
          hi = hi * (1.0 + amount * (1.0 - hi));
          lo = lo * (1.0 + amount * (1.0 - lo));
        }
      }
      // A negative value draws both ends towards their midpoint: at -0.5 the pair 0.2 and 0.8
      // becomes 0.35 and 0.65, and at -1 both meet.
      if (lum < 0.0) {
        const double mid = 0.5 * (hi + lo);
        lo = lo + lum * (lo - mid);
        hi = hi + lum * (hi - mid);
      } else if (lum > 0.0) {
        // A positive value keeps hi and lowers lo by dividing the saturation s by d. With hi =
        // 0.5, lo = 0.25 and lum = 1, d is 0.6875 and lo drops to about 0.136. For lum up to 1 and
        // samples in 0..1, lo does not fall below 0. The factor m fades the effect where hi is
        // under 1/16.
        const double s = hi == 0.0 ? 0.0 : (hi - lo) / hi;
        const double m = std::min(16.0 * hi, 1.0);
        const double d = 1.0 - (1.0 - lo) * (0.8333333 * lum) * Ease(m) * (1.0 - s);
        lo = hi - hi * (s / d);
      }
      mn[k] = float(lo);
      mx[k] = float(hi);
      hue[k] = float(a);
    }
  }
}

namespace {

// New (min, max) of every pixel that has a colour; grey pixels stay.
template <typename F>
void EachColouredPixel(float* mn, float* mx, uint32_t rows, uint32_t cols, int32_t rowStep, F f) {
  for (uint32_t y = 0; y < rows; ++y) {
    const std::ptrdiff_t o = std::ptrdiff_t(y) * rowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const std::ptrdiff_t k = o + c;
      const double lo = mn[k], hi = mx[k];
      // This also keeps black pixels away from the callbacks, which divide by hi.
      if (hi - lo == 0.0) continue;
      // The callback must set both values, as both are stored unconditionally.
      double newLo, newHi;
      f(k, lo, hi, newLo, newHi);
      mn[k] = float(newLo);
      mx[k] = float(newHi);
    }
  }
}

}  // namespace

void RefIncreaseSaturation32(float* mn, float* mx, const float* hue, uint32_t rows, uint32_t cols, int32_t rowStep,
                             float amount) {
  const double x = amount;
  EachColouredPixel(mn, mx, rows, cols, rowStep, [&](std::ptrdiff_t k, double lo, double hi, double& newLo, double& p) {
    // Turning the hue by 1 puts the band around red in one piece. The weight h rises from 0 at hue
    // 5 to 1 at hue 0, holds to 0.5 and is back at 0 by 0.75.
    double m = hue[k] + 1.0;
    if (m >= 6.0) m -= 6.0;
    // Reds to oranges (skin) take less.
    const double h = std::min(std::clamp(m, 0.0, 1.0), std::clamp(1.0 - 4.0 * (m - 1.5), 0.0, 1.0));
    const double s = (hi - lo) / hi;
    const double i = (1.0 - s * s) * h;
    // Runs from x where i is 0 to x squared where i is 1, so an amount of 0.5 acts like 0.25
    // there.
    const double j = x * (x * i + 1.0 - i);
    const double l = (0.8333333 - 0.40476188 * i) * j * (1.0 - lo);
    const double ob = Ease(std::min(16.0 * hi, 1.0));
    // The maximum rises most at middling saturation and not at all when hi is 1.
    p = hi * (1.0 + 0.25 * Ease(s * (1.0 - s)) * j * ob * (1.0 - hi));
    // A fully saturated pixel has s = 1 and keeps a minimum of 0.
    newLo = p - p * s / (1.0 - (1.0 - s) * ob * l);
  });
}

void RefDecreaseSaturation32(float* mn, float* mx, uint32_t rows, uint32_t cols, int32_t rowStep, float amount) {
  // The amount is expected as zero or negative, so d is the strength; at d = 0 both ends come out
  // unchanged apart from rounding.
  const double d = -double(amount);
  EachColouredPixel(mn, mx, rows, cols, rowStep, [&](std::ptrdiff_t, double lo, double hi, double& newLo, double& p) {
    const double s = (hi - lo) / hi;
    const double m = Ease(std::min(16.0 * hi, 1.0));
    p = hi * (1.0 - Ease(s * (1.0 - s)) * d * m * (1.0 - hi));
    // Even full strength leaves some colour: d = 1, m = 1 and s = 0.5 scale the saturation by 0.5
    // * 0.75 * 0.75 = 0.28125.
    newLo = p - p * s * (d * s * (0.5 * s + 0.5) * m + 1.0 - d) * (1.0 - 0.25 * d);
  });
}

void RefMixGray32(const float* r, const float* g, const float* b, float* grey, uint32_t rows, uint32_t cols,
                  int32_t srcRowStep, int32_t dstRowStep, const float* table, uint32_t size) {
  for (uint32_t y = 0; y < rows; ++y) {
    const std::ptrdiff_t s = std::ptrdiff_t(y) * srcRowStep;
    const std::ptrdiff_t d = std::ptrdiff_t(y) * dstRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const HueRange h = ToHueRange(r[s + c], g[s + c], b[s + c]);
      double v = h.mn;
      if (h.mx != h.mn) {
        const float t = h.hue * (float(size) / 6.0f);
        const uint32_t i = std::min(uint32_t(t > 0.0f ? t : 0.0f), size);
        const double w = Lerp(table, i, double(t) - i);
        if (w >= 0.0) {
          // Weight 0 gives the minimum and 1 the maximum, so 0.5 over 0.2..0.6 gives 0.4.
          v = h.mn + w * (double(h.mx) - h.mn);
        } else {
          const double lmin = LightnessOf(h.mn);
          // Negative weights go below the minimum on the lightness scale. For 0.2..0.6 and w =
          // -0.5, lightness 0.4 drops by 0.15 to 0.25, which is about 0.048 in linear terms.
          v = LinearOf(std::clamp(lmin + w * (LightnessOf(h.mx) - lmin), 0.0, 1.0));
        }
      }
      grey[d + c] = float(std::clamp(v, 0.0, 1.0));
    }
  }
}

void RefColorToneChroma32(float* r, float* g, float* b, int32_t rowStep, const float* blueYellow, int32_t byStep,
                          const float* magentaGreen, int32_t mgStep, uint32_t rows, uint32_t cols) {
  // Yellow raises red and green against blue; green raises green against
  // red and blue. Each push t becomes 0.96 t / sqrt(1 + t^2).
  auto bend = [](double x, double t) { return float(x + 0.96 * t / std::sqrt(1.0 + t * t) * x * (1.0 - x)); };
  float* planes[3] = {r, g, b};
  for (uint32_t y = 0; y < rows; ++y) {
    const float* by = blueYellow ? blueYellow + std::ptrdiff_t(y) * byStep : nullptr;
    const float* mg = magentaGreen ? magentaGreen + std::ptrdiff_t(y) * mgStep : nullptr;
    for (uint32_t c = 0; c < cols; ++c) {
      const double u = by ? by[c] : 0.0, v = mg ? mg[c] : 0.0;
      // Untouched pixels skip the clamp too, so values outside 0..1 survive here.
      if (u == 0.0 && v == 0.0) continue;
      // The three pushes add up to 0: u = 1 alone gives 0.5, 0.5 and -1.
      const double push[3] = {0.5 * u - 0.5 * v, 0.5 * u + v, -u - 0.5 * v};
      for (uint32_t p = 0; p < 3; ++p) {
        float& x = planes[p][std::ptrdiff_t(y) * rowStep + c];
        x = bend(std::clamp(double(x), 0.0, 1.0), push[p]);
      }
    }
  }
}

void RefLocalToneCurve32(float* plane, uint32_t rows, uint32_t cols, int32_t rowStep, const float* brightness,
                         const float* contrast, int32_t maskRowStep, float pivot) {
  // Keeps the pivot off 0 and 1, where k or back would divide by zero.
  const double x = std::clamp(double(pivot), 1e-6, 1.0 - 1e-6);
  const double k = (1.0 - x) / x, back = x / (1.0 - x);
  for (uint32_t y = 0; y < rows; ++y) {
    float* p = plane + std::ptrdiff_t(y) * rowStep;
    const float* br = brightness ? brightness + std::ptrdiff_t(y) * maskRowStep : nullptr;
    const float* ct = contrast ? contrast + std::ptrdiff_t(y) * maskRowStep : nullptr;
    for (uint32_t c = 0; c < cols; ++c) {
      const double b = br ? std::clamp(double(br[c]), -1.0, 1.0) : 0.0;
      const double s = ct ? std::clamp(double(ct[c]), -1.0, 1.0) : 0.0;
      if (b == 0.0 && s == 0.0) continue;
      const double v = std::clamp(double(p[c]), 0.0, 1.0);
      // Maps the pivot to 0.5; the last line of the loop is the inverse. With pivot 0.2, k is 4
      // and v = 0.2 becomes 0.5; a brightness of 0.5 lifts that to 0.625, which maps back to about
      // 0.294.
      double u = k * v / (k * v + 1.0 - v);
      // Contrast leaves 0, 0.5 and 1 fixed, so the pivot holds still; it must precede brightness,
      // which moves the middle.
      u += s * u * (1.0 - u) * (2.0 * u - 1.0);
      u += b * u * (1.0 - u);
      p[c] = float(back * u / (back * u + 1.0 - u));
    }
  }
}

namespace {

float HueTableAt(const float* table, uint32_t size, float hue) {
  const float x = std::clamp(hue, 0.0f, 6.0f) * float(size) / 6.0f;
  const uint32_t i = std::min(uint32_t(x), size);
  return table[i] + (table[i + 1] - table[i]) * (x - float(i));
}

void SaturateRow(float* mn, float* mx, const float* hue, const float* local, uint32_t cols, const float* curve,
                 uint32_t size) {
  for (uint32_t i = 0; i < cols; ++i) {
    // Written as negated comparisons so that NaN is skipped along with grey and black pixels.
    if (!(mx[i] > mn[i]) || !(mx[i] > 0.0f)) continue;
    const float ls = local[i];
    const float w0 = (curve ? HueTableAt(curve, size, hue[i]) : 0.0f) + ls;
    if (w0 < 0.0f) {
      // At -1 both ends meet at their mean, so a stronger push is held there to keep them from
      // crossing.
      const float w = std::max(w0, -1.0f);
      const float q = (mn[i] + mx[i]) * 0.5f;
      mn[i] += w * (mn[i] - q);
      mx[i] += w * (mx[i] - q);
    } else if (w0 > 0.0f) {
      const float s = (mx[i] - mn[i]) / mx[i];
      const float c = std::min(1.0f, 16.0f * mx[i]);
      float h1 = hue[i] + 1.0f;
      if (h1 >= 6.0f) h1 -= 6.0f;
      const float skin = std::min(std::clamp(h1, 0.0f, 1.0f), std::clamp(1.0f - 4.0f * (h1 - 1.5f), 0.0f, 1.0f));
      // Only the positive local share of the push is reduced near red; the part from the curve
      // keeps its full strength.
      const float g = std::max(0.0f, std::min(ls, w0));
      const float a = c * (2.0f - c) * (w0 - 0.5f * (1.0f - s * s) * skin * g) * (1.0f - mn[i]);
      float s2;
      // Both forms give 6s / (1 + 5s) at a = 1, so the switch has no jump: s = 0.5 gives about
      // 0.857 either way. The second keeps s2 below 1 for s under 1 however large a grows, where
      // the first could divide by zero.
      if (a <= 1.0f) {
        s2 = s / (1.0f - 0.8333333f * a * (1.0f - s));
      } else {
        const float z = 6.0f * s * std::exp2(2.5f * (a - 1.0f));
        s2 = z / (z + 1.0f - s);
      }
      mn[i] = mx[i] * (1.0f - s2);
    }
  }
}

}  // namespace

void RefAdjustLuminanceByHue32(float* mn, float* mx, float* hue, const float* range, uint32_t rows, uint32_t cols,
                               int32_t rowStep, const float* hueTable, const float* luminanceTable,
                               const float* saturationTable, uint32_t size, const float* brightness,
                               const float* contrast, int32_t localRowStep, const float* saturation,
                               int32_t saturationRowStep, float pivot) {
  // The table step needs all three tables; if one is missing it is skipped and the saturation step
  // gets no curve.
  const bool tables = hueTable && luminanceTable && saturationTable;
  // With a local saturation the table's saturation joins it at the end.
  const std::vector<float> none(size + 2, 0.0f);
  // The table step overwrites hue, but the final saturation must look up its curve by the hue the
  // pixel came with, so each row's hue is saved first.
  std::vector<float> firstHue(saturation ? cols : 0);
  for (uint32_t r = 0; r < rows; ++r) {
    const std::ptrdiff_t at = std::ptrdiff_t(r) * rowStep;
    if (saturation) std::copy(hue + at, hue + at + cols, firstHue.begin());
    if (tables)
      RefAdjustHueSatLum32(mn + at, mx + at, hue + at, range + at, 1, cols, rowStep, hueTable,
                           saturation ? none.data() : saturationTable, luminanceTable, size);
    if (brightness || contrast) {
      const std::ptrdiff_t local = std::ptrdiff_t(r) * localRowStep;
      const float* b = brightness ? brightness + local : nullptr;
      const float* c = contrast ? contrast + local : nullptr;
      // The same curve on min and max keeps the hue.
      RefLocalToneCurve32(mn + at, 1, cols, rowStep, b, c, localRowStep, pivot);
      RefLocalToneCurve32(mx + at, 1, cols, rowStep, b, c, localRowStep, pivot);
    }
    // Runs last, on the min and max left by the earlier steps, and works out the saturation afresh
    // from them rather than from range.
    if (saturation)
      SaturateRow(mn + at, mx + at, firstHue.data(), saturation + std::ptrdiff_t(r) * saturationRowStep, cols,
                  tables ? saturationTable : nullptr, size);
  }
}
