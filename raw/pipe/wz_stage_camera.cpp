/*
 * Converts camera samples of three or four channels to linear RGB in place, with white balance,
 * highlight scale, clip level and matrix. The shared constructor derives fixed-point and float
 * forms from the same rounded values, so both sample paths work with matching numbers. Prepare
 * settles whether 16-bit tiles take the integer kernel or the float detour, and the Process
 * methods hand the kernels planes, factors and matrix columns in one common order. The factory at
 * the end builds the matrix from a colour spec and picks the stage by channel count.
 */
#include "raw/pipe/wz_stage_camera.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dng/files/dng_color_spec.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_matrix.h"

void wz_check_camera_neutral(const dng_vector& neutral) {
  if (neutral.Count() != 3 && neutral.Count() != 4) dng_throw_bad_format("camera neutral of the wrong size");
  // Written as a negated comparison so that NaN fails too; infinity passes it and is caught by
  // isfinite.
  for (uint32 i = 0; i < neutral.Count(); ++i)
    if (!(neutral[i] > 0.0) || !std::isfinite(neutral[i])) dng_throw_bad_format("camera neutral with a zero entry");
}

wz_stage_camera_to_rgb::wz_stage_camera_to_rgb(const dng_matrix& cameraToRGB, const dng_vector& neutral,
                                               real64 highlight, real64 linearResponseLimit) {
  wz_check_camera_neutral(neutral);
  fChannels = neutral.Count();
  if (cameraToRGB.Rows() != 3 || cameraToRGB.Cols() != fChannels) dng_throw_matrix_math_error();
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fDstPlanes = 3;
  // Four-channel input needs a fourth float plane although only three planes come out, since
  // Process_32 reads plane 3.
  fMinFloatPlanes = fChannels;

  dng_matrix m = cameraToRGB;
  // Each column is multiplied by the neutral and the sample by its reciprocal, so the whole
  // conversion is unchanged apart from rounding and capping. The factor has 12 fraction bits: a
  // neutral of 0.5 gives 8192, which is 2.0. It stops at 65535, just under 16.0, which entries of
  // 1/16 and below reach.
  for (uint32 i = 0; i < fChannels; ++i) {
    for (uint32 j = 0; j < 3; ++j) m[j][i] *= neutral[i];
    fFactor16[i] = uint32(std::min(std::floor(4096.0 / neutral[i] + 0.5), 65535.0));
    fFactor32[i] = real32(fFactor16[i]) / 4096.0f;
  }

  // The largest sum of same-signed coefficients in a row bounds its partial sums for samples
  // within 0..1, in whatever order the products are added.
  real64 largest = 0.0;
  for (uint32 j = 0; j < 3; ++j) {
    real64 positive = 0.0, negative = 0.0;
    for (uint32 i = 0; i < fChannels; ++i) (m[j][i] > 0.0 ? positive : negative) += std::abs(m[j][i]);
    largest = std::max({largest, positive, negative});
  }
  // Picks the most fraction bits, 13 at best, that keep this bound under 16000. A sum of 1.9 gives
  // 15564.8 at shift 13 and stays there; 2.5 gives 20480 at 13 and settles at 12 with 10240. If no
  // shift fits, 1 remains.
  fShift = 1;
  for (uint32 s = 13; s >= 1; --s)
    if (std::ldexp(largest, int32(s)) < 16000.0) {
      fShift = s;
      break;
    }
  const real64 scale = std::ldexp(1.0, int32(fShift));
  fMatrix = wz_safe_round(m, scale);
  // Packed row by row with fChannels columns, so three channels fill the first nine entries.
  // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  for (uint32 k = 0; k < 3 * fChannels; ++k) {
    const real64 v = fMatrix[k / fChannels][k % fChannels] * scale;
    fCoefficients[k] = int32(v >= 0.0 ? std::floor(v + 0.5) : -std::floor(-v + 0.5));
  }

  // Passes over neighbouring pairs: the largest factor first.
  for (uint32 pass = 0; pass < 3; ++pass)
    for (uint32 k = 0; k + 1 < fChannels; ++k)
      if (fFactor16[fOrder[k]] < fFactor16[fOrder[k + 1]]) std::swap(fOrder[k], fOrder[k + 1]);

  // At least one step: a zero scale would divide by zero in the kernels.
  fHighlight16 = uint32(std::clamp(std::floor(highlight * 32768.0 + 0.5), 1.0, 4294967295.0));
  // 1.0 is 32768 in the integer form; going back through it gives the float kernels the same
  // rounded scale.
  fHighlight32 = real32(fHighlight16) / 32768.0f;
  // The limit is held between about half and full scale: 0.4 would give 26214 and is raised to
  // 32768, while 1.0 gives 65535.
  fClip16 = uint32(std::clamp(std::floor(linearResponseLimit * 65535.0 + 0.5), 32768.0, 65535.0));
  fClip32 = real32(fClip16) / 65535.0f;
}

bool wz_stage_camera_to_rgb::HighlightsGoThroughFloat() const {
  if (fHighlight16 == 32768 && fClip16 == 65535) return false;
  // A kernel slot counts as replaced when its pointer differs from the one in the saved table;
  // only the slot for this stage's channel count matters.
  const wz_raw_kernel_table& reference = wz_raw_kernel_table_saved();
  return fChannels == 3 ? gWZRawKernelTable.ConvertABCtoRGB32 != reference.ConvertABCtoRGB32
                        : gWZRawKernelTable.ConvertABCDtoRGB32 != reference.ConvertABCDtoRGB32;
}

void wz_stage_camera_to_rgb::Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind,
                                     const dng_int_point& tileSize, const dng_int_rect& area,
                                     dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) {
  // The kernels may have been installed since the stage was made.
  fUseFloatConversion = HighlightsGoThroughFloat();
  // Process_16 reads the flag without asking again, so kernels installed after this point change
  // the path only at the next Prepare.
  wz_stage_simple_32::Prepare(pipe, threadCount, bufferKind, tileSize, area, allocator, sniffer);
}

// Column k of the result is matrix column fOrder[k], matching the source pointers the Process
// methods pass. A neutral of (0.5, 1.0, 0.625) gives factors 8192, 4096 and 6554, hence the order
// 0, 2, 1. The array must hold 3 * fChannels values.
void wz_stage_camera_to_rgb::OrderedMatrix(real32* m) const {
  for (uint32 j = 0; j < 3; ++j)
    for (uint32 k = 0; k < fChannels; ++k) m[fChannels * j + k] = real32(fMatrix[j][fOrder[k]]);
}

void wz_stage_camera_to_rgb::OrderedCoefficients(int32* k) const {
  for (uint32 j = 0; j < 3; ++j)
    for (uint32 i = 0; i < fChannels; ++i) k[fChannels * j + i] = fCoefficients[fChannels * j + fOrder[i]];
}

wz_stage_ABCtoRGB::wz_stage_ABCtoRGB(const dng_matrix& cameraToRGB, const dng_vector& neutral, real64 highlight,
                                     real64 linearResponseLimit)
    : wz_stage_camera_to_rgb(cameraToRGB, neutral, highlight, linearResponseLimit) {
  // The base constructor accepts four channels as well, for which the nine-entry arrays below
  // would be too small.
  if (fChannels != 3) dng_throw_matrix_math_error();
  fUseFloatConversion = HighlightsGoThroughFloat();
}

void wz_stage_ABCtoRGB::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                   const dng_int_rect& area) {
  if (fUseFloatConversion) return wz_stage_simple_32::Process_16(pipe, threadIndex, buffer, area);
  if (!buffer.IsSigned()) dng_throw_program_error("camera stage given unsigned samples");
  int32 k[9];
  OrderedCoefficients(k);
  dng_pixel_buffer& b = buffer.fBuffer;
  // Sources and destinations are planes of one buffer, so with the order 0, 2, 1 the third source
  // is also the green output, and the kernel must read a pixel's channels before writing any. The
  // factor left out is the smallest, which is 1.0 when the neutral's largest entry is 1.0.
  gWZRawKernelTable.ConvertABCtoRGBS16(
      b.ConstPixel_T<int16_t>(area.t, area.l, fOrder[0]), b.ConstPixel_T<int16_t>(area.t, area.l, fOrder[1]),
      b.ConstPixel_T<int16_t>(area.t, area.l, fOrder[2]), b.DirtyPixel_T<int16_t>(area.t, area.l, 0),
      b.DirtyPixel_T<int16_t>(area.t, area.l, 1), b.DirtyPixel_T<int16_t>(area.t, area.l, 2), area.Height(),
      area.Width(), b.fRowStep, b.fRowStep, fFactor16[fOrder[0]], fFactor16[fOrder[1]], fClip16, fHighlight16, k,
      fShift);
}

void wz_stage_ABCtoRGB::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  real32 m[9];
  OrderedMatrix(m);
  dng_pixel_buffer& b = buffer.fBuffer;
  gWZRawKernelTable.ConvertABCtoRGB32(
      b.ConstPixel_T<real32>(area.t, area.l, fOrder[0]), b.ConstPixel_T<real32>(area.t, area.l, fOrder[1]),
      b.ConstPixel_T<real32>(area.t, area.l, fOrder[2]), b.DirtyPixel_T<real32>(area.t, area.l, 0),
      b.DirtyPixel_T<real32>(area.t, area.l, 1), b.DirtyPixel_T<real32>(area.t, area.l, 2), area.Height(), area.Width(),
      b.fRowStep, b.fRowStep, fFactor32[fOrder[0]], fFactor32[fOrder[1]], fClip32, fHighlight32, m);
}

wz_stage_ABCDtoRGB::wz_stage_ABCDtoRGB(const dng_matrix& cameraToRGB, const dng_vector& neutral, real64 highlight,
                                       real64 linearResponseLimit)
    : wz_stage_camera_to_rgb(cameraToRGB, neutral, highlight, linearResponseLimit) {
  if (fChannels != 4) dng_throw_matrix_math_error();
  fUseFloatConversion = HighlightsGoThroughFloat();
}

void wz_stage_ABCDtoRGB::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                    const dng_int_rect& area) {
  if (fUseFloatConversion) return wz_stage_simple_32::Process_16(pipe, threadIndex, buffer, area);
  if (!buffer.IsSigned()) dng_throw_program_error("camera stage given unsigned samples");
  int32 k[12];
  OrderedCoefficients(k);
  dng_pixel_buffer& b = buffer.fBuffer;
  // All four planes are read and the results replace planes 0 to 2. Three factors are passed,
  // again without the smallest.
  gWZRawKernelTable.ConvertABCDtoRGBS16(
      b.ConstPixel_T<int16_t>(area.t, area.l, fOrder[0]), b.ConstPixel_T<int16_t>(area.t, area.l, fOrder[1]),
      b.ConstPixel_T<int16_t>(area.t, area.l, fOrder[2]), b.ConstPixel_T<int16_t>(area.t, area.l, fOrder[3]),
      b.DirtyPixel_T<int16_t>(area.t, area.l, 0), b.DirtyPixel_T<int16_t>(area.t, area.l, 1),
      b.DirtyPixel_T<int16_t>(area.t, area.l, 2), area.Height(), area.Width(), b.fRowStep, b.fRowStep,
      fFactor16[fOrder[0]], fFactor16[fOrder[1]], fFactor16[fOrder[2]], fClip16, fHighlight16, k, fShift);
}

void wz_stage_ABCDtoRGB::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  real32 m[12];
  OrderedMatrix(m);
  dng_pixel_buffer& b = buffer.fBuffer;
  gWZRawKernelTable.ConvertABCDtoRGB32(
      b.ConstPixel_T<real32>(area.t, area.l, fOrder[0]), b.ConstPixel_T<real32>(area.t, area.l, fOrder[1]),
      b.ConstPixel_T<real32>(area.t, area.l, fOrder[2]), b.ConstPixel_T<real32>(area.t, area.l, fOrder[3]),
      b.DirtyPixel_T<real32>(area.t, area.l, 0), b.DirtyPixel_T<real32>(area.t, area.l, 1),
      b.DirtyPixel_T<real32>(area.t, area.l, 2), area.Height(), area.Width(), b.fRowStep, b.fRowStep,
      fFactor32[fOrder[0]], fFactor32[fOrder[1]], fFactor32[fOrder[2]], fClip32, fHighlight32, m);
}

dng_matrix wz_camera_to_rimm_matrix(const dng_color_spec& spec, const dng_matrix& calibration) {
  // The rightmost matrix acts first: camera to connection space, then to ProPhoto, and the
  // calibration last, on RGB values.
  return dng_matrix_multiply(calibration,
                             dng_matrix_multiply(dng_space_ProPhoto::Get().MatrixFromPCS(), spec.CameraToPCSMatrix()));
}

std::unique_ptr<wz_stage_camera_to_rgb> wz_make_camera_to_rgb_stage(const dng_negative& negative,
                                                                    const dng_color_spec& spec,
                                                                    const dng_matrix& calibration, real64 highlight) {
  if (spec.Channels() != 3 && spec.Channels() != 4)
    dng_throw_program_error("camera stage for other than three or four channels");
  // Checked before anything is built from it.
  wz_check_camera_neutral(spec.CameraNeutralVector());
  const dng_matrix m = wz_camera_to_rimm_matrix(spec, calibration);
  const real64 limit = negative.LinearResponseLimitR().AsReal64();
  if (spec.Channels() == 3) return std::make_unique<wz_stage_ABCtoRGB>(m, spec.CameraNeutralVector(), highlight, limit);
  return std::make_unique<wz_stage_ABCDtoRGB>(m, spec.CameraNeutralVector(), highlight, limit);
}
