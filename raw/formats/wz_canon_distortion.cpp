/*
 * Fits a polynomial in the squared radius to seven radius and factor pairs and hands it to the
 * negative as a warp opcode. The fit runs with radii scaled so that half the crop's diagonal is 1;
 * the radius ratio then converts the coefficients to the warp's unit. The opcode is appended last,
 * so an early return or a failed step before it leaves the list unchanged.
 */
#include "raw/formats/wz_canon_distortion.h"

#include <cmath>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/lens/wz_opcode_warp_rectilinear.h"
#include "raw/pipe/wz_matrix_nr.h"

real64 wz_canon_crop_radius_ratio(const wz_negative& negative, const dng_int_rect& activeArea,
                                  dng_point_real64& center) {
  const dng_int_rect crop = negative.CropAreaForLevel(0);
  const dng_point_real64 m((real64(crop.t) + crop.b) * 0.5, (real64(crop.l) + crop.r) * 0.5);
  const real64 inner = dng_max_corner_distance(dng_real_rect(crop.t, crop.l, crop.b, crop.r), m);
  const real64 outer =
      dng_max_corner_distance(dng_real_rect(0.0, 0.0, real64(activeArea.Height()), real64(activeArea.Width())), m);
  // A crop of rows 50 to 2050 and columns 50 to 3050 in a 2100 by 3100 area gives 1802.8 / 1872.2,
  // about 0.963.
  const real64 ratio = inner / outer;
  if (ratio > 1.0) dng_throw_program_error("Ratio of crop area to active area cannot be greater than 1.");
  center = dng_point_real64(m.v / real64(activeArea.Height()), m.h / real64(activeArea.Width()));
  return ratio;
}

void wz_canon_distortion_opcode(const wz_shared& shared, const dng_int_rect& activeArea, wz_negative& negative) {
  const wz_canon_distortion& table = shared.fCanonDistortion;
  if (!table.fPresent) return;
  try {
    const real64 half = negative.CropAreaForLevel(0).Diagonal() * 0.5;
    std::vector<real64> x(7), y(7);
    for (uint32 i = 0; i < 7; ++i) {
      x[i] = table.fValues[i] / half;
      y[i] = table.fValues[7 + i] / 8192.0;
    }
    // The curve ends at the half-diagonal: a table that stops short of it
    // gets its last factor there.
    if (x[6] < 0.999) {
      x.push_back(1.0);
      y.push_back(y[6]);
    }
    const real64 first = y.front(), last = y.back();
    dng_matrix_nr basis(5, 2);
    dng_vector_nr target(5);
    for (uint32 i = 1; i <= 5; ++i) {
      const real64 x2 = x[i] * x[i];
      // Both basis terms are 0 at radius 0 and at radius 1, so no choice of a and b can move the
      // pinned ends. The first factor counts as the one at radius 0, and c1 below makes the sum at
      // radius 1 equal to the last.
      basis(i, 1) = x2 * x2 - x2;
      basis(i, 2) = x2 * x2 * x2 - x2;
      target[i] = y[i] - (first + x2 * (last - first));
    }
    const dng_vector_nr fit = dng_matrix_nr_solve(basis, target);
    const real64 a = fit[1], b = fit[2];
    const real64 c1 = last - first - (a + b);

    dng_warp_params_rectilinear params;
    params.fPlanes = 1;
    const real64 t = wz_canon_crop_radius_ratio(negative, activeArea, params.fCenter);
    const real64 t2 = t * t;
    params.fRadParams[0][0] = first;
    // A radius r in the warp's unit is r / t in the fit's, so each coefficient is divided by t to
    // the power of its term; t = 0.5 makes c1 four times as large.
    params.fRadParams[0][1] = c1 / t2;
    params.fRadParams[0][2] = a / (t2 * t2);
    params.fRadParams[0][3] = b / (t2 * t2 * t2);
    // A zero diagonal or an empty crop gives infinite or undefined
    // coefficients: no correction then.
    for (uint32 i = 0; i < 4; ++i)
      if (!std::isfinite(params.fRadParams[0][i])) return;
    if (!std::isfinite(params.fCenter.v) || !std::isfinite(params.fCenter.h)) return;
    negative.OpcodeList3().Append(std::make_unique<wz_opcode_WarpRectilinear>(params, 1));
  } catch (...) {
    // Reading goes on without the in-camera correction.
  }
}
