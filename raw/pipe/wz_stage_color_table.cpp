/*
 * Applies a hue/saturation/value table to float RGB in place, row by row. The constructor expands
 * the map once into a flat array that processing then only reads; a map with one value division
 * goes to the two-axis kernel, others to the three-axis one. The append functions take a table
 * from the camera profile, add sRGB tables for the value axis where called for, and leave the pipe
 * unchanged when there is nothing to apply.
 */
#include "raw/pipe/wz_stage_color_table.h"

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"

wz_stage_color_table::wz_stage_color_table(dng_host&, std::unique_ptr<dng_hue_sat_map> map,
                                           std::unique_ptr<dng_1d_table> encode, std::unique_ptr<dng_1d_table> decode,
                                           real64 value)
    : fMap(std::move(map)), fEncode(std::move(encode)), fDecode(std::move(decode)), fValue(real32(value)) {
  // A profile may carry one saturation division; the kernels would index
  // the cell below the first.
  if (!fMap || !fMap->IsValid()) dng_throw_bad_format("hue/saturation table with unusable division counts");
  fSupports16 = true;
  fSupports32 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = true;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = 3;
  fMinFloatPlanes = 3;
  fHues = fMap->HueDivisions();
  fSats = fMap->SatDivisions();
  fVals = fMap->ValDivisions();
  // The cast makes the product a size_t. With 90 hues, 30 saturations and one value the array
  // holds 91 * 30 * 4 = 10920 floats.
  fTable.resize(size_t(fHues + 1) * fSats * fVals * 4);
  real32* e = fTable.data();
  for (uint32 v = 0; v < fVals; ++v)
    for (uint32 h = 0; h <= fHues; ++h)
      for (uint32 s = 0; s < fSats; ++s, e += 4) {
        // The extra row at h == fHues copies hue 0, so a lookup between the last hue and the first
        // can read the next row without wrapping.
        const dng_hue_sat_map::HSBModify m = fMap->EntryAt(h == fHues ? 0 : h, s, v);
        // Degrees become sixths of the circle: a shift of 30 gives 0.5.
        e[0] = m.fHueShift / 60.0f;
        e[1] = m.fSatScale;
        e[2] = m.fValScale;
        e[3] = 0.0f;
      }
}

void wz_stage_color_table::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  dng_pixel_buffer& b = buffer.fBuffer;
  for (int32 r = area.t; r < area.b; ++r) {
    real32* red = b.DirtyPixel_T<real32>(r, area.l, 0);
    real32* green = b.DirtyPixel_T<real32>(r, area.l, 1);
    real32* blue = b.DirtyPixel_T<real32>(r, area.l, 2);
    // The flat kernel gets neither fValue nor the encoding tables, so these matter only to maps
    // with value divisions. For a linear map both table pointers are null.
    if (fVals == 1)
      gWZRawKernelTable.ApplyHueSatMap32(red, green, blue, area.Width(), fTable.data(), fHues, fSats);
    else
      gWZRawKernelTable.ApplyHueSatMap3D32(red, green, blue, area.Width(), fTable.data(), fHues, fSats, fVals,
                                           fEncode.get(), fDecode.get(), fValue);
  }
}

namespace {

// Encoding 1 stores the value axis in the sRGB curve; linear maps (0) and
// flat maps need no tables.
void AppendColorTable(dng_host& host, wz_pipe& pipe, std::unique_ptr<dng_hue_sat_map> map, uint32 encoding,
                      real64 value) {
  std::unique_ptr<dng_1d_table> encode, decode;
  if (map->ValDivisions() > 1 && encoding == 1) {
    const dng_function_GammaEncode_sRGB gamma;
    encode = std::make_unique<dng_1d_table>();
    encode->Initialize(host.Allocator(), gamma);
    decode = std::make_unique<dng_1d_table>();
    // The inverse is worked out from the same curve object, which must stay alive while the table
    // is filled.
    decode->Initialize(host.Allocator(), dng_1d_inverse(gamma));
  }
  auto stage =
      std::make_unique<wz_stage_color_table>(host, std::move(map), std::move(encode), std::move(decode), value);
  pipe.AppendStage(stage.release(), true);
}

}  // namespace

void AppendStage_HueSatMap(dng_host& host, wz_pipe& pipe, const dng_camera_profile* profile,
                           const dng_xy_coordinate& white, real64 value) {
  if (!profile) return;
  std::unique_ptr<dng_hue_sat_map> map = profile->BlendedHueSatMap(white);
  // Tests what the constructor would throw on, so an unusable map skips the stage instead of
  // failing the render.
  if (!map || !map->IsValid()) return;
  AppendColorTable(host, pipe, std::move(map), profile->HueSatMapEncoding(), value);
}

void AppendStage_LookTable(dng_host& host, wz_pipe& pipe, const dng_camera_profile* profile, real64 value) {
  if (!profile || !profile->LookTable().IsValid()) return;
  // The stage owns its map, so it is given a copy and the profile keeps its own table.
  AppendColorTable(host, pipe, std::make_unique<dng_hue_sat_map>(profile->LookTable()), profile->LookTableEncoding(),
                   value);
}
