/*
 * Turns Panasonic lens data held in wz_shared into one WarpRectilinear opcode in list 3 that
 * corrects distortion and, per colour plane, lateral chromatic aberration. The built-in table can
 * first fill the shared aberration record from the EXIF focal length, so that step has to come
 * before the opcode is built. The record then becomes one shift curve per colour and the
 * distortion data an odd polynomial, each with its own normalising radius. A fit over the kept
 * area's radius folds both into four radial coefficients per plane.
 */
#include "raw/formats/wz_panasonic_lens_correction.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "dng/files/dng_exif.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_piecewise_linear.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_shared.h"
#include "raw/lens/wz_opcode_warp_rectilinear.h"

namespace {

// Red shifts r1..r4, then blue shifts b1..b4, in thousandths.
constexpr int16 kLX3Shifts[kLX3TableRows][8] = {
    {145, 16, -383, -2611, -494, -988, -1481, -1975},  {278, 200, -594, -3501, -861, -1452, -1340, 78},
    {286, 222, -433, -2803, -854, -1432, -1476, -44},  {296, 265, -285, -1978, -833, -1432, -1509, -509},
    {290, 290, -179, -1616, -815, -1426, -1536, -770}, {277, 307, -58, -1207, -783, -1391, -1560, -1032},
    {253, 302, 25, -927, -747, -1333, -1572, -1154},   {229, 278, 61, -787, -709, -1272, -1551, -1173},
    {180, 220, 57, -665, -640, -1148, -1467, -1106},   {143, 175, 27, -659, -597, -1065, -1382, -1014},
    {80, 83, -69, -704, -518, -919, -1207, -838},      {0, -49, -223, -812, -418, -749, -961, -600},
    {-94, -207, -428, -972, -301, -543, -667, -331},   {-126, -265, -507, -1030, -256, -467, -559, -236},
};
// Evenly spaced, so dividing by the last gives curve points at 0.25, 0.5, 0.75 and 1. The last
// must stay nonzero, or the copied entry would count as no data.
constexpr uint16 kLX3Radii[4] = {574, 1148, 1722, 2296};

bool PanasonicWarpFinite(const dng_warp_params_rectilinear& params) {
  for (uint32 p = 0; p < params.fPlanes; ++p)
    for (uint32 i = 0; i < 4; ++i)
      if (!std::isfinite(params.fRadParams[p][i])) return false;
  return std::isfinite(params.fCenter.v) && std::isfinite(params.fCenter.h);
}

}  // namespace

// Entry i goes with row i of the shifts, and the row search relies on ascending order.
const uint32 kLX3TableFocal[kLX3TableRows] = {18, 24, 26, 28, 30, 32, 35, 37, 41, 44, 48, 52, 57, 60};

// Returns -1 only when EXIF gives no usable focal length. A length that rounds to zero or less
// returns 0, which still selects the first row.
int32 wz_lx3_focal_length_35mm(const dng_exif& exif) {
  if (exif.fFocalLengthIn35mmFilm != 0) return int32(std::min<uint32>(exif.fFocalLengthIn35mmFilm, 1u << 30));
  if (exif.fFocalLength.d == 0) return -1;
  const real64 f = exif.fFocalLength.AsReal64();
  // The lens's crop factor runs from 80/17 at its wide end (5.1 mm) to 75/16
  // at its long end (12.8 mm).
  real64 m;
  if (f <= 5.1)
    m = 4.705882352941177;
  else if (f >= 12.8)
    m = 4.6875;
  else
    m = 4.705882352941177 - std::clamp((f - 5.1) / 7.700000000000001, 0.0, 1.0) * 0.018382352941176627;
  // Rounds to the nearest millimetre: 5.1 mm gives 24 and 12.8 mm gives 60, the table's last
  // entry.
  const real64 f35 = std::floor(m * f + 0.5);
  return f35 > 0 ? int32(std::min(f35, 1073741824.0)) : 0;
}

uint32 wz_lx3_ca_row(int32 focal35) {
  if (focal35 <= int32(kLX3TableFocal[0])) return 0;
  if (focal35 >= int32(kLX3TableFocal[kLX3TableRows - 1])) return kLX3TableRows - 1;
  // The two returns above guarantee an entry on either side, so the scan needs no bound of its
  // own.
  uint32 i = 1;
  while (int32(kLX3TableFocal[i]) < focal35) ++i;
  // A tie goes to the longer focal length: 27 lies midway between 26 and 28 and takes row 3, the
  // one for 28.
  return int32(kLX3TableFocal[i]) - focal35 <= focal35 - int32(kLX3TableFocal[i - 1]) ? i : i - 1;
}

// The row is not range-checked and must be below kLX3TableRows.
void wz_copy_lx3_ca_entry(uint32 row, wz_shared& shared) {
  wz_panasonic_chromatic_aberration& ca = shared.fPanasonicChromaticAberration;
  for (uint32 i = 0; i < 4; ++i) {
    ca.fRadii[i] = kLX3Radii[i];
    ca.fRed[i] = kLX3Shifts[row][i];
    ca.fBlue[i] = kLX3Shifts[row][4 + i];
  }
  ca.fPresent = true;
}

void wz_apply_lx3_ca_table(const dng_exif& exif, wz_shared& shared) {
  // A valid block from the file takes precedence over the table.
  if (shared.fPanasonicChromaticAberration.fBlockValid) return;
  const int32 focal35 = wz_lx3_focal_length_35mm(exif);
  if (focal35 < 0) return;
  wz_copy_lx3_ca_entry(wz_lx3_ca_row(focal35), shared);
}

bool wz_panasonic_has_distortion_data(const wz_shared& shared) {
  return shared.fPanasonicDistortion.fValid && shared.fPanasonicDistortion.fRadius != 0;
}

bool wz_panasonic_has_ca_data(const wz_shared& shared) {
  return shared.fPanasonicChromaticAberration.fPresent && shared.fPanasonicChromaticAberration.fRadii[3] != 0;
}

// Each curve maps a radius, as a fraction of the outermost one, to a shift in the radii's own
// unit, so a stored 145 becomes 0.145. Green is the reference and stays at zero. Without data all
// three curves are flat and the returned radius is 1, which keeps the fit's divisions valid.
real64 wz_panasonic_ca_functions(const wz_shared& shared, dng_piecewise_linear functions[3]) {
  for (uint32 p = 0; p < 3; ++p) {
    functions[p].Clear();
    functions[p].Add(0, 0);
  }
  if (!wz_panasonic_has_ca_data(shared)) {
    for (uint32 p = 0; p < 3; ++p) functions[p].Add(1, 0);
    return 1;
  }
  const wz_panasonic_chromatic_aberration& ca = shared.fPanasonicChromaticAberration;
  const real64 nc = ca.fRadii[3];
  for (uint32 i = 0; i < 4; ++i) {
    functions[0].Add(ca.fRadii[i] / nc, 0.001 * ca.fRed[i]);
    functions[2].Add(ca.fRadii[i] / nc, 0.001 * ca.fBlue[i]);
  }
  functions[1].Add(1, 0);
  return nc;
}

dng_vector_nr wz_panasonic_distortion_coefficients(const wz_shared& shared, real64& radius) {
  dng_vector_nr k(4);
  if (!wz_panasonic_has_distortion_data(shared)) {
    k[1] = 1;
    radius = 1;
    return k;
  }
  const wz_panasonic_distortion& d = shared.fPanasonicDistortion;
  // Scales all the coefficients by the inverse of the first term: a first parameter of 8192 gives
  // 1 / 1.25, so k[1] is 0.8.
  const real64 s = 1.0 / (1.0 + d.fParams[0] / 32768.0);
  k[1] = s;
  k[2] = d.fParams[1] * s / 32768.0;
  k[3] = d.fParams[2] * s / 32768.0;
  k[4] = d.fParams[3] * s / 32768.0;
  radius = d.fRadius;
  return k;
}

// Samples 16 radii from the centre to r and fits the aberration-shifted radius as an odd
// polynomial of the distorted one, both as fractions of r. With neither correction both equal t,
// and the result is 1, 0, 0, 0.
dng_vector_nr wz_fit_panasonic_warp_plane(const dng_vector_nr& k, const dng_piecewise_linear& f, real64 nc, real64 nd,
                                          real64 r) {
  dng_matrix_nr basis(16, 4);
  dng_vector_nr target(16);
  for (uint32 i = 0; i < 16; ++i) {
    const real64 t = i / 15.0;
    const real64 x = t * r / nc;
    // The clamp keeps an inward shift larger than the radius itself from giving a negative radius.
    target[i + 1] = std::max(x - f.Evaluate(x) / nc, 0.0) * nc / r;
    const real64 q = t * r / nd, q2 = q * q;
    const real64 d = q * (k[1] + q2 * (k[2] + q2 * (k[3] + q2 * k[4]))) * nd / r;
    basis(i + 1, 1) = d;
    basis(i + 1, 2) = d * d * d;
    basis(i + 1, 3) = d * d * d * d * d;
    basis(i + 1, 4) = d * d * d * d * d * d * d;
  }
  return dng_matrix_nr_solve(basis, target);
}

void wz_add_panasonic_lens_correction(const wz_shared& shared, const dng_int_rect& kept, wz_negative& negative) {
  try {
    dng_piecewise_linear functions[3];
    const real64 nc = wz_panasonic_ca_functions(shared, functions);
    real64 nd = 1;
    const dng_vector_nr k = wz_panasonic_distortion_coefficients(shared, nd);

    const dng_int_rect& b = shared.fMakerCropRect;
    // The centre is the maker crop's middle, measured from the kept area's top left corner; the
    // opcode takes it as a fraction of the kept size.
    const real64 cv = (real64(b.t) + b.b) / 2 - kept.t, ch = (real64(b.l) + b.r) / 2 - kept.l;
    const real64 hK = std::max(0.0, real64(kept.b) - kept.t), wK = std::max(0.0, real64(kept.r) - kept.l);
    // WarpRectilinear normalises radii by the distance from its centre to the farthest corner, so
    // the fit has to use the same length.
    const real64 radius = dng_max_corner_distance(dng_real_rect(0, 0, hK, wK), dng_point_real64(cv, ch));

    dng_warp_params_rectilinear params;
    params.fCenter = dng_point_real64(cv / hK, ch / wK);
    // A single plane applies the same warp to every channel, which is enough when only distortion
    // is corrected.
    params.fPlanes = wz_panasonic_has_ca_data(shared) ? negative.ColorChannels() : 1;
    // One fit per colour of the aberration data: no more planes than that.
    if (params.fPlanes == 0 || params.fPlanes > 3) return;
    for (uint32 p = 0; p < params.fPlanes; ++p) {
      const dng_vector_nr fit = wz_fit_panasonic_warp_plane(k, functions[p], nc, nd, radius);
      for (uint32 i = 0; i < 4; ++i) params.fRadParams[p][i] = fit[i + 1];
    }
    // Degenerate data (an empty kept area, a zero radius, coincident points
    // of the curves) gives undefined coefficients: no correction then.
    if (!PanasonicWarpFinite(params)) return;
    negative.OpcodeList3().Append(std::make_unique<wz_opcode_WarpRectilinear>(params, 0));
  } catch (const dng_exception& e) {
    // Cancelling and running out of memory must still stop the read. Appending is the last step,
    // so an error in the fit leaves the opcode list untouched.
    if (e.ErrorCode() == dng_error_user_cancel || e.ErrorCode() == dng_error_memory_full) throw;
    // The file reads on as one without lens data.
  }
}
