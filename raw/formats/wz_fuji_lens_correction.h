// The lens tables of a RAF file's raw block (distortion, lateral chromatic
// aberration, vignetting, each sampled at up to 32 radii) as a radial
// vignetting opcode in the negative's second list and a WarpRectilinear
// opcode in its third, fitted by least squares over the trim rectangle's
// half-diagonal.
#pragma once

#include <vector>

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_rect.h"

class wz_negative;

// One table: the reference value B (0 when the tag is absent or malformed),
// the radii and one (distortion in percent, illumination in percent) or two
// (red and blue ratios) value lists of the same length.
struct wz_fuji_lens_table {
  uint32 fReference = 0;
  std::vector<real64> fRadii;
  std::vector<real64> fValues;
  std::vector<real64> fValues2;
};

struct wz_fuji_lens_tables {
  wz_fuji_lens_table fDistortion;
  wz_fuji_lens_table fChromaticAberration;
  wz_fuji_lens_table fVignetting;
};

enum class wz_fuji_table_kind { kChromaticAberration = 0, kDistortion = 1 };

// f(r) = r (k0 + k1 r^2 + k2 r^4 + k3 r^6) over the normalised radius into
// `out`; false (and the identity) when the table is absent, the solve fails
// or a coefficient is not finite.
bool wz_fit_fuji_radial_table(const wz_fuji_lens_table& table, const std::vector<real64>& values,
                              const dng_int_rect& trim, wz_fuji_table_kind kind, dng_vector& out);
// Scales a distortion polynomial so that its largest value on the trim
// rectangle's border becomes 1; false (polynomial unchanged) when that
// largest value is not positive or the result is not finite.
bool wz_normalize_fuji_distortion(const dng_int_rect& trim, dng_vector& k);
// second := the fit of second(first(r)); first when the fit fails.
void wz_compose_radial_polynomials(const dng_vector& first, dng_vector& second);

// Neither ever throws: a table that gives no usable fit adds nothing.
void wz_add_fuji_vignette_opcode(const wz_fuji_lens_tables& tables, const dng_int_rect& trim, wz_negative& negative);
// `x100` halves the deviation of the aberration planes' first coefficient.
void wz_add_fuji_warp_opcode(const wz_fuji_lens_tables& tables, bool x100, const dng_int_rect& trim,
                             wz_negative& negative);
