/*
 * Provides small stages for the output end of a render and for turning stored samples into the
 * coding the pipe works in. The constructors declare which sample formats, plane count and range a
 * stage takes, and the process methods rely on getting data of that kind. The threshold and clip
 * warning stages turn their levels into signed 16-bit values once and leave the pixel work to
 * kernels, while the sample conversions loop over rows here. The maximum stage gathers state
 * across calls, to be read when the run is over.
 */
#include "raw/pipe/wz_stage_utility.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_color_spaces.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_gray.h"

namespace {

void Unsigned16InPlace(wz_pipe_stage& stage, uint32 planes) {
  stage.fSupports16 = true;
  stage.fRangeMode = wz_range_any_in_unbounded_out;
  stage.fDstPlanes = planes;
}

void Signed16InPlace(wz_pipe_stage& stage, uint32 planes) {
  Unsigned16InPlace(stage, planes);
  stage.fSupportsSigned16 = true;
  stage.fSupportsUnsigned16 = false;
}

void FloatInPlace(wz_pipe_stage& stage, uint32 planes, int32 rangeMode) {
  stage.fSupports32 = true;
  stage.fRangeMode = rangeMode;
  stage.fDstPlanes = planes;
}

// A 0..1 colour component in the signed coding, rounded and pinned.
int16 SignedComponent(real64 c) {
  // Maps 0..1 to -32768..32767: 0.5 gives round(32767.5) - 32768 = 0. Pinning comes before the
  // cast because a warning colour put through a matrix can fall outside 0..1, and converting an
  // out-of-range double to int16 is undefined.
  const real64 v = std::round(c * 65535.0) - 32768.0;
  return int16(v > -32768.0 ? (v < 32767.0 ? v : 32767.0) : -32768.0);  // NaN to the lowest
}

template <typename F>
void ForEachRow16(wz_pipe_buffer_16& buffer, const dng_int_rect& area, uint32 plane, F&& f) {
  for (int32 r = area.t; r < area.b; ++r) f(buffer.fBuffer.DirtyPixel_T<uint16>(r, area.l, plane), r);
}

}  // namespace

wz_stage_pin_overrange::wz_stage_pin_overrange(uint32 planes) {
  fSupports16 = true;
  fSupports32 = true;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fDstPlanes = planes;
}

int16 wz_threshold_level(real64 x) {
  // For x = 0.5 this is ceil(32767.5) - 32768 = 0. The limits are applied while the value is still
  // a double, so the cast stays in range.
  const real64 v = std::ceil(x * 65535.0);
  return int16((v > 0.0 ? (v < 65535.0 ? v : 65535.0) : 0.0) - 32768.0);
}

wz_stage_threshold::wz_stage_threshold(real64 x, uint32 planes) : fThreshold(wz_threshold_level(x)) {
  Signed16InPlace(*this, planes);
}

void wz_stage_threshold::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  dng_pixel_buffer& b = buffer.fBuffer;
  gWZRawKernelTable.ThresholdAreaS16(b.DirtyPixel_T<int16_t>(area.t, area.l, 0), area.Height(), area.Width(),
                                     fDstPlanes, b.fRowStep, b.fPlaneStep, fThreshold);
}

wz_stage_clip_warning::wz_stage_clip_warning(bool showShadows, bool showHighlights, real64 low, real64 high,
                                             real64 lowR, real64 lowG, real64 lowB, real64 highR, real64 highG,
                                             real64 highB)
    : fShowShadows(showShadows),
      fShowHighlights(showHighlights),
      fLow(wz_threshold_level(low)),
      fHigh(wz_threshold_level(high)),
      fLowColor{SignedComponent(lowR), SignedComponent(lowG), SignedComponent(lowB)},
      fHighColor{SignedComponent(highR), SignedComponent(highG), SignedComponent(highB)} {
  Signed16InPlace(*this, 3);
}

void wz_stage_clip_warning::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  dng_pixel_buffer& b = buffer.fBuffer;
  gWZRawKernelTable.ClipWarningS16(b.DirtyPixel_T<int16_t>(area.t, area.l, 0),
                                   b.DirtyPixel_T<int16_t>(area.t, area.l, 1),
                                   b.DirtyPixel_T<int16_t>(area.t, area.l, 2), area.Height(), area.Width(), b.fRowStep,
                                   fShowShadows, fShowHighlights, fLow, fHigh, fLowColor, fHighColor);
}

void AppendStage_PinOverrange(wz_pipe& pipe, uint32 planes) {
  pipe.AppendStage(new wz_stage_pin_overrange(planes), true);
}

void AppendStage_ClipWarning(dng_host& host, wz_pipe& pipe, const wz_clip_warning_options& options, uint32& spaceKind) {
  const dng_color_space* space = wz_color_space_by_kind(spaceKind);
  // Checked before the options are looked at, so a kind without a space throws even when nothing
  // would be appended.
  if (!space) dng_throw_program_error("clip warnings on an output without a colour space");
  const bool mono = space->IsMonochrome();
  const dng_1d_function& gamma = options.fUseSRGBGamma ? dng_space_sRGB::Get().GammaFunction() : space->GammaFunction();
  // Half an 8-bit step from each end: encoded values below 0.5/255 round to 0 and those above
  // 254.5/255 round to 255. The inverse curve takes these limits back to linear values, so the
  // samples compared with them must not be gamma encoded yet.
  const real64 low = gamma.EvaluateInverse(0.5 / 255.0);
  const real64 high = gamma.EvaluateInverse(254.5 / 255.0);
  // A mask wins over the warnings, and the highlight mask over the shadow mask when both are set.
  if (options.fHighlightMask || options.fShadowMask) {
    pipe.AppendStage(new wz_stage_threshold(options.fHighlightMask ? high : low, mono ? 1 : 3), true);
    if (!mono) spaceKind = 5;
    return;
  }
  if (!options.fShadowWarning && !options.fHighlightWarning) return;
  dng_vector lowColor = dng_vector_3(0, 0, 1), highColor = dng_vector_3(1, 0, 0);
  if (mono) {
    // The warning stage writes three planes, so grey must be expanded first. The output then
    // counts as sRGB, where the two colours need no conversion.
    AppendStage_GrayToRGB(host, pipe);
    spaceKind = 5;
  } else {
    // Carries sRGB blue and red through the PCS into the output's own primaries, since the stage
    // writes its colours straight into the samples.
    const dng_matrix m = dng_matrix_multiply(space->MatrixFromPCS(), dng_space_sRGB::Get().MatrixToPCS());
    lowColor = dng_matrix_times_vector(m, lowColor);
    highColor = dng_matrix_times_vector(m, highColor);
  }
  pipe.AppendStage(new wz_stage_clip_warning(options.fShadowWarning, options.fHighlightWarning, low, high, lowColor[0],
                                             lowColor[1], lowColor[2], highColor[0], highColor[1], highColor[2]),
                   true);
}

wz_stage_MatteWhite::wz_stage_MatteWhite(uint32 kind) : fKind(kind) {
  if (kind != 1 && kind != 2 && kind != 8 && kind != 9) dng_throw_program_error("no white matte for this kind");
  Unsigned16InPlace(*this, kind == 1 ? 1 : 3);
}

void wz_stage_MatteWhite::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  // Alpha lies just past the planes the stage declares, so the buffer must still carry it. It is
  // read but not changed.
  const uint32 alphaPlane = fKind == 1 ? 1 : 3;
  const int32 planeStep = buffer.fBuffer.fPlaneStep;
  ForEachRow16(buffer, area, 0, [&](uint16* row, int32) {
    const uint16* alpha = row + int64(alphaPlane) * planeStep;
    for (uint32 c = 0; c < area.Width(); ++c) {
      // White fills the share that alpha leaves open, which suits colour already multiplied by
      // alpha: 10000 with alpha 40000 becomes 10000 + 25535 = 35535.
      const uint32 g = 65535u - alpha[c];
      auto add = [](uint16& v, uint32 x) { v = uint16(std::min<uint32>(v + x, 65535u)); };
      if (fKind == 1) {
        add(row[c], g);
      } else if (fKind == 2) {
        for (uint32 p = 0; p < 3; ++p) add(row[int64(p) * planeStep + c], g);
      } else {
        add(row[c], g);
        // In the offset coding a and b are neutral near 32768, so they get half the white: at
        // alpha 0 a stored 0 becomes 32767.
        add(row[planeStep + c], g >> 1);
        add(row[int64(2) * planeStep + c], g >> 1);
      }
    }
  });
}

wz_stage_InvertGray::wz_stage_InvertGray() { Unsigned16InPlace(*this, 1); }

void wz_stage_InvertGray::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  ForEachRow16(buffer, area, 0, [&](uint16* row, int32) {
    for (uint32 c = 0; c < area.Width(); ++c) row[c] = uint16(~row[c]);
  });
}

wz_stage_ColorMap::wz_stage_ColorMap(const uint16* map) : fMap(map) {
  Unsigned16InPlace(*this, 3);
  // The three output planes are written one after another from the same indices, so in-place work
  // would overwrite the indices with the first plane.
  fInPlace = false;
}

void wz_stage_ColorMap::Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) {
  const dng_int_rect area = dst.Area();
  for (int32 r = area.t; r < area.b; ++r) {
    const uint16* in = src.fBuffer.ConstPixel_T<uint16>(r, area.l, 0);
    for (uint32 p = 0; p < 3; ++p) {
      uint16* out = dst.fBuffer.DirtyPixel_T<uint16>(r, area.l, p);
      for (uint32 c = 0; c < area.Width(); ++c) out[c] = fMap[p * 256 + (in[c] >> 8)];
    }
  }
}

wz_stage_FixLabSigns::wz_stage_FixLabSigns(bool byteForm, uint32 planes) : fByteForm(byteForm) {
  Unsigned16InPlace(*this, planes);
}

void wz_stage_FixLabSigns::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  // L in plane 0 is left alone, and one-plane data passes unchanged. In the byte form 0xFF00,
  // which is -1, becomes 0x7F00; in the other 0xFFFF becomes 0x7FFF. A stored 0 becomes the
  // middle, 0x8000, in both.
  for (uint32 p = 1; p <= 2 && p < fDstPlanes; ++p) {
    ForEachRow16(buffer, area, p, [&](uint16* row, int32) {
      for (uint32 c = 0; c < area.Width(); ++c)
        row[c] = fByteForm ? uint16((row[c] ^ 0x80FFu) & 0xFF00u) : uint16(row[c] - 32768u);
    });
  }
}

wz_stage_MaxValueReal32::wz_stage_MaxValueReal32(uint32 planes) {
  FloatInPlace(*this, planes, wz_range_passes_through);
}

void wz_stage_MaxValueReal32::Process_32(wz_pipe&, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                         const dng_int_rect& area) {
  // Each thread index has its own slot in fMax, so threads with different indices need no lock.
  if (threadIndex >= 8) dng_throw_program_error("thread index beyond the per-thread maxima");
  real32 m = 0.0f;
  for (uint32 p = 0; p < fDstPlanes; ++p)
    for (int32 r = area.t; r < area.b; ++r) {
      const real32* row = buffer.fBuffer.ConstPixel_T<real32>(r, area.l, p);
      // The argument order matters: std::max(m, NaN) returns m, so NaN samples are skipped.
      for (uint32 c = 0; c < area.Width(); ++c) m = std::max(m, row[c]);
    }
  fMax[threadIndex] = std::max(fMax[threadIndex], m);
}

// Merges the slots, so call it once the threads have finished. Processing does not reset them, so
// a second run adds to the first.
real32 wz_stage_MaxValueReal32::MaxValue() const {
  real32 m = 0.0f;
  for (real32 v : fMax) m = std::max(m, v);
  return m;
}

wz_stage_ScaleReal32::wz_stage_ScaleReal32(real32 factor, uint32 planes) : fFactor(factor) {
  FloatInPlace(*this, planes, wz_range_any_in_unbounded_out);
}

void wz_stage_ScaleReal32::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  for (uint32 p = 0; p < fDstPlanes; ++p)
    for (int32 r = area.t; r < area.b; ++r) {
      real32* row = buffer.fBuffer.DirtyPixel_T<real32>(r, area.l, p);
      for (uint32 c = 0; c < area.Width(); ++c) row[c] *= fFactor;
    }
}
