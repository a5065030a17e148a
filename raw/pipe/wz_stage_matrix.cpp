/*
 * Converts samples between colour spaces by appending curve and matrix stages to a pipe.
 * AppendStage_ConvertColorSpace first drops the steps that would change nothing, then undoes the
 * source curve, applies the matrix and applies the destination curve. The 3 x 3 stage picks its
 * fixed-point precision once, in its constructor, and its Process methods hand the whole area to
 * kernels from a shared table.
 */
#include "raw/pipe/wz_stage_matrix.h"

#include <cmath>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_exception.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_curves.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_gray.h"
#include "raw/pipe/wz_stage_tone.h"

namespace {

// Half away from zero.
int32 RoundHalfAway(real64 v) { return int32(v >= 0.0 ? std::floor(v + 0.5) : -std::floor(-v + 0.5)); }

}  // namespace

dng_matrix wz_safe_round(const dng_matrix& m, real64 factor) {
  dng_matrix q = m;
  for (uint32 i = 0; i < m.Rows(); ++i) {
    // The error restarts with each row, so rows do not affect one another. With factor 4, the row
    // 0.4, 0.4, 0.2 becomes 2, 1, 1 quarters, which still sum to 1; rounding each entry alone
    // would give 2, 2, 1.
    real64 error = 0.0;
    for (uint32 j = 0; j < m.Cols(); ++j) {
      const real64 v = m[i][j] * factor + error;
      const real64 r = std::floor(v + 0.5);
      error = v - r;
      q[i][j] = r / factor;
    }
  }
  return q;
}

wz_stage_matrix3by3::wz_stage_matrix3by3(const dng_matrix& matrix) : fMatrix(matrix) {
  if (matrix.Rows() != 3 || matrix.Cols() != 3) dng_throw_matrix_math_error();
  fSupports32 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = 3;
  // Tries the finest precision first, and all three rows must fit the same shift. A row of 2,
  // -0.5, -0.5 has a positive sum of 32768 at shift 14, which is too large, but 16384 at shift 13,
  // which fits.
  for (uint32 s = 14; s >= 8; --s) {
    const real64 scale = std::ldexp(1.0, int32(s));
    const dng_matrix q = wz_safe_round(matrix, scale);
    int32 c[9];
    bool fits = true;
    for (uint32 i = 0; i < 3; ++i) {
      int32 positive = 0, negative = 0;
      for (uint32 j = 0; j < 3; ++j) {
        c[3 * i + j] = RoundHalfAway(q[i][j] * scale);
        (c[3 * i + j] > 0 ? positive : negative) += std::abs(c[3 * i + j]);
      }
      // With both sums at most 30000, a row's products with signed 16-bit samples total at most
      // 60000 * 32768 = 1966080000, inside int32.
      fits = fits && positive <= 30000 && negative <= 30000;
    }
    if (fits) {
      // Both paths then compute with the same quantised matrix.
      fMatrix = q;
      fShift = s;
      for (uint32 k = 0; k < 9; ++k) fCoefficients[k] = c[k];
      fSupports16 = true;
      break;
    }
  }
  // Filled after the search so that it takes the quantised matrix; if no shift fitted, it holds
  // the matrix as given.
  for (uint32 k = 0; k < 9; ++k) fMatrix32[k] = real32(fMatrix[k / 3][k % 3]);
}

void wz_stage_matrix3by3::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  if (!buffer.IsSigned()) dng_throw_program_error("matrix stage given unsigned samples");
  dng_pixel_buffer& b = buffer.fBuffer;
  gWZRawKernelTable.ApplyColorMatrixS16(
      b.DirtyPixel_T<int16_t>(area.t, area.l, 0), b.DirtyPixel_T<int16_t>(area.t, area.l, 1),
      b.DirtyPixel_T<int16_t>(area.t, area.l, 2), area.Height(), area.Width(), b.fRowStep, fCoefficients, fShift, 0);
}

void wz_stage_matrix3by3::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  dng_pixel_buffer& b = buffer.fBuffer;
  gWZRawKernelTable.ApplyColorMatrix32(
      b.DirtyPixel_T<real32>(area.t, area.l, 0), b.DirtyPixel_T<real32>(area.t, area.l, 1),
      b.DirtyPixel_T<real32>(area.t, area.l, 2), area.Height(), area.Width(), b.fRowStep, fMatrix32);
}

void AppendStage_ConvertColorSpace(dng_host& host, wz_pipe& pipe, const dng_color_space& src,
                                   const dng_color_space& dst, bool srcEncoded, bool dstEncoded) {
  const dng_1d_function& srcGamma = src.GammaFunction();
  const dng_1d_function& dstGamma = dst.GammaFunction();
  // An identity curve counts as not encoded, so the tests below see that there is nothing to undo
  // or apply.
  srcEncoded = srcEncoded && !srcGamma.IsIdentity();
  dstEncoded = dstEncoded && !dstGamma.IsIdentity();
  if (&src == &dst && srcEncoded == dstEncoded) return;
  const uint32 srcPlanes = src.IsMonochrome() ? 1 : 3;
  const uint32 dstPlanes = dst.IsMonochrome() ? 1 : 3;
  const dng_matrix m = dng_matrix_multiply(dst.MatrixFromPCS(), src.MatrixToPCS());

  if (dng_matrix_is_identity(m, 0.0001)) {
    if (srcEncoded && dstEncoded && &srcGamma == &dstGamma) return;
    if (!srcEncoded && !dstEncoded) return;
    // With no matrix needed between them, undoing one curve and applying the other merge into a
    // single table, which is left out too if the two nearly cancel.
    const dng_1d_inverse undo(srcEncoded ? srcGamma : dng_1d_identity::Get());
    const dng_1d_concatenate f(undo, dstEncoded ? dstGamma : dng_1d_identity::Get());
    if (wz_curve_is_near_identity(f, 0.0001, 32)) return;
    AppendStage_1dTable(host, pipe, f, srcPlanes);
    return;
  }
  // The matrix needs linear values, so this comes first. It runs on the source's planes and the
  // last table on the destination's, since the matrix stage may change their number.
  if (srcEncoded) AppendStage_1dTableInverse(host, pipe, srcGamma, srcPlanes);
  if (m.Rows() == 3 && m.Cols() == 3) {
    pipe.AppendStage(new wz_stage_matrix3by3(m), true);
  } else if (m.Rows() == 3 && m.Cols() == 1) {
    pipe.AppendStage(new wz_stage_gray_rgb, true);
  } else if (m.Rows() == 1 && m.Cols() == 3) {
    pipe.AppendStage(new wz_stage_rgb_gray(m), true);
  } else {
    // A 1 x 1 matrix also ends here unless the identity branch above has already dealt with it.
    dng_throw_program_error("colour conversion of an unexpected shape");
  }
  if (dstEncoded) AppendStage_1dTable(host, pipe, dstGamma, dstPlanes);
}
