// Grid-table interpolation: trilinear, tetrahedral, quadrilinear and simplex
// over grids of 16-bit or float entries, the last input varying fastest.
#include <algorithm>
#include <cstddef>

#include "color/kernels/ZelvKernels.h"
#include "color/kernels/ZelvKernelTable.h"

namespace {

constexpr float kInv65535 = 1.5259021893143654e-05f;
// Sizes the local result arrays; Usable refuses grids with more outputs.
constexpr unsigned kMaxOutputs = 16;

// The index names the lower corner and is at most points - 2, so index + 1 is a grid point too.
// The fraction can lie outside 0..1.
struct Cell {
  uint32_t index;
  float fraction;
};

// The cell is limited to the grid while the fraction is not (inputs outside
// 0..1 extrapolate). NaN reads as 0 and values past the integer range never
// reach the conversion.
inline Cell Locate(float x, uint32_t points) {
  // With 5 points, 0.6 becomes 2.4: cell 2, fraction 0.4. An input of 1.0 gives cell 3 with
  // fraction 1, not cell 4, and 1.25 gives cell 3 with fraction 2. Needs at least two points, or
  // points - 2 wraps around.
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

// Grid steps in entries along each input.
inline void Steps(const ZelvGridParams* g, size_t* step) {
  // Three outputs on a 9 x 9 x 9 grid give steps of 243, 27 and 3.
  size_t s = g->outputs;
  for (int k = int(g->inputs) - 1; k >= 0; --k) {
    step[k] = s;
    s *= g->points[k];
  }
}

// Checks what the kernels rely on: at most 15 inputs for their fixed arrays, and two points per
// input so that Locate has a cell. When it fails, the kernels return with the pixels unchanged.
inline bool Usable(const ZelvGridParams* g) {
  if (g->inputs < 1 || g->inputs > 15 || g->outputs < 1 || g->outputs > kMaxOutputs) return false;
  for (uint32_t k = 0; k < g->inputs; ++k)
    if (g->points[k] < 2) return false;
  return true;
}

// Interpolates along the third input, then the second, then the first. The order fixes the
// rounding, so another order could give different last bits.
template <typename Entry>
void Trilinear(float* px, uint32_t count, uint32_t stride, const ZelvGridParams* g, const Entry* grid, float scale) {
  size_t step[15];
  Steps(g, step);
  const uint32_t nout = g->outputs;
  float out[kMaxOutputs];
  for (uint32_t n = 0; n < count; ++n, px += stride) {
    const Cell cx = Locate(px[0], g->points[0]), cy = Locate(px[1], g->points[1]), cz = Locate(px[2], g->points[2]);
    const float fx = cx.fraction, fy = cy.fraction, fz = cz.fraction;
    const Entry* b = grid + cx.index * step[0] + cy.index * step[1] + cz.index * step[2];
    const size_t X = step[0], Y = step[1], Z = step[2];
    for (uint32_t o = 0; o < nout; ++o) {
      const Entry* c = b + o;
      const float c000 = float(c[0]), c001 = float(c[Z]), c010 = float(c[Y]), c011 = float(c[Y + Z]);
      const float c100 = float(c[X]), c101 = float(c[X + Z]), c110 = float(c[X + Y]), c111 = float(c[X + Y + Z]);
      const float e00 = c000 + fz * (c001 - c000), e01 = c010 + fz * (c011 - c010);
      const float e10 = c100 + fz * (c101 - c100), e11 = c110 + fz * (c111 - c110);
      const float d0 = e00 + fy * (e01 - e00), d1 = e10 + fy * (e11 - e10);
      const float r = d0 + fx * (d1 - d0);
      out[o] = scale == 1.0f ? r : r * scale;
    }
    // Results replace the inputs in place. The stride must be at least the number of outputs, or
    // this copy would overwrite the next pixel's inputs before they are read.
    std::copy(out, out + nout, px);
  }
}

// Blends four corners: the base, one step along the input with the largest fraction, one more
// along the second largest, and the far corner. Fractions 0.5, 0.25, 0.75 choose base, Z, Z + X
// and X + Y + Z, each weighing 0.25.
void Tetrahedral(float* px, uint32_t count, uint32_t stride, const ZelvGridParams* g) {
  size_t step[15];
  Steps(g, step);
  const uint32_t nout = g->outputs;
  float out[kMaxOutputs];
  for (uint32_t n = 0; n < count; ++n, px += stride) {
    const Cell cx = Locate(px[0], g->points[0]), cy = Locate(px[1], g->points[1]), cz = Locate(px[2], g->points[2]);
    const float fx = cx.fraction, fy = cy.fraction, fz = cz.fraction;
    const uint16_t* b = g->grid16 + cx.index * step[0] + cy.index * step[1] + cz.index * step[2];
    const size_t X = step[0], Y = step[1], Z = step[2];
    float f1, f2, f3;
    size_t a, ab;
    // On equal fractions, the corner that differs between the two choices gets weight 0, so the
    // side a tie falls on decides only which entry is read.
    if (fy >= fx) {
      if (fz >= fy) {
        f1 = fz, f2 = fy, f3 = fx, a = Z, ab = Z + Y;
      } else if (fz >= fx) {
        f1 = fy, f2 = fz, f3 = fx, a = Y, ab = Y + Z;
      } else {
        f1 = fy, f2 = fx, f3 = fz, a = Y, ab = Y + X;
      }
    } else {
      if (fz >= fx) {
        f1 = fz, f2 = fx, f3 = fy, a = Z, ab = Z + X;
      } else if (fz >= fy) {
        f1 = fx, f2 = fz, f3 = fy, a = X, ab = X + Z;
      } else {
        f1 = fx, f2 = fy, f3 = fz, a = X, ab = X + Y;
      }
    }
    const size_t all = X + Y + Z;
    for (uint32_t o = 0; o < nout; ++o) {
      const uint16_t* c = b + o;
      // The sum starts with the second corner and adds the base next. This order is part of the
      // rounded result.
      float r = (f1 - f2) * float(c[a]);
      r = r + (1.0f - f1) * float(c[0]);
      r = r + (f2 - f3) * float(c[ab]);
      r = r + f3 * float(c[all]);
      out[o] = r * kInv65535;
    }
    std::copy(out, out + nout, px);
  }
}

void Quadrilinear(float* px, uint32_t count, uint32_t stride, const ZelvGridParams* g) {
  size_t step[15];
  Steps(g, step);
  const uint32_t nout = g->outputs;
  float out[kMaxOutputs];
  for (uint32_t n = 0; n < count; ++n, px += stride) {
    Cell cell[4];
    size_t base = 0;
    for (int k = 0; k < 4; ++k) {
      cell[k] = Locate(px[k], g->points[k]);
      base += cell[k].index * step[k];
    }
    for (uint32_t o = 0; o < nout; ++o) {
      const uint16_t* c = g->grid16 + base + o;
      float v[16];
      // Bit 8 of the corner number stands for input 0 and bit 1 for input 3. Corner 5 is therefore
      // one step along inputs 1 and 3, and neighbours 2i and 2i + 1 differ in input 3 alone.
      for (int i = 0; i < 16; ++i) {
        size_t off = 0;
        for (int k = 0; k < 4; ++k)
          if (i & (8 >> k)) off += step[k];
        v[i] = float(c[off]);
      }
      // Along input 3 first, then 2, 1 and 0: each pass halves the corners.
      for (int k = 3, width = 16; k >= 0; --k, width /= 2) {
        const float f = cell[k].fraction;
        // Halving in place works because entry i is written from entries 2i and 2i + 1, which no
        // earlier step of this pass has overwritten.
        for (int i = 0; i < width / 2; ++i) v[i] = v[2 * i] + f * (v[2 * i + 1] - v[2 * i]);
      }
      out[o] = v[0] * kInv65535;
    }
    std::copy(out, out + nout, px);
  }
}

// Walks from the base corner to the far one, one input at a time, so it reads inputs + 1 distinct
// corners instead of two to the power of inputs: 5 rather than 16 for four inputs.
template <typename Entry>
void Simplex(float* px, uint32_t count, uint32_t stride, const ZelvGridParams* g, const Entry* grid, bool clamp,
             float scale) {
  size_t step[15];
  Steps(g, step);
  const uint32_t nin = g->inputs, nout = g->outputs;
  float out[kMaxOutputs];
  for (uint32_t n = 0; n < count; ++n, px += stride) {
    Cell cell[15];
    int order[15];
    size_t base = 0;
    for (uint32_t k = 0; k < nin; ++k) {
      float x = px[k];
      // The negated test sends NaN to 0 together with the negative values.
      if (clamp) x = !(x > 0.0f) ? 0.0f : (x > 1.0f ? 1.0f : x);
      cell[k] = Locate(x, g->points[k]);
      base += cell[k].index * step[k];
      order[k] = int(k);
    }
    // Largest fraction first; equal fractions keep the lower input first.
    std::stable_sort(order, order + nin, [&](int l, int r) { return cell[l].fraction > cell[r].fraction; });
    // V and W are the offsets just before and just after the step along each input. For two inputs
    // with fractions 0.2 and 0.7, input 1 steps first: V[1] = 0, W[1] = V[0] = step[1], W[0] =
    // step[1] + step[0].
    size_t V[15], W[15];
    size_t offset = 0;
    for (uint32_t i = 0; i < nin; ++i) {
      const int k = order[i];
      V[k] = offset;
      offset += step[k];
      W[k] = offset;
    }
    for (uint32_t o = 0; o < nout; ++o) {
      const Entry* c = grid + base + o;
      float r = float(c[0]);
      // The terms are added in input order, not in sorted order, which fixes the rounding. Entries
      // of 16 bits are subtracted as int, so a falling step gives a proper negative difference.
      for (uint32_t k = 0; k < nin; ++k) r = r + float(c[W[k]] - c[V[k]]) * cell[k].fraction;
      out[o] = scale == 1.0f ? r : r * scale;
    }
    std::copy(out, out + nout, px);
  }
}

}  // namespace

void ZelvGridTrilinear(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* g = static_cast<const ZelvGridParams*>(p);
  if (Usable(g) && g->inputs == 3 && g->grid16) Trilinear(px, count, stride, g, g->grid16, kInv65535);
}

void ZelvGridTrilinear4(float* px, uint32_t count, uint32_t stride, const void* p) {
  ZelvGridTrilinear(px, count, stride, p);
}

void ZelvGridTetrahedral(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* g = static_cast<const ZelvGridParams*>(p);
  if (Usable(g) && g->inputs == 3 && g->grid16) Tetrahedral(px, count, stride, g);
}

void ZelvGridQuadrilinear(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* g = static_cast<const ZelvGridParams*>(p);
  if (Usable(g) && g->inputs == 4 && g->grid16) Quadrilinear(px, count, stride, g);
}

// Inputs are not clamped, so values outside 0..1 extrapolate; the float-grid form below clamps
// them.
void ZelvGridSimplex(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* g = static_cast<const ZelvGridParams*>(p);
  if (Usable(g) && g->grid16) Simplex(px, count, stride, g, g->grid16, false, kInv65535);
}

void ZelvInterpolateFloatGrid(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* g = static_cast<const ZelvGridParams*>(p);
  if (Usable(g) && g->gridFloat) Simplex(px, count, stride, g, g->gridFloat, true, 1.0f);
}

// Chooses a slot from the shape of the grid. A grid without 16-bit entries goes straight to the
// float kernel, since the slots chosen below need grid16.
void ZelvApplyGridTable(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* g = static_cast<const ZelvGridParams*>(p);
  unsigned slot;
  if (!g->grid16) {
    ZelvInterpolateFloatGrid(px, count, stride, p);
    return;
  }
  if (g->inputs == 3) {
    // The trailing space belongs to the four-character tag. An "RGB " grid with three outputs and
    // three or more points per input uses slot 23; with only two points on one input it falls back
    // to 20.
    const bool tetra = (g->inputSpace == ZelvFourCC("XYZ ") || g->inputSpace == ZelvFourCC("RGB ")) &&
                       g->points[0] >= 3 && g->points[1] >= 3 && g->points[2] >= 3;
    if (tetra) {
      slot = g->outputs == 3 ? 23 : 22;
    } else {
      slot = g->outputs == 3 ? 20 : (g->outputs == 4 ? 21 : 19);
    }
  } else if (g->inputs == 4) {
    slot = g->outputs == 3 ? 25 : 24;
  } else {
    slot = 26;
  }
  ZelvFloatOpSlot(slot)(px, count, stride, p);
}

void ZelvClampAndApplyGridTable(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* g = static_cast<const ZelvGridParams*>(p);
  // The clamping runs before any kernel has checked the input count, so it is limited here as
  // well.
  const uint32_t nin = std::min<uint32_t>(g->inputs, 15);
  // A second pointer walks the pixels, because px must still point at the first one for the call
  // below.
  float* q = px;
  for (uint32_t n = 0; n < count; ++n, q += stride)
    for (uint32_t k = 0; k < nin; ++k) {
      const float x = q[k];
      q[k] = !(x > 0.0f) ? 0.0f : (x > 1.0f ? 1.0f : x);
    }
  ZelvFloatOpSlot(28)(px, count, stride, p);
}
