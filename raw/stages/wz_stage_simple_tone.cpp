/*
 * Runs small per-pixel tone stages over 16-bit tiles in place, and chains two of them to build an
 * auto-levelled grey image. The ramp takes signed tiles, while the grey conversion and the
 * histogram take unsigned ones. SetParams and SetupFromNegative do the floating-point work up
 * front, so the tile methods only hand tables and integers to kernels. MakeAutoLevelGrayImage
 * first runs a pipe that stores the plain grey and counts its levels, then derives black and white
 * points from the finished counts and maps the stored image through a lookup table.
 */
#include "raw/stages/wz_stage_simple_tone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dng/files/dng_color_spec.h"
#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_tone_curve.h"
#include "raw/input/wz_negative.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_color_spaces.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/stages/wz_image_stats.h"

// ----- ramp

wz_stage_ramp::wz_stage_ramp() {
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

// Must run before any tile is processed, because it allocates the tables that Process_16 reads.
// Equal limits in the three channels need one table, so only entry 0 is filled then. The smallest
// black goes into each ramp, so the channels share it even when their own blacks differ.
void wz_stage_ramp::SetParams(dng_host& host, const real64 black[3], const real64 white[3]) {
  fEqual = black[0] == black[1] && black[1] == black[2] && white[0] == white[1] && white[1] == white[2];
  const real64 minBlack = std::min({black[0], black[1], black[2]});
  for (uint32 c = 0; c < (fEqual ? 1u : 3u); ++c) {
    const dng_function_exposure_ramp ramp(white[c], black[c], minBlack);
    fSlope[c] = ramp.fSlope;
    fBlack[c] = ramp.fBlack;
    fRadius[c] = ramp.fRadius;
    fQScale[c] = ramp.fQScale;
    dng_1d_table table;
    table.Initialize(host.Allocator(), ramp);
    fTables[c] = host.Allocate(65536 * sizeof(uint16));
    table.Expand16(static_cast<uint16*>(fTables[c]->Buffer()));
  }
}

void wz_stage_ramp::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  if (!buffer.IsSigned()) dng_throw_program_error("ramp stage given unsigned samples");
  for (uint32 p = 0; p < 3; ++p) {
    // With equal channels, entries 1 and 2 hold no table, so the three planes read entry 0.
    const uint32 c = fEqual ? 0 : p;
    gWZRawKernelTable.ApplyRampTableS16(
        buffer.fBuffer.DirtyPixel_T<int16_t>(area.t, area.l, p), area.Height(), area.Width(), buffer.fBuffer.fRowStep,
        static_cast<const uint16*>(fTables[c]->Buffer()), fSlope[c], fBlack[c], fRadius[c], fQScale[c]);
  }
}

void AppendStage_Ramp(dng_host& host, wz_pipe& pipe, const real64 black[3], const real64 white[3]) {
  bool neutral = true;
  for (uint32 c = 0; c < 3; ++c) neutral &= black[c] == 0.0 && white[c] == 1.0;
  if (neutral) return;
  auto stage = std::make_unique<wz_stage_ramp>();
  stage->SetParams(host, black, white);
  pipe.AppendStage(stage.release(), true);
}

// ----- camera to grey

wz_stage_CameraToGray::wz_stage_CameraToGray() {
  fSupports16 = true;
  fSupportsSigned16 = false;
  fSupportsUnsigned16 = true;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = true;
  fDstPlanes = 1;
}

void wz_stage_CameraToGray::SetupFromNegative(const wz_negative& negative) {
  const uint32 n = negative.ColorChannels();
  if (n != 3 && n != 4) dng_throw_program_error("camera-to-grey of other than 3 or 4 channels");
  std::unique_ptr<dng_color_spec> spec = negative.MakeColorSpec(dng_camera_profile_id());
  // The neutral vector and the camera matrix both depend on the white point, so it is set before
  // either is read.
  spec->SetWhitePointXY(dng_xy_coordinate_D50());
  const dng_vector& neutral = spec->CameraNeutralVector();
  // Written as a negated comparison so that NaN is refused too; the scales below divide by these
  // entries.
  for (uint32 i = 0; i < n; ++i)
    if (!(neutral[i] > 0.0)) dng_throw_bad_format("camera neutral with a zero entry");
  const dng_matrix m = dng_matrix_multiply(dng_space_Gray_Linear::Get().MatrixFromPCS(), spec->CameraToPCSMatrix());
  int32 scale[4] = {}, weight[4] = {};
  for (uint32 i = 0; i < n; ++i) {
    // Fixed point with 4096 as 1.0. The scale divides by the neutral and the weight multiplies by
    // it, so together they give back the matrix entry: neutral 0.5 and entry 0.3 give scale 8192
    // and weight 614, a product of about 0.3. Neutrals of 0.125 or less hit the 0x7FFF cap.
    scale[i] = int32(std::min(std::floor(4096.0 / neutral[i] + 0.5), real64(0x7FFF)));
    weight[i] = int32(std::lround(m[0][i] * neutral[i] * 4096.0));
  }
  fPlanes = n;
  for (uint32 i = 0; i < 4; ++i) fOrder[i] = i;
  // Channels are stored by falling scale, with ties in channel order. Scales of 8192, 4096 and
  // 6144 give the order 0, 2, 1. Scales, weights and source planes must all follow this order, or
  // a channel would get another's factors.
  std::stable_sort(fOrder, fOrder + n, [&](uint32 a, uint32 b) { return scale[a] > scale[b]; });
  for (uint32 k = 0; k < n; ++k) {
    fScales[k] = scale[fOrder[k]];
    fWeights[k] = weight[fOrder[k]];
  }
}

void wz_stage_CameraToGray::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  dng_pixel_buffer& b = buffer.fBuffer;
  const auto plane = [&](uint32 k) { return b.ConstPixel_T<uint16>(area.t, area.l, fOrder[k]); };
  // The grey overwrites plane 0, which is also one of the source planes.
  uint16* dst = b.DirtyPixel_T<uint16>(area.t, area.l, 0);
  if (fPlanes == 4)
    gWZRawKernelTable.ConvertCameraToGray4Plane16(plane(0), plane(1), plane(2), plane(3), dst, area.Height(),
                                                  area.Width(), b.fRowStep, fScales, fWeights);
  else
    gWZRawKernelTable.ConvertCameraToGray16(plane(0), plane(1), plane(2), dst, area.Height(), area.Width(), b.fRowStep,
                                            fScales, fWeights);
}

// ----- grey histogram

wz_stage_gray_histogram::wz_stage_gray_histogram(uint32* counts) : fCounts(counts) {
  fSupports16 = true;
  fSupportsSigned16 = false;
  fSupportsUnsigned16 = true;
  fInPlace = true;
  fDstPlanes = 1;
  std::memset(fCounts, 0, 65536 * sizeof(uint32));
}

void wz_stage_gray_histogram::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  const dng_pixel_buffer& b = buffer.fBuffer;
  // Tiles on different threads add to the same counters, so the lock spans the whole kernel call.
  fMutex.Lock();
  gWZRawKernelTable.HistogramAreaRows16(b.ConstPixel_T<uint16>(area.t, area.l, 0), area.Height(), area.Width(),
                                        b.fRowStep, fCounts);
  fMutex.Unlock();
}

// ----- auto-levelled grey image

const dng_1d_function& wz_negative_tone_curve(const wz_negative& negative) {
  return negative.IsRendered() ? dng_tone_curve_vwz3_default::Get() : dng_1d_identity::Get();
}

bool ProcessVersionChangesGrayImage(uint32 oldVersion, uint32 newVersion) {
  return (oldVersion >= 0x05070000) != (newVersion >= 0x05070000);
}

std::unique_ptr<dng_image> MakeAutoLevelGrayImage(dng_host& host, wz_negative& negative, uint32 processVersion) {
  const dng_image* stage3 = negative.Stage3Image();
  if (!stage3) dng_throw_program_error("auto-levelled grey without a stage-3 image");
  const dng_int_rect bounds = stage3->Bounds();
  std::unique_ptr<dng_image> grey = host.MakeImage(bounds, 1, ttShort);
  std::vector<uint32> counts(65536);
  {
    wz_pipe pipe;
    AppendStage_GetImage(pipe, *stage3);
    // A single-plane source is already grey and goes straight to the histogram.
    if (stage3->Planes() > 1) {
      auto toGrey = std::make_unique<wz_stage_CameraToGray>();
      toGrey->SetupFromNegative(negative);
      pipe.AppendStage(toGrey.release(), true);
    }
    pipe.AppendStage(new wz_stage_gray_histogram(counts.data()), true);
    // The same run counts the grey and stores it, still unstretched, for the mapping below. The
    // counts are complete only once PrepareAndRun returns.
    AppendStage_PutImage(pipe, *grey);
    pipe.PrepareAndRun(host, bounds, wz_buffer_16);
  }

  const real64 fraction = processVersion >= 0x05070000 ? 0.0001 : 0.01;
  const uint64 pixels = uint64(bounds.Width()) * bounds.Height();
  // At least one pixel, so that the searches below pass over empty levels even in a tiny image. A
  // million pixels at 0.0001 give 100.
  const uint64 clip = std::max<uint64>(std::llround(fraction * real64(pixels)), 1);
  uint32 black = 0, white = 0xFFFF;
  // Stops at the first level where the running count reaches the clip: with a clip of 100 and
  // counts of 60 and 50 at levels 0 and 1, black becomes 1. The white search mirrors this from the
  // top.
  for (uint64 sum = 0; black < 0xFFFF && (sum += counts[black]) < clip;) ++black;
  for (uint64 sum = 0; white > 0 && (sum += counts[white]) < clip;) --white;

  const dng_1d_function& curve = wz_negative_tone_curve(negative);
  const dng_1d_function& srgb = dng_space_sRGB::Get().GammaFunction();
  // The limits go back through the inverse curve, as the samples do below, so the stretch works on
  // values without the baked-in curve.
  const real64 lo = curve.EvaluateInverse(black / 65535.0), hi = curve.EvaluateInverse(white / 65535.0);
  std::vector<uint16> map(65536);
  for (uint32 i = 0; i < 65536; ++i) {
    if (!(hi > lo)) {
      // One level (a constant image): black below it, white from it on.
      map[i] = i < black ? 0 : 0xFFFF;
      continue;
    }
    const real64 t = std::clamp((curve.EvaluateInverse(i / 65535.0) - lo) / (hi - lo), 0.0, 1.0);
    map[i] = uint16(std::lround(65535.0 * srgb.Evaluate(t)));
  }

  dng_pixel_buffer buffer;
  const auto block = MakeBufferForImage(buffer, host, *grey, bounds);
  uint16* samples = static_cast<uint16*>(buffer.fData);
  grey->Get(buffer);
  // Rows are addressed by the image width, which relies on the buffer having no padding between
  // them.
  for (uint32 r = 0; r < bounds.Height(); ++r) {
    uint16* row = samples + size_t(r) * bounds.Width();
    gWZRawKernelTable.MapRow16(row, row, bounds.Width(), map.data());
  }
  grey->Put(buffer);
  return grey;
}
