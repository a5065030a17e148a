/*
 * Estimates a white point from the summed planes of an image. ComputeAutoWhite runs
 * wz_stage_AutoWhite over the image in a pipe, turns the plane totals into a neutral, converts
 * that to temperature and tint through the colour spec, and lets wz_auto_white_adjust shift, limit
 * and quantize them. wz_color_spec applies the same quantizing to a neutral given directly.
 */
#include "raw/stages/wz_auto_white.h"

#include <algorithm>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_temperature.h"
#include "raw/input/wz_negative.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/stages/wz_white_balance.h"

wz_stage_AutoWhite::wz_stage_AutoWhite(uint32 planes, bool weighted) : fWeighted(weighted) {
  fSupports16 = true;
  fSupportsSigned16 = false;
  fSupportsUnsigned16 = true;
  fInPlace = true;
  fDstPlanes = planes;
}

// Reads the pixels without changing them. Each thread adds to its own slot, so no lock is needed.
// Weighting applies to three planes only.
void wz_stage_AutoWhite::Process_16(wz_pipe&, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  if (fDstPlanes != 3 && fDstPlanes != 4) dng_throw_program_error("automatic white of other than 3 or 4 planes");
  if (threadIndex >= kSlots) dng_throw_program_error("thread index beyond the automatic white's slots");
  uint64* sums = fSums[threadIndex];
  const dng_pixel_buffer& b = buffer.fBuffer;
  for (int32 r = area.t; r < area.b; ++r) {
    const uint16* p0 = b.ConstPixel_T<uint16>(r, area.l, 0);
    const uint16* p1 = b.ConstPixel_T<uint16>(r, area.l, 1);
    const uint16* p2 = b.ConstPixel_T<uint16>(r, area.l, 2);
    if (fDstPlanes == 4)
      gWZRawKernelTable.SumBelowThresholdNeighbors16(p0, p1, p2, b.ConstPixel_T<uint16>(r, area.l, 3), area.Width(),
                                                     kWZAutoWhiteClip, sums);
    else if (fWeighted)
      gWZRawKernelTable.SumNeutralCandidates16(p0, p1, p2, area.Width(), kWZAutoWhiteClip, sums);
    else
      gWZRawKernelTable.SumBelowThreshold16(p0, p1, p2, area.Width(), kWZAutoWhiteClip, sums);
  }
}

// Valid once the pipe has finished, as the threads write the slots while it runs.
uint64 wz_stage_AutoWhite::Sum(uint32 plane) const {
  uint64 total = 0;
  for (const auto& slot : fSums) total += slot[plane];
  return total;
}

dng_xy_coordinate wz_auto_white_adjust(real64 temperature, real64 tint, bool weighted, bool rendered) {
  // Shifts toward cooler light in mireds: 5000 K is 200, less 20 is 180, or about 5556 K. The
  // lower limit of 20 keeps the divisor above zero.
  const real64 mired = 1.0e6 / temperature - (weighted ? 4.0 : 20.0);
  real64 t = 1.0e6 / std::max(mired, 20.0);
  if (weighted) {
    constexpr real64 kCentre = 9.562965;
    // Compresses tint around the centre, so the result stays between about 0 and 20: an h of 10
    // shrinks to about 5.1.
    const real64 h = tint - kCentre;
    tint = h * (h < 0.0 ? 1.0 / (1.0 - 0.10457 * h) : 1.0 / (1.0 + 0.0958127 * h)) + kCentre;
  }
  if (rendered) {
    t = std::clamp(t, wz_incremental_to_temperature(-50), wz_incremental_to_temperature(50));
    tint = std::clamp(tint, wz_incremental_to_tint(-25), wz_incremental_to_tint(25));
  } else {
    t = std::clamp(t, 2850.0, 7500.0);
    tint = std::clamp(tint, 0.0, 30.0);
  }
  dng_temperature_tint tt;
  tt.SetTemperature(t);
  tt.SetTint(tint);
  return wz_quantize_white_xy(tt.ToXY(), rendered);
}

dng_xy_coordinate ComputeAutoWhite(dng_host& host, wz_negative& negative, const dng_camera_profile_id& profile,
                                   bool usePreview) {
  const dng_image* image = nullptr;
  dng_int_rect area;
  if (usePreview) {
    const uint32 level = negative.PyramidLevelFor(900);
    image = negative.PyramidImage(level);
    area = negative.CropAreaForLevel(level);
  } else {
    image = negative.Stage3Image();
    if (image) area = image->Bounds();
  }
  if (!image || area.IsEmpty()) dng_throw_program_error("automatic white without an image");
  if (image->Planes() == 1) return dng_xy_coordinate_D50();

  // A rendered negative measured on its full stage-3 image is not weighted.
  const bool weighted = usePreview && negative.IsRendered();
  wz_stage_AutoWhite sums(image->Planes(), weighted);
  wz_pipe pipe;
  AppendStage_GetImage(pipe, *image);
  pipe.AppendStage(&sums, false);
  pipe.PrepareAndRun(host, area, wz_buffer_16);

  uint64 total = 0;
  for (uint32 p = 0; p < image->Planes(); ++p) total += sums.Sum(p);
  // No pixel may have counted, and the division below needs a total above zero.
  if (total == 0) return dng_xy_coordinate_D50();
  dng_vector neutral(image->Planes());
  // Shares of the total: sums of 200, 400 and 200 give 0.25, 0.5 and 0.25.
  for (uint32 p = 0; p < image->Planes(); ++p) neutral[p] = real64(sums.Sum(p)) / real64(total);
  const std::unique_ptr<dng_color_spec> spec = negative.MakeColorSpec(profile);
  const dng_temperature_tint tt(spec->NeutralToWhitePointXY(neutral));
  return wz_auto_white_adjust(tt.Temperature(), tt.Tint(), weighted, negative.IsRendered());
}

wz_color_spec::wz_color_spec(const wz_negative& negative, const dng_camera_profile* profile)
    : dng_color_spec(negative, profile), fRendered(negative.IsRendered()) {}

dng_xy_coordinate wz_color_spec::NeutralToWhiteXY(const dng_vector& neutral) const {
  return wz_quantize_white_xy(NeutralToWhitePointXY(neutral), fRendered);
}
