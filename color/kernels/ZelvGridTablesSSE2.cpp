// SSE2 forms of the three- and four-input grid interpolation over 16-bit
// entries: four output channels per vector, the same rounding steps in the
// same order as the reference, so the results are identical. A last pass
// with fewer than four channels loads and stores only those channels.
#include <cstddef>
#include <cstring>

#include "color/kernels/ZelvKernels.h"
#include "color/kernels/ZelvKernelsSSE2.h"
#include "color/kernels/ZelvSSE2Common.h"

namespace {

using namespace zelv_sse2;

constexpr float kScale = 1.5259021893143654e-05f;

struct Cell {
  uint32_t index;
  float fraction;
};

// As the reference locates a cell: limited to the grid, NaN read as 0, the
// fraction left free so that inputs outside 0..1 extrapolate.
inline Cell Locate(float x, uint32_t points) {
  float v = x * float(points - 1);
  if (!(v == v)) v = 0.0f;
  const float top = float(points - 2);
  uint32_t cell;
  if (v >= top) {
    cell = points - 2;
  } else if (v < 1.0f) {
    cell = 0;
  } else {
    cell = uint32_t(v);
  }
  return {cell, v - float(cell)};
}

inline bool Usable(const ZelvGridParams* g, uint32_t inputs) {
  if (g->inputs != inputs || !g->grid16 || g->outputs < 1 || g->outputs > 16) return false;
  for (uint32_t k = 0; k < inputs; ++k)
    if (g->points[k] < 2) return false;
  return true;
}

// Up to four consecutive entries widened to floats; fewer than four are
// loaded one word at a time, never past the last one named.
inline __m128 Entries(const uint16_t* p, uint32_t lanes) {
  __m128i v;
  if (lanes >= 4) {
    v = Load64i(p);
  } else {
    v = _mm_cvtsi32_si128(p[0]);
    if (lanes >= 2) v = _mm_insert_epi16(v, p[1], 1);
    if (lanes >= 3) v = _mm_insert_epi16(v, p[2], 2);
  }
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
}

inline void Put(float* p, __m128 v, uint32_t lanes) {
  if (lanes >= 4) {
    _mm_storeu_ps(p, v);
  } else if (lanes == 3) {
    Store3(p, v);
  } else if (lanes == 2) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
  } else {
    _mm_store_ss(p, v);
  }
}

inline __m128 Lerp(__m128 lo, __m128 hi, __m128 f) { return _mm_add_ps(lo, _mm_mul_ps(f, _mm_sub_ps(hi, lo))); }

void Grid3(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* g = static_cast<const ZelvGridParams*>(p);
  if (!Usable(g, 3)) return;
  const uint32_t nout = g->outputs;
  const size_t Z = nout, Y = Z * g->points[2], X = Y * g->points[1];
  const size_t corner[8] = {0, Z, Y, Y + Z, X, X + Z, X + Y, X + Y + Z};
  const __m128 scale = _mm_set1_ps(kScale);
  for (uint32_t n = 0; n < count; ++n, px += stride) {
    const Cell cx = Locate(px[0], g->points[0]), cy = Locate(px[1], g->points[1]), cz = Locate(px[2], g->points[2]);
    const __m128 fx = _mm_set1_ps(cx.fraction), fy = _mm_set1_ps(cy.fraction), fz = _mm_set1_ps(cz.fraction);
    const uint16_t* b = g->grid16 + cx.index * X + cy.index * Y + cz.index * Z;
    for (uint32_t o = 0; o < nout; o += 4) {
      const uint32_t lanes = nout - o;
      const uint16_t* c = b + o;
      __m128 v[8];
      for (int k = 0; k < 8; ++k) v[k] = Entries(c + corner[k], lanes);
      const __m128 e00 = Lerp(v[0], v[1], fz), e01 = Lerp(v[2], v[3], fz);
      const __m128 e10 = Lerp(v[4], v[5], fz), e11 = Lerp(v[6], v[7], fz);
      const __m128 d0 = Lerp(e00, e01, fy), d1 = Lerp(e10, e11, fy);
      Put(px + o, _mm_mul_ps(Lerp(d0, d1, fx), scale), lanes);
    }
  }
}

void Grid4(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* g = static_cast<const ZelvGridParams*>(p);
  if (!Usable(g, 4)) return;
  const uint32_t nout = g->outputs;
  size_t step[4];
  step[3] = nout;
  for (int k = 2; k >= 0; --k) step[k] = step[k + 1] * g->points[k + 1];
  size_t corner[16];
  for (int i = 0; i < 16; ++i) {
    corner[i] = 0;
    for (int k = 0; k < 4; ++k)
      if (i & (8 >> k)) corner[i] += step[k];
  }
  const __m128 scale = _mm_set1_ps(kScale);
  for (uint32_t n = 0; n < count; ++n, px += stride) {
    Cell cell[4];
    size_t base = 0;
    for (int k = 0; k < 4; ++k) {
      cell[k] = Locate(px[k], g->points[k]);
      base += cell[k].index * step[k];
    }
    for (uint32_t o = 0; o < nout; o += 4) {
      const uint32_t lanes = nout - o;
      const uint16_t* c = g->grid16 + base + o;
      __m128 v[16];
      for (int i = 0; i < 16; ++i) v[i] = Entries(c + corner[i], lanes);
      for (int k = 3, width = 16; k >= 0; --k, width /= 2) {
        const __m128 f = _mm_set1_ps(cell[k].fraction);
        for (int i = 0; i < width / 2; ++i) v[i] = Lerp(v[2 * i], v[2 * i + 1], f);
      }
      Put(px + o, _mm_mul_ps(v[0], scale), lanes);
    }
  }
}

// Four-output grids are the general kernel's one full pass per pixel.
void Grid3Four(float* px, uint32_t count, uint32_t stride, const void* p) { Grid3(px, count, stride, p); }

}  // namespace

ZelvAnyKernel ZelvGridSSE2(unsigned slot) {
  switch (slot) {
    case 19:
    case 20: return Erase(&Grid3);
    case 21: return Erase(&Grid3Four);
    case 24:
    case 25: return Erase(&Grid4);
    default: return nullptr;
  }
}
