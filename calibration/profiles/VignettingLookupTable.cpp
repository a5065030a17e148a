#include "calibration/profiles/VignettingLookupTable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Vignetting {

LookupTable::LookupTable(uint32_t count) : values(count, 0.0f), lastIndex(count > 0 ? count - 1 : 0) {}

void LookupTable::Fill(const std::function<float(float)>& f, float newLo, float newHi) {
  lo = newLo;
  hi = newHi;
  const size_t n = values.size();
  step = n > 1 ? (hi - lo) / static_cast<float>(n - 1) : 0.0f;
  float x = lo;
  for (size_t i = 0; i < n; ++i) {
    values[i] = f(x);
    x += step;
  }
  Finish();
}

void LookupTable::SetSamples(const std::vector<float>& samples, float newLo, float newHi) {
  values = samples;
  lo = newLo;
  hi = newHi;
  Finish();
}

void LookupTable::Finish() {
  const size_t n = values.size();
  lastIndex = n > 0 ? static_cast<uint32_t>(n - 1) : 0;
  // A single sample (or an empty interval) has no spacing; keep step and
  // its inverse finite so that nothing downstream sees inf or NaN.
  step = n > 1 ? (hi - lo) / static_cast<float>(n - 1) : 0.0f;
  inverseStep = step != 0.0f ? 1.0f / step : 0.0f;
  slopes.assign(n > 1 ? n - 1 : 0, 0.0f);
  for (size_t i = 0; i + 1 < n; ++i) slopes[i] = values[i + 1] - values[i];
}

float LookupTable::Evaluate(float x) const {
  if (values.empty()) return 0.0f;
  if (std::isnan(x)) return x;
  if (x <= lo) return values.front();
  if (x >= hi || slopes.empty()) return values.back();
  // x lies above lo, so c is not negative and its floor is its integer
  // part (a conversion; floor is a library call on the baseline x86-64).
  const float c = (x - lo) * inverseStep;
  // Rounding can put c on the last sample just below hi.
  const size_t d = std::min(static_cast<size_t>(c), slopes.size() - 1);
  return values[d] + (c - static_cast<float>(d)) * slopes[d];
}

float LookupTable::Derivative(float x) const {
  if (!(x > lo) || !(x < hi) || slopes.empty()) return 0.0f;
  const size_t d = std::min(static_cast<size_t>((x - lo) * inverseStep), slopes.size() - 1);
  return slopes[d] * inverseStep;
}

LookupTable::SlopeRange LookupTable::SlopesOver(float x0, float x1) const {
  SlopeRange r;
  if (hi <= x0 || lo >= x1 || slopes.empty()) return r;
  const size_t count = slopes.size();
  if (lo < x0) r.begin = std::min(static_cast<size_t>(std::floor((x0 - lo) * inverseStep)), count);
  r.end = count;
  if (hi > x1) r.end = std::min(static_cast<size_t>(std::ceil((x1 - lo) * inverseStep)), count);
  return r;
}

float LookupTable::MaxSlope(float x0, float x1) const {
  const SlopeRange r = SlopesOver(x0, x1);
  if (r.empty()) return 0.0f;
  return *std::max_element(slopes.begin() + r.begin, slopes.begin() + r.end) * inverseStep;
}

float LookupTable::MinSlope(float x0, float x1) const {
  const SlopeRange r = SlopesOver(x0, x1);
  if (r.empty()) return 0.0f;
  return *std::min_element(slopes.begin() + r.begin, slopes.begin() + r.end) * inverseStep;
}

int LookupTable::Direction() const {
  int direction = 0;
  for (float s : slopes) {
    if (s == 0.0f) continue;
    const int sign = s > 0 ? 1 : -1;
    if (direction == 0)
      direction = sign;
    else if (sign != direction)
      return 0;
  }
  return direction;
}

namespace {
float Clamp(float slope, bool decreasing) { return decreasing ? std::min(slope, 0.0f) : std::max(slope, 0.0f); }
}  // namespace

void LookupTable::MakeMonotone(int direction) {
  const bool decreasing = direction < 0;
  for (size_t i = 0; i < slopes.size(); ++i) {
    slopes[i] = Clamp(slopes[i], decreasing);
    values[i + 1] = values[i] + slopes[i];
  }
}

void LookupTable::MakeMonotoneUpTo(float x, bool decreasing) {
  if (x > hi || x <= lo) x = hi;
  const size_t window = step > 0 ? static_cast<size_t>(std::floor(0.1f / step)) : 0;
  for (size_t i = 0; i < slopes.size(); ++i) {
    const float next = static_cast<float>(i + 1) * step + lo;
    const size_t s = i > window ? i - window : 0;
    if (x >= next || s >= i) {
      slopes[i] = Clamp(slopes[i], decreasing);
    } else {
      float sum = 0.0f;
      for (size_t j = s; j < i; ++j) sum += slopes[j];
      slopes[i] = sum / static_cast<float>(i - s);
    }
    values[i + 1] = values[i] + slopes[i];
  }
}

LookupTable::Extremes LookupTable::FindExtremes() const {
  Extremes e;
  if (values.empty()) return e;
  size_t iMin = 0, iMax = 0;
  for (size_t i = 1; i < values.size(); ++i) {
    if (values[i] < values[iMin]) iMin = i;
    if (values[i] > values[iMax]) iMax = i;
  }
  e.minValue = values[iMin];
  e.maxValue = values[iMax];
  e.minAbscissa = static_cast<float>(iMin) * step + lo;
  e.maxAbscissa = static_cast<float>(iMax) * step + lo;
  return e;
}

void LookupTable::BuildInverse(LookupTable& inverse, uint32_t count) const {
  if (&inverse == this) {
    LookupTable built;
    BuildInverse(built, count);
    inverse = std::move(built);
    return;
  }
  // The inverse is rebuilt after every change of the curve: its storage
  // (a quarter of a megabyte a table) is kept rather than given back and
  // faulted in anew each time.
  inverse.values.assign(count, 0.0f);
  inverse.lastIndex = count > 0 ? count - 1 : 0;
  const Extremes e = FindExtremes();
  const float vmin = e.minValue, vmax = e.maxValue;
  inverse.lo = vmin;
  inverse.hi = vmax;
  const float stepInverse = count > 1 ? (vmax - vmin) / static_cast<float>(count - 1) : 0.0f;

  float target = vmin, previousValue = vmin, previousX = e.minAbscissa;
  size_t k = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const float xi = static_cast<float>(i) * step + lo;
    const float slope = i > 0 ? slopes[i - 1] : 0.0f;
    // On a flat stretch every target it reaches maps to where it starts
    // (the plain formula would give 0 * inf).
    const float g = slope != 0.0f ? step / slope : 0.0f;
    while (target <= values[i] && k < count) {
      inverse.values[k] = (target - previousValue) * g + previousX;
      ++k;
      target = std::min(static_cast<float>(k) * stepInverse + vmin, vmax);
    }
    previousValue = values[i];
    previousX = xi;
  }
  inverse.Finish();
}

LookupInverse::LookupInverse(const LookupTable& table, uint32_t count) : fTable(&table), fCount(count) {
  const LookupTable::Extremes e = table.FindExtremes();
  fMinValue = e.minValue;
  fMaxValue = e.maxValue;
  fMinAbscissa = e.minAbscissa;
  // The targets' spacing is also the inverse table's own step, as Finish
  // computes it for a table of `count` entries over the values.
  fTargetStep = count > 1 ? (fMaxValue - fMinValue) / static_cast<float>(count - 1) : 0.0f;
  fInverseStep = fTargetStep != 0.0f ? 1.0f / fTargetStep : 0.0f;
  fRunningMax.resize(table.values.size());
  float highest = -std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < table.values.size(); ++i) {
    if (table.values[i] > highest) highest = table.values[i];
    fRunningMax[i] = highest;
  }
}

float LookupInverse::Entry(size_t k) const {
  const LookupTable& t = *fTable;
  const float target = k == 0 ? fMinValue : std::min(static_cast<float>(k) * fTargetStep + fMinValue, fMaxValue);
  // The first sample at or above the target; none leaves the entry 0.
  const size_t i = size_t(std::partition_point(fRunningMax.begin(), fRunningMax.end(),
                                               [&](float highest) { return !(target <= highest); }) -
                          fRunningMax.begin());
  if (i == fRunningMax.size()) return 0.0f;
  const float previousValue = i > 0 ? t.values[i - 1] : fMinValue;
  const float previousX = i > 0 ? static_cast<float>(i - 1) * t.step + t.lo : fMinAbscissa;
  const float slope = i > 0 ? t.slopes[i - 1] : 0.0f;
  const float g = slope != 0.0f ? t.step / slope : 0.0f;
  return (target - previousValue) * g + previousX;
}

float LookupInverse::Evaluate(float v) const {
  // Without a table: the inverse of a missing curve, a table of zeros.
  if (fTable == nullptr) return std::isnan(v) ? v : 0.0f;
  if (fCount == 0) return 0.0f;
  if (std::isnan(v)) return v;
  if (v <= fMinValue) return Entry(0);
  if (v >= fMaxValue || fCount < 2) return Entry(fCount - 1);
  const float c = (v - fMinValue) * fInverseStep;
  const size_t d = std::min(static_cast<size_t>(c), size_t(fCount) - 2);
  const float low = Entry(d), high = Entry(d + 1);
  return low + (c - static_cast<float>(d)) * (high - low);
}

}  // namespace Vignetting
