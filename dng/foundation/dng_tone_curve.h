// Tone curves: an exposure ramp with a smooth toe, the default raw
// conversion curve, the point list a camera profile carries, and sRGB
// encode/decode tables.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_types.h"

class dng_memory_allocator;
class dng_spline_solver;

// A line of slope 1 / (white - black) from black, clipped at 1, whose foot
// is a parabola from black - radius to black + radius. White and black must
// differ.
class dng_function_exposure_ramp : public dng_1d_function {
 public:
  dng_function_exposure_ramp(real64 white, real64 black, real64 minBlack);

  real64 Evaluate(real64 x) const override;

  real64 fSlope;
  real64 fBlack;
  real64 fRadius;
  real64 fQScale;
};

// The default raw-conversion curve, tabulated at 1025 points with its
// inverse.
class dng_tone_curve_vwz3_default : public dng_1d_function {
 public:
  real64 Evaluate(real64 x) const override;
  real64 EvaluateInverse(real64 y) const override;

  static const dng_1d_function& Get();
};

class dng_tone_curve_points {
 public:
  dng_tone_curve_points() { SetIdentity(); }

  void SetIdentity();
  void SetInvalid() { fCoord.clear(); }
  // At least two points inside the unit square, x strictly increasing.
  bool IsValid() const;
  bool IsNull() const { return fCoord.empty(); }

  bool operator==(const dng_tone_curve_points& other) const;
  bool operator!=(const dng_tone_curve_points& other) const { return !(*this == other); }

  // Fills the spline with the points and lets it solve itself.
  void Solve(dng_spline_solver& spline) const;

  std::vector<dng_point_real64> fCoord;
};

// Kind 1: sRGB encode and decode tables; any other kind leaves both empty.
void dng_build_gamma_tables(dng_memory_allocator& allocator, uint32 kind, std::unique_ptr<dng_1d_table>& encodeTable,
                            std::unique_ptr<dng_1d_table>& decodeTable, bool subSample);
