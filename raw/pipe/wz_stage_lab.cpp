/*
 * Converts linear RGB to Lab and back, and reduces float RGB to one grey plane. AppendStage_ToLab
 * chains a matrix, a lightness curve and wz_stage_xyz_lab; AppendStage_FromLab runs the opposite
 * steps in reverse order. The two Lab stages apply no curve themselves, so they depend on those
 * neighbours for lightness-encoded samples.
 */
#include "raw/pipe/wz_stage_lab.h"

#include <algorithm>

#include "dng/foundation/dng_exception.h"
#include "raw/pipe/wz_color_spaces.h"
#include "raw/pipe/wz_curves.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_matrix.h"
#include "raw/pipe/wz_stage_tone.h"

namespace {

// Both curve classes scale by this on the way in and by its inverse on the way out, so an input of
// 0.5000076 reaches the Lab curve as 1.0, and a curve value of 1.0 leaves as 0.5000076.
constexpr real64 kFlatScale = 1.9999695;                  // 65535 / 32768
constexpr real64 kFlatScaleInverse = 0.5000076295109483;  // 32768 / 65535

void DeclareSigned16(wz_pipe_stage& stage) {
  stage.fSupports16 = true;
  stage.fSupportsSigned16 = true;
  stage.fSupportsUnsigned16 = false;
  stage.fRangeMode = wz_range_any_in_unbounded_out;
  stage.fInPlace = true;
  stage.fDstPlanes = 3;
}

int16_t Pin(int32 v) { return int16_t(wz_pin_int16(v)); }

}  // namespace

real64 wz_encode_lab_gamma::Evaluate(real64 x) const { return wz_lab_gamma_encode(x * kFlatScale) * kFlatScaleInverse; }

real64 wz_encode_lab_gamma::EvaluateInverse(real64 y) const {
  return wz_lab_gamma_decode(y * kFlatScale) * kFlatScaleInverse;
}

real64 wz_decode_lab_gamma::Evaluate(real64 x) const { return wz_lab_gamma_decode(x * kFlatScale) * kFlatScaleInverse; }

real64 wz_decode_lab_gamma::EvaluateInverse(real64 y) const {
  return wz_lab_gamma_encode(y * kFlatScale) * kFlatScaleInverse;
}

wz_stage_xyz_lab::wz_stage_xyz_lab() { DeclareSigned16(*this); }

void wz_stage_xyz_lab::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  if (!buffer.IsSigned()) dng_throw_program_error("Lab stage given unsigned samples");
  constexpr int32 a = 6897, b = 2759;
  for (int32 r = area.t; r < area.b; ++r) {
    int16_t* x = buffer.fBuffer.DirtyPixel_T<int16_t>(r, area.l, 0);
    int16_t* y = buffer.fBuffer.DirtyPixel_T<int16_t>(r, area.l, 1);
    int16_t* z = buffer.fBuffer.DirtyPixel_T<int16_t>(r, area.l, 2);
    for (uint32 c = 0; c < area.Width(); ++c) {
      const int32 X = x[c], Y = y[c], Z = z[c];
      // Y from -32768 to -1 spans L from -32768 to 32766; from Y = 0 upwards the sum passes 32767
      // and is pinned. X, Y and Z are read first because the results overwrite them.
      x[c] = Pin(2 * Y + 32768);
      // 1024 is half the divisor, for rounding: X - Y = 1000 gives 6898024 >> 11 = 3368. Even a
      // difference of 65535 keeps the product near 452 million, inside int32.
      y[c] = Pin(((X - Y) * a + 1024) >> 11);
      z[c] = Pin((b * (Y - Z) + 1024) >> 11);
    }
  }
}

wz_stage_lab_xyz::wz_stage_lab_xyz() { DeclareSigned16(*this); }

void wz_stage_lab_xyz::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  if (!buffer.IsSigned()) dng_throw_program_error("Lab stage given unsigned samples");
  constexpr int32 a = 2433, b = 3041;
  for (int32 r = area.t; r < area.b; ++r) {
    int16_t* p0 = buffer.fBuffer.DirtyPixel_T<int16_t>(r, area.l, 0);
    int16_t* p1 = buffer.fBuffer.DirtyPixel_T<int16_t>(r, area.l, 1);
    int16_t* p2 = buffer.fBuffer.DirtyPixel_T<int16_t>(r, area.l, 2);
    for (uint32 c = 0; c < area.Width(); ++c) {
      const int32 L = p0[c], A = p1[c], B = p2[c];
      // Subtracting 32767 rather than 32768 brings the pinned maximum back as 0. The shift rounds
      // down: Y = -100 was stored as L = 32568, and -199 >> 1 is -100 again.
      const int32 g = (L - 32767) >> 1;
      // 2433 / 8192 nearly undoes the forward factor 6897 / 2048: A = 3368 gives 8198440 >> 13 =
      // 1000.
      p0[c] = Pin(g + ((a * A + 4096) >> 13));
      p1[c] = Pin(g);
      p2[c] = Pin(g - ((b * B + 2048) >> 12));
    }
  }
}

wz_stage_RGBToGray::wz_stage_RGBToGray() {
  fSupports32 = true;
  fRangeMode = wz_range_passes_through;
  fInPlace = true;
  fDstPlanes = 1;
}

// The grey overwrites plane 0, while planes 1 and 2 are only read. The weights sum to 1; negative
// sums become 0, but nothing limits large ones.
void wz_stage_RGBToGray::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  for (int32 r = area.t; r < area.b; ++r) {
    real32* red = buffer.fBuffer.DirtyPixel_T<real32>(r, area.l, 0);
    const real32* green = buffer.fBuffer.ConstPixel_T<real32>(r, area.l, 1);
    const real32* blue = buffer.fBuffer.ConstPixel_T<real32>(r, area.l, 2);
    for (uint32 c = 0; c < area.Width(); ++c) {
      // In double, so that equal channels give their value back.
      red[c] = real32(std::max(0.3 * red[c] + 0.59 * green[c] + 0.11 * blue[c], 0.0));
    }
  }
}

void AppendStage_ToLab(dng_host& host, wz_pipe& pipe) {
  const dng_color_space& rgb = dng_space_ProPhoto_Linear::Get();
  const dng_color_space& xyz = dng_space_FlatXYZ::Get();
  pipe.AppendStage(new wz_stage_matrix3by3(dng_matrix_multiply(xyz.MatrixFromPCS(), rgb.MatrixToPCS())), true);
  AppendStage_1dTable(host, pipe, wz_encode_lab_gamma(), 3);
  pipe.AppendStage(new wz_stage_xyz_lab, true);
}

void AppendStage_FromLab(dng_host& host, wz_pipe& pipe) {
  const dng_color_space& rgb = dng_space_ProPhoto_Linear::Get();
  const dng_color_space& xyz = dng_space_FlatXYZ::Get();
  pipe.AppendStage(new wz_stage_lab_xyz, true);
  AppendStage_1dTable(host, pipe, wz_decode_lab_gamma(), 3);
  pipe.AppendStage(new wz_stage_matrix3by3(dng_matrix_multiply(rgb.MatrixFromPCS(), xyz.MatrixToPCS())), true);
}
