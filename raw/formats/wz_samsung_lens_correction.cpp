/*
 * Turns the lens numbers in the shared record into radial polynomials and appends them to the
 * negative as one warp opcode. The distortion terms come first, because the aberration fit
 * evaluates them to place its red and blue targets. Both are worked out over the crop's half
 * diagonal and then rescaled to the active area, which the opcode's radii refer to. The negative's
 * crop must be set before the call.
 */
#include "raw/formats/wz_samsung_lens_correction.h"

#include <cmath>

#include "dng/foundation/dng_piecewise_linear.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/lens/wz_opcode_warp_rectilinear.h"
#include "raw/pipe/wz_matrix_nr.h"

namespace {

// The eight numbers are four pairs, each a factor and a power of ten. A first pair of zeros means
// no data, and 1, 0 followed by zeros is the polynomial that moves nothing; neither needs a warp.
bool HasSamsungDistortion(const int32 (&d)[8]) {
  if (d[0] == 0 && d[1] == 0) return false;
  if (d[0] != 1) return true;
  for (uint32 i = 1; i < 8; ++i)
    if (d[i] != 0) return true;
  return false;
}

// The scales of a table of one entry would be taken from an entry before it,
// which there is not: at least two entries, radii strictly increasing.
bool HasSamsungAberrationTable(const wz_samsung_lens_data& data) {
  const size_t n = data.fCARadius.size();
  if (n < 2 || data.fCARed.size() != n || data.fCABlue.size() != n) return false;
  for (size_t i = 1; i < n; ++i)
    if (data.fCARadius[i] <= data.fCARadius[i - 1]) return false;
  return true;
}

bool AllCoefficientsFinite(const dng_warp_params_rectilinear& params) {
  for (uint32 p = 0; p < params.fPlanes; ++p)
    for (uint32 i = 0; i < 4; ++i)
      if (!std::isfinite(params.fRadParams[p][i])) return false;
  return std::isfinite(params.fCenter.v) && std::isfinite(params.fCenter.h);
}

// Writes the red and blue planes and leaves the plane between them as it is. Radii in the table
// are divided by the half diagonal, and a scale entry of 5 counts as 0.0005.
void FitSamsungAberration(const wz_samsung_lens_data& data, real64 halfDiagonal, uint32 distortionPlane,
                          dng_warp_params_rectilinear& params) {
  dng_piecewise_linear red, blue;
  const size_t n = data.fCARadius.size();
  for (size_t i = 0; i < n; ++i) {
    const real64 x = std::fmin(data.fCARadius[i] / halfDiagonal, 1.0);
    // The last entry keeps the curves flat from the one before it.
    const real64 r = i + 1 < n ? data.fCARed[i] * 0.0001 : red.Y.back();
    const real64 b = i + 1 < n ? data.fCABlue[i] * 0.0001 : blue.Y.back();
    red.Add(x, r);
    blue.Add(x, b);
  }
  // These matrix and vector types count from 1, hence the j + 1 and i + 1 below.
  dng_matrix_nr basis(16, 4);
  dng_vector_nr redTarget(16), blueTarget(16);
  for (uint32 j = 0; j < 16; ++j) {
    const real64 r = j / 15.0;
    // The table is looked up at the radius after distortion. With m = 0.5 and a red scale of
    // 1.0004 there, the target is 0.5 * 1.0002 = 0.5001.
    const real64 m = params.Evaluate(distortionPlane, r);
    // The odd powers match a warp polynomial of four even terms multiplied by the radius, so the
    // solution can be copied straight into the coefficients.
    basis(j + 1, 1) = r;
    basis(j + 1, 2) = r * r * r;
    basis(j + 1, 3) = r * r * r * r * r;
    basis(j + 1, 4) = r * r * r * r * r * r * r;
    // Half of each scale's deviation from 1.
    redTarget[j + 1] = m * (1.0 + (red.Evaluate(m) - 1.0) * 0.5);
    blueTarget[j + 1] = m * (1.0 + (blue.Evaluate(m) - 1.0) * 0.5);
  }
  // Sixteen equations for four unknowns, so this is a fit and not an exact solution.
  const dng_vector_nr redFit = dng_matrix_nr_solve(basis, redTarget);
  const dng_vector_nr blueFit = dng_matrix_nr_solve(basis, blueTarget);
  for (uint32 i = 0; i < 4; ++i) {
    params.fRadParams[0][i] = redFit[i + 1];
    params.fRadParams[2][i] = blueFit[i + 1];
  }
}

}  // namespace

real64 wz_samsung_warp_center(const dng_int_rect& crop, const dng_int_rect& activeArea, dng_point_real64& center) {
  const dng_int_rect a(0, 0, int32(activeArea.Height()), int32(activeArea.Width()));
  const real64 cv = (real64(crop.t) + crop.b) * 0.5;
  const real64 ch = (real64(crop.l) + crop.r) * 0.5;
  // For a crop of rows 15 to 3663 and columns 35 to 5507 in an area of 3670 x 5528, the centre is
  // about (0.5011, 0.5013) and the returned ratio about 0.9887.
  center = dng_point_real64((cv - a.t) / real64(a.Height()), (ch - a.l) / real64(a.Width()));
  return std::hypot(cv - crop.t, ch - crop.l) / std::hypot(cv - a.t, ch - a.l);
}

void wz_add_samsung_lens_correction(const wz_shared& shared, wz_negative& negative, const dng_int_rect& activeArea) {
  try {
    const dng_int_rect crop = negative.CropAreaForLevel(0);
    if (crop.IsEmpty()) return;
    const wz_samsung_lens_data& data = shared.fSamsungLens;
    const bool distortion = HasSamsungDistortion(data.fDistortion);
    const bool table = HasSamsungAberrationTable(data);
    if (!distortion && !table) return;

    dng_warp_params_rectilinear params;
    // With a table the distortion sits in the middle plane, green, with red and blue fitted around
    // it; without one a single plane serves all colours.
    params.fPlanes = table ? 3 : 1;
    const uint32 plane = table ? 1 : 0;
    const real64 h = crop.Diagonal() * 0.5;
    if (distortion) {
      real64 scale = 1.0;
      // The maker's terms apply to radii in pixels, and the growing power of h turns them into
      // terms for radii from 0 to 1. The second pair -3, -9 with h = 3288 gives about -0.0324.
      for (uint32 i = 0; i < 4; ++i, scale *= h * h)
        params.fRadParams[plane][i] = data.fDistortion[2 * i] * std::pow(10.0, data.fDistortion[2 * i + 1]) * scale;
    }
    if (table) FitSamsungAberration(data, h, plane, params);

    const real64 g = wz_samsung_warp_center(crop, activeArea, params.fCenter);
    const real64 g2 = g * g;
    for (uint32 p = 0; p < params.fPlanes; ++p) {
      // A radius in crop units is the area's radius divided by g, so the terms in its square,
      // fourth and sixth powers shrink by the same powers of g and the constant one stays.
      params.fRadParams[p][1] /= g2;
      params.fRadParams[p][2] /= g2 * g2;
      params.fRadParams[p][3] /= g2 * g2 * g2;
    }
    // Degenerate maker data (no diagonal, coincident centre and corner)
    // gives infinite or undefined coefficients: no correction then.
    if (!AllCoefficientsFinite(params)) return;
    // The append comes last, so a failure in any step above leaves the list untouched.
    negative.OpcodeList3().Append(std::make_unique<wz_opcode_WarpRectilinear>(params, 1));
  } catch (...) {
    // The file reads on as one without lens data.
  }
}
