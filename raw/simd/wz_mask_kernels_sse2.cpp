/*
 * Paints soft elliptical dabs and gradients into float planes and combines, blends, scales and
 * mixes such planes, four samples at a time. Each entry point returns on an empty area and then
 * checks the layout: the planes must share one 16-byte phase and, with more than one row, have
 * steps that are multiples of four, or the Ref function does the whole job. Otherwise the pointers
 * move back by the phase, which makes the loads and stores aligned. Whole blocks are processed, so
 * up to three samples on either side of a row take part as well. Dabs run through DabEntry and
 * Dab, plane arithmetic through ForRows.
 */
#include "raw/simd/wz_mask_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>
#include <type_traits>

#include "raw/kernels/wz_mask_kernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_mask_sse2 {

// The 16-byte phase of a float plane in samples, or -1 when the pointer is
// not even float-aligned.
int32_t PhaseOf(const float* p) {
  // Address bits 2 and 3 give the sample's place in its 16-byte block: an address ending in 8 has
  // phase 2. With bit 0 or 1 set, no shift by whole floats could reach a block boundary.
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return (a & 3) ? -1 : int32_t((a >> 2) & 3);
}

// A plane takes part when it is absent or has the phase k.
bool Fits(const float* p, int32_t k) { return !p || PhaseOf(p) == k; }

// Every row starts at the first row's phase.
bool StepFits(int32_t step, uint32_t rows) { return rows <= 1 || (step & 3) == 0; }

// Counts the blocks from the boundary before the first sample to the one that holds the last
// sample. With cols = 5 and k = 2 that is 10 / 4 = 2 blocks, which span samples -2 to 5.
uint32_t Blocks(uint32_t cols, int32_t k) { return (cols + uint32_t(k) + 3) / 4; }

inline __m128 Select(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// The edge curve of the dabs, lane by lane, each step in single precision.
inline __m128 Falloff(__m128 t, __m128 k, __m128 oneMinusK) {
  const __m128 one = _mm_set1_ps(1.0f);
  // t is the squared relative distance from the centre. The curve is 1 at t = 0 and 0 at t = 1
  // whatever k is, because c runs from 0 to 1; k sets how late it falls. At t = 0.5, k = 1 gives c
  // = 1/512 and a result of about 0.996, while k = 0 gives 0.125 * (1/64 + 0.25), about 0.033.
  const __m128 inner = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(k, t), t), oneMinusK);
  const __m128 s = _mm_mul_ps(inner, inner);
  const __m128 c = _mm_mul_ps(t, _mm_mul_ps(s, s));
  const __m128 g = _mm_sub_ps(one, c);
  const __m128 h = _mm_mul_ps(g, g);
  const __m128 h3 = _mm_mul_ps(_mm_mul_ps(h, h), h);
  const __m128 tail = _mm_add_ps(h3, _mm_mul_ps(c, _mm_set1_ps(0.5f)));
  return _mm_mul_ps(h, _mm_add_ps(k, _mm_mul_ps(_mm_mul_ps(oneMinusK, g), tail)));
}

// Carries the arguments of all four dabs. The entry points fill it by position, so a field that is
// moved or inserted here must change there too. The row steps count samples, and the origins are
// the coordinates of the area's first sample relative to the ellipse centre. The range pointers
// are null for the dabs without a window.
struct DabArgs {
  float target, amount;
  float* plane;
  int32_t rowStep;
  const wz_range_mask_params* range;
  const float* range0;
  const float* range1;
  const float* range2;
  int32_t rangeRowStep;
  float radiusRows, radiusCols, feather, rowOrigin, colOrigin;
  uint32_t rows, cols;
};

// The lanes of a block that pass the range window, with its weight
// (1 - P^2)^6; false when none does.
inline bool RangeWeight(const DabArgs& a, ptrdiff_t offset, __m128& pass, __m128& weight) {
  const __m128 one = _mm_set1_ps(1.0f);
  const wz_range_mask_params& p = *a.range;
  // P is the squared scaled distance from the window's centre, built up plane by plane. It cannot
  // shrink, so a lane that has failed stays out, and the block is left as soon as no lane remains.
  // weight is not written in that case.
  __m128 d = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(a.range0 + offset), _mm_set1_ps(p.centre0)), _mm_set1_ps(p.scale0));
  __m128 P = _mm_mul_ps(d, d);
  pass = _mm_and_ps(pass, _mm_cmplt_ps(P, one));
  if (!_mm_movemask_ps(pass)) return false;
  // range1 and range2 may each be null; such a plane adds nothing to P.
  if (a.range1) {
    d = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(a.range1 + offset), _mm_set1_ps(p.centre1)), _mm_set1_ps(p.scale1));
    P = _mm_add_ps(P, _mm_mul_ps(d, d));
    pass = _mm_and_ps(pass, _mm_cmplt_ps(P, one));
    if (!_mm_movemask_ps(pass)) return false;
  }
  if (a.range2) {
    d = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(a.range2 + offset), _mm_set1_ps(p.centre2)), _mm_set1_ps(p.scale2));
    P = _mm_add_ps(P, _mm_mul_ps(d, d));
    pass = _mm_and_ps(pass, _mm_cmplt_ps(P, one));
    if (!_mm_movemask_ps(pass)) return false;
  }
  // Failed lanes can hold a P above 1 or a NaN. _mm_min_ps returns its second operand for a NaN,
  // so both become 1 and get weight 0. A P of 0.5 gives q = 0.75 and a weight of 0.75^6, about
  // 0.18.
  P = _mm_min_ps(P, one);
  const __m128 q = _mm_sub_ps(one, _mm_mul_ps(P, P));
  const __m128 w = _mm_mul_ps(q, q);
  weight = _mm_mul_ps(w, _mm_mul_ps(w, w));
  return true;
}

// The four dab kernels: raise changes only samples below target, ranged
// weights by the range window.
template <bool raise, bool ranged>
void Dab(DabArgs a) {
  // The arguments come by value, so the pointers can be shifted below without changing the
  // caller's struct. DabFits must have accepted the layout first, because the loads and stores
  // need aligned addresses.
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  const __m128 target = _mm_set1_ps(a.target), amount = _mm_set1_ps(a.amount);
  const __m128 k = _mm_set1_ps(a.feather), oneMinusK = _mm_set1_ps(1.0f - a.feather);
  const float iy = 1.0f / a.radiusRows, ix = 1.0f / a.radiusCols;
  const int32_t phase = PhaseOf(a.plane);
  // From here on the planes start at a block boundary, and 4 * b addresses an aligned block in
  // every row.
  a.plane -= phase;
  if (ranged) {
    a.range0 -= phase;
    if (a.range1) a.range1 -= phase;
    if (a.range2) a.range2 -= phase;
  }
  const uint32_t blocks = Blocks(a.cols, phase);
  // The lanes' first column coordinates: the column relative to the centre
  // is exact in double, then rounded once.
  const double first = double(a.colOrigin) - phase;
  // With colOrigin = -10 and phase 2 the lanes stand for -12, -11, -10 and -9, so lane 2 is the
  // area's first sample.
  const __m128 x0 = _mm_mul_ps(_mm_setr_ps(float(first), float(first + 1.0), float(first + 2.0), float(first + 3.0)),
                               _mm_set1_ps(ix));
  const __m128 xStep = _mm_set1_ps(4.0f * ix);
  float y = a.rowOrigin * iy;
  for (uint32_t r = 0; r < a.rows; ++r, y += iy) {
    float* row = a.plane + ptrdiff_t(r) * a.rowStep;
    const ptrdiff_t rangeRow = ptrdiff_t(r) * a.rangeRowStep;
    const __m128 y2 = _mm_set1_ps(y * y);
    __m128 x = x0;
    // x advances in the loop header, so the continue statements below cannot leave it behind.
    for (uint32_t b = 0; b < blocks; ++b, x = _mm_add_ps(x, xStep)) {
      const __m128 t = _mm_add_ps(_mm_mul_ps(x, x), y2);
      const __m128 inside = _mm_cmplt_ps(t, one);
      if (!_mm_movemask_ps(inside)) {
        // Past the ellipse's right side nothing of the row is left.
        if (!_mm_movemask_ps(_mm_cmplt_ps(x, zero))) break;
        // A lane is still left of the centre, so later blocks may reach the ellipse.
        continue;
      }
      const __m128 v = _mm_load_ps(row + 4 * b);
      // Drops lanes with nothing to change: at or above target when raising, equal to target
      // otherwise.
      __m128 pass = _mm_and_ps(inside, raise ? _mm_cmplt_ps(v, target) : _mm_cmpneq_ps(v, target));
      if (!_mm_movemask_ps(pass)) continue;
      __m128 weight = one;
      if (ranged && !RangeWeight(a, rangeRow + 4 * ptrdiff_t(b), pass, weight)) continue;
      // Lanes outside the ellipse go through the curve too; their t is held at 1 and pass discards
      // the result.
      const __m128 f = Falloff(_mm_min_ps(t, one), k, oneMinusK);
      __m128 painted;
      if (raise && ranged) {
        // When raising, the window lowers the target instead of the strength. With target 1 and
        // weight 0.5, a sample of 0.3 has d = 0.2 and moves toward 0.5, while one of 0.6 has d =
        // -0.1 and is left alone.
        const __m128 d = _mm_sub_ps(_mm_mul_ps(target, weight), v);
        pass = _mm_and_ps(pass, _mm_cmpgt_ps(d, zero));
        painted = _mm_add_ps(v, _mm_mul_ps(d, _mm_mul_ps(f, amount)));
      } else if (ranged) {
        // Here the window scales the strength and the target stays: a weight of 0.5 halves the
        // move.
        painted = _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(f, weight), amount), _mm_sub_ps(target, v)));
      } else {
        const __m128 diff = raise ? _mm_sub_ps(_mm_max_ps(target, v), v) : _mm_sub_ps(target, v);
        painted = _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(amount, f), diff));
      }
      // Lanes outside pass get their loaded value back, since the store covers all four.
      _mm_store_ps(row + 4 * b, Select(pass, painted, v));
    }
  }
}

// Whether a dab call has the layout the vector walk needs.
bool DabFits(const DabArgs& a, bool ranged) {
  const int32_t k = PhaseOf(a.plane);
  if (k < 0 || !StepFits(a.rowStep, a.rows)) return false;
  if (!ranged) return true;
  // Fits accepts null, which suits the optional range1 and range2. RangeWeight reads range and
  // range0 without a test, so they are tested here.
  return a.range && a.range0 && Fits(a.range0, k) && Fits(a.range1, k) && Fits(a.range2, k) &&
         StepFits(a.rangeRowStep, a.rows);
}

// The vector walk when the layout allows it, else the reference.
template <bool raise, bool ranged, typename Reference>
void DabEntry(const DabArgs& a, Reference reference) {
  if (a.rows == 0 || a.cols == 0) return;
  // The choice holds for the whole area; a dab is never split between the two paths.
  if (!DabFits(a, ranged)) {
    reference();
    return;
  }
  wz_sse2_kernel_mode mode;
  Dab<raise, ranged>(a);
}

// Runs row(r, blocks) for every row of an area whose planes all have the
// first plane's phase; the row works from the block boundary before its
// first sample.
template <typename Row>
void ForRows(uint32_t rows, uint32_t cols, int32_t phase, Row row) {
  // One block count serves every row because the phase is the same in each; the caller must have
  // checked that with StepFits. r is passed signed, so it can be multiplied by a negative step.
  const uint32_t blocks = Blocks(cols, phase);
  for (uint32_t r = 0; r < rows; ++r) row(ptrdiff_t(r), blocks);
}

// min then max: a NaN becomes 1, as in the reference.
template <bool clamp>
inline __m128 Limit(__m128 v) {
  if (!clamp) return v;
  // The operand order matters: with the operands of the min swapped, a NaN would reach the max and
  // come out as -1 instead of 1.
  return _mm_max_ps(_mm_min_ps(v, _mm_set1_ps(1.0f)), _mm_set1_ps(-1.0f));
}

}  // namespace wz_mask_sse2

namespace ms = wz_mask_sse2;

// Moves samples toward target from either side, by amount times the falloff. This is the dab with
// neither the raise test nor a range window.
void RenderEllipseMask32_SSE2(float target, float amount, float* plane, int32_t rowStep, float radiusRows,
                              float radiusCols, float feather, float rowOrigin, float colOrigin, uint32_t rows,
                              uint32_t cols) {
  ms::DabEntry<false, false>(ms::DabArgs{target, amount, plane, rowStep, nullptr, nullptr, nullptr, nullptr, 0,
                                         radiusRows, radiusCols, feather, rowOrigin, colOrigin, rows, cols},
                             [&] {
                               RefRenderEllipseMask32(target, amount, plane, rowStep, radiusRows, radiusCols, feather,
                                                      rowOrigin, colOrigin, rows, cols);
                             });
}

// Only samples below target move, so with an amount from 0 to 1 overlapping dabs of one target do
// not push each other's result down.
void RenderEllipseMaskMax32_SSE2(float target, float amount, float* plane, int32_t rowStep, float radiusRows,
                                 float radiusCols, float feather, float rowOrigin, float colOrigin, uint32_t rows,
                                 uint32_t cols) {
  ms::DabEntry<true, false>(ms::DabArgs{target, amount, plane, rowStep, nullptr, nullptr, nullptr, nullptr, 0,
                                        radiusRows, radiusCols, feather, rowOrigin, colOrigin, rows, cols},
                            [&] {
                              RefRenderEllipseMaskMax32(target, amount, plane, rowStep, radiusRows, radiusCols, feather,
                                                        rowOrigin, colOrigin, rows, cols);
                            });
}

// The range planes are compared with the window in range, and each sample moves by the falloff
// times the window's weight. They must share the mask plane's phase for the vector walk.
void RenderEllipseRangeMask32_SSE2(float target, float amount, float* plane, int32_t rowStep,
                                   const wz_range_mask_params* range, const float* range0, const float* range1,
                                   const float* range2, int32_t rangeRowStep, float radiusRows, float radiusCols,
                                   float feather, float rowOrigin, float colOrigin, uint32_t rows, uint32_t cols) {
  ms::DabEntry<false, true>(ms::DabArgs{target, amount, plane, rowStep, range, range0, range1, range2, rangeRowStep,
                                        radiusRows, radiusCols, feather, rowOrigin, colOrigin, rows, cols},
                            [&] {
                              RefRenderEllipseRangeMask32(target, amount, plane, rowStep, range, range0, range1, range2,
                                                          rangeRowStep, radiusRows, radiusCols, feather, rowOrigin,
                                                          colOrigin, rows, cols);
                            });
}

// Raises each sample toward target times its window weight; a sample already at or above that
// product keeps its value.
void RenderEllipseRangeMaskMax32_SSE2(float target, float amount, float* plane, int32_t rowStep,
                                      const wz_range_mask_params* range, const float* range0, const float* range1,
                                      const float* range2, int32_t rangeRowStep, float radiusRows, float radiusCols,
                                      float feather, float rowOrigin, float colOrigin, uint32_t rows, uint32_t cols) {
  ms::DabEntry<true, true>(ms::DabArgs{target, amount, plane, rowStep, range, range0, range1, range2, rangeRowStep,
                                       radiusRows, radiusCols, feather, rowOrigin, colOrigin, rows, cols},
                           [&] {
                             RefRenderEllipseRangeMaskMax32(target, amount, plane, rowStep, range, range0, range1,
                                                            range2, rangeRowStep, radiusRows, radiusCols, feather,
                                                            rowOrigin, colOrigin, rows, cols);
                           });
}

void CombineMask32_SSE2(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, float amount,
                        uint32_t rows, uint32_t cols) {
  if (amount == 0.0f || rows == 0 || cols == 0) return;
  const int32_t k = ms::PhaseOf(src);
  // src sets the phase, and dst must match it because both pointers are moved back by the same k.
  if (k < 0 || !ms::Fits(dst, k) || !ms::StepFits(srcRowStep, rows) || !ms::StepFits(dstRowStep, rows)) {
    RefCombineMask32(src, srcRowStep, dst, dstRowStep, amount, rows, cols);
    return;
  }
  wz_sse2_kernel_mode mode;
  const __m128 a = _mm_set1_ps(amount), one = _mm_set1_ps(1.0f);
  const bool unite = amount > 0.0f;
  ms::ForRows(rows, cols, k, [&](ptrdiff_t r, uint32_t blocks) {
    const float* s = src + r * srcRowStep - k;
    float* d = dst + r * dstRowStep - k;
    for (uint32_t b = 0; b < blocks; ++b, s += 4, d += 4) {
      const __m128 e = _mm_mul_ps(a, _mm_load_ps(s));
      // e carries the sign of amount, so for src from 0 to 1 both forms give 1 - |e|. A dst of 1
      // thus stays 1 when uniting, and a dst of -1 stays -1 otherwise.
      const __m128 keep = unite ? _mm_sub_ps(one, e) : _mm_add_ps(one, e);
      _mm_store_ps(d, _mm_add_ps(_mm_mul_ps(keep, _mm_load_ps(d)), e));
    }
  });
}

// src says how far each dst sample moves toward target. With dst = 0.2, target = 1, src = 0.5 and
// amount = 0.5, p is 0.25 and the result 0.2 + 0.8 * 0.25 = 0.4.
void BlendTowardValue32_SSE2(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, float target,
                             float amount, uint32_t rows, uint32_t cols) {
  if (rows == 0 || cols == 0) return;
  const int32_t k = ms::PhaseOf(src);
  if (k < 0 || !ms::Fits(dst, k) || !ms::StepFits(srcRowStep, rows) || !ms::StepFits(dstRowStep, rows)) {
    RefBlendTowardValue32(src, srcRowStep, dst, dstRowStep, target, amount, rows, cols);
    return;
  }
  wz_sse2_kernel_mode mode;
  const __m128 a = _mm_set1_ps(amount), t = _mm_set1_ps(target);
  // Tested once per call, so a full amount needs no multiplication in the loop.
  const bool scale = amount != 1.0f;
  ms::ForRows(rows, cols, k, [&](ptrdiff_t r, uint32_t blocks) {
    const float* s = src + r * srcRowStep - k;
    float* d = dst + r * dstRowStep - k;
    for (uint32_t b = 0; b < blocks; ++b, s += 4, d += 4) {
      __m128 p = _mm_load_ps(s);
      if (scale) p = _mm_mul_ps(a, p);
      const __m128 v = _mm_load_ps(d);
      _mm_store_ps(d, _mm_add_ps(v, _mm_mul_ps(_mm_sub_ps(t, v), p)));
    }
  });
}

// Evaluates base + column * colSlope + row * rowSlope, limits it to low and high, and shapes it
// with 1 - (1 - g^2)^2. The plane is only written; its old content does not matter.
void RenderGradientMask32_SSE2(float* plane, int32_t rowStep, uint32_t rows, uint32_t cols, double base,
                               double colSlope, double rowSlope, double low, double high) {
  if (rows == 0 || cols == 0) return;
  const int32_t k = ms::PhaseOf(plane);
  if (k < 0 || !ms::StepFits(rowStep, rows)) {
    RefRenderGradientMask32(plane, rowStep, rows, cols, base, colSlope, rowSlope, low, high);
    return;
  }
  wz_sse2_kernel_mode mode;
  // Steps back by the phase so that lane k of the first block, the area's first sample, gets
  // exactly base.
  const double start = base - k * colSlope;
  const __m128 lanes =
      _mm_setr_ps(float(start), float(start + colSlope), float(start + 2.0 * colSlope), float(start + 3.0 * colSlope));
  const __m128 lo = _mm_set1_ps(float(low)), hi = _mm_set1_ps(float(high)), one = _mm_set1_ps(1.0f);
  const uint32_t blocks = ms::Blocks(cols, k);
  plane -= k;
  for (uint32_t r = 0; r < rows; ++r) {
    const __m128 rowBase = _mm_add_ps(lanes, _mm_set1_ps(float(r * rowSlope)));
    float* row = plane + ptrdiff_t(r) * rowStep;
    for (uint32_t b = 0; b < blocks; ++b) {
      // The block's offset is computed afresh from b in double and rounded once, so no error
      // builds up along the row.
      __m128 g = _mm_add_ps(rowBase, _mm_set1_ps(float(4.0 * b * colSlope)));
      g = _mm_min_ps(_mm_max_ps(g, lo), hi);
      // Maps 0 to 0 and 1 to 1 with a smooth start and end: g = 0.5 gives q = 0.75 and a result of
      // 1 - 0.5625 = 0.4375. Only g * g enters, so the sign of g has no effect.
      const __m128 q = _mm_sub_ps(one, _mm_mul_ps(g, g));
      _mm_store_ps(row + 4 * b, _mm_sub_ps(one, _mm_mul_ps(q, q)));
    }
  }
}

// Each block is loaded before it is stored, so dst may be srcA or srcB itself when the steps are
// equal.
void AddPlanes32_SSE2(const float* srcA, int32_t srcARowStep, const float* srcB, int32_t srcBRowStep, float* dst,
                      int32_t dstRowStep, uint32_t rows, uint32_t cols, bool clamp) {
  if (rows == 0 || cols == 0) return;
  const int32_t k = ms::PhaseOf(srcA);
  if (k < 0 || !ms::Fits(srcB, k) || !ms::Fits(dst, k) || !ms::StepFits(srcARowStep, rows) ||
      !ms::StepFits(srcBRowStep, rows) || !ms::StepFits(dstRowStep, rows)) {
    RefAddPlanes32(srcA, srcARowStep, srcB, srcBRowStep, dst, dstRowStep, rows, cols, clamp);
    return;
  }
  wz_sse2_kernel_mode mode;
  // The type of limited carries the clamp choice into Limit as a constant, so each version of the
  // loop runs without a test per block.
  auto run = [&](auto limited) {
    ms::ForRows(rows, cols, k, [&](ptrdiff_t r, uint32_t blocks) {
      const float* a = srcA + r * srcARowStep - k;
      const float* b = srcB + r * srcBRowStep - k;
      float* d = dst + r * dstRowStep - k;
      for (uint32_t i = 0; i < blocks; ++i, a += 4, b += 4, d += 4)
        _mm_store_ps(d, ms::Limit<decltype(limited)::value>(_mm_add_ps(_mm_load_ps(a), _mm_load_ps(b))));
    });
  };
  clamp ? run(std::true_type()) : run(std::false_type());
}

// Writes factor * src, limited to -1 to 1 when clamp is set: a factor of 2 turns 0.7 into 1 with
// clamp and into 1.4 without.
void ScalePlane32_SSE2(float factor, const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep,
                       uint32_t rows, uint32_t cols, bool clamp) {
  if (rows == 0 || cols == 0) return;
  const int32_t k = ms::PhaseOf(src);
  if (k < 0 || !ms::Fits(dst, k) || !ms::StepFits(srcRowStep, rows) || !ms::StepFits(dstRowStep, rows)) {
    RefScalePlane32(factor, src, srcRowStep, dst, dstRowStep, rows, cols, clamp);
    return;
  }
  wz_sse2_kernel_mode mode;
  const __m128 f = _mm_set1_ps(factor);
  auto run = [&](auto limited) {
    ms::ForRows(rows, cols, k, [&](ptrdiff_t r, uint32_t blocks) {
      const float* s = src + r * srcRowStep - k;
      float* d = dst + r * dstRowStep - k;
      for (uint32_t i = 0; i < blocks; ++i, s += 4, d += 4)
        _mm_store_ps(d, ms::Limit<decltype(limited)::value>(_mm_mul_ps(f, _mm_load_ps(s))));
    });
  };
  clamp ? run(std::true_type()) : run(std::false_type());
}

// Adds factor * src to what dst already holds, with no limit, so repeated calls can build a
// weighted sum that leaves the range -1 to 1. The first call needs a dst with defined content.
void AccumulateScaledPlane32_SSE2(float factor, const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep,
                                  uint32_t rows, uint32_t cols) {
  if (rows == 0 || cols == 0) return;
  const int32_t k = ms::PhaseOf(src);
  if (k < 0 || !ms::Fits(dst, k) || !ms::StepFits(srcRowStep, rows) || !ms::StepFits(dstRowStep, rows)) {
    RefAccumulateScaledPlane32(factor, src, srcRowStep, dst, dstRowStep, rows, cols);
    return;
  }
  wz_sse2_kernel_mode mode;
  const __m128 f = _mm_set1_ps(factor);
  ms::ForRows(rows, cols, k, [&](ptrdiff_t r, uint32_t blocks) {
    const float* s = src + r * srcRowStep - k;
    float* d = dst + r * dstRowStep - k;
    for (uint32_t b = 0; b < blocks; ++b, s += 4, d += 4)
      _mm_store_ps(d, _mm_add_ps(_mm_load_ps(d), _mm_mul_ps(f, _mm_load_ps(s))));
  });
}

// Multiplies three planes by one gain plane and caps the products at 1. There is no lower limit:
// with a gain of 2, 0.6 becomes 1 but -0.6 becomes -1.2. The three planes share one row step, and
// gain has its own.
void MultiplyPlanesByGain32_SSE2(float* planeA, float* planeB, float* planeC, int32_t planeRowStep, const float* gain,
                                 int32_t gainRowStep, uint32_t rows, uint32_t cols) {
  if (rows == 0 || cols == 0) return;
  const int32_t k = ms::PhaseOf(planeA);
  if (k < 0 || !ms::Fits(planeB, k) || !ms::Fits(planeC, k) || !ms::Fits(gain, k) ||
      !ms::StepFits(planeRowStep, rows) || !ms::StepFits(gainRowStep, rows)) {
    RefMultiplyPlanesByGain32(planeA, planeB, planeC, planeRowStep, gain, gainRowStep, rows, cols);
    return;
  }
  wz_sse2_kernel_mode mode;
  const __m128 one = _mm_set1_ps(1.0f);
  ms::ForRows(rows, cols, k, [&](ptrdiff_t r, uint32_t blocks) {
    const float* g = gain + r * gainRowStep - k;
    // One offset serves all three planes, which is why each of them must have planeA's phase.
    const ptrdiff_t at = r * planeRowStep - k;
    float *a = planeA + at, *b = planeB + at, *c = planeC + at;
    for (uint32_t i = 0; i < blocks; ++i, g += 4, a += 4, b += 4, c += 4) {
      const __m128 gv = _mm_load_ps(g);
      // min with the product first: a NaN product gives 1.
      _mm_store_ps(a, _mm_min_ps(_mm_mul_ps(_mm_load_ps(a), gv), one));
      _mm_store_ps(b, _mm_min_ps(_mm_mul_ps(_mm_load_ps(b), gv), one));
      _mm_store_ps(c, _mm_min_ps(_mm_mul_ps(_mm_load_ps(c), gv), one));
    }
  });
}

// Writes weightA * srcA + weightB * srcB. The weights need not add up to 1: 0.75 and 0.5 on two
// samples of 1 give 1.25, which clamp brings down to 1.
void MixPlanes32_SSE2(const float* srcA, int32_t srcARowStep, float weightA, const float* srcB, int32_t srcBRowStep,
                      float weightB, float* dst, int32_t dstRowStep, uint32_t rows, uint32_t cols, bool clamp) {
  if (rows == 0 || cols == 0) return;
  const int32_t k = ms::PhaseOf(srcA);
  if (k < 0 || !ms::Fits(srcB, k) || !ms::Fits(dst, k) || !ms::StepFits(srcARowStep, rows) ||
      !ms::StepFits(srcBRowStep, rows) || !ms::StepFits(dstRowStep, rows)) {
    RefMixPlanes32(srcA, srcARowStep, weightA, srcB, srcBRowStep, weightB, dst, dstRowStep, rows, cols, clamp);
    return;
  }
  wz_sse2_kernel_mode mode;
  const __m128 wa = _mm_set1_ps(weightA), wb = _mm_set1_ps(weightB);
  auto run = [&](auto limited) {
    ms::ForRows(rows, cols, k, [&](ptrdiff_t r, uint32_t blocks) {
      const float* a = srcA + r * srcARowStep - k;
      const float* b = srcB + r * srcBRowStep - k;
      float* d = dst + r * dstRowStep - k;
      for (uint32_t i = 0; i < blocks; ++i, a += 4, b += 4, d += 4) {
        const __m128 v = _mm_add_ps(_mm_mul_ps(wa, _mm_load_ps(a)), _mm_mul_ps(wb, _mm_load_ps(b)));
        // The limit applies to the finished sum, so a product beyond 1 can still be offset by the
        // other plane.
        _mm_store_ps(d, ms::Limit<decltype(limited)::value>(v));
      }
    });
  };
  clamp ? run(std::true_type()) : run(std::false_type());
}
