/*
 * Demosaics one plane of a Bayer mosaic into a three-plane image by running a chain of pipe stages
 * over the destination's bounds. The samples are read, scaled by the balance gains and log
 * encoded, then repaired and optionally balanced while still one plane. The core stage turns that
 * plane into three, after which the log coding is decoded and the gains stage is appended again
 * with its flag reversed. The order matters: the core expects log-coded input, so a detour into
 * another coding has to return to it first. The reader, core and writer live on the caller's
 * stack, so they must last until the run ends.
 */
#include "raw/pipe/wz_bayer_demosaic.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_negative.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_bayer_gain.h"
#include "raw/pipe/wz_bayer_hot_pixel.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/stages/wz_noise_flatten.h"

namespace {

real32 PinLevel(real64 v) { return real32(std::min(std::max(v, 0.0), 1.0)); }

}  // namespace

// Repeats of zero are raised to one. Only 16-bit and float images are accepted; float samples are
// declared unbounded because, unlike 16-bit ones, their type sets no limit on them.
wz_stage_cfa_get_image::wz_stage_cfa_get_image(const dng_image& image, uint32 plane, uint32 rowRepeat, uint32 colRepeat)
    : fImage(image), fPlane(plane), fRowRepeat(std::max(rowRepeat, 1u)), fColRepeat(std::max(colRepeat, 1u)) {
  if (plane >= image.Planes()) dng_throw_program_error("mosaic plane beyond the image's planes");
  const uint32 type = image.PixelType();
  if (type != ttShort && type != ttFloat) dng_throw_program_error("mosaic of an unsupported sample type");
  fSupports16 = type == ttShort;
  fSupports32 = true;
  fSupportsSigned16 = false;
  fSupportsUnsigned16 = true;
  fRangeMode = type == ttFloat ? wz_range_any_in_unbounded_out : wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = 1;
}

// Scratch is needed in one case only, 16-bit samples going into a 32-bit pipe, where Process_32
// stages them before conversion. This test must match the one there.
void wz_stage_cfa_get_image::Prepare(wz_pipe& pipe, uint32, uint32 bufferKind, const dng_int_point& tileSize,
                                     const dng_int_rect&, dng_memory_allocator&, dng_abort_sniffer*) {
  if (bufferKind == wz_buffer_32 && fImage.PixelType() == ttShort) {
    const uint64 bytes = uint64(std::max(tileSize.v, 0)) * uint64(std::max(tileSize.h, 0)) * 2;
    // The count is formed in 64 bits and checked first, because the cast to uint32 below would
    // otherwise wrap and reserve too little. Negative tile sides count as zero.
    if (bytes > 0xFFFFFF00ull) dng_throw_memory_full();
    pipe.ReserveScratch(uint32(bytes), "wz_stage_cfa_get_image");
  }
}

// Reads straight into the pipe's buffer through a relabelled view. The address is taken from the
// buffer's plane 0, while fPlane names the image's plane, so any source plane lands in the pipe's
// single plane. Repeating edges by the pattern's period, not by single pixels, keeps each colour
// on its own sites beyond the border.
void wz_stage_cfa_get_image::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  dng_pixel_buffer view = buffer.fBuffer;
  view.fArea = area;
  view.fData = buffer.fBuffer.DirtyPixel(area.t, area.l, 0);
  view.fPlane = fPlane;
  view.fPlanes = 1;
  view.fPixelType = ttShort;
  fImage.Get(view, dng_edge_repeat, fRowRepeat, fColRepeat);
}

void wz_stage_cfa_get_image::Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                        const dng_int_rect& area) {
  dng_pixel_buffer view = buffer.fBuffer;
  view.fArea = area;
  view.fData = buffer.fBuffer.DirtyPixel(area.t, area.l, 0);
  view.fPlane = fPlane;
  view.fPlanes = 1;
  if (fImage.PixelType() == ttFloat) {
    fImage.Get(view, dng_edge_repeat, fRowRepeat, fColRepeat);
    return;
  }
  dng_pixel_buffer staging;
  staging.fArea = area;
  staging.fPlane = fPlane;
  staging.fPlanes = 1;
  staging.fColStep = 1;
  staging.fRowStep = int32(area.Width());
  staging.fPlaneStep = int32(area.Width() * area.Height());
  staging.fPixelType = ttShort;
  staging.fPixelSize = 2;
  staging.fData = pipe.AcquireScratch(threadIndex, uint32(area.Width() * area.Height() * 2), "wz_stage_cfa_get_image");
  fImage.Get(staging, dng_edge_repeat, fRowRepeat, fColRepeat);
  gWZRawKernelTable.ConvertArea16To32(static_cast<const uint16_t*>(staging.fData), static_cast<float*>(view.fData),
                                      area.Height(), area.Width(), 1, staging.fRowStep, view.fRowStep, 0, 0, 65535);
}

// Detail weight rises from 0 at level 1 to 1 at level 6, then falls to 0 at level 12; level 9
// gives min(1, 0.5) = 0.5. Previews get 0, which skips both refinement passes. The green bias goes
// from 0.5 at level 1 down to 0.1 at level 6.4. The margin must equal the inset of the last pass
// that runs: 8 without refinement, 12 with it.
wz_stage_bayer_core3::wz_stage_bayer_core3(real64 level, bool preview) : fPreview(preview), fLevel(real32(level)) {
  fSupports32 = true;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = false;
  fDstPlanes = 3;
  fDetailWeight = preview ? 0.0f : std::min(PinLevel((level - 1.0) / 5.0), PinLevel((12.0 - level) / 6.0));
  fGreenBias = real32(0.5 - 0.4 * PinLevel((level - 1.0) / 5.4));
  fMargin = fDetailWeight != 0.0f ? 12 : 8;
}

dng_int_rect wz_stage_bayer_core3::SrcArea(const dng_int_rect& d) {
  return dng_int_rect(d.t - fMargin, d.l - fMargin, d.b + fMargin, d.r + fMargin);
}

void wz_stage_bayer_core3::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize,
                                   const dng_int_rect& area, dng_memory_allocator&, dng_abort_sniffer*) {
  fScratchBytes = wz_float_planes::Reserve(pipe, SrcTileSize(tileSize, area), 9, "wz_stage_bayer_core3");
}

// Works through nine scratch planes, several of them reused, so the passes cannot be reordered:
// plane 4 first holds a gradient measure and later green, and planes 0 to 2 hold measures until
// refinement overwrites them. Red is taken to lie at even row and even column. Both parity tests
// also hold for the negative coordinates that the margin brings in at the image's top and left.
void wz_stage_bayer_core3::Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src,
                                             wz_pipe_buffer_32& dst) {
  const dng_int_rect s = src.Area();
  const dng_int_rect d = dst.Area();
  const int32 t = s.t, b = s.b, l = s.l, r = s.r;
  wz_float_planes p;
  p.Bind(pipe.AcquireScratch(threadIndex, fScratchBytes, "wz_stage_bayer_core3"), s, 9);
  const int32 ss = p.fRowStep;
  const int32 ms = src.fBuffer.fRowStep;
  auto mosaic = [&src](int32 row, int32 col) { return src.fBuffer.ConstPixel_T<float>(row, col); };
  auto parity = [](int32 row, int32 col) { return ((row + col) & 1) != 0; };
  const wz_raw_kernel_table& k = gWZRawKernelTable;

  // Each pass reads the previous one's rows around its own, so its band
  // shrinks by the reach of its kernel.
  for (int32 y = t + 2, c = l + 2; y <= b - 3; ++y) {
    k.MeasureBayerGradients32(mosaic(y, c), ms, p.At(0, y, c), p.At(1, y, c), p.At(2, y, c), p.At(5, y, c),
                              p.At(3, y, c), p.At(4, y, c), r - l - 4, parity(y, c));
  }
  for (int32 y = t + 4, c = l + 4; y <= b - 5; ++y) {
    k.MeasureGradientSpread32(p.At(3, y, c), p.At(4, y, c), ss, p.At(7, y, c), p.At(8, y, c), r - l - 8);
  }
  for (int32 y = t + 7, c = l + 7; y <= b - 8; ++y) {
    k.FilterBayerDirectional32(mosaic(y, c), p.At(0, y, c), p.At(1, y, c), p.At(2, y, c), p.At(5, y, c), p.At(7, y, c),
                               p.At(8, y, c), ms, ss, p.At(4, y, c), p.At(6, y, c), r - l - 14, parity(y, c),
                               fAngleThreshold, fAngleSlope, fDetailWeight, fGreenBias);
  }
  // Planes 3, 4 and 5 end as red, green and blue. The row's own colour is passed first, so the two
  // outputs swap between red and blue rows. With a margin of 8 this band is exactly the
  // destination: t + 8 is d.t and b - 9 is d.b - 1.
  for (int32 y = t + 8, c = l + 8; y <= b - 9; ++y) {
    const bool redRow = (y & 1) == 0;
    k.InterpolateColorDifferences32(mosaic(y, c), p.At(4, y, c), ms, ss, p.At(redRow ? 3 : 5, y, c),
                                    p.At(redRow ? 5 : 3, y, c), r - l - 16, parity(y, c));
  }
  // Without refinement the colours are already final. Returning here is required, since the passes
  // below would leave the destination's border unwritten with the margin of 8.
  if (fDetailWeight == 0.0f) {
    for (int32 y = d.t; y < d.b; ++y)
      for (uint32 plane = 0; plane < 3; ++plane)
        std::memcpy(dst.fBuffer.DirtyPixel_T<float>(y, d.l, plane), p.At(3 + plane, y, d.l),
                    size_t(d.Width()) * sizeof(float));
    return;
  }
  for (int32 y = t + 10, c = l + 10; y <= b - 11; ++y) {
    const bool redRow = (y & 1) == 0;
    const uint32 own = redRow ? 0 : 2, other = redRow ? 2 : 0;
    k.RefineBayerColors32(p.At(3 + own, y, c), p.At(4, y, c), p.At(3 + other, y, c), p.At(6, y, c), ss, p.At(own, y, c),
                          p.At(1, y, c), p.At(other, y, c), r - l - 20, parity(y, c), fRefineBelow, fRefineAbove);
  }
  // Writes directly to the destination, which its band matches exactly because the margin is 12
  // whenever this pass is reached.
  for (int32 y = t + 12, c = l + 12; y <= b - 13; ++y) {
    dng_pixel_buffer& o = dst.fBuffer;
    k.RefineBayerColorsCross32(p.At(0, y, c), p.At(1, y, c), p.At(2, y, c), p.At(6, y, c),
                               o.DirtyPixel_T<float>(y, c, 0), o.DirtyPixel_T<float>(y, c, 1),
                               o.DirtyPixel_T<float>(y, c, 2), ss, r - l - 24, parity(y, c), fRefineBelow,
                               fRefineAbove);
  }
}

// Stages passed with true are allocated here and handed to the pipe; those passed with false stay
// owned by this function. Everything runs in the final call, before any local is destroyed.
void InterpolateBayer(dng_host& host, const dng_image& src, dng_image& dst, uint32 srcPlane, bool balance, real64 level,
                      const wz_bayer_capture& capture, const dng_vector& balanceVector) {
  if (dst.Planes() < 3) dng_throw_program_error("Bayer demosaic needs three destination planes");
  wz_pipe pipe;
  wz_stage_cfa_get_image reader(src, srcPlane, 2, 2);
  pipe.AppendStage(&reader, false);

  const wz_noise_flatten_result noise = wz_flatten_raw_noise_curve(capture.fNegative, 1.0);
  const wz_function_log_encode encode;
  const wz_function_log_decode decode;

  const dng_vector gains = BayerBalanceGains(balanceVector);
  AppendStage_BayerGain(pipe, gains, 1, false);
  AppendStage_1dTable(host, pipe, encode, 1);
  const dng_int_rect bounds = dst.Bounds();
  const std::string& model = capture.fModel;
  // Sensors known for defects in neighbouring pairs.
  if (wz_model_is_one_of(model,
                         {"Panasonic DMC-GH1", "Panasonic DMC-GH2", "Panasonic DMC-G3", "Panasonic DMC-GX1",
                          "Panasonic DMC-GF3", "Panasonic DMC-GF5", "Nikon D7000", "Sony SLT-A65", "Sony SLT-A77"})) {
    pipe.AppendStage(new wz_stage_bayer_hot_pixel_pair(host), true);
  } else {
    pipe.AppendStage(new wz_stage_bayer_hot_pixel, true);
  }
  // Both sides must be under the limit, so a 4000 x 3000 image from one of the first four models
  // counts as binned, but one with a side of 5000 does not. Turning balance off also satisfies the
  // balance part of the flattening test further down, whatever the split says.
  const bool binned =
      (wz_model_is_one_of(model, {"Phase One P40+", "Phase One P65+", "Phase One IQ140", "Phase One IQ160"}) &&
       bounds.Width() < 5000 && bounds.Height() < 5000) ||
      (model == "Phase One IQ180" && bounds.Width() < 6000 && bounds.Height() < 6000);
  if (binned) {
    pipe.AppendStage(new wz_stage_bayer_resample, true);
    balance = false;
  }

  real64 focal = 0.0;
  if (capture.fNegative && capture.fNegative->HasExifFocalLength()) {
    focal = capture.fNegative->ExifFocalLength().AsReal64();
  }
  const wz_bayer_split_params split =
      GetBayerSplitParams(model, capture.fISO, capture.fNoiseReductionApplied.AsReal64(), focal);
  if (balance) pipe.AppendStage(new wz_stage_bayer_balance3(host, split, gains), true);

  // The inverse refers to the curve held by noise, so noise has to outlive it.
  std::unique_ptr<dng_1d_inverse> flattenInverse;
  if (!host.ForPreview() && !noise.fSynthesized && noise.fCurve && (!balance || split.IsActive())) {
    const wz_noise_flatten_function& flatten = *noise.fCurve;
    const real64 k = flatten.Normalization();
    // Requires k above about 0.0153: 0.02 gives 1310.7 and passes, 0.015 gives 983 and leaves the
    // samples log coded throughout.
    if (k * 65535.0 > 1000.0) {
      // One table goes from log through linear to the flattened coding, and the table after the
      // balance stage goes back the same way, so the core sees log-coded samples whether or not
      // this branch ran.
      AppendStage_1dTable(host, pipe, dng_1d_concatenate(decode, flatten), 1);
      wz_bayer_split_params offsets;
      // For k = 0.02 the two values are -0.01 and 0.01. The gains are unity here because the real
      // ones were applied at the head of the pipe.
      offsets.Set(1, -0.5 * k, 0.5 * k, dng_vector());
      dng_vector unity(3);
      unity[0] = unity[1] = unity[2] = 1.0;
      pipe.AppendStage(new wz_stage_bayer_balance3(host, offsets, unity), true);
      flattenInverse = std::make_unique<dng_1d_inverse>(flatten);
      AppendStage_1dTable(host, pipe, dng_1d_concatenate(*flattenInverse, encode), 1);
    }
  }

  wz_stage_bayer_core3 core(level, host.ForPreview());
  pipe.AppendStage(&core, false);
  // From here on the stages handle three planes, as the core has expanded the single one. Decoding
  // comes before the gains, mirroring the order at the head of the pipe.
  AppendStage_1dTable(host, pipe, decode, 3);
  AppendStage_BayerGain(pipe, gains, 3, true);
  wz_stage_put_image writer(&dst, false);
  pipe.AppendStage(&writer, false);
  pipe.PrepareAndRun(host, bounds, wz_buffer_16, wz_buffer_none);
}
