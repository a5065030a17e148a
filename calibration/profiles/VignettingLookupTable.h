#pragma once

// A function sampled at N evenly spaced abscissas over [lo, hi] and read
// back by linear interpolation. Shared by the tabulated vignette and the
// camera response curves of the vignetting fit; everything is in float, as
// the fit is.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Vignetting {

struct LookupTable {
  std::vector<float> values;  // f(lo + i * step), i = 0 .. N - 1
  std::vector<float> slopes;  // values[i + 1] - values[i]
  float lo = 0;
  float hi = 0;
  float step = 0;
  float inverseStep = 0;
  uint32_t lastIndex = 0;  // N - 1

  // Half-open index range [begin, end) into slopes.
  struct SlopeRange {
    size_t begin = 0;
    size_t end = 0;
    bool empty() const { return begin >= end; }
  };

  struct Extremes {
    float minValue = 0;
    float maxValue = 0;
    float minAbscissa = 0;
    float maxAbscissa = 0;
  };

  LookupTable() = default;
  // N values of 0, no slopes, an empty interval.
  explicit LookupTable(uint32_t count);

  size_t Size() const { return values.size(); }

  // Samples f at the table's N abscissas over [lo, hi]; the abscissa
  // accumulates in float, as the fit has always done.
  void Fill(const std::function<float(float)>& f, float lo, float hi);
  // Takes the given samples as the table over [lo, hi].
  void SetSamples(const std::vector<float>& samples, float lo, float hi);
  // Recomputes step, inverse step and slopes from values, lo and hi.
  void Finish();

  // Clamped at both ends; NaN propagates.
  float Evaluate(float x) const;
  // 0 outside (lo, hi).
  float Derivative(float x) const;

  SlopeRange SlopesOver(float x0, float x1) const;
  // Extreme slope over [x0, x1] in units of value per abscissa; 0 when
  // the interval holds no slope.
  float MaxSlope(float x0, float x1) const;
  float MinSlope(float x0, float x1) const;
  float MaxSlope() const { return MaxSlope(lo, hi); }
  float MinSlope() const { return MinSlope(lo, hi); }

  // +1 or -1 when every slope is of that sign or 0 (and one is not 0);
  // 0 when flat or when the direction changes.
  int Direction() const;

  // Clamps slopes to the direction (negative: decreasing) and rebuilds
  // the values from the first one.
  void MakeMonotone(int direction);
  // As MakeMonotone below x; from x on each slope becomes the mean of
  // the preceding 0.1 of the interval's slopes, smoothing the tail rather
  // than clamping it.
  void MakeMonotoneUpTo(float x, bool decreasing);

  // Smallest and largest value (first occurrence) and their abscissas.
  Extremes FindExtremes() const;

  // Fills `inverse` (created with `count` entries) with the inverse
  // function over [min value, max value]. Meaningful for increasing
  // tables; entries never reached stay 0.
  void BuildInverse(LookupTable& inverse, uint32_t count = 65536) const;
};

// The table BuildInverse(inverse, count) fills, read as inverse.Evaluate
// reads it, to the last bit, without filling it: a fit reads a few hundred
// values of an inverse it would otherwise tabulate at 65536 after every
// change of the curve. Entry k's target is reached first at the first
// sample whose value is at or above it, which a search of the samples'
// running maximum finds. Holds the table by reference: build it anew after
// the table changes.
class LookupInverse {
 public:
  // The inverse of a missing curve: 0 everywhere (NaN stays NaN).
  LookupInverse() = default;
  LookupInverse(const LookupTable& table, uint32_t count);
  float Evaluate(float v) const;

 private:
  float Entry(size_t k) const;

  const LookupTable* fTable = nullptr;
  // Largest value up to each sample (NaN values left out, as the
  // tabulation's comparisons leave them).
  std::vector<float> fRunningMax;
  uint32_t fCount = 0;
  float fMinValue = 0, fMaxValue = 0, fMinAbscissa = 0;
  // Spacing of the targets (the inverse table's step) and its inverse.
  float fTargetStep = 0, fInverseStep = 0;
};

}  // namespace Vignetting
