// Where a render reads and how its pixels map: the level of the negative's
// pyramid to read, the matrix from source pixels to the full-size output
// grid, the down- or upscale onto the destination, and how much the whole
// mapping shrinks; and the level a render at a requested size starts from.
#pragma once

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"
#include "raw/input/wz_params.h"

class wz_negative;

struct wz_render_geometry {
  dng_int_rect fSourceArea;
  dng_matrix fMatrix = dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1);
  bool fDownscale = false;
  dng_matrix fDownscaleMatrix = dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1);
  bool fUpscale = false;
  dng_matrix fUpscaleMatrix = dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1);
  real64 fScaleMeasure = 1.0;
  bool fLevelSwitchAllowed = true;
  // wz_full_resolution of the settings, the negative and the level read.
  bool fFullResolution = true;
};

// Whether a render reads at full resolution: the settings ask for it, the
// negative is not a preview rendition and level 0 is read. The sharpening,
// the noise reduction and the tone-map mask all go by this.
bool wz_full_resolution(bool settingsAsk, const wz_negative& negative, uint32 level);
// The settings ask for full resolution when they let the render choose its
// level and do not mark it reduced.
bool wz_settings_ask_full_resolution(const wz_params& settings);

// The camera-colour and tone set-up's parameters: 30 values, all 0 but the
// last, 2^-12.
struct wz_render_param_block {
  real64 fValues[30];
};
wz_render_param_block wz_render_param_block_init();

// (a x + b y + c, d x + e y + f) of the matrix's first two rows.
dng_point_real64 affine_transform_point(const dng_point_real64& point, const dng_matrix& m);

// The source area onto the unit square, then the extra matrix when given,
// then onto the full-size grid (rows, columns). An empty area or an empty
// full size is a bad format: nothing can be divided by its sides.
dng_matrix wz_render_geometry_matrix(const dng_int_rect& sourceArea, const dng_int_point& fullSize,
                                     const dng_matrix* extra);
// How far (0, 0) and (1, 1) lie apart after the three matrices, over sqrt 2.
real64 wz_render_scale_measure(const dng_matrix& geometry, const dng_matrix& downscale, const dng_matrix& upscale);

// The geometry of a render of the full-size extent into the destination
// extent, starting at `level`: while the mapping shrinks below 1/64 the
// render moves to coarser levels (and marks the settings reduced).
wz_render_geometry wz_render_compute_geometry(const wz_negative& negative, wz_params& settings,
                                              const dng_int_point& fullSize, const dng_int_point& destinationSize,
                                              uint32& level, const dng_matrix* extra);

// A render at a requested size: the settings it runs with and the level it
// starts from.
struct wz_sized_render_plan {
  wz_params fSettings;
  uint32 fLevel = 0;
};
// size: the requested longer side N; scale: the caller's x. A crop without
// pixels is a bad format.
wz_sized_render_plan wz_plan_render_at_size(const wz_negative& negative, const wz_params& settings, uint32 size,
                                            real64 scale, bool fullQuality);
