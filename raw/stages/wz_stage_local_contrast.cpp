/*
 * Adds clarity, the difference between each pixel and a strongly blurred image, to signed 16-bit
 * RGB tiles in place. The append functions choose the stage: one that takes local clarity and
 * sharpness masks, or a plainer one driven by the amount alone. Both own a wz_clarity_blur, which
 * runs a horizontal and then a vertical skew stage to enlarge the small clarity image to the tile.
 * Prepare must come before Process_16, since it reserves the per-thread scratch that processing
 * later fetches under the same names. A separate small stage reduces RGB to luminance.
 */
#include "raw/stages/wz_stage_local_contrast.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/kernels/wz_sharpen_kernels.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/stages/wz_blur.h"
#include "raw/stages/wz_stage_scratch.h"
#include "raw/stages/wz_sharpen_setup.h"

namespace {

// Three names because the buffers are in use together: 1 holds the clarity image's samples, 2 the
// row-enlarged result, 3 the finished blur. Prepare and Process_16 must agree on them.
const char* const kBuffer1 = "wz_stage_local_contrast_1";
const char* const kBuffer2 = "wz_stage_local_contrast_2";
const char* const kBuffer3 = "wz_stage_local_contrast_3";

// Places a size at the origin, for scratch sizing where only the extent matters.
dng_int_rect TileAt(const dng_int_point& size) { return dng_int_rect(0, 0, size.v, size.h); }

}  // namespace

wz_clarity_blur::wz_clarity_blur(dng_host& host, std::unique_ptr<dng_image> clarity, const dng_int_rect& covered,
                                 uint32 planes)
    : fImage(std::move(clarity)), fPlanes(planes) {
  // An empty rectangle would make the enlargement's scale infinite.
  if (covered.IsEmpty()) dng_throw_bad_format("clarity covers no area");
  // Tests fImage rather than the parameter, which the initializer list has already moved from. The
  // null test has to come first.
  if (!fImage || fImage->Bounds().IsEmpty() || fImage->Planes() < planes ||
      (fImage->PixelType() != ttShort && fImage->PixelType() != ttSShort)) {
    dng_throw_bad_format("clarity image");
  }
  // Maps render positions to image positions so that the covered rectangle's corner lands on the
  // image's corner. With 4000 covered columns starting at 1000 and an image 500 wide from 0, sx is
  // 0.125 and the origin -125, so column 1000 maps to 0 and column 3000 to 250.
  const dng_int_rect bounds = fImage->Bounds();
  const real64 sx = real64(bounds.Width()) / covered.Width();
  const real64 sy = real64(bounds.Height()) / covered.Height();
  fSkewH = std::make_unique<wz_stage_skew_h>(wz_fixed_32_32(bounds.l - covered.l * sx), wz_fixed_32_32(sx), 0, bounds.l,
                                             bounds.r, planes);
  fSkewV = std::make_unique<wz_stage_skew_v>(wz_fixed_32_32(bounds.t - covered.t * sy), 0, wz_fixed_32_32(sy), bounds.t,
                                             bounds.b, planes);
  // The two stages are not appended to a pipe, so this class has to make their Initialize, Prepare
  // and Process calls itself.
  fSkewH->Initialize(host);
  fSkewV->Initialize(host);
}

wz_clarity_blur::~wz_clarity_blur() {
  fSkewV.reset();
  fSkewH.reset();
  fImage.reset();
}

void wz_clarity_blur::Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
                              const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer,
                              const char* name1, const char* name2) {
  // Sizes are worked out backwards from the output tile: the vertical pass writes the tile from
  // size2, and the horizontal pass writes size2 from size1.
  const dng_int_point size2 = fSkewV->SrcTileSize(tileSize, area);
  const dng_int_point size1 = fSkewH->SrcTileSize(size2, area);
  pipe.ReserveScratch(ScratchPlanesBytes(TileAt(size1).Size(), fPlanes, ttSShort), name1);
  pipe.ReserveScratch(ScratchPlanesBytes(TileAt(size2).Size(), fPlanes, ttSShort), name2);
  // The horizontal pass is prepared for size2, not tileSize, because its output is the vertical
  // pass's source.
  fSkewH->Prepare(pipe, threadCount, bufferKind, size2, area, allocator, sniffer);
  fSkewV->Prepare(pipe, threadCount, bufferKind, tileSize, area, allocator, sniffer);
}

void wz_clarity_blur::Enlarge(wz_pipe& pipe, uint32 threadIndex, dng_pixel_buffer& out, const char* name1,
                              const char* name2) const {
  // The same backward walk as in Prepare, now with the real position of the output area.
  const dng_int_rect a2 = fSkewV->SrcArea(out.fArea);
  const dng_int_rect a1 = fSkewH->SrcArea(a2);
  wz_pipe_buffer_16 b1, b2, b3;
  b1.fBuffer = ScratchPlanes(pipe, threadIndex, a1, fPlanes, ttSShort, name1);
  b2.fBuffer = ScratchPlanes(pipe, threadIndex, a2, fPlanes, ttSShort, name2);
  b3.fBuffer = out;
  // The image's samples around the tile, edges repeated, in the signed
  // coding; then enlarged along rows and down columns.
  dng_pixel_buffer& s1 = b1.fBuffer;
  // The scratch was laid out as ttSShort; relabelling it with the image's own type is possible
  // because both types take two bytes. The label goes back to signed once the samples are
  // converted.
  s1.fPixelType = fImage->PixelType();
  fImage->Get(s1, dng_edge_repeat, 1, 1);
  if (s1.fPixelType == ttShort) {
    gWZRawKernelTable.FlipSignArea16(static_cast<uint16*>(s1.fData), a1.Height(), a1.Width(), fPlanes, s1.fRowStep,
                                     s1.fPlaneStep);
    s1.fPixelType = ttSShort;
  }
  fSkewH->Process_16_SrcDst(pipe, threadIndex, b1, b2);
  fSkewV->Process_16_SrcDst(pipe, threadIndex, b2, b3);
}

// fBlur's initializer calls BlurPlanes(), which reads fThreePlanes, so fThreePlanes must stay
// declared before fBlur in the class. The amount is halved here once: 0.6 is stored as 0.3.
wz_stage_local_contrast::wz_stage_local_contrast(dng_host& host, real64 amount, std::unique_ptr<dng_image> clarity,
                                                 const dng_int_rect& covered, bool threePlanes)
    : fAmount(real32(amount * 0.5)), fThreePlanes(threePlanes), fBlur(host, std::move(clarity), covered, BlurPlanes()) {
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

void wz_stage_local_contrast::Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind,
                                      const dng_int_point& tileSize, const dng_int_rect& area,
                                      dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) {
  SqrtEncodingTable();
  // Buffer 3 covers just the tile, as the blur is compared with the tile pixel by pixel and no
  // neighbours are read.
  pipe.ReserveScratch(ScratchPlanesBytes(TileAt(tileSize).Size(), BlurPlanes(), ttSShort), kBuffer3);
  fBlur.Prepare(pipe, threadCount, bufferKind, tileSize, area, allocator, sniffer, kBuffer1, kBuffer2);
}

void wz_stage_local_contrast::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                         const dng_int_rect& tile) {
  if (tile.IsEmpty()) return;
  // The enlarged blur is in the signed coding, so its difference from an unsigned sample would be
  // meaningless.
  if (!buffer.IsSigned()) dng_throw_program_error("clarity works on signed samples");
  dng_pixel_buffer blur = ScratchPlanes(pipe, threadIndex, tile, BlurPlanes(), ttSShort, kBuffer3);
  fBlur.Enlarge(pipe, threadIndex, blur, kBuffer1, kBuffer2);

  dng_pixel_buffer& x = buffer.fBuffer;
  for (int32 row = tile.t; row < tile.b; ++row) {
    if (fThreePlanes) {
      for (uint32 c = 0; c < 3; ++c) {
        int16* v = x.DirtyPixel_T<int16>(row, tile.l, c);
        const int16* b = blur.ConstPixel_T<int16>(row, tile.l, c);
        for (uint32 i = 0; i < tile.Width(); ++i) {
          // With fAmount 0.25, a value of 0.5 over a blur of 0.4 becomes 0.5 + 0.25 x 0.1 = 0.525;
          // with -0.25 it becomes 0.475, nearer the blur.
          const real64 value = SampleToReal16(v[i]);
          v[i] = RealToSample16(value + fAmount * (value - SampleToReal16(b[i])));
        }
      }
    } else {
      // All three channels are handed over together with the single luminance blur, since they
      // must change by a common ratio.
      gWZRawKernelTable.ApplyLocalContrastS16(
          x.DirtyPixel_T<int16>(row, tile.l, 0), x.DirtyPixel_T<int16>(row, tile.l, 1),
          x.DirtyPixel_T<int16>(row, tile.l, 2), blur.ConstPixel_T<int16>(row, tile.l, 0), tile.Width(), fAmount);
    }
  }
}

namespace {

// This version counts on both sides: <= gives it the older clarity kind, while >= already allows
// it local sharpness.
constexpr uint32 kLegacyProcess = 0x05070000;

const char* const kDetail1 = "wz_stage_localized_detail_1";
const char* const kDetail2 = "wz_stage_localized_detail_2";
const char* const kDetailBlur = "wz_stage_localized_detail_clarity_blur";
const char* const kDetailPlanes = "wz_stage_localized_detail_planes";
const char* const kDetailMasks = "wz_stage_localized_detail_masks";

// 1 less the taps i .. radius - 1 of a kernel, 1 when i is not below it.
real64 TapsOutside(const int16* taps, uint32 radius, uint32 i) {
  // Taps are fixed point with 16384 as 1. For i = 1, radius 2 and taps[1] = 4096 the result is 1 -
  // 0.25 = 0.75; a radius of 0 gives 1.
  real64 sum = 0.0;
  for (uint32 j = i; j < radius; ++j) sum += taps[j] / 16384.0;
  return 1.0 - sum;
}

}  // namespace

wz_stage_localized_detail::wz_stage_localized_detail(dng_host& host, real64 amount, uint32 processVersion, uint32 level,
                                                     std::unique_ptr<dng_image> clarity, const dng_int_rect& covered,
                                                     const wz_local_correction_masks& masks)
    : fMasks(masks), fBlur(host, std::move(clarity), covered, 1) {
  const bool legacy = processVersion <= kLegacyProcess;
  fParams.fAmount = real32(amount * 0.5);
  fParams.fLegacy = legacy ? 1 : 0;
  // One clarity correction kind is read per process version; LocalizedDetailLocal makes the same
  // choice and has to be kept in step with it.
  fClarityKind = legacy ? wz_local_clarity : wz_local_clarity2012;
  fLocalClarity = masks.Sets(fClarityKind);
  fLocalSharpness = processVersion >= kLegacyProcess && masks.Sets(wz_local_sharpness);
  // A centre tap of 16384 with the rest zero is the identity kernel, so the weights below are
  // defined even without local sharpness.
  fFineKernel[0] = fCoarseKernel[0] = 16384;
  if (fLocalSharpness) {
    // The blur widths halve with each pyramid level, following the image's scale: level 2 gives
    // 0.175 and 0.35. The limit of 15 fits the 16-entry arrays, centre tap included.
    const real64 scale = std::ldexp(1.0, -int32(std::min(level, 30u)));
    fFineRadius = MakeGaussianKernel16(fFineKernel, 15, 0.7 * scale);
    fCoarseRadius = MakeGaussianKernel16(fCoarseKernel, 15, 1.4 * scale);
    // With local sharpness on, the border is at least 1 even when both radii come out 0; without
    // it, it stays 0.
    fBorder = std::max(fFineRadius ? fFineRadius : 1u, fCoarseRadius);
  }
  // Squared centre taps are the weight a pixel keeps after a row and a column pass. For a = 0.8
  // and a coarse centre of 0.5, c is 0.25 and fw = 0.75 x (0.64 - 0.25) / 0.75 = 0.39. The c == 1
  // case avoids dividing by zero.
  const real64 a = fFineKernel[0] / 16384.0;
  const real64 c = (fCoarseKernel[0] / 16384.0) * (fCoarseKernel[0] / 16384.0);
  const real64 fw = c == 1.0 ? 0.75 : 0.75 * (a * a - c) / (1.0 - c);
  real64 S = 0.0, T = 0.0;
  for (uint32 i = 1; i <= 2; ++i) {
    const real64 u = TapsOutside(fFineKernel, fFineRadius, i);
    const real64 v = TapsOutside(fCoarseKernel, fCoarseRadius, i);
    S += u - (fw + v * (1.0 - fw));
    T += u - v;
  }
  fParams.fFineWeight = real32(fw);
  // With identity kernels fw is 0.75 and u = v = 1, so S and T are both 0 and the ratio is set to
  // 0 instead of 0 / 0.
  fParams.fDetailRatio = S != 0.0 ? real32(T / S) : 0.0f;
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

// The Gaussian blurs read up to fBorder pixels beyond the tile, so the source must be larger than
// the output by that much.
dng_int_rect wz_stage_localized_detail::SrcArea(const dng_int_rect& dstArea) { return GrowRect(dstArea, fBorder); }

dng_int_rect wz_stage_localized_detail::DstArea(const dng_int_rect& srcArea) { return GrowRect(srcArea, fBorder); }

void wz_stage_localized_detail::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) {
  // Mask areas are added after this call, ungrown, because a mask value acts only on its own
  // pixel.
  DstAreas(areas, change);
  wz_add_changed_local_areas(areas, change);
}

void wz_stage_localized_detail::Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind,
                                        const dng_int_point& tileSize, const dng_int_rect& area,
                                        dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) {
  SqrtEncodingTable();
  pipe.ReserveScratch(ScratchPlanesBytes(TileAt(tileSize).Size(), 1, ttSShort), kDetailBlur);
  // The luminance planes cover the grown tile, as Process_16 fills and blurs them there; the blur
  // and mask planes need the tile only.
  pipe.ReserveScratch(ScratchPlanesBytes(SrcArea(TileAt(tileSize)).Size(), 4, ttSShort), kDetailPlanes);
  pipe.ReserveScratch(wz_mask_scratch::Bytes(tileSize, 2), kDetailMasks);
  fBlur.Prepare(pipe, threadCount, bufferKind, tileSize, area, allocator, sniffer, kDetail1, kDetail2);
}

void wz_stage_localized_detail::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                           const dng_int_rect& tile) {
  if (tile.IsEmpty()) return;
  if (!buffer.IsSigned()) dng_throw_program_error("clarity works on signed samples");
  const real32 a = fParams.fAmount;
  const bool legacy = fParams.fLegacy != 0;
  // Without local corrections the later processes change nothing for a
  // positive amount: their clarity factor never exceeds 1.
  const bool globalAmount = legacy ? a != 0.0f : a < 0.0f;
  if (!globalAmount && !fLocalClarity && !fLocalSharpness) return;

  wz_mask_scratch masks(pipe, threadIndex, tile, 2, kDetailMasks);
  dng_abort_sniffer* sniffer = pipe.ThreadSniffer(threadIndex);
  // A true result means the correction matters in this tile. The test below then skips tiles no
  // mask reaches before the costlier enlargement.
  const bool clarity = fLocalClarity && fMasks.MaskPlane(masks.buffer, 0, tile, fClarityKind, sniffer);
  const bool sharpness = fLocalSharpness && fMasks.MaskPlane(masks.buffer, 1, tile, wz_local_sharpness, sniffer);
  if (!globalAmount && !clarity && !sharpness) return;

  dng_pixel_buffer blur = ScratchPlanes(pipe, threadIndex, tile, 1, ttSShort, kDetailBlur);
  fBlur.Enlarge(pipe, threadIndex, blur, kDetail1, kDetail2);
  dng_pixel_buffer& x = buffer.fBuffer;
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  const auto rgb = [&](int32 row, uint32 c) { return x.DirtyPixel_T<int16>(row, tile.l, c); };
  // With no mask active here, the tile gets the same kernel call as the plain luminance clarity
  // stage.
  if (!clarity && !sharpness) {
    for (int32 row = tile.t; row < tile.b; ++row)
      k.ApplyLocalContrastS16(rgb(row, 0), rgb(row, 1), rgb(row, 2), blur.ConstPixel_T<int16>(row, tile.l, 0),
                              tile.Width(), a);
    return;
  }

  // Planes: 0 the luminance, 1 the blurs' temporary, 2 fine, 3 coarse.
  const dng_int_rect grown = SrcArea(tile);
  dng_pixel_buffer s = ScratchPlanes(pipe, threadIndex, grown, 4, ttSShort, kDetailPlanes);
  for (int32 row = grown.t; row < grown.b; ++row)
    k.LumaS16(x.ConstPixel_T<int16>(row, grown.l, 0), x.ConstPixel_T<int16>(row, grown.l, 1),
              x.ConstPixel_T<int16>(row, grown.l, 2), s.DirtyPixel_T<int16>(row, grown.l, 0), grown.Width());
  const auto blurInto = [&](uint32 plane, uint32 radius, const int16* taps) {
    // A radius of 0 means no blur, so the luminance is copied and the kernel below still finds
    // valid planes 2 and 3.
    if (radius) {
      BlurPlane16(s, 0, s, 1, s, plane, tile, radius, taps);
    } else {
      s.CopyArea(s, tile, 0, plane, 1);
    }
  };
  blurInto(2, fFineRadius, fFineKernel);
  blurInto(3, fCoarseRadius, fCoarseKernel);
  // The kernel reads both mask planes. One whose correction is inactive here may hold leftover
  // scratch, so it is zeroed to mean no correction.
  for (uint32 p = 0; p < 2; ++p) {
    if (p == 0 ? clarity : sharpness) continue;
    for (int32 row = tile.t; row < tile.b; ++row)
      std::fill_n(masks.buffer.DirtyPixel_T<real32>(row, tile.l, p), tile.Width(), 0.0f);
  }
  // Writing starts only after the luminance of the whole grown tile has been taken, because the
  // tile is overwritten in place and the blurs need the old values.
  for (int32 row = tile.t; row < tile.b; ++row)
    k.LocalizedDetailS16(rgb(row, 0), rgb(row, 1), rgb(row, 2), s.ConstPixel_T<int16>(row, tile.l, 0),
                         blur.ConstPixel_T<int16>(row, tile.l, 0), masks.buffer.ConstPixel_T<real32>(row, tile.l, 0),
                         s.ConstPixel_T<int16>(row, tile.l, 2), s.ConstPixel_T<int16>(row, tile.l, 3),
                         masks.buffer.ConstPixel_T<real32>(row, tile.l, 1), tile.Width(), fParams);
}

namespace {

bool LocalizedDetailLocal(uint32 processVersion, const wz_local_correction_masks* masks) {
  const bool legacy = processVersion <= kLegacyProcess;
  return masks && (masks->Sets(legacy ? wz_local_clarity : wz_local_clarity2012) ||
                   (processVersion >= kLegacyProcess && masks->Sets(wz_local_sharpness)));
}

// The later processes only soften through the global amount.
bool GlobalClarityApplies(real64 amount, uint32 processVersion) {
  // Must match the globalAmount test in wz_stage_localized_detail::Process_16.
  return processVersion <= kLegacyProcess ? amount != 0.0 : amount < 0.0;
}

}  // namespace

bool LocalizedDetailApplies(real64 amount, uint32 processVersion, const wz_local_correction_masks* masks) {
  // The covered rectangle is not considered here, so true does not promise that a stage will be
  // appended.
  return LocalizedDetailLocal(processVersion, masks) || GlobalClarityApplies(amount, processVersion);
}

bool AppendStage_LocalizedDetail(dng_host& host, wz_pipe& pipe, real64 amount, uint32 processVersion, uint32 level,
                                 std::unique_ptr<dng_image> clarity, const dng_int_rect& covered,
                                 const wz_local_correction_masks* masks) {
  // Checked before a stage is built, since wz_clarity_blur throws on an empty rectangle.
  if (covered.IsEmpty()) return false;
  // A true result also proves masks is not null, which the dereference below relies on.
  if (LocalizedDetailLocal(processVersion, masks)) {
    pipe.AppendStage(
        new wz_stage_localized_detail(host, amount, processVersion, level, std::move(clarity), covered, *masks), true);
    return true;
  }
  if (!GlobalClarityApplies(amount, processVersion)) return false;
  pipe.AppendStage(new wz_stage_local_contrast(host, amount, std::move(clarity), covered, false), true);
  return true;
}

bool AppendStage_LocalContrast(dng_host& host, wz_pipe& pipe, real64 amount, std::unique_ptr<dng_image> clarity,
                               const dng_int_rect& covered) {
  if (amount == 0.0 || covered.IsEmpty()) return false;
  // Built before anything is appended: if the constructor rejects the clarity image, the pipe has
  // not gained an encoding step without its decoding.
  auto stage = std::make_unique<wz_stage_local_contrast>(host, amount, std::move(clarity), covered, true);
  // The tile must be in the clarity image's encoding when the two are subtracted, so the encoding,
  // the stage and its inverse have to stay in this order.
  AppendStage_1dTable(host, pipe, ClarityImageCurve(), 3);
  pipe.AppendStage(stage.release(), true);
  AppendStage_1dTableInverse(host, pipe, ClarityImageCurve(), 3);
  return true;
}

wz_stage_LocalContrastY::wz_stage_LocalContrastY() {
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 1;
}

void wz_stage_LocalContrastY::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& tile) {
  if (tile.IsEmpty()) return;
  if (buffer.Planes() < 3) dng_throw_program_error("luminance needs three planes");
  dng_pixel_buffer& x = buffer.fBuffer;
  // Plane 0 is both the red source and the destination; planes 1 and 2 keep their old samples. R
  // 100, G 200, B 40 give (100 + 400 + 40 + 2) >> 2 = 135.
  for (int32 row = tile.t; row < tile.b; ++row)
    gWZRawKernelTable.LumaS16(x.ConstPixel_T<int16>(row, tile.l, 0), x.ConstPixel_T<int16>(row, tile.l, 1),
                              x.ConstPixel_T<int16>(row, tile.l, 2), x.DirtyPixel_T<int16>(row, tile.l, 0),
                              tile.Width());
}

void AppendStage_LocalContrastY(wz_pipe& pipe) { pipe.AppendStage(new wz_stage_LocalContrastY(), true); }

const dng_1d_function& ClarityImageCurve() { return dng_function_GammaEncode_1_8::Get(); }
